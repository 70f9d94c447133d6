// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/conversation_service.h"

#include <QAbstractListModel>

#include <vector>

// The drawer's rows: the conversations in the store's order, narrowed by the filter text. Each
// sync turns the difference into row inserts, moves, removals and dataChanged with the roles that
// changed, so the view keeps its place and its focus.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    // What the drawer says in place of rows: nothing while it has rows, "No conversations
    // match." while the filter leaves none of them, "No conversations yet." when there are none.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        UnreadRole,
        IsCurrentRole,
        // The name with " (n)" while n messages are unread.
        DisplayTextRole,
    };
    Q_ENUM(Role)

    explicit ConversationListModel(const ConversationService& store, QObject* parent = nullptr);

    void sync();

    const QString& filterText() const { return filterText_; }
    void setFilterText(const QString& text);
    // The conversation at `row`, or -1 past the end.
    Q_INVOKABLE qint64 idAt(int row) const;
    // What Enter in the filter field opens: the row the view has current, or the first row while
    // the view's current row is gone with the filter; -1 with no rows.
    Q_INVOKABLE qint64 idToOpen(int currentRow) const;
    // The row that the keyboard starts on as the drawer opens: the current conversation's, else
    // the first; -1 with no rows.
    Q_INVOKABLE int openingRow() const;
    const QString& emptyText() const { return emptyText_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Lower case without accents, so that "Éte" finds "ete".
    static QString foldForSearch(const QString& text);

signals:
    void filterTextChanged();
    void emptyTextChanged();

private:
    struct Row {
        qint64 id;
        QString name;
        qint64 unread;
        bool isCurrent;
    };
    std::vector<Row> wantedRows() const;
    void updateEmptyText();

    const ConversationService& store_;
    QString filterText_;
    QString foldedFilter_;
    std::vector<Row> rows_;
    QString emptyText_ = QStringLiteral("No conversations yet.");
};
