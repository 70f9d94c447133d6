/*
 * Keeps one row per message of the current screen's store and reports differences to the views
 * through Qt's model signals. Setting a screen, or that screen's changed signal, runs reconcile,
 * which drops rows whose message has left the store, then walks rows and store side by side to
 * insert and refresh the rest. Each row keeps the revision and expanded state last reported,
 * because the message object is shared and changes in place.
 */
#include "ui/message_list_model.h"

#include <QSet>

void MessageListModel::setScreen(ChatScreenState* screen) {
    if (screen_ == screen)
        return;
    disconnect(changedConnection_);
    screen_ = screen;
    if (screen_) {
        // The lambda reads screen_, not the sender, so the old connection has to be cut first:
        // left in place, it would dereference null after a switch to a null screen.
        changedConnection_ = connect(screen_, &ChatScreenState::changed, this,
                                     [this] { reconcile(screen_->messageService()); });
        reconcile(screen_->messageService());
    }
    emit screenChanged();
}

MessageListModel::Row MessageListModel::rowFor(const MessageService& store,
                                               const std::shared_ptr<ChatMessage>& message) {
    // A message may have no id yet; testing that first avoids reading an empty one, and such a row
    // counts as collapsed.
    const bool expanded = message->id() && store.expandedStates.value(*message->id(), false);
    return {message, message->revision(), expanded};
}

void MessageListModel::removeRun(int first, int last) {
    beginRemoveRows({}, first, last);
    // `last` is inclusive, as Qt's signal expects, but erase takes an end past it: removeRun(2, 4)
    // erases [2, 5), three rows.
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
}

void MessageListModel::reconcile(const MessageService& store) {
    const auto& messages = store.messages;
    // Entries are matched by address. The rows' shared pointers keep their messages alive, so a
    // new message cannot reuse the address of one still listed.
    QSet<const ChatMessage*> wanted;
    wanted.reserve(messages.size());
    for (const auto& message : messages)
        wanted.insert(message.get());

    // Gone entries first, in runs from the end so that the indices of the rest hold.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
        if (wanted.contains(rows_[i].message.get())) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.contains(rows_[first - 1].message.get()))
            --first;
        removeRun(first, i);
        i = first - 1;
    }

    QSet<const ChatMessage*> present;
    present.reserve(static_cast<qsizetype>(rows_.size()));
    for (const Row& row : rows_)
        present.insert(row.message.get());

    // The remaining rows keep their order in the store; walk both and insert what is new.
    int changedFirst = -1;
    // Reports neighbouring changed rows as one range, `end` exclusive: with rows 2 and 3 changed,
    // flushChanged(4) emits 2 to 3. It runs before an insert, so a range never spans new rows.
    const auto flushChanged = [&](int end) {
        if (changedFirst >= 0)
            emit dataChanged(index(changedFirst), index(end - 1));
        changedFirst = -1;
    };
    int row = 0;
    qsizetype next = 0;
    // At the top of each turn row equals next, and the rows before it match the store's entries
    // one to one.
    while (next < messages.size()) {
        const auto& message = messages[next];
        if (row < static_cast<int>(rows_.size()) && rows_[row].message == message) {
            const Row fresh = rowFor(store, message);
            if (fresh.revision != rows_[row].revision || fresh.expanded != rows_[row].expanded) {
                rows_[row] = fresh;
                if (changedFirst < 0)
                    changedFirst = row;
            } else {
                flushChanged(row);
            }
            ++row;
            ++next;
            continue;
        }
        flushChanged(row);
        if (present.contains(message.get())) {
            // Moved: the stores never reorder, but a row must never show the wrong entry.
            const auto found =
                std::find_if(rows_.begin() + row, rows_.end(),
                             [&](const Row& candidate) { return candidate.message == message; });
            const int at = static_cast<int>(found - rows_.begin());
            removeRun(at, at);
            // Without this the scan below would stop at once on this very message and announce an
            // empty insert.
            present.remove(message.get());
        }
        qsizetype end = next;
        while (end < messages.size() && !present.contains(messages[end].get()))
            ++end;
        // New neighbours go in together: rows A, B against a store of N, M, A, B give one insert
        // of rows 0 to 1.
        beginInsertRows({}, row, row + static_cast<int>(end - next) - 1);
        std::vector<Row> inserted;
        inserted.reserve(static_cast<size_t>(end - next));
        for (qsizetype k = next; k < end; ++k)
            inserted.push_back(rowFor(store, messages[k]));
        rows_.insert(rows_.begin() + row, inserted.begin(), inserted.end());
        endInsertRows();
        row += static_cast<int>(end - next);
        next = end;
    }
    flushChanged(row);
    if (row < static_cast<int>(rows_.size()))
        removeRun(row, static_cast<int>(rows_.size()) - 1);
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Text, id and timestamp come live from the message, expanded and revision from the row's last
    // reconcile.
    const Row& row = rows_[static_cast<size_t>(index.row())];
    const ChatMessage& message = *row.message;
    switch (role) {
    case KindRole:
        return message.type();
    case IsUserRole:
        return message.isUser();
    case MessageIdRole:
        return message.id().value_or(QString());
    case TextRole:
        return message.text();
    case TimestampRole:
        return message.timestamp().value_or(QString());
    case ExpandedRole:
        return row.expanded;
    case RevisionRole:
        return QVariant::fromValue(row.revision);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {
        {KindRole, "kind"},         {IsUserRole, "isUser"},       {MessageIdRole, "messageId"},
        {TextRole, "text"},         {TimestampRole, "timestamp"}, {ExpandedRole, "expanded"},
        {RevisionRole, "revision"},
    };
}
