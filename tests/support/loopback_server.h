// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// One request as it reached the server, byte for byte.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    // Names lower-cased; the last value of a repeated name.
    QHash<QByteArray, QByteArray> headers;
    QList<QByteArray> headerNames;
    QByteArray body;
};

// What the server answers to every request.
struct CannedAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;
    // Never answer: the request is read and the connection kept open.
    bool silent = false;
    // Answer only when the test calls releaseHeld(), so that replies can arrive in any order.
    bool held = false;
};

// A small HTTP/1.1 server on a free loopback port, in the test's own thread: it reads each
// request whole (headers and a Content-Length body), records it and answers with the route for
// its method and target ("GET /conversations"), else with `answer`, one request per connection.
class LoopbackServer : public QObject {
public:
    explicit LoopbackServer(std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>())
        : server_(std::move(server)) {
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                accept(socket);
            }
        });
    }

    bool listen() { return server_->listen(QHostAddress::LocalHost, 0); }
    void close() { server_->close(); }
    quint16 port() const { return server_->serverPort(); }
    QString baseUrl(const QString& scheme = QStringLiteral("http")) const {
        return scheme + QStringLiteral("://127.0.0.1:") + QString::number(port());
    }

    CannedAnswer answer;
    QHash<QByteArray, CannedAnswer> routes;
    QList<RecordedRequest> requests;
    int connections = 0;

    int heldCount() const { return static_cast<int>(held_.size()); }
    // Sends the answer of the held request `index` (in the order they came); false when there is
    // none or its client has gone.
    bool releaseHeld(int index = 0) {
        if (index < 0 || index >= held_.size()) {
            return false;
        }
        const auto [socket, reply] = held_.takeAt(index);
        if (!socket) {
            return false;
        }
        respond(socket, reply);
        return true;
    }

private:
    void accept(QTcpSocket* socket) {
        ++connections;
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                return;
            }
            RecordedRequest request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) {
                    const QByteArray name = lines[i].left(colon).trimmed().toLower();
                    request.headerNames.append(name);
                    request.headers.insert(name, lines[i].mid(colon + 1).trimmed());
                }
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headerEnd + 4 + length) {
                return;
            }
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            requests.append(request);
            const CannedAnswer& reply = routes.contains(request.method + ' ' + request.target)
                                            ? routes[request.method + ' ' + request.target]
                                            : answer;
            if (reply.held) {
                held_.append({QPointer<QTcpSocket>(socket), reply});
            } else if (!reply.silent) {
                respond(socket, reply);
            }
        });
    }

    static void respond(QTcpSocket* socket, const CannedAnswer& answer) {
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Canned\r\n";
        if (!answer.contentType.isEmpty()) {
            reply += "Content-Type: " + answer.contentType + "\r\n";
        }
        for (const auto& [name, value] : answer.extraHeaders) {
            reply += name + ": " + value + "\r\n";
        }
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    std::unique_ptr<QTcpServer> server_;
    QList<std::pair<QPointer<QTcpSocket>, CannedAnswer>> held_;
};
