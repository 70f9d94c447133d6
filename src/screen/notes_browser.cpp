// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/notes_browser.h"

#include "chat/json_reads.h"
#include "format/label_text.h"
#include "screen/detached_task.h"
#include "screen/notes_panel_state.h"

#include <QPointer>

namespace {

// Holds the folder side of the notes panel: the tree last fetched, the folder shown and the
// entries taken from that tree. User moves and fetch replies write these members inside setState;
// updateModels and then refresh carry the result to the views. A tree fetch remembers where the
// user was, waits for the reply and restores that place against the new tree. After a wait the
// coroutines check that the browser still lives, that the screen is mounted and that the panel's
// session is the one they began with. The loud and the quiet tree fetch share one request number,
// so a quiet reply cannot overwrite a tree asked for later.
const QString kRoot = QStringLiteral(".");

// A message in the middle of the body wraps at the panel's width: a few hundred characters of it
// fill a good part of the panel's height.
constexpr LabelBounds kBodyMessageBounds{.characters = 400, .lines = 4};

// A missing key and a value of another type both give nullopt, so callers need a single test. The
// type is checked first because get<std::string> throws on anything else.
std::optional<QString> textMember(const Json& entry, std::string_view key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return json_reads::toQString(it->get<std::string>());
}

// Section -1 is the part after the last slash: "work/plan.md" gives "plan.md", and a path without
// a slash comes back whole.
QString lastComponent(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

// Whether an entry of the tree, at any depth, has this path.
bool treeHasPath(const Json& entries, const std::string& path) {
    // Also ends the recursion when an entry's "children" is something other than a list.
    if (!entries.is_array())
        return false;
    for (const Json& entry : entries) {
        if (!entry.is_object())
            continue;
        // The comparison is exact and case-sensitive, and folders count as well as notes:
        // "Plan.md" does not match "plan.md".
        const auto own = entry.find("path");
        if (own != entry.end() && own->is_string() && own->get<std::string>() == path)
            return true;
        const auto children = entry.find("children");
        if (children != entry.end() && treeHasPath(*children, path))
            return true;
    }
    return false;
}

} // namespace

NotesBrowser::NotesBrowser(ScreenContext& context, NotesPanelState& panel, QObject* parent)
    : QObject(parent)
    , context_(context)
    , panel_(panel)
    , entries_(context.clock) {}

// Both revisions start at 0, so the model is first filled after the first setCurrentNotesItems.
void NotesBrowser::updateModels() {
    if (itemsRevision_ != shownItemsRevision_) {
        shownItemsRevision_ = itemsRevision_;
        entries_.setEntries(currentNotesItems_);
    }
}

// The derived values are worked out anew here, so a setter need not know which properties depend
// on it: a new tree, for one, can change showTreeProgress, body and bodyMessage together.
void NotesBrowser::refresh() {
    if (shownLoading_.update(isLoadingNotes_))
        emit isLoadingChanged();
    if (shownPath_.update(currentNotesPath_))
        emit currentPathChanged();
    if (shownTreeProgress_.update(showTreeProgress()))
        emit showTreeProgressChanged();
    if (shownBody_.update(body()))
        emit bodyChanged();
    if (shownBodyMessage_.update(bodyMessage()))
        emit bodyMessageChanged();
    if (shownCreateButton_.update(showCreateButton()))
        emit showCreateButtonChanged();
    if (shownCanShowMemory_.update(canShowMemory()))
        emit canShowMemoryChanged();
}

// With a tree already in hand a refresh does not count; body() then gives a message in place of
// the emptied list.
bool NotesBrowser::showTreeProgress() const {
    return isLoadingNotes_ && notesTree_.empty() && !panel_.reader()->isMemoryView();
}

// The order decides: the progress of a first load hides even a selected note, and the memory view
// counts as a note although it is no file.
NotesBrowser::Body NotesBrowser::body() const {
    if (showTreeProgress())
        return Body::TreeProgress;
    const NoteReader& reader = *panel_.reader();
    if (reader.selectedNotePath() || reader.isMemoryView())
        return Body::SelectedNote;
    return currentNotesItems_.empty() ? Body::Message : Body::List;
}

QString NotesBrowser::bodyMessage() const {
    if (body() != Body::Message)
        return {};
    // Reached only with a tree in hand, since body() answers TreeProgress for a load without one.
    // It is tested before the failure and the empty folder, because a refresh empties the list
    // while it runs.
    if (isLoadingNotes_)
        return QStringLiteral("Loading...");
    // A note that failed to load again after a refresh leaves no list behind it.
    if (noteLoadFailure_)
        return labelText(*noteLoadFailure_, kBodyMessageBounds);
    return QStringLiteral("Empty folder");
}

bool NotesBrowser::showCreateButton() const {
    const NoteReader& reader = *panel_.reader();
    return !reader.selectedNotePath() && !reader.isMemoryView() &&
           !panel_.editor()->isEditingRawNote();
}

bool NotesBrowser::canShowMemory() const {
    const NoteReader& reader = *panel_.reader();
    return context_.session.isLoggedIn && !reader.selectedNotePath() && !reader.isMemoryView() &&
           currentNotesPath_ == kRoot;
}

// Leaves the entries shown as they are; whoever replaces the tree decides whether to take the list
// from it again.
void NotesBrowser::setNotesTree(Json tree) {
    notesTree_ = std::move(tree);
}

// Writes to the entries have to come through here: without the step of the revision, updateModels
// would leave the old rows in the model.
void NotesBrowser::setCurrentNotesItems(Json items) {
    currentNotesItems_ = std::move(items);
    ++itemsRevision_;
}

// Writes the members without setState, so the redraw is the caller's. The flags of a quiet fetch
// stay untouched, as the running fetch resets them itself.
void NotesBrowser::clear() {
    setNotesTree(Json::array());
    isLoadingNotes_ = false;
    currentNotesPath_ = kRoot;
    setCurrentNotesItems(Json::array());
    noteLoadFailure_.reset();
}

void NotesBrowser::refreshNotesList() {
    loadNotesTree();
}

void NotesBrowser::loadNotesTree() {
    startDetached(this, "fetchNotesTree", fetchNotesTree(), [this] { panel_.settle(); });
}

QCoro::Task<> NotesBrowser::fetchNotesTree() {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    const QPointer<NotesBrowser> self(this);
    NoteReader& reader = *panel_.reader();
    const quint64 session = panel_.session();
    // The place is copied before the wait, so that the comparison after it can tell whether the
    // user has moved meanwhile.
    const QString previousFolder = currentNotesPath_;
    const std::optional<QString> previousNote = reader.selectedNotePath();
    const bool previousMemoryView = reader.isMemoryView();
    // Makes a quiet fetch under way outdated: if it holds number 4, this step makes 5, and its
    // reply is dropped.
    ++treeRequest_;
    setState([this] {
        isLoadingNotes_ = true;
        setCurrentNotesItems(Json::array());
        noteLoadFailure_.reset();
    });
    auto response = co_await context_.api.fetchNotesTree(context_.authHeaders());
    // The test of self has to come first, as context_ and panel_ are members of the object that
    // may be gone.
    if (!self || !context_.mounted || session != panel_.session())
        co_return;
    if (response.success && response.data && response.data->is_array()) {
        // The entries stay empty in this step. They are filled by navigateToNotesPanelPath if the
        // place restored below is a folder.
        setState([&] {
            setNotesTree(std::move(*response.data));
            isLoadingNotes_ = false;
        });
        if (panel_.editor()->isEditingRawNote()) {
            // The editor stays open with the user's text; the list follows at the next move.
            co_return;
        }
        // A move made while the tree was on its way is where the user is now: restore that.
        const bool moved = previousFolder != currentNotesPath_ ||
                           previousNote != reader.selectedNotePath() ||
                           previousMemoryView != reader.isMemoryView();
        if (moved)
            co_await restorePreviousLocation(currentNotesPath_, reader.selectedNotePath(),
                                             reader.isMemoryView());
        else
            co_await restorePreviousLocation(previousFolder, previousNote, previousMemoryView);
    } else if (response.isUnauthorized) {
        context_.actions.logout();
    } else {
        // The old tree is kept, so a later move can still build a folder list from it.
        setState([this] { isLoadingNotes_ = false; });
        context_.showError(response.errorMessage.value_or(QStringLiteral("Error fetching notes")));
    }
}

void NotesBrowser::refreshEntryTimes() {
    if (!context_.mounted || !context_.session.isLoggedIn)
        return;
    // The second flag is a bool and not a count: three saves during one fetch lead to one further
    // fetch, which covers them all.
    if (isFetchingTreeQuietly_) {
        fetchTreeQuietlyAgain_ = true;
        return;
    }
    // The callback clears both flags. Were the first left set, later calls would stop at the test
    // above and no quiet fetch would start from here again.
    startDetached(this, "refreshEntryTimes", fetchTreeQuietly(), [this] {
        isFetchingTreeQuietly_ = false;
        fetchTreeQuietlyAgain_ = false;
    });
}

QCoro::Task<> NotesBrowser::fetchTreeQuietly() {
    const QPointer<NotesBrowser> self(this);
    isFetchingTreeQuietly_ = true;
    // In this loop `continue` jumps to the condition at the bottom, so a dropped reply ends the
    // fetch unless another one was asked for meanwhile.
    do {
        fetchTreeQuietlyAgain_ = false;
        // Read anew in each round, so that a further round after a change of user counts for the
        // new session.
        const quint64 session = panel_.session();
        const quint64 request = ++treeRequest_;
        auto response = co_await context_.api.fetchNotesTree(context_.authHeaders());
        // Returns without clearing the flag, because the flag went with the object; the unmounted
        // case below breaks out instead and does clear it.
        if (!self)
            co_return;
        if (!context_.mounted)
            break;
        // A reply for the previous user, or one that a newer fetch of the tree replaces, is
        // dropped; a failure leaves the times as they were.
        if (session != panel_.session())
            continue;
        // Comes after the session test, so that a refusal meant for the previous user does not
        // sign out the next one. The flag is cleared here because this return skips the line after
        // the loop.
        if (response.isUnauthorized) {
            isFetchingTreeQuietly_ = false;
            context_.actions.logout();
            co_return;
        }
        // A request number that has moved on means that another fetch of the tree began later, and
        // its reply is the one to keep.
        if (request != treeRequest_ || !response.success || !response.data ||
            !response.data->is_array())
            continue;
        setState([&] {
            setNotesTree(std::move(*response.data));
            // A folder list shown now takes the new times in place; a list that a refresh has
            // emptied, or a folder that is gone, waits for the next move.
            const NoteReader& reader = *panel_.reader();
            if (!reader.selectedNotePath() && !reader.isMemoryView() && !isLoadingNotes_ &&
                NotesService::pathExistsInTree(currentNotesPath_, notesTree_))
                setCurrentNotesItems(
                    NotesService::getChildrenForPath(currentNotesPath_, notesTree_));
        });
    } while (fetchTreeQuietlyAgain_ && context_.session.isLoggedIn);
    isFetchingTreeQuietly_ = false;
}

// The arguments are taken by value: the caller passes currentNotesPath_ itself, which changes in
// here, and a coroutine must not rely on references across a wait.
QCoro::Task<> NotesBrowser::restorePreviousLocation(QString previousFolder,
                                                    std::optional<QString> previousNote,
                                                    bool previousMemoryView) {
    if (!context_.mounted)
        co_return;
    NoteReader& reader = *panel_.reader();
    // Sets the three members together and fetches nothing, so the memory text already loaded
    // stays.
    if (previousMemoryView) {
        setState([&] {
            reader.setMemoryView(true);
            reader.setSelectedNotePath(QString(NotesService::kMemoryMarker));
            currentNotesPath_ = QString(NotesService::kMemoryPathMarker);
        });
        co_return;
    }
    // The marker stands for the memory data and has no parent folder to look up, so it falls
    // through to the folder case.
    if (previousNote && *previousNote != NotesService::kMemoryMarker) {
        const QString folder = NotesService::getParentPath(*previousNote);
        // Only the folder is looked up. A note that has vanished from a folder that still exists
        // is fetched all the same, and the reply tells.
        if (NotesService::pathExistsInTree(folder, notesTree_)) {
            co_await reader.fetchAndDisplayNoteContent(*previousNote, false);
            co_return;
        }
    }
    navigateToNotesPanelPath(NotesService::findDeepestExistingPath(previousFolder, notesTree_),
                             false);
}

void NotesBrowser::navigateToNotesPanelPath(const QString& path, bool pushToHistory) {
    if (!context_.mounted)
        return;
    // The history entry is made before the state changes, so that it names the place being left.
    if (pushToHistory)
        panel_.pushLocation();
    setState([&] {
        currentNotesPath_ = path;
        // The list comes from the tree in hand, without a request. Leaving the note matters too:
        // with a note still selected, body() would go on answering SelectedNote.
        setCurrentNotesItems(NotesService::getChildrenForPath(path, notesTree_));
        noteLoadFailure_.reset();
        panel_.reader()->leaveNote();
        panel_.editor()->stopEditing();
    });
}

void NotesBrowser::openEntry(int row) {
    handleNoteListItemTap(entries_.entryAt(row));
}

void NotesBrowser::handleNoteListItemTap(const Json& entry) {
    if (!context_.mounted || !entry.is_object())
        return;
    const auto path = textMember(entry, "path");
    if (!path)
        return;
    const auto type = textMember(entry, "type");
    // A missing type is unequal to both names and ends here as well, before the user could be
    // asked about an unsaved edit for a tap that leads nowhere.
    if (type != QLatin1String("folder") && type != QLatin1String("file"))
        return;
    // The entry is captured by value, since the caller's reference may be gone when the answer
    // comes. The tap then runs again from its start and repeats the checks.
    if (panel_.editor()->askBeforeLeavingRawEdit([this, entry] { handleNoteListItemTap(entry); }))
        return;
    if (type == QLatin1String("folder"))
        navigateToNotesPanelPath(*path);
    else
        panel_.reader()->showNote(*path);
}

void NotesBrowser::showMemory() {
    if (!context_.mounted || !context_.session.isLoggedIn)
        return;
    NoteReader& reader = *panel_.reader();
    panel_.pushLocation();
    setState([&] {
        reader.setMemoryView(true);
        reader.setSelectedNotePath(QString(NotesService::kMemoryMarker));
        currentNotesPath_ = QString(NotesService::kMemoryPathMarker);
    });
    // Passes false because the place left was pushed above; by now the current place is the memory
    // view itself.
    reader.showNote(QString(NotesService::kMemoryMarker), false);
}

void NotesBrowser::showCreateNoteDialog() {
    if (!context_.mounted || panel_.reader()->isMemoryView())
        return;
    context_.dialog.open({QStringLiteral("Create New Note"),
                          QStringLiteral("Enter filename (without .md)"), QStringLiteral("Create"),
                          QString()},
                         [this] { submitCreateNote(); });
}

void NotesBrowser::submitCreateNote() {
    const QString name = context_.dialog.field()->text().trimmed();
    // The dialog stays open on an empty name, so the user can go on typing.
    if (name.isEmpty()) {
        context_.showError(QStringLiteral("Filename cannot be empty"));
        return;
    }
    context_.dialog.close();
    startDetached(this, "createNote", createNewNote(name), [this] { panel_.settle(); });
}

QCoro::Task<> NotesBrowser::createNewNote(QString name) {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    // The ending is recognised in any case: "plan" becomes "plan.md", while "Plan.MD" stays as
    // typed.
    const QString fileName =
        name.toLower().endsWith(QLatin1String(".md")) ? name : name + QStringLiteral(".md");
    // The memory view's path is a marker and no folder, so a note created with it current goes to
    // the root.
    const bool atRoot = currentNotesPath_ == QLatin1String(".") || currentNotesPath_.isEmpty() ||
                        currentNotesPath_ == NotesService::kMemoryPathMarker;
    const QString path = atRoot ? fileName : currentNotesPath_ + QLatin1Char('/') + fileName;
    // The file name alone is tested, as the folder part of a path such as "work/2024/plan.md"
    // rightly has slashes.
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))) {
        context_.showError(QStringLiteral("Filename cannot contain path separators"));
        co_return;
    }
    // The create request writes the file whatever is there: it must not replace a note.
    if (treeHasPath(notesTree_, json_reads::toUtf8(path))) {
        context_.showError(QStringLiteral("A note with that name already exists: ") + fileName);
        co_return;
    }
    const QPointer<NotesBrowser> self(this);
    const quint64 session = panel_.session();
    setState([] {});
    // The heading takes the name as typed, without the added ending: "plan" starts the note with
    // "# plan" and an empty line.
    const auto response = co_await context_.api.createNewNote(
        path, QStringLiteral("# ") + name + "\n\n", context_.authHeaders());
    if (!self || !context_.mounted || session != panel_.session())
        co_return;
    if (response.success) {
        setState([] {});
        // The tree comes first, so that it is fetched again before the note is opened. Each wait
        // is followed by the same checks, because the user can sign out during any of them.
        co_await fetchNotesTree();
        if (!self || !context_.mounted || session != panel_.session())
            co_return;
        co_await panel_.reader()->fetchAndDisplayNoteContent(path);
        if (!self || !context_.mounted || session != panel_.session())
            co_return;
        context_.showSuccess(QStringLiteral("Note created: ") + fileName);
    } else if (response.isUnauthorized) {
        context_.actions.logout();
    } else if (response.isConflict) {
        // Made meanwhile by another window: the tree shows it now.
        context_.showError(QStringLiteral("A note with that name already exists: ") + fileName);
        co_await fetchNotesTree();
    } else {
        setState([] {});
        context_.showError(response.errorMessage.value_or(QStringLiteral("Error creating note")));
    }
}

