// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/message_list_model.h"

#include "format/formatting_utils.h"
#include "format/label_text.h"
#include "markdown/markdown_plain_text.h"
#include "markdown/text_direction.h"

#include <QMetaObject>
#include <QSet>
#include <QVariantMap>

#include <array>

namespace {

using Role = MessageListModel::Role;

// Returns a pointer into `object`, valid as long as that object lives unchanged. Null covers an
// absent object, a value of another type and a missing key alike, so callers need one check.
const Json* member(const std::optional<Json>& object, const char* key) {
    if (!object || !object->is_object())
        return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

// The fallback also serves when `object` is not an object or the member is not a string, so odd
// data changes the wording of an entry instead of throwing.
QString textMember(const Json& object, const char* key, const QString& fallback) {
    if (!object.is_object())
        return fallback;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return fallback;
    return QString::fromStdString(found->get<std::string>());
}

QString toolName(const Json& tool) {
    return labelText(formatToolName(textMember(tool, "tool", QStringLiteral("unknown"))));
}

// One tool gives "A...", two give "(A, B)..." and three or more "(A, B, ...)...", so the title's
// length does not grow with the number of tools. A missing, empty or mistyped list gets the
// general wording.
QString toolRequestTitle(const Json* tools) {
    if (!tools || !tools->is_array() || tools->empty())
        return QStringLiteral("Using a tool...");
    if (tools->size() == 1)
        return toolName(tools->front()) + QStringLiteral("...");
    QString title =
        QLatin1Char('(') + toolName((*tools)[0]) + QStringLiteral(", ") + toolName((*tools)[1]);
    if (tools->size() > 2)
        title += QStringLiteral(", ...");
    return labelText(title + QStringLiteral(")..."));
}

// A tool's input as markdown: labelled arguments once it is an object, else a code block of
// what arrived so far.
QString inputMarkdown(const Json& tool) {
    const auto input = tool.is_object() ? tool.find("input") : tool.end();
    if (tool.is_object() && input != tool.end() && input->is_object())
        return formatArgumentsAsMarkdown(*input);
    // A tool without an input shows "null", the same as an input that is JSON null and goes
    // through dump().
    QString text = QStringLiteral("null");
    if (tool.is_object() && input != tool.end()) {
        // A string is shown without JSON quotes and escapes: input that has arrived as far as
        // `{"pa` appears just so in the block.
        text = input->is_string() ? QString::fromStdString(input->get<std::string>())
                                  : QString::fromStdString(input->dump());
    }
    return QStringLiteral("```\n") + text + QStringLiteral("\n```");
}

QVariantList toolSections(const Json* tools) {
    QVariantList sections;
    if (!tools || !tools->is_array())
        return sections;
    for (const Json& tool : *tools) {
        // Elements that are not objects get no section, though toolRequestTitle still counts them
        // and names them by the "unknown" fallback.
        if (!tool.is_object())
            continue;
        sections.append(QVariantMap{{QStringLiteral("name"), toolName(tool)},
                                    {QStringLiteral("markdown"), inputMarkdown(tool)}});
    }
    return sections;
}

} // namespace

// Builds on the finished fields of `shown`, so show() must call it last. Tool panels, approvals
// and compressed contexts return early, without a time.
QString MessageListModel::accessibleLabel(const Shown& shown) {
    QString who;
    switch (shown.kind) {
    case Kind::User:
        who = QStringLiteral("You");
        break;
    case Kind::ToolRequest:
    case Kind::ToolResult:
        return QStringLiteral("Tool, ") + shown.toolTitle;
    case Kind::ToolApprovalRequest:
        return QStringLiteral("Tool Approval Required, ") + shown.approvalText;
    case Kind::Error:
        who = QStringLiteral("Error");
        break;
    case Kind::Info:
        who = QStringLiteral("Notice");
        break;
    case Kind::CompressedContext:
        return QStringLiteral("Conversation Compressed");
    default:
        who = QStringLiteral("Assistant");
        break;
    }
    return shown.displayTime.isEmpty() ? who : who + QStringLiteral(", ") + shown.displayTime;
}

MessageListModel::MessageListModel(const MessageService& store, const Clock& clock, QObject* parent)
    : QAbstractListModel(parent)
    , store_(store)
    , clock_(clock) {
    // The path of a change: the store's record calls this hook, the hook queues one sync(), and
    // sync() brings the rows up to date and signals the view. There is a single hook, so a second
    // model on the same store would take it over.
    store_.changes()->onFirstChange = [this] {
        // Once per turn of the event loop, however many entries changed.
        if (std::exchange(syncQueued_, true))
            return;
        // Queued with this model as the context object, so Qt drops the call if the model is
        // destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before sync() runs, so that a change reported during it can queue the
                // next one.
                syncQueued_ = false;
                sync();
            },
            Qt::QueuedConnection);
    };
    reconcile();
}

