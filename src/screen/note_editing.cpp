// Changing notes on the service: saving the raw editor, creating a note, renaming a note or a
// folder, and ticking checkboxes, which rewrites the note's text and saves it at once.
#include "screen/chat_screen_state.h"

#include "chat/json_reads.h"
#include "format/formatting_utils.h"
#include "markdown/markdown_parser.h"

#include <QPointer>

namespace {

QString lastComponent(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

// Whether an entry of the tree, at any depth, has this path.
bool treeHasPath(const Json& entries, const std::string& path) {
    if (!entries.is_array())
        return false;
    for (const Json& entry : entries) {
        if (!entry.is_object())
            continue;
        const auto own = entry.find("path");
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
    if (!start || *start + source->markColumn >= text.size())
        return std::nullopt;
    return *start + source->markColumn;
}

} // namespace

bool ChatScreenState::isNoteSavable() const {
    return selectedNotePath_ && *selectedNotePath_ != NotesService::kMemoryMarker && !isMemoryView_;
}

QString ChatScreenState::withFrontMatter(const QString& content) const {
    if (selectedNoteFrontMatter_.isEmpty() ||
        selectedNoteFrontMatter_.endsWith(QLatin1Char('\n')) || content.isEmpty())
        return selectedNoteFrontMatter_ + content;
    return selectedNoteFrontMatter_ + QLatin1Char('\n') + content;
}

void ChatScreenState::handleSaveAction() {
    if (mounted_ && isNoteSavable())
        saveNoteFileChanges();
}

QCoro::Task<> ChatScreenState::saveNoteFileChanges() {
    if (!mounted_ || !isLoggedIn_ || !isNoteSavable() || !isEditingRawNote_)
        co_return;
    const QPointer<ChatScreenState> self(this);
    const quint64 session = notesSession_;
    const QString path = *selectedNotePath_;
    const QString text = rawNoteController_.text();
    const QString stored = withFrontMatter(text);
    setState([this] { isLoadingNoteContent_ = true; });
    const quint64 request = noteRequest_;
    // Named before the wait: g++ 12 destroys a closure made inside a co_await expression twice.
    NoteSaveQueue::Send send = [this, path, stored, headers = getAuthHeaders()] {
        return api_.saveNoteFile(path, stored, headers);
    };
    const auto response = co_await noteSaves_.save(path, std::move(send));
    if (!self || !mounted_ || session != notesSession_)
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
        showSuccess(QStringLiteral("Note saved: ") + lastComponent(path));
    } else if (response.isUnauthorized) {
        logout();
    } else {
        if (stillShown)
            setState([this] { isLoadingNoteContent_ = false; });
        showError(response.errorMessage.value_or(QStringLiteral("Error saving note")));
    }
}

void ChatScreenState::showCreateNoteDialog() {
    if (!mounted_ || isMemoryView_)
        return;
    dialog_.open({QStringLiteral("Create New Note"), QStringLiteral("Enter filename (without .md)"),
                  QStringLiteral("Create"), QString()},
                 [this] { submitCreateNote(); });
}

void ChatScreenState::submitCreateNote() {
    const QString name = dialog_.field()->text().trimmed();
    if (name.isEmpty()) {
        showError(QStringLiteral("Filename cannot be empty"));
        return;
    }
    dialog_.close();
    createNewNote(name);
}

QCoro::Task<> ChatScreenState::createNewNote(QString name) {
    if (!mounted_ || !isLoggedIn_)
        co_return;
    const QString fileName =
        name.toLower().endsWith(QLatin1String(".md")) ? name : name + QStringLiteral(".md");
    const bool atRoot = currentNotesPath_ == QLatin1String(".") || currentNotesPath_.isEmpty() ||
                        currentNotesPath_ == NotesService::kMemoryPathMarker;
    const QString path = atRoot ? fileName : currentNotesPath_ + QLatin1Char('/') + fileName;
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))) {
        showError(QStringLiteral("Filename cannot contain path separators"));
        co_return;
    }
    // The create request writes the file whatever is there: it must not replace a note.
    if (treeHasPath(notesTree_, json_reads::toUtf8(path))) {
        showError(QStringLiteral("A note with that name already exists: ") + fileName);
        co_return;
    }
    const QPointer<ChatScreenState> self(this);
    const quint64 session = notesSession_;
    setState([] {});
    const auto response =
        co_await api_.createNewNote(path, QStringLiteral("# ") + name + "\n\n", getAuthHeaders());
    if (!self || !mounted_ || session != notesSession_)
        co_return;
    if (response.success) {
        setState([] {});
        co_await fetchNotesTree();
        if (!self || !mounted_ || session != notesSession_)
            co_return;
        co_await fetchAndDisplayNoteContent(path);
        if (!self || !mounted_ || session != notesSession_)
            co_return;
        showSuccess(QStringLiteral("Note created: ") + fileName);
    } else if (response.isUnauthorized) {
        logout();
    } else {
        setState([] {});
        showError(response.errorMessage.value_or(QStringLiteral("Error creating note")));
    }
}

