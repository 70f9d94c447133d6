// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "channel_session.h"

namespace devservice {

// The socket's signals are passed straight on as the session's own. The content of a binary
// message is dropped on the way; its arrival alone counts.
ChannelSession::ChannelSession(std::unique_ptr<QWebSocket> socket, QString user, QObject* parent)
    : QObject(parent)
    , socket_(std::move(socket))
    , user_(std::move(user)) {
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, &ChannelSession::frameReceived);
    connect(socket_.get(), &QWebSocket::binaryMessageReceived, this,
            &ChannelSession::binaryFrameReceived);
    connect(socket_.get(), &QWebSocket::disconnected, this, &ChannelSession::closed);
}

void ChannelSession::send(const Json& frame) {
    socket_->sendTextMessage(QString::fromUtf8(dumpJson(frame)));
}

// Drops the connection without a closing handshake and discards what is still unsent.
void ChannelSession::abort() {
    socket_->abort();
}

} // namespace devservice
