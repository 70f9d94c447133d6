// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "notes/notes_service.h"
#include "screen/note_list_model.h"
#include "screen/screen_context.h"
#include "screen/shown_value.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

class NotesPanelState;

// The notes panel's folder browser: the tree, the folder shown and its entries, the moves between
// folders, the tree's fetches, and creating and renaming notes and folders. Optional texts reach
// the views as empty texts.
class NotesBrowser : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoadingNotes NOTIFY isLoadingChanged)
    Q_PROPERTY(QString currentPath READ currentNotesPath NOTIFY currentPathChanged)
    // The tree is on its way and there is none yet to show.
    Q_PROPERTY(bool showTreeProgress READ showTreeProgress NOTIFY showTreeProgressChanged)
    // What the body below the header shows, and its text when that is a message.
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString bodyMessage READ bodyMessage NOTIFY bodyMessageChanged)
    Q_PROPERTY(bool showCreateButton READ showCreateButton NOTIFY showCreateButtonChanged)
    Q_PROPERTY(bool canShowMemory READ canShowMemory NOTIFY canShowMemoryChanged)
    Q_PROPERTY(NoteListModel* entries READ entries CONSTANT)

public:
    enum class Body { TreeProgress, SelectedNote, Message, List };
    Q_ENUM(Body)

    NotesBrowser(ScreenContext& context, NotesPanelState& panel, QObject* parent = nullptr);

    // "Refresh Notes List".
    Q_INVOKABLE void refreshNotesList();
    QCoro::Task<> fetchNotesTree();
    // A tap or Enter on row `row` of the folder list.
    Q_INVOKABLE void openEntry(int row);
    void handleNoteListItemTap(const Json& entry);
    void navigateToNotesPanelPath(const QString& path, bool pushToHistory = true);
    // "Show Memory", offered at the root folder list.
    Q_INVOKABLE void showMemory();
    // "Create New Note", in the folder shown.
    Q_INVOKABLE void showCreateNoteDialog();
    void showRenameNoteDialog(const QString& path, bool isFolder);
    // After a save or a tick: the tree again, without a spinner and without a move, so that the
    // folder list shows the time that the service gave the note. One fetch at a time; saves that
    // end while it is on its way get one more after it.
    void refreshEntryTimes();
    // The same fetch, awaited: a link to a note that the tree in hand does not know looks again.
    QCoro::Task<> fetchTreeQuietly();
    // Sign-out: the tree, the folder and its entries back to their start.
    void clear();

    const Json& notesTree() const { return notesTree_; }
    bool isLoadingNotes() const { return isLoadingNotes_; }
    void setLoadingNotes(bool loading) { isLoadingNotes_ = loading; }
    const QString& currentNotesPath() const { return currentNotesPath_; }
    void setCurrentNotesPath(const QString& path) { currentNotesPath_ = path; }
    const Json& currentNotesItems() const { return currentNotesItems_; }
    // Why the last note fetch failed, for the body while there is no list to fall back to (the
    // refresh that fetched the note again had emptied it).
    void setNoteLoadFailure(std::optional<QString> message) {
        noteLoadFailure_ = std::move(message);
    }
    bool showTreeProgress() const;
    Body body() const;
    QString bodyMessage() const;
    bool showCreateButton() const;
    bool canShowMemory() const;
    NoteListModel* entries() { return &entries_; }

    // The folder list takes the entries shown; before any signal, so that a view that a signal
    // shows finds its model ready.
    void updateModels();
    // Emits what changed since the last redraw.
    void refresh();

signals:
    void isLoadingChanged();
    void currentPathChanged();
    void showTreeProgressChanged();
    void bodyChanged();
    void bodyMessageChanged();
    void showCreateButtonChanged();
    void canShowMemoryChanged();

private:
    void setState(const std::function<void()>& change) {
        context_.setState(ScreenArea::Notes, change);
    }
    void loadNotesTree();
    QCoro::Task<> restorePreviousLocation(QString previousFolder,
                                          std::optional<QString> previousNote,
                                          bool previousMemoryView);
    void setNotesTree(Json tree);
    void setCurrentNotesItems(Json items);
    void submitCreateNote();
    QCoro::Task<> createNewNote(QString name);
    void submitRenameNote(const QString& oldPath, bool isFolder);
    QCoro::Task<> renameNoteOnServer(QString oldPath, QString newName, bool isFolder);

    ScreenContext& context_;
    NotesPanelState& panel_;
    Json notesTree_ = Json::array();
    bool isLoadingNotes_ = false;
    QString currentNotesPath_ = QStringLiteral(".");
    Json currentNotesItems_ = Json::array();
    std::optional<QString> noteLoadFailure_;
    // Moves on with every tree fetch: a quiet fetch's reply is applied only when no other fetch
    // of the tree began after it.
    quint64 treeRequest_ = 0;
    bool isFetchingTreeQuietly_ = false;
    bool fetchTreeQuietlyAgain_ = false;
    NoteListModel entries_;
    // Moves on with the folder's entries, so that a redraw compares two numbers instead of two
    // lists.
    quint64 itemsRevision_ = 0;
    quint64 shownItemsRevision_ = 0;
    ShownValue<bool> shownLoading_;
    ShownValue<QString> shownPath_;
    ShownValue<bool> shownTreeProgress_;
    ShownValue<Body> shownBody_;
    ShownValue<QString> shownBodyMessage_;
    ShownValue<bool> shownCreateButton_;
    ShownValue<bool> shownCanShowMemory_;
};