// The hook captures `this`, so it must go before the model does. The store therefore has to
// outlive the model.
MessageListModel::~MessageListModel() {
    store_.changes()->onFirstChange = nullptr;
}

// The match is exact. A type that is not listed becomes Other, which show() treats as a markdown
// bubble and accessibleLabel() reads out as "Assistant".
MessageListModel::Kind MessageListModel::kindOf(const QString& type) {
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("user"), Kind::User},
        {QStringLiteral("assistant"), Kind::Assistant},
        {QStringLiteral("assistant_streaming"), Kind::AssistantStreaming},
        {QStringLiteral("tool_request"), Kind::ToolRequest},
        {QStringLiteral("tool_result"), Kind::ToolResult},
        {QStringLiteral("tool_approval_request"), Kind::ToolApprovalRequest},
        {QStringLiteral("error"), Kind::Error},
        {QStringLiteral("info"), Kind::Info},
        {QStringLiteral("compressed_context"), Kind::CompressedContext},
    };
    return kinds.value(type, Kind::Other);
}

// Takes a snapshot of the entry's revision, type and expansion, which updateRow() later compares
// with a newer one. It also ties the entry to the store's change record, so that its later edits
// reach sync(). `shown` starts null and is filled by shownOf() on the first read.
MessageListModel::Row MessageListModel::rowFor(const std::shared_ptr<ChatMessage>& message) const {
    message->reportChangesTo(store_.changes());
    // An id that nobody has read yet names no open panel.
    const std::optional<QString> id = message->knownId();
    const bool expanded = id && store_.expandedStates.value(*id, false);
    return {message, message->revision(), expanded, message->type(), nullptr};
}

// Works out what the view draws from the entry alone and keeps nothing. shownOf() caches the
// result for the view, while searchFields() may call it for a single use.
MessageListModel::Shown MessageListModel::show(const ChatMessage& message) const {
    const Kind kind = kindOf(message.type());
    // Bubbles draw their text as markdown, which lays out only what is in view; the other kinds
    // show it in a plain label.
    const bool markdown = kind == Kind::User || kind == Kind::Assistant ||
                          kind == Kind::AssistantStreaming || kind == Kind::Other;
    Shown shown{.kind = kind,
                .text = markdown ? message.text() : labelText(message.text()),
                .isUser = message.isUser(),
                .rtl = getTextDirection(message.text()) == Qt::RightToLeft,
                .resultStructured = false,
                .isError = false};
    const bool toolPanel = shown.kind == Kind::ToolRequest || shown.kind == Kind::ToolResult;
    // Token usage depends on the timestamp as well: an entry without a time shows no usage, and
    // neither does a tool panel or a message of the user.
    if (message.timestamp() && !toolPanel) {
        shown.displayTime = formatTimestampForDisplay(*message.timestamp(), clock_);
        if (!message.isUser() && message.tokenUsage())
            shown.tokenUsage = formatTokenUsageForDisplay(*message.tokenUsage());
    }
    switch (shown.kind) {
    case Kind::ToolRequest: {
        const Json* tools = member(message.toolInfo(), "tools");
        shown.toolTitle = toolRequestTitle(tools);
        shown.toolSections = toolSections(tools);
        break;
    }
    case Kind::ToolResult: {
        // A wrong type draws as a success of an unknown tool rather than failing the entry.
        const Json* isError = member(message.toolInfo(), "is_error");
        shown.isError = isError && isError->is_boolean() && isError->get<bool>();
        const QString name = message.toolInfo() ? toolName(*message.toolInfo())
                                                : formatToolName(QStringLiteral("unknown"));
        shown.toolTitle =
            name + (shown.isError ? QStringLiteral(" (Error)") : QStringLiteral(" (Success)"));
        const ToolResultMarkdown result = toolResultMarkdown(message.text());
        shown.resultMarkdown = result.markdown;
        shown.resultStructured = result.structured;
        break;
    }
    case Kind::ToolApprovalRequest: {
        // Without approval data the empty object makes each lookup fall back: the text becomes
        // "Unknown Tool needs approval to execute.", the call id is empty and the arguments are
        // formatted as an empty object.
        const Json data = message.approvalData().value_or(Json::object());
        shown.approvalText =
            labelText(textMember(data, "tool_name", QStringLiteral("Unknown Tool"))) +
            QStringLiteral(" needs approval to execute.");
        shown.approvalCallId = textMember(data, "tool_call_id", QString());
        const Json* arguments = member(message.approvalData(), "arguments");
        shown.approvalArguments =
            formatArgumentsAsMarkdown(arguments ? *arguments : Json::object());
        break;
    }
    default:
        break;
    }
    // Last, because the label is put together from toolTitle, approvalText and displayTime set
    // above.
    shown.accessibleLabel = accessibleLabel(shown);
    return shown;
}

