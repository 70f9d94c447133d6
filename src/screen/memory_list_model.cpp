// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/memory_list_model.h"

#include "chat/chat_message.h"
#include "chat/json_reads.h"
#include "format/label_text.h"

#include <QDateTime>

#include <algorithm>

namespace {

// A missing member and one of another type both come back as nullopt, so a number under "id" reads
// like no id at all.
std::optional<QString> textMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json_reads::toQString(found->get<std::string>());
}

// Keeps the array, its entries and their members; a member that is itself an array or an
// object is dropped unread, so no depth of nesting in the data is ever built.
bool keepShallow(int depth, Json::parse_event_t event, Json&) {
    if (depth < 2)
        return true;
    // The parser reports a start at its parent's depth. In `[{"id":"a","x":[1]}]` the outer array
    // starts at 0 and the object at 1, while "a" arrives at 2 and stays. The array under "x"
    // starts at 2 and is refused, as is the 1 inside it at depth 3.
    return depth == 2 && event != Json::parse_event_t::object_start &&
           event != Json::parse_event_t::array_start;
}

// Holds either entries or an error: one bad entry discards the whole list.
struct Decoded {
    std::vector<Json> entries;
    QString error;
};

Decoded decode(const QString& text) {
    Json value;
    try {
        value = Json::parse(json_reads::toUtf8(text), keepShallow);
    } catch (const Json::exception& error) {
        return {{}, QString::fromUtf8(error.what())};
    }
    if (!value.is_array())
        return {{},
                QStringLiteral("expected an array of objects, found %1").arg(value.type_name())};
    Decoded decoded;
    decoded.entries.reserve(value.size());
    for (std::size_t k = 0; k < value.size(); ++k) {
        Json& entry = value[k];
        // Entries are counted from one for the reader: `[{}, 5]` fails with "entry 2 is number,
        // not an object".
        if (!entry.is_object())
            return {
                {},
                QStringLiteral("entry %1 is %2, not an object").arg(k + 1).arg(entry.type_name())};
        decoded.entries.push_back(std::move(entry));
    }
    return decoded;
}

} // namespace

QString MemoryListModel::dateLabel(const std::optional<QString>& addedAt) {
    if (!addedAt || addedAt->isEmpty())
        return QStringLiteral("Unknown date");
    // An offset can shift the day: "2024-05-01T01:30:00+03:00" is 22:30 UTC on the day before and
    // gives "2024-04-30".
    const QDateTime parsed = QDateTime::fromString(*addedAt, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return addedAt->size() > 10 ? addedAt->left(10) : *addedAt;
    // A time without a zone reads as local time, whose date is the one written.
    const QDate date = parsed.timeSpec() == Qt::LocalTime ? parsed.date() : parsed.toUTC().date();
    // Month and day are padded to two digits, so the first of May ends in "05-01".
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString MemoryListModel::idLabel(const std::optional<QString>& id) {
    return QStringLiteral("ID: ") + (id ? id->left(8) : QString());
}

// Replaces all rows in one model reset. A decoding error leaves `entries` empty, so the old rows
// go as well and the message takes their place.
void MemoryListModel::setMemoryData(const QString& json) {
    Decoded decoded = decode(json);
    // The full `added_at` stays with its row until the sort is done, because the label holds just
    // the date and would tie memories of the same day.
    struct Keyed {
        QString addedAt;
        Row row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(decoded.entries.size());
    for (const Json& entry : decoded.entries) {
        const std::optional<QString> addedAt = textMember(entry, "added_at");
        keyed.push_back(
            {addedAt.value_or(QString()),
             {dateLabel(addedAt), idLabel(textMember(entry, "id")), textMember(entry, "text")}});
    }
    // Absent dates sort as the empty text, so they come last.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.addedAt > b.addedAt; });
    beginResetModel();
    rows_.clear();
    rows_.reserve(keyed.size());
    for (Keyed& entry : keyed)
        rows_.push_back(std::move(entry.row));
    endResetModel();
    // Set after the reset, so a handler of messageChanged finds the new rows in place.
    if (!decoded.error.isEmpty())
        setMessage(QStringLiteral("Error parsing memory data: ") + decoded.error);
    else if (rows_.empty())
        setMessage(QStringLiteral("No memories found."));
    else
        setMessage(QString());
}

// Empties the message too, unlike setMemoryData with an empty array, which leaves "No memories
// found." A model without rows is not reset again.
void MemoryListModel::clear() {
    if (!rows_.empty()) {
        beginResetModel();
        rows_.clear();
        endResetModel();
    }
    setMessage(QString());
}

void MemoryListModel::setMessage(const QString& message) {
    if (message_ == message)
        return;
    message_ = message;
    emit messageChanged();
}

int MemoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant MemoryListModel::data(const QModelIndex& index, int role) const {
    // Without this check an invalid index, whose row is -1, would become a huge subscript below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case DateLabelRole:
        return row.dateLabel;
    case IdLabelRole:
        return row.idLabel;
    case TextRole:
        // An empty text is still a text: "No content" stands in just for an absent one, and
        // HasTextRole follows the same rule.
        return row.text ? labelText(*row.text) : QStringLiteral("No content");
    case HasTextRole:
        return row.text.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> MemoryListModel::roleNames() const {
    return {{DateLabelRole, "dateLabel"},
            {IdLabelRole, "idLabel"},
            {TextRole, "text"},
            {HasTextRole, "hasText"}};
}
