// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/note_list_model.h"

#include "chat/json_reads.h"
#include "format/formatting_utils.h"
#include "format/label_text.h"

#include <algorithm>

namespace {

// A missing key and a value that is not a string both give an empty text, so callers cannot tell
// either from a text that is really empty.
QString textOf(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string())
        return {};
    return json_reads::toQString(found->get<std::string>());
}

} // namespace

NoteListModel::NoteListModel(const Clock& clock, QObject* parent)
    : QAbstractListModel(parent)
    , clock_(clock) {}

// Builds the new rows aside and compares them with the ones held before touching the model.
// Anything but an array counts as an empty list.
void NoteListModel::setEntries(const Json& entries) {
    std::vector<Row> rows;
    if (entries.is_array()) {
        rows.reserve(entries.size());
        for (const Json& entry : entries) {
            // Skipped entries take no row, so a row number can be lower than the entry's position
            // in the array.
            if (!entry.is_object())
                continue;
            const bool isFolder = textOf(entry, "type") == QLatin1String("folder");
            const QString name = textOf(entry, "name");
            rows.push_back(
                {name.isEmpty() ? QStringLiteral("Unnamed") : name, textOf(entry, "path"), isFolder,
                 isFolder ? QString() : formatRelativeTime(textOf(entry, "last_modified"), clock_),
                 entry});
        }
    }
    // With both ends given, lists of different lengths are unequal: two rows against the first of
    // them alone lead to a reset. Times and raw entries are left out of the comparison.
    const bool sameEntries = std::equal(
        rows.begin(), rows.end(), rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
            return a.name == b.name && a.path == b.path && a.isFolder == b.isFolder;
        });
    if (!sameEntries) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // The same entries again, as a fetch of the tree after a save gives them: only the times
    // that moved change, and the list keeps its place.
    for (size_t k = 0; k < rows.size(); ++k) {
        Row& row = rows_[k];
        // The raw entry is replaced even when the time shown is unchanged, so entryAt() returns
        // the latest one. No role exposes it, so this needs no signal.
        row.entry = std::move(rows[k].entry);
        if (row.relativeTime == rows[k].relativeTime)
            continue;
        row.relativeTime = std::move(rows[k].relativeTime);
        const QModelIndex changed = index(static_cast<int>(k));
        // The accessible name is built from the time, so it changes along with it.
        emit dataChanged(changed, changed, {RelativeTimeRole, AccessibleNameRole});
    }
}

Json NoteListModel::entryAt(int row) const {
    // The range is checked while the number is still signed; -1 cast to size_t would become a huge
    // index.
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return rows_[static_cast<size_t>(row)].entry;
}

int NoteListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    // This also rejects rows out of range, which makes the unchecked access to rows_ below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case NameRole:
        return labelText(row.name);
    case PathRole:
        return row.path;
    case IsFolderRole:
        return row.isFolder;
    case RelativeTimeRole:
        return labelText(row.relativeTime);
    case AccessibleNameRole:
        if (row.isFolder)
            return labelText(row.name) + QStringLiteral(", folder");
        if (row.relativeTime.isEmpty())
            return labelText(row.name);
        return labelText(row.name) + QStringLiteral(", ") + labelText(row.relativeTime);
    default:
        return {};
    }
}

QHash<int, QByteArray> NoteListModel::roleNames() const {
    return {{NameRole, "name"},
            {PathRole, "path"},
            {IsFolderRole, "isFolder"},
            {RelativeTimeRole, "relativeTime"},
            {AccessibleNameRole, "accessibleName"}};
}
