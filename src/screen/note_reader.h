// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "notes/link_handler_service.h"
#include "notes/notes_service.h"
#include "screen/memory_list_model.h"
#include "screen/note_chunk_model.h"
#include "screen/note_save_queue.h"
#include "screen/screen_context.h"
#include "screen/shown_value.h"
#include "screen/text_finder.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class NotesPanelState;

// The note being read, or the memory view: its fetch, its text and checkboxes, the links tapped
// in it and in chat messages, quoting from it, and the saves of its text one after another.
// Optional texts reach the views as empty texts, with a has... property telling.
class NoteReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasSelectedNote READ hasSelectedNote NOTIFY hasSelectedNoteChanged)
    Q_PROPERTY(QString selectedNotePath READ selectedNotePathForView NOTIFY selectedNotePathChanged)
    Q_PROPERTY(bool hasContent READ hasSelectedNoteContent NOTIFY hasContentChanged)
    // The text and its checkbox states change together.
    Q_PROPERTY(QString content READ selectedNoteContentForView NOTIFY contentChanged)
    // Whether each checkbox of the shown text is ticked, computed once per text.
    Q_PROPERTY(QList<bool> checkboxStates READ checkboxStates NOTIFY contentChanged)
    Q_PROPERTY(
        bool isLoadingNoteContent READ isLoadingNoteContent NOTIFY isLoadingNoteContentChanged)
    Q_PROPERTY(bool isMemoryView READ isMemoryView NOTIFY isMemoryViewChanged)
    // What the body shows of the selected note or of the memory view.
    Q_PROPERTY(NoteView noteView READ noteView NOTIFY noteViewChanged)
    // The shown note in the pieces that its view lays out.
    Q_PROPERTY(NoteChunkModel* chunks READ chunks CONSTANT)
    // Find in the note shown, from its top.
    Q_PROPERTY(TextFinder* finder READ finder CONSTANT)
    Q_PROPERTY(MemoryListModel* memories READ memories CONSTANT)

public:
    enum class NoteView { Progress, RawEditor, NoContent, Markdown, MemoryList };
    Q_ENUM(NoteView)

    NoteReader(ScreenContext& context, NotesPanelState& panel, QObject* parent = nullptr);

    QCoro::Task<> fetchAndDisplayNoteContent(QString path, bool pushToHistory = true);
    // Starts that fetch without waiting for it.
    void showNote(const QString& path, bool pushToHistory = true);
    // The fields of a folder being shown: no note, no text, no memory view.
    void leaveNote();
    // Every link of every markdown view, in notes and in chat messages.
    Q_INVOKABLE void handleLinkTap(const QString& target);
    QCoro::Task<> handleLinkTapTask(QString target);
    // How outside addresses are opened; the desktop's opener unless a test sets another.
    void setUrlOpener(std::unique_ptr<UrlOpener> opener) { urlOpener_ = std::move(opener); }
    // A selection in the note offers the quote button.
    Q_INVOKABLE void onTextSelected(const QString& selectedText);
    // "Quote in Chat" of the note's context menu.
    Q_INVOKABLE void quoteInChat(const QString& text);
    // Whether each checkbox of a note's text is ticked, in the order in which the renderer
    // numbers them.
    static QList<bool> getCheckboxStates(const QString& text);
    Q_INVOKABLE void handleCheckboxToggleAtIndex(int index, bool newState);
    // Saves `stored` as the text of note `path`. Saves of one note go out one after another;
    // when `conditional`, each is made over the version of the note last loaded or saved here.
    QCoro::Task<ApiResponse<>> saveNote(QString path, QString stored, bool conditional);
    // Puts the shown note's front matter back in front of a text to save.
    QString withFrontMatter(const QString& content) const;
    // The shown note's text replaced by a text as the service stores it.
    void showNoteText(const QString& text);
    // Moves on with every note fetch and every move to a folder: a note reply whose number is no
    // longer current is for a note that is not shown any more, and is dropped.
    quint64 noteRequest() const { return noteRequest_; }
    // Sign-out: no note, no text, no versions; replies to earlier fetches are dropped.
    void clear();

    const std::optional<QString>& selectedNotePath() const { return selectedNotePath_; }
    void setSelectedNotePath(std::optional<QString> path) { selectedNotePath_ = std::move(path); }
    const std::optional<QString>& selectedNoteContent() const { return selectedNoteContent_; }
    bool isLoadingNoteContent() const { return isLoadingNoteContent_; }
    void setLoadingNoteContent(bool loading) { isLoadingNoteContent_ = loading; }
    bool isMemoryView() const { return isMemoryView_; }
    void setMemoryView(bool memoryView) { isMemoryView_ = memoryView; }
    // A note that is saved to the service: not the memory view.
    bool isNoteSavable() const;
    bool hasSelectedNote() const { return selectedNotePath_.has_value(); }
    QString selectedNotePathForView() const { return selectedNotePath_.value_or(QString()); }
    bool hasSelectedNoteContent() const { return selectedNoteContent_.has_value(); }
    QString selectedNoteContentForView() const { return selectedNoteContent_.value_or(QString()); }
    const QList<bool>& checkboxStates() const { return checkboxStates_; }
    NoteView noteView() const;
    NoteChunkModel* chunks() { return &chunks_; }
    TextFinder* finder() { return &finder_; }
    MemoryListModel* memories() { return &memories_; }

    // The note and memory models take the text shown; before any signal, so that a view that a
    // signal shows finds its model ready.
    void updateModels();
    // Emits what changed since the last redraw.
    void refresh();

