// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// The platform's URL opener, behind an interface so that tests can stand in for it.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QString& target) = 0;
    // Opens the target in the default application for its scheme; false when that failed.
    virtual bool open(const QString& target) = 0;
};

// Opens targets with QDesktopServices. Link targets come from text that the service sends, so only
// http and https addresses with a host, mailto and tel can be opened: no files, no custom schemes
// of installed programs.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool canOpen(const QString& target) override;
    bool open(const QString& target) override;
};

// What happens when a link in rendered markdown (a note or a chat message) is tapped. The caller's
// operations come in as callbacks; nothing here holds state.
class LinkHandlerService {
public:
    LinkHandlerService() = delete;

    using LinkAction = std::function<QCoro::Task<>(QString)>;

    // Ignores the empty target, only logs an embed ("!..."), and otherwise waits for the note-link
    // action when `isLocalNoteLink` accepts the target, for the external-link action else.
    static QCoro::Task<> handleLinkTap(QString target,
                                       std::function<bool(const QString&)> isLocalNoteLink,
                                       LinkAction handleNoteLink, LinkAction handleExternalLink);

    // Opens an outside address, or reports through `showError` while `isMounted` says the screen
    // is still shown.
    static void handleExternalLink(const QString& target, UrlOpener& opener,
                                   const std::function<void(const QString&)>& showError,
                                   const std::function<bool()>& isMounted);

    // The note file a link names: the target, with ".md" added when it has none.
    static QString noteFileOfLink(const QString& target);

    // Resolves a note link (".md" added when missing), opens the notes panel and waits for the
    // note to be fetched and shown; the fetch records history and reports its own errors. A note
    // that `isMissingNote` knows is not there is reported as "Note not found: " with the target
    // as the link gives it, and neither opens the panel nor is fetched.
    static QCoro::Task<> handleNoteLink(QString target,
                                        std::function<QString(const QString&)> resolveNotePath,
                                        std::function<bool(const QString&)> isMissingNote,
                                        std::function<void()> openNotesPanel,
                                        LinkAction fetchAndDisplayNoteContent,
                                        std::function<void(const QString&)> showError);
};
