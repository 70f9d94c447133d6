// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The notes panel: opening and closing it, the tree and note fetches, moves between folders and
// notes with the back history, raw editing on and off, the memory view, and link taps.
#include "screen/notes_panel_state.h"

#include "chat/json_reads.h"
#include "format/formatting_utils.h"
#include "format/label_text.h"
#include "notes/url_utils.h"
#include "screen/detached_task.h"
#include "shell/logger.h"

#include <QPointer>

namespace {

const QString kRoot = QStringLiteral(".");

// A message in the middle of the body wraps at the panel's width: a few hundred characters of it
// fill a good part of the panel's height.
constexpr LabelBounds kBodyMessageBounds{.characters = 400, .lines = 4};

std::optional<QString> textMember(const Json& entry, std::string_view key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return json_reads::toQString(it->get<std::string>());
}

QString lastComponent(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

NotesPanelState::NotesPanelState(ScreenContext& context, QObject* parent)
    : QObject(parent)
    , context_(context)
    , entries_(context.clock)
    , shown_(current()) {}

NotesPanelState::Shown NotesPanelState::current() const {
    return {isNotesPanelOpen_,
            isNotesPanelExpanded_,
            location(),
            title(),
            canRenameFromTitle(),
            showEditButton(),
            showSaveButton(),
            showCreateButton(),
            canShowMemory(),
            showTreeProgress(),
            body(),
            bodyMessage(),
            noteView(),
            isAskingToDiscard(),
            isAskingAboutConflict(),
            isLoadingNotes_,
            isLoadingNoteContent_,
            isEditingRawNote_,
            isMemoryView_,
            currentNotesPath_,
            selectedNotePath_,
            contentRevision_};
}

void NotesPanelState::refresh() {
    if (itemsRevision_ != shownItemsRevision_) {
        shownItemsRevision_ = itemsRevision_;
        entries_.setEntries(currentNotesItems_);
    }
    if (contentRevision_ != modelsContentRevision_ || isMemoryView_ != modelsMemoryView_) {
        modelsContentRevision_ = contentRevision_;
        modelsMemoryView_ = isMemoryView_;
        if (selectedNoteContent_ && isMemoryView_) {
            chunks_.clear();
            memories_.setMemoryData(*selectedNoteContent_);
        } else if (selectedNoteContent_) {
            memories_.clear();
            chunks_.setText(*selectedNoteContent_, checkboxStates_);
        } else {
            chunks_.clear();
            memories_.clear();
        }
    }
    const Shown now = current();
    if (now != shown_) {
        shown_ = now;
        emit changed();
    }
}

NotesPanelState::Location NotesPanelState::location() const {
    if (isMemoryView_)
        return Location::Memory;
    if (selectedNotePath_)
        return Location::Note;
    return currentNotesPath_ == kRoot ? Location::Root : Location::Folder;
}

QString NotesPanelState::title() const {
    switch (location()) {
    case Location::Memory:
        return QStringLiteral("Memory");
    case Location::Note:
        return labelText(isEditingRawNote_
                             ? QStringLiteral("Edit: ") + lastComponent(*selectedNotePath_)
                             : lastComponent(*selectedNotePath_));
    case Location::Root:
        return QStringLiteral("Notes");
    case Location::Folder:
        break;
    }
    return labelText(lastComponent(currentNotesPath_));
}

bool NotesPanelState::canRenameFromTitle() const {
    const Location at = location();
    return (at == Location::Note && !isEditingRawNote_) || at == Location::Folder;
}

void NotesPanelState::renameFromTitle() {
    if (!canRenameFromTitle())
        return;
    if (location() == Location::Note)
        showRenameNoteDialog(*selectedNotePath_, false);
    else
        showRenameNoteDialog(currentNotesPath_, true);
}

bool NotesPanelState::showEditButton() const {
    return location() == Location::Note && !isEditingRawNote_;
}

bool NotesPanelState::showSaveButton() const {
    return location() == Location::Note && isEditingRawNote_;
}

bool NotesPanelState::showCreateButton() const {
    return !selectedNotePath_ && !isMemoryView_ && !isEditingRawNote_;
}

bool NotesPanelState::showTreeProgress() const {
    return isLoadingNotes_ && notesTree_.empty() && !isMemoryView_;
}

NotesPanelState::Body NotesPanelState::body() const {
    if (showTreeProgress())
        return Body::TreeProgress;
    if (selectedNotePath_ || isMemoryView_)
        return Body::SelectedNote;
    return currentNotesItems_.empty() ? Body::Message : Body::List;
}

QString NotesPanelState::bodyMessage() const {
    if (body() != Body::Message)
        return {};
    if (isLoadingNotes_)
        return QStringLiteral("Loading...");
    // A note that failed to load again after a refresh leaves no list behind it.
    if (noteLoadFailure_)
        return labelText(*noteLoadFailure_, kBodyMessageBounds);
    return QStringLiteral("Empty folder");
}

NotesPanelState::NoteView NotesPanelState::noteView() const {
    if (isLoadingNoteContent_)
        return NoteView::Progress;
    if (isEditingRawNote_)
        return NoteView::RawEditor;
    if (!selectedNoteContent_)
        return NoteView::NoContent;
    return isMemoryView_ ? NoteView::MemoryList : NoteView::Markdown;
}

void NotesPanelState::onTextSelected(const QString& selectedText) {
    context_.textSelection.onTextSelectedInNotes(
        selectedText, [this](const QString& text) { quoteFromNote(text); });
}

void NotesPanelState::quoteInChat(const QString& text) {
    if (!context_.mounted)
        return;
    quoteFromNote(text);
    context_.textSelection.hideSelectionOverlay();
}

// A panel of the usual width closes, so that the quote is seen in the input and typing goes on
// there. A widened panel hides the input: it stays, and so does the keyboard, which would
// otherwise type unseen into the input under it.
void NotesPanelState::quoteFromNote(const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    if (isNotesPanelExpanded_) {
        context_.actions.quote(text, false);
        return;
    }
    closeNotesPanel();
    context_.actions.quote(text, true);
}

bool NotesPanelState::canShowMemory() const {
    return context_.session.isLoggedIn && !selectedNotePath_ && !isMemoryView_ &&
           currentNotesPath_ == kRoot;
}

void NotesPanelState::setNotesTree(Json tree) {
    notesTree_ = std::move(tree);
}

void NotesPanelState::setCurrentNotesItems(Json items) {
    currentNotesItems_ = std::move(items);
    ++itemsRevision_;
}

void NotesPanelState::setNoteContent(std::optional<QString> content) {
    selectedNoteContent_ = std::move(content);
    checkboxStates_ =
        selectedNoteContent_ ? getCheckboxStates(*selectedNoteContent_) : QList<bool>();
    ++contentRevision_;
}

void NotesPanelState::clearNotesState() {
    ++notesSession_;
    ++noteRequest_;
    setState([this] {
        isNotesPanelOpen_ = false;
        setNotesTree(Json::array());
        isLoadingNotes_ = false;
        currentNotesPath_ = kRoot;
        setCurrentNotesItems(Json::array());
        selectedNotePath_.reset();
        setNoteContent(std::nullopt);
        selectedNoteFrontMatter_.clear();
        noteLoadFailure_.reset();
        isLoadingNoteContent_ = false;
        rawNoteController_.clear();
        isEditingRawNote_ = false;
        isMemoryView_ = false;
        isNotesPanelExpanded_ = false;
        notesNavigationStack_ = NotesNavigationStack();
        isAskingAboutConflict_ = false;
        isAskingToDiscard_ = false;
        noteVersions_.clear();
    });
    pendingWayOut_ = nullptr;
    // An open rename or create dialog names the previous user's notes.
    context_.dialog.close();
}

void NotesPanelState::openNotesPanel() {
    if (!isNotesPanelOpen_)
        setState([this] { isNotesPanelOpen_ = true; });
}

void NotesPanelState::closeNotesPanel() {
    if (!isNotesPanelOpen_ || askBeforeLeavingRawEdit([this] { closeNotesPanel(); }))
        return;
    setState([this] { isNotesPanelOpen_ = false; });
}

void NotesPanelState::toggleNotesPanel() {
    if (!context_.mounted)
        return;
    if (isNotesPanelOpen_) {
        closeNotesPanel();
        return;
    }
    openNotesPanel();
    if (isEditingRawNote_) {
        // Fetching the note again would throw the unsaved text away.
        return;
    }
    if (selectedNotePath_) {
        showNote(*selectedNotePath_, false);
    } else if (notesTree_.empty() && !isLoadingNotes_) {
        loadNotesTree();
    } else if (!notesTree_.empty()) {
        navigateToNotesPanelPath(currentNotesPath_, false);
    }
}

void NotesPanelState::refreshNotesList() {
    loadNotesTree();
}

QCoro::Task<> NotesPanelState::fetchNotesTree() {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    const QPointer<NotesPanelState> self(this);
    const quint64 session = notesSession_;
    const QString previousFolder = currentNotesPath_;
    const std::optional<QString> previousNote = selectedNotePath_;
    const bool previousMemoryView = isMemoryView_;
    ++treeRequest_;
    setState([this] {
        isLoadingNotes_ = true;
        setCurrentNotesItems(Json::array());
        noteLoadFailure_.reset();
    });
    auto response = co_await context_.api.fetchNotesTree(context_.authHeaders());
    if (!self || !context_.mounted || session != notesSession_)
        co_return;
    if (response.success && response.data && response.data->is_array()) {
        setState([&] {
            setNotesTree(std::move(*response.data));
            isLoadingNotes_ = false;
        });
        if (isEditingRawNote_) {
            // The editor stays open with the user's text; the list follows at the next move.
            co_return;
        }
        // A move made while the tree was on its way is where the user is now: restore that.
        const bool moved = previousFolder != currentNotesPath_ ||
                           previousNote != selectedNotePath_ || previousMemoryView != isMemoryView_;
        if (moved)
            co_await restorePreviousLocation(currentNotesPath_, selectedNotePath_, isMemoryView_);
        else
            co_await restorePreviousLocation(previousFolder, previousNote, previousMemoryView);
    } else if (response.isUnauthorized) {
        context_.actions.logout();
    } else {
        setState([this] { isLoadingNotes_ = false; });
        context_.showError(response.errorMessage.value_or(QStringLiteral("Error fetching notes")));
    }
}

void NotesPanelState::refreshEntryTimes() {
    if (!context_.mounted || !context_.session.isLoggedIn)
        return;
    if (isFetchingTreeQuietly_) {
        fetchTreeQuietlyAgain_ = true;
        return;
    }
    isFetchingTreeQuietly_ = true;
    startDetached(this, "refreshEntryTimes", fetchTreeQuietly(), [this] {
        isFetchingTreeQuietly_ = false;
        fetchTreeQuietlyAgain_ = false;
    });
}

QCoro::Task<> NotesPanelState::fetchTreeQuietly() {
    const QPointer<NotesPanelState> self(this);
    do {
        fetchTreeQuietlyAgain_ = false;
        const quint64 session = notesSession_;
        const quint64 request = ++treeRequest_;
        auto response = co_await context_.api.fetchNotesTree(context_.authHeaders());
        if (!self)
            co_return;
        if (!context_.mounted)
            break;
        // A reply for the previous user, or one that a newer fetch of the tree replaces, is
        // dropped; a failure leaves the times as they were.
        if (session != notesSession_)
            continue;
        if (response.isUnauthorized) {
            isFetchingTreeQuietly_ = false;
            context_.actions.logout();
            co_return;
        }
        if (request != treeRequest_ || !response.success || !response.data ||
            !response.data->is_array())
            continue;
        setState([&] {
            setNotesTree(std::move(*response.data));
            // A folder list shown now takes the new times in place; a list that a refresh has
            // emptied, or a folder that is gone, waits for the next move.
            if (!selectedNotePath_ && !isMemoryView_ && !isLoadingNotes_ &&
                NotesService::pathExistsInTree(currentNotesPath_, notesTree_))
                setCurrentNotesItems(
                    NotesService::getChildrenForPath(currentNotesPath_, notesTree_));
        });
    } while (fetchTreeQuietlyAgain_ && context_.session.isLoggedIn);
    isFetchingTreeQuietly_ = false;
}

QCoro::Task<> NotesPanelState::restorePreviousLocation(QString previousFolder,
                                                       std::optional<QString> previousNote,
                                                       bool previousMemoryView) {
    if (!context_.mounted)
        co_return;
    if (previousMemoryView) {
        setState([this] {
            isMemoryView_ = true;
            selectedNotePath_ = QString(NotesService::kMemoryMarker);
            currentNotesPath_ = QString(NotesService::kMemoryPathMarker);
        });
        co_return;
    }
    if (previousNote && *previousNote != NotesService::kMemoryMarker) {
        const QString folder = NotesService::getParentPath(*previousNote);
        if (NotesService::pathExistsInTree(folder, notesTree_)) {
            co_await fetchAndDisplayNoteContent(*previousNote, false);
            co_return;
        }
    }
    navigateToNotesPanelPath(NotesService::findDeepestExistingPath(previousFolder, notesTree_),
                             false);
}

void NotesPanelState::navigateToNotesPanelPath(const QString& path, bool pushToHistory) {
    if (!context_.mounted)
        return;
    if (pushToHistory)
        notesNavigationStack_.push(
            NotesService::getLocationToPush(selectedNotePath_, currentNotesPath_));
    ++noteRequest_;
    setState([&] {
        currentNotesPath_ = path;
        setCurrentNotesItems(NotesService::getChildrenForPath(path, notesTree_));
        selectedNotePath_.reset();
        setNoteContent(std::nullopt);
        selectedNoteFrontMatter_.clear();
        noteLoadFailure_.reset();
        isLoadingNoteContent_ = false;
        isEditingRawNote_ = false;
        isMemoryView_ = false;
    });
}

void NotesPanelState::openEntry(int row) {
    handleNoteListItemTap(entries_.entryAt(row));
}

void NotesPanelState::handleNoteListItemTap(const Json& entry) {
    if (!context_.mounted || !entry.is_object())
        return;
    const auto path = textMember(entry, "path");
    if (!path)
        return;
    const auto type = textMember(entry, "type");
    if (type != QLatin1String("folder") && type != QLatin1String("file"))
        return;
    if (askBeforeLeavingRawEdit([this, entry] { handleNoteListItemTap(entry); }))
        return;
    if (type == QLatin1String("folder"))
        navigateToNotesPanelPath(*path);
    else
        showNote(*path);
}

QCoro::Task<> NotesPanelState::fetchAndDisplayNoteContent(QString path, bool pushToHistory) {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    if (pushToHistory)
        notesNavigationStack_.push(
            NotesService::getLocationToPush(selectedNotePath_, currentNotesPath_));
    const quint64 request = ++noteRequest_;
    setState([&] {
        isLoadingNoteContent_ = true;
        enterNote(path);
    });
    const auto answer = co_await fetchShownNote(path, request);
    if (!answer)
        co_return;
    const ApiResponse<QString>& response = *answer;
    if (response.success && response.data) {
        keepNoteVersion(path, response.etag);
        setState([&] {
            showNoteText(*response.data);
            isLoadingNoteContent_ = false;
        });
    } else {
        const QString message =
            response.errorMessage.value_or(QStringLiteral("Error loading note"));
        setState([&] {
            isLoadingNoteContent_ = false;
            selectedNotePath_.reset();
            noteLoadFailure_ = message;
        });
        context_.showError(message);
    }
}

QCoro::Task<std::optional<ApiResponse<QString>>> NotesPanelState::fetchShownNote(QString path,
                                                                                 quint64 request) {
    const QPointer<NotesPanelState> self(this);
    const quint64 session = notesSession_;
    auto response = co_await context_.api.fetchNoteContent(path, context_.authHeaders());
    if (!self || !context_.mounted || session != notesSession_)
        co_return std::nullopt;
    if (response.isUnauthorized) {
        context_.actions.logout();
        co_return std::nullopt;
    }
    if (request != noteRequest_) {
        AppLogger::info(QStringLiteral("Dropped the reply for note ") + path +
                        QStringLiteral(", which is no longer shown"));
        co_return std::nullopt;
    }
    co_return response;
}

QCoro::Task<> NotesPanelState::followNoteLink(QString path) {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    const quint64 request = ++noteRequest_;
    // The note being read stays selected behind the progress, to come back if this one fails.
    setState([this] { isLoadingNoteContent_ = true; });
    const auto answer = co_await fetchShownNote(path, request);
    if (!answer)
        co_return;
    const ApiResponse<QString>& response = *answer;
    if (!response.success || !response.data) {
        setState([this] { isLoadingNoteContent_ = false; });
        context_.showError(response.errorMessage.value_or(QStringLiteral("Error loading note")));
        co_return;
    }
    notesNavigationStack_.push(
        NotesService::getLocationToPush(selectedNotePath_, currentNotesPath_));
    keepNoteVersion(path, response.etag);
    setState([&] {
        enterNote(path);
        showNoteText(*response.data);
        isLoadingNoteContent_ = false;
    });
}

void NotesPanelState::enterNote(const QString& path) {
    selectedNotePath_ = path;
    setNoteContent(std::nullopt);
    selectedNoteFrontMatter_.clear();
    noteLoadFailure_.reset();
    isEditingRawNote_ = false;
    if (path != NotesService::kMemoryMarker && isMemoryView_) {
        // A note opened from the memory view (a link in a chat message) leaves it.
        isMemoryView_ = false;
        currentNotesPath_ = kRoot;
    }
}

void NotesPanelState::keepNoteVersion(const QString& path, const std::optional<QString>& etag) {
    if (etag)
        noteVersions_.insert(path, *etag);
    else
        noteVersions_.remove(path);
}

void NotesPanelState::showNoteText(const QString& text) {
    const QString content = stripYamlFrontmatter(text);
    // Stripping keeps the end of the text as it was, so what it removed is the front.
    selectedNoteFrontMatter_ = text.left(text.size() - content.size());
    setNoteContent(content);
}

void NotesPanelState::navigateToLocation(const QString& location) {
    if (location.endsWith(QLatin1Char('/'))) {
        const QString folder = location.chopped(1);
        navigateToNotesPanelPath(folder.isEmpty() ? kRoot : folder, false);
    } else if (location == NotesService::kMemoryMarker) {
        // Back into the memory view, not into its data shown as a note.
        setState([this] {
            isMemoryView_ = true;
            currentNotesPath_ = QString(NotesService::kMemoryPathMarker);
        });
        showNote(location, false);
    } else {
        showNote(location, false);
    }
}

void NotesPanelState::goBackInNotesPanel() {
    if (!context_.mounted)
        return;
    if (isEditingRawNote_) {
        cancelRawEdit();
        return;
    }
    if (notesNavigationStack_.isNotEmpty()) {
        navigateToLocation(*notesNavigationStack_.pop());
        return;
    }
    QString taken;
    if (!selectedNotePath_) {
        if (currentNotesPath_ == kRoot) {
            closeNotesPanel();
            return;
        }
        taken = currentNotesPath_;
    } else {
        taken = *selectedNotePath_;
    }
    navigateToNotesPanelPath(NotesService::getParentPath(taken));
}

void NotesPanelState::toggleEditRawNote() {
    if (!context_.mounted || isMemoryView_ || selectedNotePath_ == NotesService::kMemoryMarker)
        return;
    if (isEditingRawNote_) {
        cancelRawEdit();
        return;
    }
    if (!selectedNotePath_ || !selectedNoteContent_ || isLoadingNoteContent_) {
        // Nothing loaded to edit: saving an empty editor would wipe the note.
        return;
    }
    pendingWayOut_ = nullptr;
    setState([this] {
        isEditingRawNote_ = true;
        isAskingToDiscard_ = false;
        rawNoteController_.setText(*selectedNoteContent_);
    });
}

void NotesPanelState::leaveRawEdit() {
    pendingWayOut_ = nullptr;
    setState([this] {
        isEditingRawNote_ = false;
        isAskingToDiscard_ = false;
        rawNoteController_.clear();
    });
}

bool NotesPanelState::hasUnsavedRawChanges() const {
    return isEditingRawNote_ &&
           rawNoteController_.text() != selectedNoteContent_.value_or(QString());
}

bool NotesPanelState::askBeforeLeavingRawEdit(std::function<void()> wayOut) {
    if (!context_.mounted || !hasUnsavedRawChanges())
        return false;
    // The latest way out is the one the user meant.
    pendingWayOut_ = std::move(wayOut);
    setState([this] {
        isAskingToDiscard_ = true;
        // One question at a time: a save refused as made over an older note asks again when it
        // is tried again.
        isAskingAboutConflict_ = false;
        // The question is asked in the panel, over the edit it is about.
        isNotesPanelOpen_ = true;
    });
    return true;
}

void NotesPanelState::cancelRawEdit() {
    if (context_.mounted && isEditingRawNote_ && !askBeforeLeavingRawEdit(nullptr))
        leaveRawEdit();
}

void NotesPanelState::discardRawEdit() {
    if (!context_.mounted || !isAskingToDiscard())
        return;
    const std::function<void()> wayOut = std::exchange(pendingWayOut_, nullptr);
    leaveRawEdit();
    if (wayOut)
        wayOut();
}

void NotesPanelState::keepRawEdit() {
    if (!context_.mounted || !isAskingToDiscard_)
        return;
    pendingWayOut_ = nullptr;
    setState([this] { isAskingToDiscard_ = false; });
}

void NotesPanelState::dropRawEditForQuit() {
    if (!hasUnsavedRawChanges())
        return;
    AppLogger::warning(QStringLiteral("Quitting with unsaved changes to note ") +
                       selectedNotePath_.value_or(QString()) +
                       QStringLiteral(": they are dropped"));
    leaveRawEdit();
}

void NotesPanelState::toggleNotesPanelExpand() {
    if (context_.mounted)
        setState([this] { isNotesPanelExpanded_ = !isNotesPanelExpanded_; });
}

void NotesPanelState::showMemory() {
    if (!context_.mounted || !context_.session.isLoggedIn)
        return;
    notesNavigationStack_.push(
        NotesService::getLocationToPush(selectedNotePath_, currentNotesPath_));
    setState([this] {
        isMemoryView_ = true;
        selectedNotePath_ = QString(NotesService::kMemoryMarker);
        currentNotesPath_ = QString(NotesService::kMemoryPathMarker);
    });
    showNote(QString(NotesService::kMemoryMarker), false);
}

void NotesPanelState::handleLinkTap(const QString& target) {
    if (!context_.mounted)
        return;
    // A note link opens the note in the panel, in place of the editor; an outside address and
    // an embed leave the editor as it is.
    const bool opensNote =
        !target.isEmpty() && !target.startsWith(QLatin1Char('!')) && isLocalNoteLink(target);
    if (opensNote && askBeforeLeavingRawEdit([this, target] { handleLinkTap(target); }))
        return;
    startDetached(this, "handleLinkTap", handleLinkTapTask(target), [this] { settle(); });
}

void NotesPanelState::loadNotesTree() {
    startDetached(this, "fetchNotesTree", fetchNotesTree(), [this] { settle(); });
}

void NotesPanelState::showNote(const QString& path, bool pushToHistory) {
    startDetached(this, "fetchNoteContent", fetchAndDisplayNoteContent(path, pushToHistory),
                  [this] { settle(); });
}

void NotesPanelState::settle() {
    if (isLoadingNotes_ || isLoadingNoteContent_) {
        setState([this] {
            isLoadingNotes_ = false;
            isLoadingNoteContent_ = false;
        });
    }
}

// The callbacks are named before the wait: g++ 12 destroys a closure that is made inside a
// co_await expression twice.
QCoro::Task<> NotesPanelState::handleLinkTapTask(QString target) {
    std::function<bool(const QString&)> isLocal = [](const QString& link) {
        return isLocalNoteLink(link);
    };
    LinkHandlerService::LinkAction noteLink = [this](QString link) {
        return handleNoteLink(std::move(link));
    };
    LinkHandlerService::LinkAction externalLink = [this](QString link) -> QCoro::Task<> {
        handleExternalLink(link);
        co_return;
    };
    co_await LinkHandlerService::handleLinkTap(std::move(target), std::move(isLocal),
                                               std::move(noteLink), std::move(externalLink));
}

void NotesPanelState::handleExternalLink(const QString& target) {
    LinkHandlerService::handleExternalLink(
        target, *urlOpener_, [this](const QString& message) { context_.showError(message); },
        [this] { return context_.mounted; });
}

QCoro::Task<> NotesPanelState::handleNoteLink(QString target) {
    // The tree in hand may be older than the note: one made since, by the assistant or in another
    // window, is looked for in a tree fetched now before the link is reported as missing.
    const QString linked = resolveNotePathForLink(LinkHandlerService::noteFileOfLink(target));
    if (!notesTree_.empty() && !NotesService::noteExistsInTree(linked, notesTree_)) {
        const QPointer<NotesPanelState> self(this);
        isFetchingTreeQuietly_ = true;
        co_await fetchTreeQuietly();
        if (!self || !context_.mounted || !context_.session.isLoggedIn)
            co_return;
    }
    std::function<QString(const QString&)> resolve = [this](const QString& link) {
        return resolveNotePathForLink(link);
    };
    std::function<bool(const QString&)> isMissing = [this](const QString& path) {
        // Without a tree in hand only the service can tell.
        return !notesTree_.empty() && !NotesService::noteExistsInTree(path, notesTree_);
    };
    std::function<void()> openPanel = [this] { openNotesPanel(); };
    LinkHandlerService::LinkAction fetchNote = [this](QString path) {
        return followNoteLink(std::move(path));
    };
    std::function<void(const QString&)> report = [this](const QString& message) {
        context_.showError(message);
    };
    co_await LinkHandlerService::handleNoteLink(std::move(target), std::move(resolve),
                                                std::move(isMissing), std::move(openPanel),
                                                std::move(fetchNote), std::move(report));
}

QString NotesPanelState::resolveNotePathForLink(const QString& noteLink) const {
    return resolveNotePath(noteLink, currentNotesPath_, selectedNotePath_);
}
