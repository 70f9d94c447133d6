// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Changing notes on the service: saving the raw editor, creating a note, renaming a note or a
// folder, and ticking checkboxes, which rewrites the note's text and saves it at once.
#include "screen/notes_panel_state.h"

#include "chat/json_reads.h"
#include "format/formatting_utils.h"
#include "markdown/markdown_parser.h"
#include "screen/detached_task.h"

#include <QPointer>

namespace {

// Most edits run in two steps: a plain method checks the state and starts a detached coroutine,
// which sends the request and brings the outcome into the panel. Both kinds of saving pass through
// noteSaves_ and sendNoteSave, which keeps the version that the next save of the same path is
// checked against. The panel can change or go away during a wait, so what a coroutine needs is
// copied before it and the session is compared after it. A conflict in the raw editor waits for
// the user's choice; one from a checkbox reloads the note.
QString lastComponent(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

// Whether an entry of the tree, at any depth, has this path.
bool treeHasPath(const Json& entries, const std::string& path) {
    // This also ends the recursion: a children value that is no array counts as holding no
    // entries.
    if (!entries.is_array())
        return false;
    for (const Json& entry : entries) {
        if (!entry.is_object())
            continue;
        const auto own = entry.find("path");
        // The comparison is exact, so Plan.md and plan.md are two different paths.
        if (own != entry.end() && own->is_string() && own->get<std::string>() == path)
            return true;
        const auto children = entry.find("children");
        if (children != entry.end() && treeHasPath(*children, path))
            return true;
    }
    return false;
}

// Where line `line` of the text starts; lines are the pieces between line feeds.
std::optional<qsizetype> lineStart(const QString& text, int line) {
    qsizetype start = 0;
    for (int k = 0; k < line; ++k) {
        const qsizetype feed = text.indexOf(QLatin1Char('\n'), start);
        if (feed < 0)
            return std::nullopt;
        start = feed + 1;
    }
    return start;
}

// The offset of checkbox `index`'s mark in the text.
std::optional<qsizetype> markOffset(const QString& text, int index) {
    const auto source = taskItemSource(text, index);
    if (!source)
        return std::nullopt;
    const auto start = lineStart(text, source->line);
    // A position at or past the end gives no offset, so a caller can write to the returned one
    // without a range check of its own.
    if (!start || *start + source->markColumn >= text.size())
        return std::nullopt;
    return *start + source->markColumn;
}

} // namespace

// Both kinds of saving ask this first and may then dereference selectedNotePath_, as true implies
// that a path is set.
bool NotesPanelState::isNoteSavable() const {
    return selectedNotePath_ && *selectedNotePath_ != NotesService::kMemoryMarker && !isMemoryView_;
}

// The editor and the shown content are saved through here, so that the front matter, kept apart
// from them, is not lost. If it ends in "---" without a line feed, one is put in; otherwise the
// first line of "Text" would join it as "---Text". Empty content adds no line feed.
QString NotesPanelState::withFrontMatter(const QString& content) const {
    if (selectedNoteFrontMatter_.isEmpty() ||
        selectedNoteFrontMatter_.endsWith(QLatin1Char('\n')) || content.isEmpty())
        return selectedNoteFrontMatter_ + content;
    return selectedNoteFrontMatter_ + QLatin1Char('\n') + content;
}

void NotesPanelState::handleSaveAction() {
    if (context_.mounted && isNoteSavable())
        startDetached(this, "saveNote", saveNoteFileChanges(), [this] { settle(); });
}

// The parameters are taken by value because the coroutine still uses them after its wait, when a
// caller's references could be gone.
QCoro::Task<ApiResponse<>> NotesPanelState::sendNoteSave(QString path, QString stored,
                                                         HttpHeaders headers, bool conditional) {
    const QPointer<NotesPanelState> self(this);
    const quint64 session = notesSession_;
    // The version is looked up when the queue runs this send, not when the save was requested, so
    // a second save is checked against what the first one left. An unconditional save, or a path
    // with no known version, sends none.
    const std::optional<QString> version = conditional && noteVersions_.contains(path)
                                               ? std::optional(noteVersions_.value(path))
                                               : std::nullopt;
    ApiResponse<> response = co_await context_.api.saveNoteFile(path, stored, headers, version);
    // The next save of this note waits for this one and is made over what it left.
    if (self && session == notesSession_ && response.success) {
        if (response.etag)
            noteVersions_.insert(path, *response.etag);
        else
            noteVersions_.remove(path);
    }
    co_return response;
}

QCoro::Task<> NotesPanelState::saveNoteFileChanges(bool overwrite) {
    if (!context_.mounted || !context_.session.isLoggedIn || !isNoteSavable() || !isEditingRawNote_)
        co_return;
    const QPointer<NotesPanelState> self(this);
    const quint64 session = notesSession_;
    // Path and text are copied before the wait, since the selection and the editor can both change
    // while the save is queued or under way.
    const QString path = *selectedNotePath_;
    const QString text = rawNoteController_.text();
    const QString stored = withFrontMatter(text);
    setState([this] { isLoadingNoteContent_ = true; });
    // Compared after the wait together with the path, because the path alone would not show that
    // the same note had been opened anew.
    const quint64 request = noteRequest_;
    // Named before the wait: g++ 12 destroys a closure made inside a co_await expression twice.
    NoteSaveQueue::Send send = [this, path, stored, headers = context_.authHeaders(), overwrite] {
        return sendNoteSave(path, stored, headers, !overwrite);
    };
    const auto response = co_await noteSaves_.save(path, std::move(send));
    // self has to be tested first: once the panel is gone, reading any of its members is invalid.
    // A changed session means that the reply belongs to an earlier one.
    if (!self || !context_.mounted || session != notesSession_)
        co_return;
    // Only the editor of this note, still open, takes the result.
    const bool stillShown =
        request == noteRequest_ && selectedNotePath_ == path && isEditingRawNote_;
    if (response.success) {
        if (stillShown) {
            setState([&] {
                showNoteText(stored);
                isEditingRawNote_ = false;
                isLoadingNoteContent_ = false;
                rawNoteController_.clear();
            });
        }
        // The note is saved even if another one is shown by now, so the times and the message do
        // not depend on stillShown.
        refreshEntryTimes();
        context_.showSuccess(QStringLiteral("Note saved: ") + lastComponent(path));
    } else if (response.isUnauthorized) {
        context_.actions.logout();
    } else if (response.isConflict && stillShown) {
        // The edit stays in the editor until the user says what becomes of it.
        setState([this] {
            isLoadingNoteContent_ = false;
            isAskingAboutConflict_ = true;
        });
    } else {
        // A conflict also comes here when its editor is no longer shown: with no open edit to
        // decide about, it is only reported.
        if (stillShown)
            setState([this] { isLoadingNoteContent_ = false; });
        context_.showError(response.isConflict ? QStringLiteral("This note was changed elsewhere.")
                                               : response.errorMessage.value_or(
                                                     QStringLiteral("Error saving note")));
    }
}

void NotesPanelState::reloadChangedNote() {
    if (!context_.mounted || !isAskingAboutConflict() || !selectedNotePath_)
        return;
    // A copy of the path outlives the state change and goes to the fetch. The edit itself is given
    // up here, as the editor is cleared before the note is loaded.
    const QString path = *selectedNotePath_;
    setState([this] {
        isAskingAboutConflict_ = false;
        isEditingRawNote_ = false;
        rawNoteController_.clear();
    });
    startDetached(this, "reloadNote", fetchAndDisplayNoteContent(path, false),
                  [this] { settle(); });
}

void NotesPanelState::overwriteChangedNote() {
    if (!context_.mounted || !isAskingAboutConflict())
        return;
    setState([this] { isAskingAboutConflict_ = false; });
    // The save reads the editor again, so changes typed since the conflict are included. Passing
    // true leaves out the version, and with it the check that found the conflict.
    startDetached(this, "overwriteNote", saveNoteFileChanges(true), [this] { settle(); });
}

void NotesPanelState::keepChangedNote() {
    if (context_.mounted && isAskingAboutConflict_)
        setState([this] { isAskingAboutConflict_ = false; });
}

void NotesPanelState::showCreateNoteDialog() {
    if (!context_.mounted || isMemoryView_)
        return;
    context_.dialog.open({QStringLiteral("Create New Note"),
                          QStringLiteral("Enter filename (without .md)"), QStringLiteral("Create"),
                          QString()},
                         [this] { submitCreateNote(); });
}

void NotesPanelState::submitCreateNote() {
    const QString name = context_.dialog.field()->text().trimmed();
    // The dialog stays open on an empty name, so the user can correct it.
    if (name.isEmpty()) {
        context_.showError(QStringLiteral("Filename cannot be empty"));
        return;
    }
    context_.dialog.close();
    startDetached(this, "createNote", createNewNote(name), [this] { settle(); });
}

QCoro::Task<> NotesPanelState::createNewNote(QString name) {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    // The ending is matched without regard to case: "plan" becomes "plan.md", while "Plan.MD"
    // stays as typed.
    const QString fileName =
        name.toLower().endsWith(QLatin1String(".md")) ? name : name + QStringLiteral(".md");
    const bool atRoot = currentNotesPath_ == QLatin1String(".") || currentNotesPath_.isEmpty() ||
                        currentNotesPath_ == NotesService::kMemoryPathMarker;
    // In the folder "work", "plan.md" becomes "work/plan.md". At the root no prefix is added, so
    // the path has the form that the tree check below compares.
    const QString path = atRoot ? fileName : currentNotesPath_ + QLatin1Char('/') + fileName;
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))) {
        context_.showError(QStringLiteral("Filename cannot contain path separators"));
        co_return;
    }
    // The create request writes the file whatever is there: it must not replace a note.
    if (treeHasPath(notesTree_, json_reads::toUtf8(path))) {
        context_.showError(QStringLiteral("A note with that name already exists: ") + fileName);
        co_return;
    }
    const QPointer<NotesPanelState> self(this);
    const quint64 session = notesSession_;
    setState([] {});
    // The heading takes the name as typed, so entering "plan.md" gives "# plan.md".
    const auto response = co_await context_.api.createNewNote(
        path, QStringLiteral("# ") + name + "\n\n", context_.authHeaders());
    if (!self || !context_.mounted || session != notesSession_)
        co_return;
    if (response.success) {
        setState([] {});
        // The tree is fetched before the new note is opened, and each wait has its own check
        // behind it, since the panel may go away during either.
        co_await fetchNotesTree();
        if (!self || !context_.mounted || session != notesSession_)
            co_return;
        co_await fetchAndDisplayNoteContent(path);
        if (!self || !context_.mounted || session != notesSession_)
            co_return;
        context_.showSuccess(QStringLiteral("Note created: ") + fileName);
    } else if (response.isUnauthorized) {
        context_.actions.logout();
    } else if (response.isConflict) {
        // Made meanwhile by another window: the tree shows it now.
        context_.showError(QStringLiteral("A note with that name already exists: ") + fileName);
        // Nothing of the panel is used after this wait, so no check has to follow it.
        co_await fetchNotesTree();
    } else {
        setState([] {});
        context_.showError(response.errorMessage.value_or(QStringLiteral("Error creating note")));
    }
}

