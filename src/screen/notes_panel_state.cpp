// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The notes panel: opening and closing it, the Back history, the header, and sign-out.
#include "screen/notes_panel_state.h"

#include "format/label_text.h"

#include <utility>

namespace {

// Decides what the notes panel shows and what each of its buttons does. The panel stores only
// whether it is open, whether it is expanded and the Back history; location() works out the rest
// from the browser, the reader and the editor, and the title and the header buttons follow from
// it. Changes go through setState, and refresh() then compares each value with the one last shown
// and signals those that differ. Leaving a raw edit with unsaved text goes through the editor's
// question first.
const QString kRoot = QStringLiteral(".");

QString lastComponent(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

// The three parts receive *this while the panel is still being built. Their constructors may keep
// the reference but must not call back through it: reader_ and editor_ do not exist yet when
// browser_ is built.
NotesPanelState::NotesPanelState(ScreenContext& context, QObject* parent)
    : QObject(parent)
    , context_(context)
    , browser_(context, *this)
    , reader_(context, *this)
    , editor_(context, *this) {
    // What the views first read is what later redraws compare with; nothing listens yet.
    refresh();
}

void NotesPanelState::refresh() {
    browser_.updateModels();
    reader_.updateModels();
    // The drawer opens before a question in it is shown: a dialog does not open in a closed one.
    if (shownOpen_.update(isOpen()) || std::exchange(reopen_, false))
        emit isOpenChanged();
    if (shownExpanded_.update(isExpanded()))
        emit isExpandedChanged();
    if (shownLocation_.update(location()))
        emit locationChanged();
    if (shownTitle_.update(title()))
        emit titleChanged();
    if (shownCanRename_.update(canRenameFromTitle()))
        emit canRenameFromTitleChanged();
    if (shownEditButton_.update(showEditButton()))
        emit showEditButtonChanged();
    if (shownSaveButton_.update(showSaveButton()))
        emit showSaveButtonChanged();
    browser_.refresh();
    reader_.refresh();
    editor_.refresh();
}

// The order matters. The memory view wins even when a note path is selected, and a selected note
// wins over the folder, because the browser keeps its current path while a note is open. Note is
// returned only with a selected path, which is why title() and renameFromTitle() may dereference
// it unchecked.
NotesPanelState::Location NotesPanelState::location() const {
    if (reader_.isMemoryView())
        return Location::Memory;
    if (reader_.selectedNotePath())
        return Location::Note;
    return browser_.currentNotesPath() == kRoot ? Location::Root : Location::Folder;
}

QString NotesPanelState::title() const {
    switch (location()) {
    case Location::Memory:
        return QStringLiteral("Memory");
    case Location::Note: {
        const QString name = lastComponent(*reader_.selectedNotePath());
        return labelText(editor_.isEditingRawNote() ? QStringLiteral("Edit: ") + name : name);
    }
    case Location::Root:
        return QStringLiteral("Notes");
    case Location::Folder:
        break;
    }
    return labelText(lastComponent(browser_.currentNotesPath()));
}

bool NotesPanelState::canRenameFromTitle() const {
    const Location at = location();
    return (at == Location::Note && !editor_.isEditingRawNote()) || at == Location::Folder;
}

void NotesPanelState::renameFromTitle() {
    if (!canRenameFromTitle())
        return;
    if (location() == Location::Note)
        browser_.showRenameNoteDialog(*reader_.selectedNotePath(), false);
    else
        browser_.showRenameNoteDialog(browser_.currentNotesPath(), true);
}

bool NotesPanelState::showEditButton() const {
    return location() == Location::Note && !editor_.isEditingRawNote();
}

bool NotesPanelState::showSaveButton() const {
    return location() == Location::Note && editor_.isEditingRawNote();
}

// Each entry is a single string for either a note or a folder. navigateToLocation() tells them
// apart again by the trailing slash.
void NotesPanelState::pushLocation() {
    notesNavigationStack_.push(
        NotesService::getLocationToPush(reader_.selectedNotePath(), browser_.currentNotesPath()));
}

void NotesPanelState::clearNotesState() {
    // A save still waiting for its reply compares this number with the one it started with, and
    // drops the reply when they differ.
    ++session_;
    setState([this] {
        isNotesPanelOpen_ = false;
        isNotesPanelExpanded_ = false;
        notesNavigationStack_ = NotesNavigationStack();
        browser_.clear();
        reader_.clear();
        editor_.clear();
    });
    // An open rename or create dialog names the previous user's notes.
    context_.dialog.close();
}

void NotesPanelState::openNotesPanel() {
    if (!isNotesPanelOpen_)
        setState([this] { isNotesPanelOpen_ = true; });
}

void NotesPanelState::closeNotesPanel() {
    if (!isNotesPanelOpen_)
        return;
    // The way out is this same method. After Discard the edit is gone, so the second call is not
    // asked again and reaches the close below.
    if (editor_.askBeforeLeavingRawEdit([this] { closeNotesPanel(); })) {
        // The drawer may have closed itself already (a click beside it): the panel is still
        // open, and says so again so that the drawer comes back with the question.
        setState([this] { reopen_ = true; });
        return;
    }
    setState([this] { isNotesPanelOpen_ = false; });
}

void NotesPanelState::toggleNotesPanel() {
    if (!context_.mounted)
        return;
    if (isNotesPanelOpen_) {
        closeNotesPanel();
        return;
    }
    // What follows depends on what the panel held: an open note is fetched again, an empty tree is
    // loaded unless a load is already running, and a filled tree returns to its current folder.
    openNotesPanel();
    if (editor_.isEditingRawNote()) {
        // Fetching the note again would throw the unsaved text away.
        return;
    }
    if (reader_.selectedNotePath()) {
        reader_.showNote(*reader_.selectedNotePath(), false);
    } else if (browser_.notesTree().empty() && !browser_.isLoadingNotes()) {
        browser_.refreshNotesList();
    } else if (!browser_.notesTree().empty()) {
        browser_.navigateToNotesPanelPath(browser_.currentNotesPath(), false);
    }
}

void NotesPanelState::navigateToLocation(const QString& location) {
    if (location.endsWith(QLatin1Char('/'))) {
        const QString folder = location.chopped(1);
        browser_.navigateToNotesPanelPath(folder.isEmpty() ? kRoot : folder, false);
    } else if (location == NotesService::kMemoryMarker) {
        // Back into the memory view, not into its data shown as a note.
        setState([this] {
            reader_.setMemoryView(true);
            browser_.setCurrentNotesPath(QString(NotesService::kMemoryPathMarker));
        });
        reader_.showNote(location, false);
    } else {
        reader_.showNote(location, false);
    }
}

// One press undoes one thing: the raw edit first, then the latest history entry, and with no
// history it goes to the parent of the note or folder shown. At the root with nothing left, it
// closes the panel.
void NotesPanelState::goBackInNotesPanel() {
    if (!context_.mounted)
        return;
    if (editor_.isEditingRawNote()) {
        editor_.cancelRawEdit();
        return;
    }
    if (notesNavigationStack_.isNotEmpty()) {
        navigateToLocation(*notesNavigationStack_.pop());
        return;
    }
    QString taken;
    if (!reader_.selectedNotePath()) {
        if (browser_.currentNotesPath() == kRoot) {
            closeNotesPanel();
            return;
        }
        taken = browser_.currentNotesPath();
    } else {
        taken = *reader_.selectedNotePath();
    }
    browser_.navigateToNotesPanelPath(NotesService::getParentPath(taken));
}

// Closing the panel leaves this flag alone, so it opens again as wide as it was; only sign-out
// resets it.
void NotesPanelState::toggleNotesPanelExpand() {
    if (context_.mounted)
        setState([this] { isNotesPanelExpanded_ = !isNotesPanelExpanded_; });
}

// The raw editor passes this to its detached tasks as their failure handler, since a task that
// throws never reaches its own line that turns loading off.
void NotesPanelState::settle() {
    if (browser_.isLoadingNotes() || reader_.isLoadingNoteContent()) {
        setState([this] {
            browser_.setLoadingNotes(false);
            reader_.setLoadingNoteContent(false);
        });
    }
}
