// The notes panel: opening and closing it, the tree and note fetches, moves between folders and
// notes with the back history, raw editing on and off, the memory view, and link taps.
#include "screen/chat_screen_state.h"

#include "chat/json_reads.h"
#include "format/formatting_utils.h"
#include "notes/url_utils.h"
#include "shell/logger.h"

#include <QJsonDocument>
#include <QPointer>

namespace {

// Moves the notes panel between folders, notes and the memory view. A move ends in
// navigateToNotesPanelPath, which needs only the tree in hand, or in fetchAndDisplayNoteContent,
// which asks the service; both step noteRequest_, so a note reply that comes after a newer move is
// dropped. notesSession_ does the same across a sign-out, for the tree and for notes. Moves
// forward record the place they leave on the navigation stack before they change it, and
// goBackInNotesPanel takes places off again.
const QString kRoot = QStringLiteral(".");

// Tree entries as QML reads them. Only the views need this form, and only once per change.
QVariantList toVariantList(const Json& array) {
    // Goes by way of text: the list is written as compact JSON and parsed again by Qt. Text that
    // does not parse to an array gives an empty list.
    return QJsonDocument::fromJson(json_reads::compactJson(array).toUtf8()).toVariant().toList();
}

// Nullopt stands for a missing key as well as for a value that is not a string; the check protects
// get<std::string>, which throws on other types.
std::optional<QString> textMember(const Json& entry, std::string_view key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return json_reads::toQString(it->get<std::string>());
}

} // namespace

void ChatScreenState::showSuccess(const QString& message) {
    if (mounted_)
        notifications_.showSuccess(message);
}

QString ChatScreenState::formatRelativeTime(const QString& timestamp) const {
    // The leading :: is needed: inside the class the plain name finds this member, which hides the
    // free function of the same name.
    return ::formatRelativeTime(timestamp, clock_);
}

bool ChatScreenState::canShowMemory() const {
    return isLoggedIn_ && !selectedNotePath_ && !isMemoryView_ && currentNotesPath_ == kRoot;
}

// Fills the cache on the first read after a change, even though the method is const. Code that
// alters notesTree_ has to reset the cache, or the views keep the old form.
QVariantList ChatScreenState::notesTreeForView() const {
    if (!notesTreeForView_)
        notesTreeForView_ = toVariantList(notesTree_);
    return *notesTreeForView_;
}

QVariantList ChatScreenState::currentNotesItemsForView() const {
    if (!currentNotesItemsForView_)
        currentNotesItemsForView_ = toVariantList(currentNotesItems_);
    return *currentNotesItemsForView_;
}

// Drops the cached form along with the old tree; the next read by a view builds it again.
void ChatScreenState::setNotesTree(Json tree) {
    notesTree_ = std::move(tree);
    notesTreeForView_.reset();
}

void ChatScreenState::setCurrentNotesItems(Json items) {
    currentNotesItems_ = std::move(items);
    currentNotesItemsForView_.reset();
}

void ChatScreenState::clearNotesState() {
    // Both numbers move on before the state is emptied. A fetch begun in session 3 finds 4 when
    // its reply comes and returns, so the previous user's tree or note cannot fill the cleared
    // panel.
    ++notesSession_;
    ++noteRequest_;
    setState([this] {
        isNotesPanelOpen_ = false;
        setNotesTree(Json::array());
        isLoadingNotes_ = false;
        currentNotesPath_ = kRoot;
        setCurrentNotesItems(Json::array());
        selectedNotePath_.reset();
        selectedNoteContent_.reset();
        selectedNoteFrontMatter_.clear();
        isLoadingNoteContent_ = false;
        rawNoteController_.clear();
        isEditingRawNote_ = false;
        isMemoryView_ = false;
        isNotesPanelExpanded_ = false;
        notesNavigationStack_ = NotesNavigationStack();
    });
    // An open rename or create dialog names the previous user's notes.
    dialog_.close();
}

void ChatScreenState::openNotesPanel() {
    if (!isNotesPanelOpen_)
        setState([this] { isNotesPanelOpen_ = true; });
}

void ChatScreenState::closeNotesPanel() {
    if (isNotesPanelOpen_)
        setState([this] { isNotesPanelOpen_ = false; });
}