// Fills the row's cache on the first read, even through a const row, so entries that the view does
// not reach cost no formatting. The reference ends when updateRow() replaces the row.
const MessageListModel::Shown& MessageListModel::shownOf(const Row& row) const {
    if (!row.shown)
        row.shown = std::make_unique<Shown>(show(*row.message));
    return *row.shown;
}

// A cheap test for added, removed or replaced entries: it compares the count and the two ends by
// identity instead of walking the list. An entry swapped in the middle at the same count shows up
// through the `listChanged` flag alone, so whoever swaps one must set it.
bool MessageListModel::listChanged() const {
    const auto& messages = store_.messages;
    if (store_.changes()->listChanged || messages.size() != static_cast<qsizetype>(rows_.size()))
        return true;
    return !messages.isEmpty() &&
           (messages.front() != rows_.front().message || messages.back() != rows_.back().message);
}

void MessageListModel::sync() {
    EntryChanges& changes = *store_.changes();
    // reconcile() also runs updateRow() on the rows it keeps, so the recorded single changes are
    // covered and can be cleared with the flag.
    if (listChanged()) {
        reconcile();
        changes.changed.clear();
        changes.listChanged = false;
        return;
    }
    // Taking the set out first keeps the loop apart from changes that are recorded while it runs;
    // those go into the new, empty set.
    const QSet<const ChatMessage*> changed = std::exchange(changes.changed, {});
    for (const ChatMessage* entry : changed) {
        // The pointer serves purely as a lookup key here and is not dereferenced. An entry without
        // a row yields -1 and is passed over.
        const int row = rowOf_.value(entry, -1);
        if (row >= 0)
            updateRow(row);
    }
}

// updateRow() reads the expansion from the store again, so the store's `expandedStates` must hold
// the new value before this is called.
void MessageListModel::expandedChanged(const QString& messageId) {
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        if (rows_[static_cast<size_t>(row)].message->hasId(messageId))
            updateRow(row);
    }
}

