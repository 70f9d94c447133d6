// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "notes/link_handler_service.h"
#include "notes/notes_service.h"
#include "screen/memory_list_model.h"
#include "screen/note_chunk_model.h"
#include "screen/note_list_model.h"
#include "screen/note_save_queue.h"
#include "screen/screen_context.h"
#include "screen/text_controller.h"
#include "screen/text_finder.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

// The notes panel: the tree and the folder shown, the note or the memory list, the raw editor,
// the header's title and buttons, and every action of the panel. Optional texts reach the views
// as empty texts, with a has... property telling.
class NotesPanelState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY changed)
    Q_PROPERTY(Location location READ location NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Whether a tap on the title renames the note or the folder shown.
    Q_PROPERTY(bool canRenameFromTitle READ canRenameFromTitle NOTIFY changed)
    Q_PROPERTY(bool showEditButton READ showEditButton NOTIFY changed)
    Q_PROPERTY(bool showSaveButton READ showSaveButton NOTIFY changed)
    Q_PROPERTY(bool showCreateButton READ showCreateButton NOTIFY changed)
    Q_PROPERTY(bool canShowMemory READ canShowMemory NOTIFY changed)
    // The tree is on its way and there is none yet to show.
    Q_PROPERTY(bool showTreeProgress READ showTreeProgress NOTIFY changed)
    // What the body below the header shows, and its text when that is a message.
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(QString bodyMessage READ bodyMessage NOTIFY changed)
    // What the body shows of the selected note or of the memory view.
    Q_PROPERTY(NoteView noteView READ noteView NOTIFY changed)
    // A way out of the raw editor found unsaved changes and asks before dropping them.
    Q_PROPERTY(bool isAskingToDiscard READ isAskingToDiscard NOTIFY changed)
    Q_PROPERTY(bool isAskingAboutConflict READ isAskingAboutConflict NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoadingNotes NOTIFY changed)
    Q_PROPERTY(bool isLoadingNoteContent READ isLoadingNoteContent NOTIFY changed)
    Q_PROPERTY(bool isEditingRaw READ isEditingRawNote NOTIFY changed)
    Q_PROPERTY(bool isMemoryView READ isMemoryView NOTIFY changed)
    Q_PROPERTY(QString currentPath READ currentNotesPath NOTIFY changed)
    Q_PROPERTY(bool hasSelectedNote READ hasSelectedNote NOTIFY changed)
    Q_PROPERTY(QString selectedNotePath READ selectedNotePathForView NOTIFY changed)
    Q_PROPERTY(bool hasContent READ hasSelectedNoteContent NOTIFY changed)
    Q_PROPERTY(QString content READ selectedNoteContentForView NOTIFY changed)
    // Whether each checkbox of the shown text is ticked, computed once per text.
    Q_PROPERTY(QList<bool> checkboxStates READ checkboxStates NOTIFY changed)
    Q_PROPERTY(TextController* rawNoteController READ rawNoteController CONSTANT)
    Q_PROPERTY(NoteListModel* entries READ entries CONSTANT)
    // The shown note in the pieces that its view lays out.
    Q_PROPERTY(NoteChunkModel* chunks READ chunks CONSTANT)
    // Find in the note shown, from its top.
    Q_PROPERTY(TextFinder* finder READ finder CONSTANT)
    Q_PROPERTY(MemoryListModel* memories READ memories CONSTANT)

public:
    enum class Location { Root, Folder, Note, Memory };
    Q_ENUM(Location)
    enum class Body { TreeProgress, SelectedNote, Message, List };
    Q_ENUM(Body)
    enum class NoteView { Progress, RawEditor, NoContent, Markdown, MemoryList };
    Q_ENUM(NoteView)

    explicit NotesPanelState(ScreenContext& context, QObject* parent = nullptr);

    // The app bar's notes button: opens or closes the panel.
    Q_INVOKABLE void toggleNotesPanel();
    // The panel's drawer closed by itself (a click outside it, Escape). Unsaved changes in the
    // raw editor ask first, and the panel stays open until the user says Discard.
    Q_INVOKABLE void closeNotesPanel();
    // "Refresh Notes List".
    Q_INVOKABLE void refreshNotesList();
    QCoro::Task<> fetchNotesTree();
    QCoro::Task<> fetchAndDisplayNoteContent(QString path, bool pushToHistory = true);
    // A tap or Enter on row `row` of the folder list.
    Q_INVOKABLE void openEntry(int row);
    void handleNoteListItemTap(const Json& entry);
    Q_INVOKABLE void goBackInNotesPanel();
    Q_INVOKABLE void toggleNotesPanelExpand();
    // "Edit Raw Markdown" and "Cancel Edit".
    Q_INVOKABLE void toggleEditRawNote();
    // "Cancel Edit", Back and Escape in the raw editor: leaves it at once when its text is the
    // note's, else asks.
    Q_INVOKABLE void cancelRawEdit();
    // Every way out of the raw editor asks here first. With unsaved changes it asks "Discard
    // changes?", keeps `wayOut` for the answer and gives true: Discard drops the edit and then
    // runs `wayOut`, Keep Editing forgets it. Otherwise it gives false and the caller goes on.
    bool askBeforeLeavingRawEdit(std::function<void()> wayOut);
    // The answers to that question.
    Q_INVOKABLE void discardRawEdit();
    Q_INVOKABLE void keepRawEdit();
    // The program is quitting and waits for no answer: unsaved changes go without the question.
    void dropRawEditForQuit();
    // The raw editor holds a text other than the note's.
    bool hasUnsavedRawChanges() const;
    // "Show Memory", offered at the root folder list.
    Q_INVOKABLE void showMemory();
    // Every link of every markdown view, in notes and in chat messages.
    Q_INVOKABLE void handleLinkTap(const QString& target);
    QCoro::Task<> handleLinkTapTask(QString target);
    // How outside addresses are opened; the desktop's opener unless a test sets another.
    void setUrlOpener(std::unique_ptr<UrlOpener> opener) { urlOpener_ = std::move(opener); }
    // A selection in the note offers the quote button.
    Q_INVOKABLE void onTextSelected(const QString& selectedText);
    // "Quote in Chat" of the note's context menu.
    Q_INVOKABLE void quoteInChat(const QString& text);

    // "Save Note".
    Q_INVOKABLE void handleSaveAction();
    // Saves over the version of the note that was loaded, unless `overwrite` says to save
    // whatever is there now.
    QCoro::Task<> saveNoteFileChanges(bool overwrite = false);
    // The answers to "This note was changed elsewhere.": the note as it is now, without the
    // edit; the edit saved over it; or back to the editor.
    Q_INVOKABLE void reloadChangedNote();
    Q_INVOKABLE void overwriteChangedNote();
    Q_INVOKABLE void keepChangedNote();
    // "Create New Note", and the title's tap that renames the note or folder shown.
    Q_INVOKABLE void showCreateNoteDialog();
    Q_INVOKABLE void renameFromTitle();
    void showRenameNoteDialog(const QString& path, bool isFolder);
    // Whether each checkbox of a note's text is ticked, in the order in which the renderer
    // numbers them.
    static QList<bool> getCheckboxStates(const QString& text);
    Q_INVOKABLE void handleCheckboxToggleAtIndex(int index, bool newState);
    // Sign-out: every notes field back to its start, the history emptied.
    void clearNotesState();

    bool isOpen() const { return isNotesPanelOpen_; }
    bool isExpanded() const { return isNotesPanelExpanded_; }
    Location location() const;
    QString title() const;
    bool canRenameFromTitle() const;
    bool showEditButton() const;
    bool showSaveButton() const;
    bool showCreateButton() const;
    bool canShowMemory() const;
    bool showTreeProgress() const;
    Body body() const;
    QString bodyMessage() const;
    NoteView noteView() const;
    bool isAskingToDiscard() const { return isAskingToDiscard_ && isEditingRawNote_; }
    bool isAskingAboutConflict() const { return isAskingAboutConflict_ && isEditingRawNote_; }
    const Json& notesTree() const { return notesTree_; }
    bool isLoadingNotes() const { return isLoadingNotes_; }
    const QString& currentNotesPath() const { return currentNotesPath_; }
    const Json& currentNotesItems() const { return currentNotesItems_; }
    const std::optional<QString>& selectedNotePath() const { return selectedNotePath_; }
    const std::optional<QString>& selectedNoteContent() const { return selectedNoteContent_; }
    bool isLoadingNoteContent() const { return isLoadingNoteContent_; }
    TextController* rawNoteController() { return &rawNoteController_; }
    bool isEditingRawNote() const { return isEditingRawNote_; }
    bool isMemoryView() const { return isMemoryView_; }
    bool hasSelectedNote() const { return selectedNotePath_.has_value(); }
    QString selectedNotePathForView() const { return selectedNotePath_.value_or(QString()); }
    bool hasSelectedNoteContent() const { return selectedNoteContent_.has_value(); }
    QString selectedNoteContentForView() const { return selectedNoteContent_.value_or(QString()); }
    const QList<bool>& checkboxStates() const { return checkboxStates_; }
    NoteListModel* entries() { return &entries_; }
    NoteChunkModel* chunks() { return &chunks_; }
    TextFinder* finder() { return &finder_; }
    MemoryListModel* memories() { return &memories_; }

    // Emits what changed since the last redraw.
    void refresh();

signals:
    void changed();

private:
    void setState(const std::function<void()>& change) {
        context_.setState(ScreenArea::Notes, change);
    }
    void openNotesPanel();
    // Drops the raw edit and any question about it.
    void leaveRawEdit();
    // Quotes the note's text into the message input, which lies under the panel.
    void quoteFromNote(const QString& text);
    // Start the fetches that nobody waits for.
    void loadNotesTree();
    void showNote(const QString& path, bool pushToHistory = true);
    // After an action failed unexpectedly: no spinner stays on.
    void settle();
    // After a save or a tick: the tree again, without a spinner and without a move, so that the
    // folder list shows the time that the service gave the note. One fetch at a time; saves that
    // end while it is on its way get one more after it.
    void refreshEntryTimes();
    QCoro::Task<> fetchTreeQuietly();
    QCoro::Task<> restorePreviousLocation(QString previousFolder,
                                          std::optional<QString> previousNote,
                                          bool previousMemoryView);
    void navigateToNotesPanelPath(const QString& path, bool pushToHistory = true);
    void navigateToLocation(const QString& location);
    QCoro::Task<> handleNoteLink(QString target);
    // Fetches a linked note and moves to it only once it is there, recording history then.
    QCoro::Task<> followNoteLink(QString path);
    // The reply to a fetch of the note that `request` shows, or none when the screen, the user or
    // the note shown has changed meanwhile (a refused sign-in signs out).
    QCoro::Task<std::optional<ApiResponse<QString>>> fetchShownNote(QString path, quint64 request);
    // The fields of a note being opened: its path, no text yet, no raw editor, no memory view.
    void enterNote(const QString& path);
    void keepNoteVersion(const QString& path, const std::optional<QString>& etag);
    void handleExternalLink(const QString& target);
    QString resolveNotePathForLink(const QString& noteLink) const;
    void setNotesTree(Json tree);
    void setCurrentNotesItems(Json items);
    // Every change of the shown text goes through here, so its checkbox states follow it.
    void setNoteContent(std::optional<QString> content);
    bool isNoteSavable() const;
    void submitCreateNote();
    QCoro::Task<> createNewNote(QString name);
    void submitRenameNote(const QString& oldPath, bool isFolder);
    QCoro::Task<> renameNoteOnServer(QString oldPath, QString newName, bool isFolder);
    QCoro::Task<> saveCheckboxToggleToServer(QString content);
    // One save of the queue: over the version of the note last loaded or saved when
    // `conditional`, and the version it leaves is the one the next save is made over.
    QCoro::Task<ApiResponse<>> sendNoteSave(QString path, QString stored, HttpHeaders headers,
                                            bool conditional);
    // Puts the shown note's front matter back in front of a text to save.
    QString withFrontMatter(const QString& content) const;
    void showNoteText(const QString& text);

    ScreenContext& context_;
    bool isNotesPanelOpen_ = false;
    Json notesTree_ = Json::array();
    bool isLoadingNotes_ = false;
    QString currentNotesPath_ = QStringLiteral(".");
    Json currentNotesItems_ = Json::array();
    std::optional<QString> selectedNotePath_;
    std::optional<QString> selectedNoteContent_;
    QList<bool> checkboxStates_;
    bool isLoadingNoteContent_ = false;
    TextController rawNoteController_;
    bool isEditingRawNote_ = false;
    bool isAskingToDiscard_ = false;
    // What the user was doing when the question came: it goes on after Discard.
    std::function<void()> pendingWayOut_;
    bool isAskingAboutConflict_ = false;
    // The version (ETag) of each note as last loaded or saved here, for the notes whose
    // service names one.
    QHash<QString, QString> noteVersions_;
    bool isMemoryView_ = false;
    bool isNotesPanelExpanded_ = false;
    NotesNavigationStack notesNavigationStack_;
    // Why the last note fetch failed, for the body while there is no list to fall back to (the
    // refresh that fetched the note again had emptied it).
    std::optional<QString> noteLoadFailure_;
    // Moves on with every tree fetch: a quiet fetch's reply is applied only when no other fetch
    // of the tree began after it.
    quint64 treeRequest_ = 0;
    bool isFetchingTreeQuietly_ = false;
    bool fetchTreeQuietlyAgain_ = false;
    // What stripping removed from the shown note, so that saves keep it.
    QString selectedNoteFrontMatter_;
    // Moves on with every note fetch and every move to a folder: a note reply whose number is
    // no longer current is for a note that is not shown any more, and is dropped.
    quint64 noteRequest_ = 0;
    // Moves on at sign-out: replies to the previous user's requests are dropped.
    quint64 notesSession_ = 0;
    std::unique_ptr<UrlOpener> urlOpener_ = std::make_unique<DesktopUrlOpener>();
    NoteSaveQueue noteSaves_;
    NoteListModel entries_;
    NoteChunkModel chunks_;
    TextFinder finder_{chunks_, chunks_};
    MemoryListModel memories_;
    // Move on with the shown text and with the folder's entries, so that a redraw compares two
    // numbers instead of two texts.
    quint64 contentRevision_ = 0;
    quint64 itemsRevision_ = 0;
    struct Shown {
        bool open = false;
        bool expanded = false;
        Location location = Location::Root;
        QString title;
        bool canRename = false;
        bool edit = false;
        bool save = false;
        bool create = false;
        bool memory = false;
        bool treeProgress = false;
        Body body = Body::List;
        QString bodyMessage;
        NoteView noteView = NoteView::NoContent;
        bool askingToDiscard = false;
        bool askingAboutConflict = false;
        bool loading = false;
        bool loadingContent = false;
        bool editing = false;
        bool memoryView = false;
        QString currentPath;
        std::optional<QString> selectedPath;
        quint64 contentRevision = 0;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown current() const;
    Shown shown_;
    quint64 shownItemsRevision_ = 0;
    // What the note and memory models were last given.
    quint64 modelsContentRevision_ = 0;
    bool modelsMemoryView_ = false;
};