void ChatScreenState::toggleNotesPanel() {
    if (!mounted_)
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
    // An open note is fetched again, without a new history entry. With no note, an empty tree is
    // fetched, and a tree in hand gives the folder list at once. An empty tree that is already
    // loading needs nothing, as the fetch under way fills the panel.
    if (selectedNotePath_) {
        fetchAndDisplayNoteContent(*selectedNotePath_, false);
    } else if (notesTree_.empty() && !isLoadingNotes_) {
        fetchNotesTree();
    } else if (!notesTree_.empty()) {
        navigateToNotesPanelPath(currentNotesPath_, false);
    }
}

void ChatScreenState::refreshNotesList() {
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited.
    fetchNotesTree();
}

QCoro::Task<> ChatScreenState::fetchNotesTree() {
    if (!mounted_ || !isLoggedIn_)
        co_return;
    const QPointer<ChatScreenState> self(this);
    const quint64 session = notesSession_;
    // These copies are made before the wait and compared after it; they also hold the place to
    // return to when the user has not moved.
    const QString previousFolder = currentNotesPath_;
    const std::optional<QString> previousNote = selectedNotePath_;
    const bool previousMemoryView = isMemoryView_;
    // Only the entries are emptied. The tree stays, so folders can still be opened from it while
    // the new one is on its way.
    setState([this] {
        isLoadingNotes_ = true;
        setCurrentNotesItems(Json::array());
    });
    auto response = co_await api_.fetchNotesTree(getAuthHeaders());
    // self is tested before the members, which may not be read once the object is gone.
    if (!self || !mounted_ || session != notesSession_)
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
        logout();
    } else {
        setState([this] { isLoadingNotes_ = false; });
        showError(response.errorMessage.value_or(QStringLiteral("Error fetching notes")));
    }
}

// Takes copies, because the callers pass members that this coroutine and the calls it makes
// overwrite.
QCoro::Task<> ChatScreenState::restorePreviousLocation(QString previousFolder,
                                                       std::optional<QString> previousNote,
                                                       bool previousMemoryView) {
    if (!mounted_)
        co_return;
    // Restores the flag, the marker and the path together, without fetching the memory text again.
    if (previousMemoryView) {
        setState([this] {
            isMemoryView_ = true;
            selectedNotePath_ = QString(NotesService::kMemoryMarker);
            currentNotesPath_ = QString(NotesService::kMemoryPathMarker);
        });
        co_return;
    }
    // The memory marker is no note path, so it is left to the folder case below. For a real note,
    // only its folder has to be in the new tree; whether the note still exists shows in its own
    // fetch.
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

void ChatScreenState::navigateToNotesPanelPath(const QString& path, bool pushToHistory) {
    if (!mounted_)
        return;
    // Has to come before the change of state, as it reads the note and folder that are being left.
    if (pushToHistory)
        notesNavigationStack_.push(
            NotesService::getLocationToPush(selectedNotePath_, currentNotesPath_));
    // Makes a note fetch under way outdated. Without this step, its late reply would put a note's
    // text into the state while a folder is shown.
    ++noteRequest_;
    setState([&] {
        currentNotesPath_ = path;
        setCurrentNotesItems(NotesService::getChildrenForPath(path, notesTree_));
        // The walk sorts the tree's own lists in place.
        notesTreeForView_.reset();
        selectedNotePath_.reset();
        selectedNoteContent_.reset();
        selectedNoteFrontMatter_.clear();
        isLoadingNoteContent_ = false;
        isEditingRawNote_ = false;
        isMemoryView_ = false;
    });
}

void ChatScreenState::handleNoteListItemTap(const QVariantMap& entry) {
    Json fields = Json::object();
    // Takes over just the two members that the tap reads. A value that is not a string is left
    // out, so the other overload sees it as missing and ignores the tap.
    for (const char* key : {"path", "type"}) {
        const QVariant value = entry.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::QString)
            fields[key] = json_reads::toUtf8(value.toString());
    }
    handleNoteListItemTap(fields);
}