// Compares the row with a fresh snapshot of its entry and names just the roles that differ, so the
// view redraws no more than needed. With neither revision nor expansion changed, nothing is
// emitted.
void MessageListModel::updateRow(int row) {
    Row& current = rows_[static_cast<size_t>(row)];
    Row fresh = rowFor(current.message);
    if (fresh.revision == current.revision && fresh.expanded == current.expanded)
        return;
    QList<int> roles;
    if (fresh.expanded != current.expanded)
        roles << ExpandedRole;
    if (fresh.revision != current.revision) {
        // Named whenever the revision moves, even if no drawn field differs. The list is then not
        // empty, which would mean all roles. A streamed chunk that only lengthens the text gives
        // RevisionRole and TextRole.
        roles << RevisionRole;
        if (current.shown) {
            // Only what the view has read is compared; the rest is computed when it asks.
            const Shown before = *current.shown;
            const Shown& after = shownOf(fresh);
            // Covers the roles served from Shown; the id, expansion and revision roles are read
            // from the row itself. A new field of Shown needs an entry here, or its changes stay
            // unannounced once the view has read the row.
            const std::array<std::pair<bool, Role>, 15> differences = {{
                {before.kind != after.kind, KindRole},
                {before.text != after.text, TextRole},
                {before.isUser != after.isUser, IsUserRole},
                {before.rtl != after.rtl, RtlRole},
                {before.displayTime != after.displayTime, DisplayTimeRole},
                {before.tokenUsage != after.tokenUsage, TokenUsageRole},
                {before.toolTitle != after.toolTitle, ToolTitleRole},
                {before.toolSections != after.toolSections, ToolSectionsRole},
                {before.resultMarkdown != after.resultMarkdown, ResultMarkdownRole},
                {before.resultStructured != after.resultStructured, ResultStructuredRole},
                {before.isError != after.isError, IsErrorRole},
                {before.approvalText != after.approvalText, ApprovalTextRole},
                {before.approvalCallId != after.approvalCallId, ApprovalCallIdRole},
                {before.approvalArguments != after.approvalArguments, ApprovalArgumentsRole},
                {before.accessibleLabel != after.accessibleLabel, AccessibleLabelRole},
            }};
            for (const auto& [differs, role] : differences) {
                if (differs)
                    roles << role;
            }
        } else {
            // Drops ExpandedRole as well, since a list naming just that one would tell the view
            // that the other roles still hold.
            roles.clear();
        }
    }
    // The entry turns from streaming to finished in place, so its old type survives only in the
    // row's snapshot. This must be worked out before `current` is overwritten below.
    const bool finished = current.type == QLatin1String("assistant_streaming") &&
                          fresh.type == QLatin1String("assistant");
    current = std::move(fresh);
    if (finished)
        emit replyFinished(current.message->text());
    // An empty list names every role: the view had not read this entry yet.
    emit dataChanged(index(row), index(row), roles);
}

// Both ends are inclusive: removing 2 to 4 takes three rows and returns 3. `rowOf_` is left
// outdated, so the caller has to run indexRows() afterwards.
int MessageListModel::removeRun(int first, int last) {
    beginRemoveRows({}, first, last);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
    return last - first + 1;
}

// Rebuilt as a whole, because one insertion or removal shifts the number of each later row. The
// raw pointers stay valid as keys while the rows share ownership of their entries.
void MessageListModel::indexRows() {
    rowOf_.clear();
    rowOf_.reserve(static_cast<qsizetype>(rows_.size()));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        rowOf_.insert(rows_[static_cast<size_t>(row)].message.get(), row);
}