signals:
    void hasSelectedNoteChanged();
    void selectedNotePathChanged();
    void hasContentChanged();
    void contentChanged();
    void isLoadingNoteContentChanged();
    void isMemoryViewChanged();
    void noteViewChanged();

private:
    void setState(const std::function<void()>& change) {
        context_.setState(ScreenArea::Notes, change);
    }
    // Quotes the note's text into the message input, which lies under the panel.
    void quoteFromNote(const QString& text);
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
    // Every change of the shown text goes through here, so its checkbox states follow it.
    void setNoteContent(std::optional<QString> content);
    QCoro::Task<> saveCheckboxToggleToServer(QString content);
    // One save of the queue: over the version of the note last loaded or saved when
    // `conditional`, and the version it leaves is the one the next save is made over.
    QCoro::Task<ApiResponse<>> sendNoteSave(QString path, QString stored, HttpHeaders headers,
                                            bool conditional);

    ScreenContext& context_;
    NotesPanelState& panel_;
    std::optional<QString> selectedNotePath_;
    std::optional<QString> selectedNoteContent_;
    QList<bool> checkboxStates_;
    bool isLoadingNoteContent_ = false;
    bool isMemoryView_ = false;
    // What stripping removed from the shown note, so that saves keep it.
    QString selectedNoteFrontMatter_;
    // The version (ETag) of each note as last loaded or saved here, for the notes whose
    // service names one.
    QHash<QString, QString> noteVersions_;
    quint64 noteRequest_ = 0;
    std::unique_ptr<UrlOpener> urlOpener_ = std::make_unique<DesktopUrlOpener>();
    NoteSaveQueue noteSaves_;
    NoteChunkModel chunks_;
    TextFinder finder_{chunks_, chunks_};
    MemoryListModel memories_;
    // Moves on with the shown text, so that a redraw compares two numbers instead of two texts.
    quint64 contentRevision_ = 0;
    // What the note and memory models were last given.
    quint64 modelsContentRevision_ = 0;
    bool modelsMemoryView_ = false;
    ShownValue<bool> shownHasNote_;
    ShownValue<std::optional<QString>> shownPath_;
    ShownValue<bool> shownHasContent_;
    ShownValue<quint64> shownContentRevision_;
    ShownValue<bool> shownLoadingContent_;
    ShownValue<bool> shownMemoryView_;
    ShownValue<NoteView> shownNoteView_;
};