void ChatScreenState::handleNoteListItemTap(const Json& entry) {
    if (!mounted_ || !entry.is_object())
        return;
    const auto path = textMember(entry, "path");
    if (!path)
        return;
    const auto type = textMember(entry, "type");
    // A missing type equals neither name, so such an entry does nothing.
    if (type == QLatin1String("folder"))
        navigateToNotesPanelPath(*path);
    else if (type == QLatin1String("file"))
        fetchAndDisplayNoteContent(*path);
}

QCoro::Task<> ChatScreenState::fetchAndDisplayNoteContent(QString path, bool pushToHistory) {
    if (!mounted_ || !isLoggedIn_)
        co_return;
    const QPointer<ChatScreenState> self(this);
    const quint64 session = notesSession_;
    if (pushToHistory)
        notesNavigationStack_.push(
            NotesService::getLocationToPush(selectedNotePath_, currentNotesPath_));
    // Each note fetch takes its own number. Tapping note A and then note B gives, say, 7 and 8;
    // A's reply finds 8 and is dropped, whichever of the two arrives first.
    const quint64 request = ++noteRequest_;
    setState([&] {
        isLoadingNoteContent_ = true;
        selectedNotePath_ = path;
        // The old text goes at once, so that it is not shown under the new path and
        // toggleEditRawNote finds nothing to edit until the reply is in.
        selectedNoteContent_.reset();
        selectedNoteFrontMatter_.clear();
        isEditingRawNote_ = false;
        if (path != NotesService::kMemoryMarker && isMemoryView_) {
            // A note opened from the memory view (a link in a chat message) leaves it.
            isMemoryView_ = false;
            // The current path still holds the memory marker here, which is no folder to list.
            currentNotesPath_ = kRoot;
        }
    });
    const auto response = co_await api_.fetchNoteContent(path, getAuthHeaders());
    if (!self || !mounted_ || session != notesSession_)
        co_return;
    // Tested before the request number: a refusal concerns the sign-in and not one note, so it
    // counts even when the note is no longer wanted.
    if (response.isUnauthorized) {
        logout();
        co_return;
    }
    if (request != noteRequest_) {
        AppLogger::info(QStringLiteral("Dropped the reply for note ") + path +
                        QStringLiteral(", which is no longer shown"));
        co_return;
    }
    if (response.success && response.data) {
        setState([&] {
            showNoteText(*response.data);
            isLoadingNoteContent_ = false;
        });
    } else {
        // Dropping the selection leaves the panel at its folder instead of at a note without text.
        setState([this] {
            isLoadingNoteContent_ = false;
            selectedNotePath_.reset();
        });
        showError(response.errorMessage.value_or(QStringLiteral("Error loading note")));
    }
}

void ChatScreenState::showNoteText(const QString& text) {
    // With a text of 120 characters of which 100 remain after stripping, the first 20 are kept as
    // front matter. A text without front matter leaves that part empty.
    const QString content = stripYamlFrontmatter(text);
    // Stripping keeps the end of the text as it was, so what it removed is the front.
    selectedNoteFrontMatter_ = text.left(text.size() - content.size());
    selectedNoteContent_ = content;
}

void ChatScreenState::navigateToLocation(const QString& location) {
    // A closing slash marks a folder on the history: "work/" opens the folder "work", "/" alone
    // leads to the root, and "work/plan.md" is a note. Nothing is pushed in any of the cases, or
    // going back would add the place just left and the next step back would return to it.
    if (location.endsWith(QLatin1Char('/'))) {
        const QString folder = location.chopped(1);
        navigateToNotesPanelPath(folder.isEmpty() ? kRoot : folder, false);
    } else if (location == NotesService::kMemoryMarker) {
        // Back into the memory view, not into its data shown as a note.
        setState([this] {
            isMemoryView_ = true;
            currentNotesPath_ = QString(NotesService::kMemoryPathMarker);
        });
        // The flag was set above because the fetch only ever clears it: it keeps the memory view
        // for the marker but does not enter it.
        fetchAndDisplayNoteContent(location, false);
    } else {
        fetchAndDisplayNoteContent(location, false);
    }
}

