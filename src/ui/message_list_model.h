#pragma once

#include "chat/message_service.h"
#include "screen/chat_screen_state.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqml.h>

#include <vector>

// The message list as the views see it, row 0 the newest entry as in the store. Each redraw of
// the screen reconciles the rows with the store by entry identity and revision: new entries become
// row inserts, gone entries removals, and changed entries one dataChanged each, so a streamed delta
// costs one row update and the view keeps its scroll position and open panels.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatScreenState* screen READ screen WRITE setScreen NOTIFY screenChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        IsUserRole,
        MessageIdRole,
        TextRole,
        TimestampRole,
        ExpandedRole,
        RevisionRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    ChatScreenState* screen() const { return screen_; }
    void setScreen(ChatScreenState* screen);

    // Brings the rows in line with the store.
    void reconcile(const MessageService& store);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void screenChanged();

private:
    struct Row {
        std::shared_ptr<ChatMessage> message;
        std::uint64_t revision;
        bool expanded;
    };
    static Row rowFor(const MessageService& store, const std::shared_ptr<ChatMessage>& message);
    void removeRun(int first, int last);

    QPointer<ChatScreenState> screen_;
    QMetaObject::Connection changedConnection_;
    std::vector<Row> rows_;
};
