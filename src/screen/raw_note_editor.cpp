// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/raw_note_editor.h"

#include "screen/detached_task.h"
#include "screen/notes_panel_state.h"
#include "shell/logger.h"

#include <QPointer>

namespace {

// Runs the raw edit of a note from opening to saving or dropping it. The loaded text is copied
// into rawNoteController_, and comparing the two tells whether anything is unsaved. Two questions
// can interrupt an edit: one before leaving with unsaved text, which keeps the interrupted action
// in pendingWayOut_ until the user answers, and one when a save meets a note changed elsewhere. A
// save suspends while it waits, so it checks afterwards that the same session, note and edit are
// still there.
QString lastComponent(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

RawNoteEditor::RawNoteEditor(ScreenContext& context, NotesPanelState& panel, QObject* parent)
    : QObject(parent)
    , context_(context)
    , panel_(panel) {}

void RawNoteEditor::refresh() {
    if (shownEditing_.update(isEditingRawNote_))
        emit isEditingRawChanged();
    if (shownAskingToDiscard_.update(isAskingToDiscard()))
        emit isAskingToDiscardChanged();
    if (shownAskingAboutConflict_.update(isAskingAboutConflict()))
        emit isAskingAboutConflictChanged();
}

void RawNoteEditor::clear() {
    rawNoteController_.clear();
    isEditingRawNote_ = false;
    isAskingAboutConflict_ = false;
    isAskingToDiscard_ = false;
    pendingWayOut_ = nullptr;
}

// Also serves as the way to stop: during an edit it acts as cancel, which may raise the discard
// question.
void RawNoteEditor::toggleEditRawNote() {
    const NoteReader& reader = *panel_.reader();
    if (!context_.mounted || reader.isMemoryView() ||
        reader.selectedNotePath() == NotesService::kMemoryMarker)
        return;
    if (isEditingRawNote_) {
        cancelRawEdit();
        return;
    }
    if (!reader.selectedNotePath() || !reader.selectedNoteContent() ||
        reader.isLoadingNoteContent()) {
        // Nothing loaded to edit: saving an empty editor would wipe the note.
        return;
    }
    // A way out left from an earlier question must not run when this new edit is discarded.
    pendingWayOut_ = nullptr;
    setState([&] {
        isEditingRawNote_ = true;
        isAskingToDiscard_ = false;
        rawNoteController_.setText(*reader.selectedNoteContent());
    });
}

void RawNoteEditor::leaveRawEdit() {
    pendingWayOut_ = nullptr;
    setState([this] {
        isEditingRawNote_ = false;
        isAskingToDiscard_ = false;
        rawNoteController_.clear();
    });
}

// Compares text and does not track typing, so a change that is typed and then undone counts as
// nothing to save.
bool RawNoteEditor::hasUnsavedRawChanges() const {
    return isEditingRawNote_ &&
           rawNoteController_.text() != panel_.reader()->selectedNoteContent().value_or(QString());
}

// False means that the caller can carry on at once. True means that it must stop: wayOut runs
// later, from discardRawEdit(), if the user chooses to discard. An empty wayOut means that only
// the editor is being left.
bool RawNoteEditor::askBeforeLeavingRawEdit(std::function<void()> wayOut) {
    if (!context_.mounted || !hasUnsavedRawChanges())
        return false;
    // The latest way out is the one the user meant.
    pendingWayOut_ = std::move(wayOut);
    setState([this] {
        isAskingToDiscard_ = true;
        // One question at a time: a save refused as made over an older note asks again when it
        // is tried again.
        isAskingAboutConflict_ = false;
    });
    // The question is asked in the panel, over the edit it is about.
    panel_.openNotesPanel();
    return true;
}

void RawNoteEditor::cancelRawEdit() {
    if (context_.mounted && isEditingRawNote_ && !askBeforeLeavingRawEdit(nullptr))
        leaveRawEdit();
}

void RawNoteEditor::discardRawEdit() {
    if (!context_.mounted || !isAskingToDiscard())
        return;
    // Taken out first because leaveRawEdit() clears it. The edit must also end before the way out
    // runs: closeNotesPanel() asks again whether there are unsaved changes, and would otherwise
    // bring the question straight back.
    const std::function<void()> wayOut = std::exchange(pendingWayOut_, nullptr);
    leaveRawEdit();
    if (wayOut)
        wayOut();
}

void RawNoteEditor::keepRawEdit() {
    if (!context_.mounted || !isAskingToDiscard_)
        return;
    pendingWayOut_ = nullptr;
    setState([this] { isAskingToDiscard_ = false; });
}

// Asks nothing, since the program is already on its way out; the log entry is the only trace of
// the lost text.
void RawNoteEditor::dropRawEditForQuit() {
    if (!hasUnsavedRawChanges())
        return;
    AppLogger::warning(QStringLiteral("Quitting with unsaved changes to note ") +
                       panel_.reader()->selectedNotePath().value_or(QString()) +
                       QStringLiteral(": they are dropped"));
    leaveRawEdit();
}

void RawNoteEditor::handleSaveAction() {
    if (context_.mounted && panel_.reader()->isNoteSavable())
        startDetached(this, "saveNote", saveNoteFileChanges(), [this] { panel_.settle(); });
}

// The path and the text are copied before the wait, because the user can open another note or go
// on typing meanwhile. The front matter is put back on here, as the editor holds the note's text
// without it.
QCoro::Task<> RawNoteEditor::saveNoteFileChanges(bool overwrite) {
    NoteReader& reader = *panel_.reader();
    if (!context_.mounted || !context_.session.isLoggedIn || !reader.isNoteSavable() ||
        !isEditingRawNote_)
        co_return;
    const QPointer<RawNoteEditor> self(this);
    const quint64 session = panel_.session();
    const QString path = *reader.selectedNotePath();
    const QString stored = reader.withFrontMatter(rawNoteController_.text());
    setState([&] { reader.setLoadingNoteContent(true); });
    const quint64 request = reader.noteRequest();
    const auto response = co_await reader.saveNote(path, stored, !overwrite);
    // The editor may have been destroyed during the wait, so self is tested before any member is
    // touched.
    if (!self || !context_.mounted || session != panel_.session())
        co_return;
    // Only the editor of this note, still open, takes the result.
    const bool stillShown =
        request == reader.noteRequest() && reader.selectedNotePath() == path && isEditingRawNote_;
    if (response.success) {
        if (stillShown) {
            setState([&] {
                reader.showNoteText(stored);
                isEditingRawNote_ = false;
                reader.setLoadingNoteContent(false);
                rawNoteController_.clear();
            });
        }
        // Done even if the user has moved on to another note, because the file was still written.
        panel_.browser()->refreshEntryTimes();
        context_.showSuccess(QStringLiteral("Note saved: ") + lastComponent(path));
    } else if (response.isUnauthorized) {
        context_.actions.logout();
    } else if (response.isConflict && stillShown) {
        // The edit stays in the editor until the user says what becomes of it.
        setState([&] {
            reader.setLoadingNoteContent(false);
            isAskingAboutConflict_ = true;
        });
    } else {
        // A conflict also ends here when its editor is no longer shown: there is no edit left to
        // ask about, so it becomes a plain error message.
        if (stillShown)
            setState([&] { reader.setLoadingNoteContent(false); });
        context_.showError(response.isConflict ? QStringLiteral("This note was changed elsewhere.")
                                               : response.errorMessage.value_or(
                                                     QStringLiteral("Error saving note")));
    }
}

// Gives up the user's text for the stored version. Nothing is saved, and the edit ends before the
// fetch starts.
void RawNoteEditor::reloadChangedNote() {
    NoteReader& reader = *panel_.reader();
    if (!context_.mounted || !isAskingAboutConflict() || !reader.selectedNotePath())
        return;
    const QString path = *reader.selectedNotePath();
    setState([this] {
        isAskingAboutConflict_ = false;
        isEditingRawNote_ = false;
        rawNoteController_.clear();
    });
    startDetached(this, "reloadNote", reader.fetchAndDisplayNoteContent(path, false),
                  [this] { panel_.settle(); });
}

// Saves the same text again, this time with overwrite set. The edit stays open until that save
// succeeds, so a failure loses nothing.
void RawNoteEditor::overwriteChangedNote() {
    if (!context_.mounted || !isAskingAboutConflict())
        return;
    setState([this] { isAskingAboutConflict_ = false; });
    startDetached(this, "overwriteNote", saveNoteFileChanges(true), [this] { panel_.settle(); });
}

// Closes only the question. The text stays in the editor, and the next ordinary save can meet the
// same conflict again.
void RawNoteEditor::keepChangedNote() {
    if (context_.mounted && isAskingAboutConflict_)
        setState([this] { isAskingAboutConflict_ = false; });
}