void ChatScreenState::showRenameNoteDialog(const QString& path, bool isFolder) {
    if (!mounted_)
        return;
    dialog_.open({isFolder ? QStringLiteral("Rename Folder") : QStringLiteral("Rename Note"),
                  isFolder ? QStringLiteral("Enter folder name")
                           : QStringLiteral("Enter filename (without .md)"),
                  QStringLiteral("Rename"), lastComponent(path)},
                 [this, path, isFolder] { submitRenameNote(path, isFolder); });
}

void ChatScreenState::submitRenameNote(const QString& oldPath, bool isFolder) {
    const QString name = dialog_.field()->text().trimmed();
    if (name.isEmpty()) {
        showError(QStringLiteral("Name cannot be empty"));
        return;
    }
    // The dialog drops this action when it closes; keep what it holds.
    const QString path = oldPath;
    dialog_.close();
    renameNoteOnServer(path, name, isFolder);
}

QCoro::Task<> ChatScreenState::renameNoteOnServer(QString oldPath, QString newName, bool isFolder) {
    if (!mounted_ || !isLoggedIn_)
        co_return;
    const QPointer<ChatScreenState> self(this);
    const quint64 session = notesSession_;
    const auto response = co_await api_.renameNote(oldPath, newName, getAuthHeaders());
    if (!self || !mounted_ || session != notesSession_)
        co_return;
    if (response.success && response.data && response.data->is_object()) {
        const auto newPath = response.data->find("new_path");
        if (newPath == response.data->end() || !newPath->is_string())
            co_return;
        const QString renamed = json_reads::toQString(newPath->get<std::string>());
        setState([&] {
            if (isFolder)
                currentNotesPath_ = renamed;
            else
                selectedNotePath_ = renamed;
        });
        co_await fetchNotesTree();
    } else if (response.isUnauthorized) {
        logout();
    } else {
        showError(response.errorMessage.value_or(QStringLiteral("Error renaming")));
    }
}

QList<bool> ChatScreenState::getCheckboxStates(const QString& text) const {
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

void ChatScreenState::handleCheckboxToggleAtIndex(int index, bool newState) {
    if (!mounted_ || !selectedNoteContent_ || !isNoteSavable())
        return;
    const auto offset = markOffset(*selectedNoteContent_, index);
    if (!offset)
        return;
    QString text = *selectedNoteContent_;
    // Only the mark changes: the rest of the line, its line end included, stays as it was.
    text[*offset] = newState ? QLatin1Char('x') : QLatin1Char(' ');
    setState([&] { selectedNoteContent_ = text; });
    saveCheckboxToggleToServer(text);
}

QCoro::Task<> ChatScreenState::saveCheckboxToggleToServer(QString content) {
    if (!mounted_ || !isLoggedIn_ || !isNoteSavable())
        co_return;
    const QPointer<ChatScreenState> self(this);
    const quint64 session = notesSession_;
    const QString path = *selectedNotePath_;
    const QString stored = withFrontMatter(content);
    NoteSaveQueue::Send send = [this, path, stored, headers = getAuthHeaders()] {
        return api_.saveNoteFile(path, stored, headers);
    };
    const auto response = co_await noteSaves_.save(path, std::move(send));
    if (!self || !mounted_ || session != notesSession_)
        co_return;
    // Any other failure leaves the toggled state shown, without a message.
    if (response.isUnauthorized)
        logout();
}