void NotesPanelState::showRenameNoteDialog(const QString& path, bool isFolder) {
    if (!context_.mounted)
        return;
    context_.dialog.open(
        {isFolder ? QStringLiteral("Rename Folder") : QStringLiteral("Rename Note"),
         isFolder ? QStringLiteral("Enter folder name")
                  : QStringLiteral("Enter filename (without .md)"),
         QStringLiteral("Rename"), lastComponent(path)},
        [this, path, isFolder] { submitRenameNote(path, isFolder); });
}

void NotesPanelState::submitRenameNote(const QString& oldPath, bool isFolder) {
    // The name is read before the dialog closes, and spaces around it do not count.
    const QString name = context_.dialog.field()->text().trimmed();
    if (name.isEmpty()) {
        context_.showError(QStringLiteral("Name cannot be empty"));
        return;
    }
    // The dialog drops this action when it closes; keep what it holds.
    const QString path = oldPath;
    context_.dialog.close();
    startDetached(this, "renameNote", renameNoteOnServer(path, name, isFolder),
                  [this] { settle(); });
}

QCoro::Task<> NotesPanelState::renameNoteOnServer(QString oldPath, QString newName, bool isFolder) {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    const QPointer<NotesPanelState> self(this);
    const quint64 session = notesSession_;
    const auto response =
        co_await context_.api.renameNote(oldPath, newName, context_.authHeaders());
    if (!self || !context_.mounted || session != notesSession_)
        co_return;
    // The new path comes from the reply, so a success without a JSON object is handled as an error
    // in the last branch.
    if (response.success && response.data && response.data->is_object()) {
        const auto newPath = response.data->find("new_path");
        if (newPath == response.data->end() || !newPath->is_string())
            co_return;
        const QString renamed = json_reads::toQString(newPath->get<std::string>());
        setState([&] {
            // A renamed folder becomes the current folder and a renamed note the selected one.
            // This comes before the fetch, so the tree arrives with the new path already in place.
            if (isFolder)
                currentNotesPath_ = renamed;
            else
                selectedNotePath_ = renamed;
        });
        co_await fetchNotesTree();
    } else if (response.isUnauthorized) {
        context_.actions.logout();
    } else {
        context_.showError(response.errorMessage.value_or(QStringLiteral("Error renaming")));
    }
}

