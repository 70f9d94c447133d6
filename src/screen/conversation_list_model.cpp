// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/conversation_list_model.h"

#include "format/label_text.h"
#include <algorithm>

// Keeps a filtered copy of the store's conversations as rows for a view. The store is held by
// reference, so it must outlive the model, and it is read only during sync(): changes in it stay
// unseen until someone calls that, and the model has no rows before the first call. Setting the
// filter syncs by itself. In a sync, wantedRows() builds the target list, rows_ is edited step by
// step until it matches, and the empty text is worked out last from the result.
ConversationListModel::ConversationListModel(const ConversationService& store, QObject* parent)
    : QAbstractListModel(parent)
    , store_(store) {}

QString ConversationListModel::foldForSearch(const QString& text) {
    // This form splits "É" into "E" and a combining accent; the loop drops the accent and the case
    // folding leaves "e".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded.toCaseFolded();
}

void ConversationListModel::setFilterText(const QString& text) {
    if (filterText_ == text)
        return;
    filterText_ = text;
    // Must be set before sync(), which filters by it. Since it is trimmed, going from "abc" to
    // "abc " emits the signal but changes no rows.
    foldedFilter_ = foldForSearch(text.trimmed());
    emit filterTextChanged();
    sync();
}

std::vector<ConversationListModel::Row> ConversationListModel::wantedRows() const {
    std::vector<Row> wanted;
    wanted.reserve(static_cast<size_t>(store_.conversations.size()));
    for (const ConversationInfo& conversation : store_.conversations) {
        // Both sides are folded alike, and a match anywhere in the name counts. An empty filter
        // keeps every conversation.
        if (!foldedFilter_.isEmpty() && !foldForSearch(conversation.name).contains(foldedFilter_))
            continue;
        wanted.push_back({conversation.id, conversation.name,
                          store_.unreadCounts.value(conversation.id, 0),
                          store_.currentConversationId == conversation.id});
    }
    return wanted;
}

// After step i, rows 0 to i equal the wanted ones. From A B C to C A: C is found at 2 and moved to
// 0, giving C A B; A is already at 1; B is left over at 2 and removed at the end.
void ConversationListModel::sync() {
    const std::vector<Row> wanted = wantedRows();
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
        const Row& target = wanted[static_cast<size_t>(i)];
        const auto from = std::find_if(rows_.begin() + i, rows_.end(),
                                       [&](const Row& row) { return row.id == target.id; });
        if (from == rows_.end()) {
            beginInsertRows({}, i, i);
            rows_.insert(rows_.begin() + i, target);
            endInsertRows();
            continue;
        }
        const int at = static_cast<int>(from - rows_.begin());
        if (at != i) {
            // The search starts at i, so a row only ever moves up, and i is then the destination
            // beginMoveRows expects. Moving down would need the index after the target.
            beginMoveRows({}, at, at, {}, i);
            // Copied first, because erasing invalidates the iterator.
            const Row moved = *from;
            rows_.erase(from);
            rows_.insert(rows_.begin() + i, moved);
            endMoveRows();
        }
        Row& row = rows_[static_cast<size_t>(i)];
        QList<int> roles;
        if (row.name != target.name)
            roles << NameRole;
        if (row.unread != target.unread)
            roles << UnreadRole;
        if (row.isCurrent != target.isCurrent)
            roles << IsCurrentRole;
        if (roles.isEmpty())
            continue;
        if (roles.contains(NameRole) || roles.contains(UnreadRole))
            roles << DisplayTextRole;
        // Stored before the signal, as views answer it by reading data().
        row = target;
        emit dataChanged(index(i), index(i), roles);
    }
    // Unwanted rows have been pushed behind the wanted ones by now, so one removal at the tail
    // takes them all.
    const int keep = static_cast<int>(wanted.size());
    if (keep < static_cast<int>(rows_.size())) {
        beginRemoveRows({}, keep, static_cast<int>(rows_.size()) - 1);
        rows_.erase(rows_.begin() + keep, rows_.end());
        endRemoveRows();
    }
    updateEmptyText();
}

void ConversationListModel::updateEmptyText() {
    const QString text = !rows_.empty() ? QString()
                         : store_.conversations.isEmpty()
                             ? QStringLiteral("No conversations yet.")
                             : QStringLiteral("No conversations match.");
    if (text != emptyText_) {
        emptyText_ = text;
        emit emptyTextChanged();
    }
}

qint64 ConversationListModel::idAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return -1;
    return rows_[static_cast<size_t>(row)].id;
}

qint64 ConversationListModel::idToOpen(int currentRow) const {
    const qint64 current = idAt(currentRow);
    // A negative id stands for no row, so this relies on real ids being zero or more.
    return current >= 0 ? current : idAt(0);
}

int ConversationListModel::openingRow() const {
    const auto current =
        std::find_if(rows_.cbegin(), rows_.cend(), [](const Row& row) { return row.isCurrent; });
    // The current conversation may be filtered out; then the first row is used.
    if (current != rows_.cend())
        return static_cast<int>(current - rows_.cbegin());
    return rows_.empty() ? -1 : 0;
}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid, out of range and foreign indexes, which keeps the access to rows_ below
    // within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case IdRole:
        return row.id;
    case NameRole:
        return row.name;
    case UnreadRole:
        return row.unread;
    case IsCurrentRole:
        return row.isCurrent;
    case DisplayTextRole:
        // "Trip" with 3 unread becomes "Trip (3)". Only this role passes the name through
        // labelText; NameRole gives it as stored.
        return row.unread > 0 ? labelText(row.name) + QStringLiteral(" (") +
                                    QString::number(row.unread) + QLatin1Char(')')
                              : labelText(row.name);
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {{IdRole, "conversationId"},
            {NameRole, "name"},
            {UnreadRole, "unread"},
            {IsCurrentRole, "isCurrent"},
            {DisplayTextRole, "displayText"}};
}