// Turns the rows into the store's list with as few signals as it can, so that kept rows stay the
// same rows for the view. Rows A B C D against a store of A C E: D goes, then B, A and C are
// updated in place, and E is inserted at row 2.
void MessageListModel::reconcile() {
    const auto& messages = store_.messages;
    qsizetype removed = 0;
    // Gone entries first, in runs from the end so that the indices of the rest hold. The set of
    // wanted entries goes before the new rows are made.
    if (!rows_.empty()) {
        QSet<const ChatMessage*> wanted;
        wanted.reserve(messages.size());
        for (const auto& message : messages)
            wanted.insert(message.get());
        for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
            if (wanted.contains(rows_[static_cast<size_t>(i)].message.get())) {
                --i;
                continue;
            }
            // Widens the run towards the front while the neighbours are gone too, so that a block
            // of removed entries costs one signal and one erase.
            int first = i;
            while (first > 0 &&
                   !wanted.contains(rows_[static_cast<size_t>(first - 1)].message.get()))
                --first;
            removed += removeRun(first, i);
            i = first - 1;
        }
    }

    QSet<const ChatMessage*> present;
    present.reserve(static_cast<qsizetype>(rows_.size()));
    for (const Row& row : rows_)
        present.insert(row.message.get());

    // The remaining rows keep their order in the store; walk both and insert what is new.
    int row = 0;
    qsizetype next = 0;
    while (next < messages.size()) {
        const auto& message = messages[next];
        // Same entry at the same place: it keeps its row, and updateRow() signals whatever changed
        // inside it.
        if (row < static_cast<int>(rows_.size()) &&
            rows_[static_cast<size_t>(row)].message == message) {
            updateRow(row);
            ++row;
            ++next;
            continue;
        }
        if (present.contains(message.get())) {
            // Moved: the stores never reorder, but a row must never show the wrong entry.
            const auto found =
                std::find_if(rows_.begin() + row, rows_.end(),
                             [&](const Row& candidate) { return candidate.message == message; });
            const int at = static_cast<int>(found - rows_.begin());
            removed += removeRun(at, at);
            // Taken out of `present`, so that the search below counts the entry as new and inserts
            // it at its place in the store.
            present.remove(message.get());
        }
        // Gathers neighbouring new entries into one insertion, up to the next entry that already
        // has a row. The entry at `next` has none by now, so `count` is at least 1, as
        // beginInsertRows() needs with its inclusive end.
        qsizetype end = next;
        while (end < messages.size() && !present.contains(messages[end].get()))
            ++end;
        const auto count = static_cast<size_t>(end - next);
        beginInsertRows({}, row, row + static_cast<int>(count) - 1);
        // Made in place: a second list of a million rows beside the first would double the peak.
        rows_.resize(rows_.size() + count);
        // Shifts the tail from its far end, since source and target may overlap. Inserting B C at
        // row 1 of A D: the list grows to four, D moves from 1 to 3, and slots 1 and 2 are free.
        // Until they are filled, their `message` is null.
        std::move_backward(rows_.begin() + row, rows_.end() - static_cast<std::ptrdiff_t>(count),
                           rows_.end());
        for (size_t k = 0; k < count; ++k)
            rows_[static_cast<size_t>(row) + k] =
                rowFor(messages[next + static_cast<qsizetype>(k)]);
        endInsertRows();
        for (qsizetype k = next; k < end; ++k) {
            const ChatMessage& added = *messages[k];
            // Sent after endInsertRows(), when the new rows can be read. It goes out for each
            // approval entry that gains a row, whether it just arrived or came with a loaded list.
            if (added.type() == QLatin1String("tool_approval_request"))
                emit approvalRequested(textMember(added.approvalData().value_or(Json::object()),
                                                  "tool_name", QStringLiteral("Unknown Tool")));
        }
        row += static_cast<int>(end - next);
        next = end;
    }
    if (row < static_cast<int>(rows_.size()))
        removed += removeRun(row, static_cast<int>(rows_.size()) - 1);
    // Due after the last insertion or removal, because sync() finds rows through this index.
    indexRows();
    // `removed` adds up the runs of the whole pass, so many short ones can reach the threshold
    // together.
    if (removed >= MessageService::kLongList) {
        // The rows held the last references to the entries of a replaced long list.
        if (rows_.capacity() > 2 * rows_.size())
            rows_.shrink_to_fit();
        MessageService::releaseFreedMemorySoon();
    }
}

// The key changes when another entry takes the row and when the same entry is edited. It takes the
// entry's own revision, which may be ahead of the row's until sync() has run.
SearchSource::RowKey MessageListModel::searchKey(int row) const {
    const Row& entry = rows_[static_cast<size_t>(row)];
    return {entry.message.get(), entry.message->revision()};
}