QList<bool> NotesPanelState::getCheckboxStates(const QString& text) {
    // The parser decides what is a checkbox, so text that merely looks like one, as in a code
    // block, gives no state. "- [x] a\n- [ ] b" gives true, false.
    const MarkdownDocument document = MarkdownParser::instance().parseDocument(text);
    QList<bool> states;
    states.reserve(static_cast<qsizetype>(document.taskItems.size()));
    int line = 0;
    // start is the offset at which line `line` begins, and the two must move together. In the
    // example above the second item starts at 8 and its mark is at 11.
    qsizetype start = 0;
    for (const TaskItemSource& source : document.taskItems) {
        // Task items come in reading order, so the walk over the lines only moves forward.
        for (; line < source.line; ++line)
            start = text.indexOf(QLatin1Char('\n'), start) + 1;
        const QChar mark = text.at(start + source.markColumn);
        states.append(mark == QLatin1Char('x') || mark == QLatin1Char('X'));
    }
    return states;
}

// The tick is shown first and saved afterwards, so the view does not wait for the service.
void NotesPanelState::handleCheckboxToggleAtIndex(int index, bool newState) {
    if (!context_.mounted || !selectedNoteContent_ || !isNoteSavable())
        return;
    const auto offset = markOffset(*selectedNoteContent_, index);
    // An index without a checkbox in the current text changes nothing and saves nothing.
    if (!offset)
        return;
    QString text = *selectedNoteContent_;
    // Only the mark changes: the rest of the line, its line end included, stays as it was.
    text[*offset] = newState ? QLatin1Char('x') : QLatin1Char(' ');
    setState([&] { setNoteContent(text); });
    startDetached(this, "saveCheckboxToggle", saveCheckboxToggleToServer(text),
                  [this] { settle(); });
}

