// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "dev_server.h"

#include "channel_hub.h"
#include "guarded_tcp_server.h"
#include "rest_api.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace devservice {

namespace {

// Serves REST requests and WebSocket upgrades that arrive through the guarded TCP server.
// handleRequest first tells that server that the request is whole, then either asks the hub
// whether to admit an upgrade or turns the request into plain values for RestApi and writes its
// reply. Admitted upgrades come back as pending WebSocket connections, which the constructor's
// handler passes to the hub. Refused ones end in missingHandler.
QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("OTHER");
    }
}

// A missing header reads as empty and so does not match; "WebSocket" and "websocket" both do.
bool isWebSocketUpgrade(const QHttpServerRequest& request) {
    return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

void write(QHttpServerResponder&& responder, const RestReply& reply) {
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    // Status 401 is tested before the ETag, so such a reply carries the Basic challenge and no
    // ETag, even if one is set.
    if (reply.status == 401) {
        responder.write(
            reply.body,
            {{"Content-Type", reply.contentType},
             {"WWW-Authenticate", "Basic realm=\"tarvo-devservice\", charset=\"UTF-8\""},
             {"Connection", "close"}},
            status);
    } else if (!reply.etag.isEmpty()) {
        responder.write(
            reply.body,
            {{"Content-Type", reply.contentType}, {"ETag", reply.etag}, {"Connection", "close"}},
            status);
    } else {
        responder.write(reply.body, {{"Content-Type", reply.contentType}, {"Connection", "close"}},
                        status);
    }
}

} // namespace

// The REST interface and the hub are held by reference and must outlive this object; DevService
// declares its server last, so it is destroyed first.
DevServer::DevServer(RestApi& rest, ChannelHub& hub, GuardedTcpServer* tcp, QObject* parent)
    : QAbstractHttpServer(parent)
    , rest_(rest)
    , hub_(hub)
    , tcp_(tcp) {
    bind(tcp_);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        // Takes connections until none is pending, so that one signal is enough for several.
        while (hasPendingWebSocketConnections()) {
            hub_.accept(nextPendingWebSocketConnection());
        }
    });
}

// An upgrade goes ahead only when this answers true for it; a refused one reaches
// missingHandler, which answers it.
bool DevServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Must come before either path: it stops the gate's timer, which would otherwise abort the
    // socket after requestTimeoutMs, even one that has become a WebSocket.
    tcp_->requestArrived(socket);
    if (isWebSocketUpgrade(request)) {
        return hub_.admits(request.url());
    }
    const RestReply reply = rest_.handle({methodName(request.method()), request.url().path(),
                                          request.value("authorization"), request.value("if-match"),
                                          request.value("if-none-match"), request.body()});
    write(makeResponder(request, socket), reply);
    // Qt sends what is still buffered before it closes, so the reply goes out first. The gate
    // inspects only the first head on a connection, so a second request here would pass its limits
    // unchecked.
    socket->disconnectFromHost();
    return true;
}

void DevServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    // handleRequest returns false only for an upgrade that the hub does not admit. On /ws that is
    // answered with 401, on another path with 404.
    const bool channel =
        isWebSocketUpgrade(request) && request.url().path() == QLatin1String("/ws");
    write(makeResponder(request, socket),
          channel
              ? RestReply{401, "application/json", R"({"detail":"Invalid username or password"})"}
              : RestReply{404, "application/json", R"({"detail":"Not Found"})"});
}

} // namespace devservice
