#include "screen/note_list_model.h"

#include "chat/json_reads.h"
#include "format/formatting_utils.h"
#include "format/label_text.h"

namespace {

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

void NoteListModel::setEntries(const Json& entries) {
    beginResetModel();
    rows_.clear();
    if (entries.is_array()) {
        rows_.reserve(entries.size());
        for (const Json& entry : entries) {
            if (!entry.is_object())
                continue;
            const bool isFolder = textOf(entry, "type") == QLatin1String("folder");
            const QString name = textOf(entry, "name");
            rows_.push_back(
                {name.isEmpty() ? QStringLiteral("Unnamed") : name, textOf(entry, "path"), isFolder,
                 isFolder ? QString() : formatRelativeTime(textOf(entry, "last_modified"), clock_),
                 entry});
        }
    }
    endResetModel();
}

Json NoteListModel::entryAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return rows_[static_cast<size_t>(row)].entry;
}

int NoteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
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