// Gives find the text as it is displayed: markdown is reduced to plain text first, so its markup
// is not matched. Empty texts are left out, and a compressed context has no fields at all.
QList<SearchField> MessageListModel::searchFields(int row) const {
    const Row& entry = rows_[static_cast<size_t>(row)];
    // Not kept: find reads every entry once, the view a few.
    const Shown shown = entry.shown && entry.revision == entry.message->revision()
                            ? *entry.shown
                            : show(*entry.message);
    QList<SearchField> fields;
    const auto add = [&fields](const QString& name, const QString& text) {
        if (!text.isEmpty())
            fields.append({name, text});
    };
    switch (shown.kind) {
    case Kind::ToolRequest:
        add(QStringLiteral("title"), shown.toolTitle);
        add(QStringLiteral("text"), shown.text);
        for (qsizetype k = 0; k < shown.toolSections.size(); ++k) {
            const QVariantMap section = shown.toolSections[k].toMap();
            // The number is the position in `toolSections`, so the second tool gives "name:1" and
            // "arguments:1".
            add(QStringLiteral("name:%1").arg(k), section.value(QStringLiteral("name")).toString());
            add(QStringLiteral("arguments:%1").arg(k),
                markdownPlainText(section.value(QStringLiteral("markdown")).toString()));
        }
        break;
    case Kind::ToolResult:
        add(QStringLiteral("title"), shown.toolTitle);
        add(QStringLiteral("result"), markdownPlainText(shown.resultMarkdown));
        break;
    case Kind::ToolApprovalRequest:
        add(QStringLiteral("approval"), shown.approvalText);
        add(QStringLiteral("arguments"), markdownPlainText(shown.approvalArguments));
        break;
    case Kind::Error:
    case Kind::Info:
        add(QStringLiteral("text"), shown.text);
        break;
    case Kind::CompressedContext:
        break;
    default:
        add(QStringLiteral("text"), markdownPlainText(shown.text));
        break;
    }
    return fields;
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    // These roles are answered from the row itself, before shownOf(), so reading them does not
    // trigger the formatting of the entry.
    switch (role) {
    case MessageIdRole:
        return row.message->id().value_or(QString());
    case ExpandedRole:
        return row.expanded;
    case RevisionRole:
        return QVariant::fromValue(row.revision);
    default:
        break;
    }
    // The first read of any remaining role works out all of them together; later reads use the
    // cache until updateRow() replaces the row.
    const Shown& shown = shownOf(row);
    switch (role) {
    case KindRole:
        // A plain number, which the delegate chooser compares with the enum's values.
        return static_cast<int>(shown.kind);
    case IsUserRole:
        return shown.isUser;
    case TextRole:
        return shown.text;
    case RtlRole:
        return shown.rtl;
    case DisplayTimeRole:
        return shown.displayTime;
    case TokenUsageRole:
        return shown.tokenUsage;
    case ToolTitleRole:
        return shown.toolTitle;
    case ToolSectionsRole:
        return shown.toolSections;
    case ResultMarkdownRole:
        return shown.resultMarkdown;
    case ResultStructuredRole:
        return shown.resultStructured;
    case IsErrorRole:
        return shown.isError;
    case ApprovalTextRole:
        return shown.approvalText;
    case ApprovalCallIdRole:
        return shown.approvalCallId;
    case ApprovalArgumentsRole:
        return shown.approvalArguments;
    case AccessibleLabelRole:
        return shown.accessibleLabel;
    default:
        return {};
    }
}

// Delegates bind to these names, so renaming one here breaks them. A new role needs its name here
// and a case in data().
QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {
        {KindRole, "kind"},
        {IsUserRole, "isUser"},
        {MessageIdRole, "messageId"},
        {TextRole, "text"},
        {RtlRole, "rtl"},
        {DisplayTimeRole, "displayTime"},
        {TokenUsageRole, "tokenUsage"},
        {ToolTitleRole, "toolTitle"},
        {ToolSectionsRole, "toolSections"},
        {ResultMarkdownRole, "resultMarkdown"},
        {ResultStructuredRole, "resultStructured"},
        {IsErrorRole, "isError"},
        {ApprovalTextRole, "approvalText"},
        {ApprovalCallIdRole, "approvalCallId"},
        {ApprovalArgumentsRole, "approvalArguments"},
        {ExpandedRole, "expanded"},
        {RevisionRole, "revision"},
        {AccessibleLabelRole, "accessibleLabel"},
    };
}
