// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/chat_message.h"
#include "clock/clock.h"

#include <QAbstractListModel>

// The entries of the folder that the notes panel shows, in the tree's order. A new folder is a
// new list: the model resets only when the entries change, and the same entries with other
// times change only those rows' times.
class NoteListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,
        IsFolderRole,
        // How long ago a file changed; empty for folders.
        RelativeTimeRole,
        // What a screen reader says of the row: "projects, folder", or a note's name and how
        // long ago it changed, so that a folder is told from a note without the icon.
        AccessibleNameRole,
    };
    Q_ENUM(Role)

    explicit NoteListModel(const Clock& clock, QObject* parent = nullptr);

    void setEntries(const Json& entries);
    // The tree entry of `row`, or null past the end.
    Json entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QString name;
        QString path;
        bool isFolder;
        QString relativeTime;
        Json entry;
    };

    const Clock& clock_;
    std::vector<Row> rows_;
};