void ChatScreenState::goBackInNotesPanel() {
    if (!mounted_)
        return;
    // One step back undoes one thing: first the editor closes, then the history is followed, and
    // with no history the way leads up to the parent folder. At the root folder the panel closes.
    if (isEditingRawNote_) {
        toggleEditRawNote();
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

void ChatScreenState::toggleEditRawNote() {
    if (!mounted_ || isMemoryView_ || selectedNotePath_ == NotesService::kMemoryMarker)
        return;
    // These conditions hold only for turning the editor on; turning it off must stay possible in
    // any state.
    if (!isEditingRawNote_ &&
        (!selectedNotePath_ || !selectedNoteContent_ || isLoadingNoteContent_)) {
        // Nothing loaded to edit: saving an empty editor would wipe the note.
        return;
    }
    setState([this] {
        // The flag is flipped first, so the test below reads the new value: on fills the editor
        // with the text without its front matter, off discards what the editor holds.
        isEditingRawNote_ = !isEditingRawNote_;
        if (isEditingRawNote_)
            rawNoteController_.setText(*selectedNoteContent_);
        else
            rawNoteController_.clear();
    });
}

void ChatScreenState::toggleNotesPanelExpand() {
    if (mounted_)
        setState([this] { isNotesPanelExpanded_ = !isNotesPanelExpanded_; });
}

void ChatScreenState::showMemory() {
    if (!mounted_ || !isLoggedIn_)
        return;
    // Pushed before the markers replace the note and folder, and therefore not again by the fetch
    // below.
    notesNavigationStack_.push(
        NotesService::getLocationToPush(selectedNotePath_, currentNotesPath_));
    setState([this] {
        isMemoryView_ = true;
        selectedNotePath_ = QString(NotesService::kMemoryMarker);
        currentNotesPath_ = QString(NotesService::kMemoryPathMarker);
    });
    fetchAndDisplayNoteContent(QString(NotesService::kMemoryMarker), false);
}

void ChatScreenState::handleLinkTap(const QString& target) {
    // Drops the task, which has already begun to run, so that the caller need not wait.
    if (mounted_)
        handleLinkTapTask(target);
}

// The callbacks are named before the wait: g++ 12 destroys a closure that is made inside a
// co_await expression twice.
QCoro::Task<> ChatScreenState::handleLinkTapTask(QString target) {
    std::function<bool(const QString&)> isLocal = [](const QString& link) {
        return isLocalNoteLink(link);
    };
    LinkHandlerService::LinkAction noteLink = [this](QString link) {
        return handleNoteLink(std::move(link));
    };
    // handleExternalLink is a plain call, but the service wants an action that gives a task. The
    // co_return turns the closure into a coroutine whose task is finished once the call returns.
    LinkHandlerService::LinkAction externalLink = [this](QString link) -> QCoro::Task<> {
        handleExternalLink(link);
        co_return;
    };
    co_await LinkHandlerService::handleLinkTap(std::move(target), std::move(isLocal),
                                               std::move(noteLink), std::move(externalLink));
}

void ChatScreenState::handleExternalLink(const QString& target) {
    // mounted_ is passed as a function and not as a value, so that it is read when the service
    // asks and not when the link is tapped.
    LinkHandlerService::handleExternalLink(
        target, *urlOpener_, [this](const QString& message) { showError(message); },
        [this] { return mounted_; });
}

QCoro::Task<> ChatScreenState::handleNoteLink(QString target) {
    // The four steps are handed over as callbacks, so the service decides whether and when each
    // runs, while the panel's state is changed only by the methods here.
    std::function<QString(const QString&)> resolve = [this](const QString& link) {
        return resolveNotePathForLink(link);
    };
    std::function<void()> openPanel = [this] { openNotesPanel(); };
    LinkHandlerService::LinkAction fetchNote = [this](QString path) {
        return fetchAndDisplayNoteContent(std::move(path));
    };
    std::function<void(const QString&)> report = [this](const QString& message) {
        showError(message);
    };
    co_await LinkHandlerService::handleNoteLink(std::move(target), std::move(resolve),
                                                std::move(openPanel), std::move(fetchNote),
                                                std::move(report));
}

QString ChatScreenState::resolveNotePathForLink(const QString& noteLink) const {
    // The folder shown and the open note are both passed, so a link is resolved against the place
    // where the panel is at the moment of the call.
    return resolveNotePath(noteLink, currentNotesPath_, selectedNotePath_);
}
