// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QAbstractHttpServer>

namespace devservice {

class ChannelHub;
class GuardedTcpServer;
class RestApi;

// One port for both interfaces: HTTP requests go to the REST interface, WebSocket upgrades to
// the channel hub. Each connection carries one request: the next one comes on a new connection,
// which the limits of `tcp` check again.
class DevServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    // Serves the connections of `tcp`, which it takes as its child.
    DevServer(RestApi& rest, ChannelHub& hub, GuardedTcpServer* tcp, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    RestApi& rest_;
    ChannelHub& hub_;
    GuardedTcpServer* tcp_;
};

} // namespace devservice
