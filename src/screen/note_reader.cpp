// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/note_reader.h"

#include "format/formatting_utils.h"
#include "markdown/markdown_parser.h"
#include "notes/url_utils.h"
#include "screen/detached_task.h"
#include "screen/notes_panel_state.h"
#include "shell/logger.h"

#include <QPointer>

namespace {

const QString kRoot = QStringLiteral(".");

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
    if (!start || *start + source->markColumn >= text.size())
        return std::nullopt;
    return *start + source->markColumn;
}

} // namespace

NoteReader::NoteReader(ScreenContext& context, NotesPanelState& panel, QObject* parent)
    : QObject(parent)
    , context_(context)
    , panel_(panel) {}

void NoteReader::updateModels() {
    if (contentRevision_ == modelsContentRevision_ && isMemoryView_ == modelsMemoryView_)
        return;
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

void NoteReader::refresh() {
    if (shownHasNote_.update(hasSelectedNote()))
        emit hasSelectedNoteChanged();
    if (shownPath_.update(selectedNotePath_))
        emit selectedNotePathChanged();
    if (shownHasContent_.update(hasSelectedNoteContent()))
        emit hasContentChanged();
    if (shownContentRevision_.update(contentRevision_))
        emit contentChanged();
    if (shownLoadingContent_.update(isLoadingNoteContent_))
        emit isLoadingNoteContentChanged();
    if (shownMemoryView_.update(isMemoryView_))
        emit isMemoryViewChanged();
    if (shownNoteView_.update(noteView()))
        emit noteViewChanged();
}

NoteReader::NoteView NoteReader::noteView() const {
    if (isLoadingNoteContent_)
        return NoteView::Progress;
    if (panel_.editor()->isEditingRawNote())
        return NoteView::RawEditor;
    if (!selectedNoteContent_)
        return NoteView::NoContent;
    return isMemoryView_ ? NoteView::MemoryList : NoteView::Markdown;
}

void NoteReader::setNoteContent(std::optional<QString> content) {
    // The same text again is no change: the views hear of none and the models keep their rows.
    if (content == selectedNoteContent_)
        return;
    selectedNoteContent_ = std::move(content);
    checkboxStates_ =
        selectedNoteContent_ ? getCheckboxStates(*selectedNoteContent_) : QList<bool>();
    ++contentRevision_;
}

void NoteReader::leaveNote() {
    ++noteRequest_;
    selectedNotePath_.reset();
    setNoteContent(std::nullopt);
    selectedNoteFrontMatter_.clear();
    isLoadingNoteContent_ = false;
    isMemoryView_ = false;
}

void NoteReader::clear() {
    leaveNote();
    noteVersions_.clear();
}

void NoteReader::showNote(const QString& path, bool pushToHistory) {
    startDetached(this, "fetchNoteContent", fetchAndDisplayNoteContent(path, pushToHistory),
                  [this] { panel_.settle(); });
}

QCoro::Task<> NoteReader::fetchAndDisplayNoteContent(QString path, bool pushToHistory) {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    if (pushToHistory)
        panel_.pushLocation();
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
            panel_.browser()->setNoteLoadFailure(message);
        });
        context_.showError(message);
    }
}

