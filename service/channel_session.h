// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "json_util.h"

#include <QObject>
#include <QString>
#include <QWebSocket>

#include <memory>
#include <optional>

namespace devservice {

// One open channel of a signed-in user and the conversation it shows.
class ChannelSession : public QObject {
    Q_OBJECT

public:
    ChannelSession(std::unique_ptr<QWebSocket> socket, QString user, QObject* parent = nullptr);

    const QString& user() const { return user_; }
    std::optional<qint64> conversationId() const { return conversationId_; }
    void setConversationId(qint64 id) { conversationId_ = id; }

    void send(const Json& frame);
    void abort();
    // Why the channel closed, once it has.
    QWebSocketProtocol::CloseCode closeCode() const { return socket_->closeCode(); }

signals:
    void frameReceived(const QString& text);
    void binaryFrameReceived();
    void closed();

private:
    std::unique_ptr<QWebSocket> socket_;
    QString user_;
    std::optional<qint64> conversationId_;
};

} // namespace devservice