// The whole note is sent, not just the tick. The content is a copy from the moment of the toggle,
// so a second quick tick carries the first one too and waits in the queue behind it.
QCoro::Task<> NotesPanelState::saveCheckboxToggleToServer(QString content) {
    if (!context_.mounted || !context_.session.isLoggedIn || !isNoteSavable())
        co_return;
    const QPointer<NotesPanelState> self(this);
    const quint64 session = notesSession_;
    const QString path = *selectedNotePath_;
    const QString stored = withFrontMatter(content);
    NoteSaveQueue::Send send = [this, path, stored, headers = context_.authHeaders()] {
        // A tick is sent with the known version, if there is one, and has no way to overwrite a
        // conflicting note.
        return sendNoteSave(path, stored, headers, true);
    };
    const auto response = co_await noteSaves_.save(path, std::move(send));
    if (!self || !context_.mounted || session != notesSession_)
        co_return;
    if (response.success) {
        // The text needs no update here, since the toggle already put it on show.
        refreshEntryTimes();
    } else if (response.isUnauthorized) {
        context_.actions.logout();
    } else if (response.isConflict) {
        // The tick was made on a text that is not the note's any more: the note is shown as it
        // is now, to be ticked again there.
        context_.showError(
            QStringLiteral("This note was changed elsewhere. It has been reloaded."));
        // The reload is only for the note still on show, and an open raw editor is left alone so
        // that its text is not disturbed.
        if (selectedNotePath_ == path && !isEditingRawNote_)
            co_await fetchAndDisplayNoteContent(path, false);
    }
    // Any other failure leaves the toggled state shown, without a message.
}