QCoro::Task<std::optional<ApiResponse<QString>>> NoteReader::fetchShownNote(QString path,
                                                                            quint64 request) {
    const QPointer<NoteReader> self(this);
    const quint64 session = panel_.session();
    auto response = co_await context_.api.fetchNoteContent(path, context_.authHeaders());
    if (!self || !context_.mounted || session != panel_.session())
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

QCoro::Task<> NoteReader::followNoteLink(QString path) {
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
    panel_.pushLocation();
    keepNoteVersion(path, response.etag);
    setState([&] {
        enterNote(path);
        showNoteText(*response.data);
        isLoadingNoteContent_ = false;
    });
}

void NoteReader::enterNote(const QString& path) {
    selectedNotePath_ = path;
    setNoteContent(std::nullopt);
    selectedNoteFrontMatter_.clear();
    panel_.browser()->setNoteLoadFailure(std::nullopt);
    panel_.editor()->stopEditing();
    if (path != NotesService::kMemoryMarker && isMemoryView_) {
        // A note opened from the memory view (a link in a chat message) leaves it.
        isMemoryView_ = false;
        panel_.browser()->setCurrentNotesPath(kRoot);
    }
}

void NoteReader::keepNoteVersion(const QString& path, const std::optional<QString>& etag) {
    if (etag)
        noteVersions_.insert(path, *etag);
    else
        noteVersions_.remove(path);
}

void NoteReader::showNoteText(const QString& text) {
    const QString content = stripYamlFrontmatter(text);
    // Stripping keeps the end of the text as it was, so what it removed is the front.
    selectedNoteFrontMatter_ = text.left(text.size() - content.size());
    setNoteContent(content);
}

void NoteReader::onTextSelected(const QString& selectedText) {
    context_.textSelection.onTextSelectedInNotes(
        selectedText, [this](const QString& text) { quoteFromNote(text); });
}

void NoteReader::quoteInChat(const QString& text) {
    if (!context_.mounted)
        return;
    quoteFromNote(text);
    context_.textSelection.hideSelectionOverlay();
}

// A panel of the usual width closes, so that the quote is seen in the input and typing goes on
// there. A widened panel hides the input: it stays, and so does the keyboard, which would
// otherwise type unseen into the input under it.
void NoteReader::quoteFromNote(const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    if (panel_.isExpanded()) {
        context_.actions.quote(text, false);
        return;
    }
    panel_.closeNotesPanel();
    context_.actions.quote(text, true);
}

void NoteReader::handleLinkTap(const QString& target) {
    if (!context_.mounted)
        return;
    // A note link opens the note in the panel, in place of the editor; an outside address and
    // an embed leave the editor as it is.
    const bool opensNote =
        !target.isEmpty() && !target.startsWith(QLatin1Char('!')) && isLocalNoteLink(target);
    if (opensNote &&
        panel_.editor()->askBeforeLeavingRawEdit([this, target] { handleLinkTap(target); }))
        return;
    startDetached(this, "handleLinkTap", handleLinkTapTask(target), [this] { panel_.settle(); });
}

// The callbacks are named before the wait: g++ 12 destroys a closure that is made inside a
// co_await expression twice.
QCoro::Task<> NoteReader::handleLinkTapTask(QString target) {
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

void NoteReader::handleExternalLink(const QString& target) {
    LinkHandlerService::handleExternalLink(
        target, *urlOpener_, [this](const QString& message) { context_.showError(message); },
        [this] { return context_.mounted; });
}

QCoro::Task<> NoteReader::handleNoteLink(QString target) {
    NotesBrowser& browser = *panel_.browser();
    // The tree in hand may be older than the note: one made since, by the assistant or in another
    // window, is looked for in a tree fetched now before the link is reported as missing.
    const QString linked = resolveNotePathForLink(LinkHandlerService::noteFileOfLink(target));
    if (!browser.notesTree().empty() &&
        !NotesService::noteExistsInTree(linked, browser.notesTree())) {
        const QPointer<NoteReader> self(this);
        co_await browser.fetchTreeQuietly();
        if (!self || !context_.mounted || !context_.session.isLoggedIn)
            co_return;
    }
    std::function<QString(const QString&)> resolve = [this](const QString& link) {
        return resolveNotePathForLink(link);
    };
    std::function<bool(const QString&)> isMissing = [&browser](const QString& path) {
        // Without a tree in hand only the service can tell.
        return !browser.notesTree().empty() &&
               !NotesService::noteExistsInTree(path, browser.notesTree());
    };
    std::function<void()> openPanel = [this] { panel_.openNotesPanel(); };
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

QString NoteReader::resolveNotePathForLink(const QString& noteLink) const {
    return resolveNotePath(noteLink, panel_.browser()->currentNotesPath(), selectedNotePath_);
}

bool NoteReader::isNoteSavable() const {
    return selectedNotePath_ && *selectedNotePath_ != NotesService::kMemoryMarker && !isMemoryView_;
}

QString NoteReader::withFrontMatter(const QString& content) const {
    if (selectedNoteFrontMatter_.isEmpty() ||
        selectedNoteFrontMatter_.endsWith(QLatin1Char('\n')) || content.isEmpty())
        return selectedNoteFrontMatter_ + content;
    return selectedNoteFrontMatter_ + QLatin1Char('\n') + content;
}

QCoro::Task<ApiResponse<>> NoteReader::saveNote(QString path, QString stored, bool conditional) {
    // Named before the wait: g++ 12 destroys a closure made inside a co_await expression twice.
    NoteSaveQueue::Send send = [this, path, stored, headers = context_.authHeaders(), conditional] {
        return sendNoteSave(path, stored, headers, conditional);
    };
    // Nothing of this object is touched after the wait: it may be gone by then.
    co_return co_await noteSaves_.save(path, std::move(send));
}

QCoro::Task<ApiResponse<>> NoteReader::sendNoteSave(QString path, QString stored,
                                                    HttpHeaders headers, bool conditional) {
    const QPointer<NoteReader> self(this);
    const quint64 session = panel_.session();
    const std::optional<QString> version = conditional && noteVersions_.contains(path)
                                               ? std::optional(noteVersions_.value(path))
                                               : std::nullopt;
    ApiResponse<> response = co_await context_.api.saveNoteFile(path, stored, headers, version);
    // The next save of this note waits for this one and is made over what it left.
    if (self && session == panel_.session() && response.success) {
        if (response.etag)
            noteVersions_.insert(path, *response.etag);
        else
            noteVersions_.remove(path);
    }
    co_return response;
}

QList<bool> NoteReader::getCheckboxStates(const QString& text) {
    const MarkdownDocument document = MarkdownParser::instance().parseDocument(text);
    QList<bool> states;
    states.reserve(static_cast<qsizetype>(document.taskItems.size()));
    int line = 0;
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

void NoteReader::handleCheckboxToggleAtIndex(int index, bool newState) {
    if (!context_.mounted || !selectedNoteContent_ || !isNoteSavable())
        return;
    const auto offset = markOffset(*selectedNoteContent_, index);
    if (!offset)
        return;
    QString text = *selectedNoteContent_;
    // Only the mark changes: the rest of the line, its line end included, stays as it was.
    text[*offset] = newState ? QLatin1Char('x') : QLatin1Char(' ');
    setState([&] { setNoteContent(text); });
    startDetached(this, "saveCheckboxToggle", saveCheckboxToggleToServer(text),
                  [this] { panel_.settle(); });
}

QCoro::Task<> NoteReader::saveCheckboxToggleToServer(QString content) {
    if (!context_.mounted || !context_.session.isLoggedIn || !isNoteSavable())
        co_return;
    const QPointer<NoteReader> self(this);
    const quint64 session = panel_.session();
    const QString path = *selectedNotePath_;
    const auto response = co_await saveNote(path, withFrontMatter(content), true);
    if (!self || !context_.mounted || session != panel_.session())
        co_return;
    if (response.success) {
        panel_.browser()->refreshEntryTimes();
    } else if (response.isUnauthorized) {
        context_.actions.logout();
    } else if (response.isConflict) {
        // The tick was made on a text that is not the note's any more: the note is shown as it
        // is now, to be ticked again there.
        context_.showError(
            QStringLiteral("This note was changed elsewhere. It has been reloaded."));
        if (selectedNotePath_ == path && !panel_.editor()->isEditingRawNote())
            co_await fetchAndDisplayNoteContent(path, false);
    }
    // Any other failure leaves the toggled state shown, without a message.
}
