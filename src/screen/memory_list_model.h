// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QAbstractListModel>
#include <QString>

#include <optional>
#include <vector>

// The memories of the memory view, decoded from the text that the service gives for "_MEMORY_":
// a JSON array of objects with "text", "added_at" and "id". Newest first by "added_at" as text;
// what a row shows is worked out once, when the data comes.
class MemoryListModel : public QAbstractListModel {
    Q_OBJECT
    // What the view shows instead of the list: "No memories found." for an empty array, the
    // decoding error for anything that is not an array of objects, empty otherwise.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    enum Role {
        DateLabelRole = Qt::UserRole + 1,
        IdLabelRole,
        // The memory's body, or "No content" when it has none.
        TextRole,
        HasTextRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    void setMemoryData(const QString& json);
    void clear();

    const QString& message() const { return message_; }

    // "Unknown date" when absent or empty; the UTC date of a time with a zone, the date as
    // written of one without; the first 10 characters of what does not parse.
    static QString dateLabel(const std::optional<QString>& addedAt);
    // "ID: " and at most the first 8 characters of the id.
    static QString idLabel(const std::optional<QString>& id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void messageChanged();

private:
    struct Row {
        QString dateLabel;
        QString idLabel;
        std::optional<QString> text;
    };

    void setMessage(const QString& message);

    std::vector<Row> rows_;
    QString message_;
};