void NotesBrowser::showRenameNoteDialog(const QString& path, bool isFolder) {
    if (!context_.mounted)
        return;
    context_.dialog.open(
        {isFolder ? QStringLiteral("Rename Folder") : QStringLiteral("Rename Note"),
         isFolder ? QStringLiteral("Enter folder name")
                  : QStringLiteral("Enter filename (without .md)"),
         QStringLiteral("Rename"), lastComponent(path)},
        [this, path, isFolder] { submitRenameNote(path, isFolder); });
}

void NotesBrowser::submitRenameNote(const QString& oldPath, bool isFolder) {
    const QString name = context_.dialog.field()->text().trimmed();
    if (name.isEmpty()) {
        context_.showError(QStringLiteral("Name cannot be empty"));
        return;
    }
    // The dialog drops this action when it closes; keep what it holds.
    const QString path = oldPath;
    context_.dialog.close();
    startDetached(this, "renameNote", renameNoteOnServer(path, name, isFolder),
                  [this] { panel_.settle(); });
}

QCoro::Task<> NotesBrowser::renameNoteOnServer(QString oldPath, QString newName, bool isFolder) {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    const QPointer<NotesBrowser> self(this);
    const quint64 session = panel_.session();
    const auto response =
        co_await context_.api.renameNote(oldPath, newName, context_.authHeaders());
    if (!self || !context_.mounted || session != panel_.session())
        co_return;
    if (response.success && response.data && response.data->is_object()) {
        // A success that names no new path leaves the panel as it was.
        const auto newPath = response.data->find("new_path");
        if (newPath == response.data->end() || !newPath->is_string())
            co_return;
        const QString renamed = json_reads::toQString(newPath->get<std::string>());
        // The new path is set before the fetch, because fetchNotesTree copies the place from here
        // and restores it. With "work/old" renamed to "work/new", the old path would be looked up
        // in a tree that no longer has it.
        setState([&] {
            if (isFolder)
                currentNotesPath_ = renamed;
            else
                panel_.reader()->setSelectedNotePath(renamed);
        });
        co_await fetchNotesTree();
    } else if (response.isUnauthorized) {
        context_.actions.logout();
    } else {
        context_.showError(response.errorMessage.value_or(QStringLiteral("Error renaming")));
    }
}
