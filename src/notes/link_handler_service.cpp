// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "notes/link_handler_service.h"

#include "shell/logger.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// Decides what a tapped link does and which outside addresses may reach the desktop. A tap is
// dropped, or handed to one of two actions the caller supplies; the handlers for notes and outside
// addresses carry those out and turn failures into messages through callbacks. Both methods of the
// desktop opener pass the target through one filter, which returns an empty URL for whatever must
// not be opened, so asking and opening cannot disagree.
QUrl openableUrl(const QString& target) {
    const QUrl url(target);
    if (!url.isValid()) {
        return {};
    }
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return url.host().isEmpty() ? QUrl() : url;
    }
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")) {
        return url;
    }
    return {};
}

} // namespace

bool DesktopUrlOpener::canOpen(const QString& target) {
    return !openableUrl(target).isEmpty();
}

bool DesktopUrlOpener::open(const QString& target) {
    // The target is filtered again here, so the scheme rule holds even for a caller that did not
    // ask canOpen first.
    const QUrl url = openableUrl(target);
    return !url.isEmpty() && QDesktopServices::openUrl(url);
}

// The parameters are taken by value because the coroutine can suspend: its frame then owns the
// text and the callbacks, and a reference could outlive what it points to.
QCoro::Task<> LinkHandlerService::handleLinkTap(QString target,
                                                std::function<bool(const QString&)> isLocalNoteLink,
                                                LinkAction handleNoteLink,
                                                LinkAction handleExternalLink) {
    if (target.isEmpty()) {
        co_return;
    }
    // Tested before the callback is asked, so a target such as "!plan.md" reaches neither action.
    if (target.startsWith(QLatin1Char('!'))) {
        AppLogger::info(QStringLiteral("Skipping broken link: ") + target);
        co_return;
    }
    AppLogger::info(QStringLiteral("Link tapped: ") + target);
    if (isLocalNoteLink(target)) {
        co_await handleNoteLink(target);
    } else {
        co_await handleExternalLink(target);
    }
}

void LinkHandlerService::handleExternalLink(const QString& target, UrlOpener& opener,
                                            const std::function<void(const QString&)>& showError,
                                            const std::function<bool()>& isMounted) {
    try {
        // A refused target is not passed to open; refusal and a failed launch end in the same
        // message below.
        if (opener.canOpen(target) && opener.open(target)) {
            AppLogger::info(QStringLiteral("Launched external URL: ") + target);
            return;
        }
        AppLogger::warning(QStringLiteral("Could not launch URL: ") + target);
        // Asked only after the attempt, since the state of the screen at the time of the report is
        // what counts. The log entry is written either way.
        if (isMounted()) {
            showError(QStringLiteral("Could not open link: ") + target);
        }
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        AppLogger::severe(QStringLiteral("Error launching external link"), text);
        if (isMounted()) {
            showError(QStringLiteral("Error opening link: ") + text);
        }
    }
}

QString LinkHandlerService::noteFileOfLink(const QString& target) {
    // Lower case serves the test alone: "Plan.MD" is returned as it stands, "Plan" becomes
    // "Plan.md".
    return target.toLower().endsWith(QLatin1String(".md")) ? target
                                                           : target + QStringLiteral(".md");
}

QCoro::Task<> LinkHandlerService::handleNoteLink(
    QString target, std::function<QString(const QString&)> resolveNotePath,
    std::function<bool(const QString&)> isMissingNote, std::function<void()> openNotesPanel,
    LinkAction fetchAndDisplayNoteContent, std::function<void(const QString&)> showError) {
    try {
        const QString resolved = resolveNotePath(noteFileOfLink(target));
        AppLogger::info(QStringLiteral("Resolving note link: '") + target +
                        QStringLiteral("' -> '") + resolved + QLatin1Char('\''));
        // This must come before the panel is opened, or a dead link would change what the reader
        // sees.
        if (isMissingNote(resolved)) {
            // Where the reader is stays as it is: the note they read names one that is not there.
            AppLogger::info(QStringLiteral("Note link to a missing note: ") + resolved);
            showError(QStringLiteral("Note not found: ") + target);
            co_return;
        }
        openNotesPanel();
        // Awaiting inside the try block lets an exception from the fetch reach the handler below;
        // the panel is already open by then and stays open.
        co_await fetchAndDisplayNoteContent(resolved);
        AppLogger::info(QStringLiteral("Opened note: ") + resolved);
    } catch (const std::exception& error) {
        AppLogger::severe(QStringLiteral("Error opening note link"),
                          QString::fromUtf8(error.what()));
        showError(QStringLiteral("Could not open note: ") + target);
    }
}
