// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "guarded_tcp_server.h"

#include "json_util.h"

#include <QByteArrayView>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <optional>

#include <sys/socket.h>

namespace devservice {

namespace {

void log(const QString& text) {
    std::fprintf(stderr, "tarvo-devservice: %s\n", qPrintable(text));
}

QByteArray response(int status, const char* reason, const QString& detail) {
    const QByteArray body = dumpJson({{"detail", toStd(detail)}});
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v';
}

// The length of the request head at the start of `bytes`, up to and with its blank line, or none
// while it has not come whole. Blank space before the request line counts, as the HTTP server
// skips it.
std::optional<qsizetype> headLength(QByteArrayView bytes) {
    qsizetype start = 0;
    while (start < bytes.size() && isSpace(bytes[start])) {
        ++start;
    }
    const qsizetype crlf = bytes.indexOf("\n\r\n", start);
    const qsizetype lf = bytes.indexOf("\n\n", start);
    if (crlf < 0 && lf < 0) {
        return std::nullopt;
    }
    if (lf < 0 || (crlf >= 0 && crlf < lf)) {
        return crlf + 3;
    }
    return lf + 2;
}

// What decides whether a head may pass.
struct HeadFacts {
    bool folded = false;
    bool chunked = false;
    std::optional<qulonglong> contentLength;
};

HeadFacts readHead(QByteArrayView head) {
    HeadFacts facts;
    while (!head.isEmpty() && isSpace(head.front())) {
        head = head.sliced(1);
    }
    bool requestLine = true;
    while (!head.isEmpty()) {
        const qsizetype end = head.indexOf('\n');
        QByteArrayView line = end < 0 ? head : head.first(end);
        head = end < 0 ? QByteArrayView() : head.sliced(end + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (std::exchange(requestLine, false) || line.isEmpty()) {
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            facts.folded = true;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            continue;
        }
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0 && !facts.contentLength) {
            bool ok = false;
            const qulonglong length = value.toULongLong(&ok);
            if (ok) {
                facts.contentLength = length;
            }
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0 &&
                   value.toByteArray().toLower().contains("chunked")) {
            facts.chunked = true;
        }
    }
    return facts;
}

} // namespace

// One connection from its acceptance until its request has arrived whole: it holds the
// connection back from the HTTP server until the head has come and passes, answers it when it
// does not, and closes it when the request takes too long.
class RequestGate : public QObject {
public:
    RequestGate(GuardedTcpServer& server, QTcpSocket* socket)
        : QObject(socket)
        , server_(&server)
        , socket_(socket)
        , limits_(server.limits_) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &RequestGate::timedOut);
        timer_.start(limits_.requestTimeoutMs);
        reading_ = connect(socket_, &QTcpSocket::readyRead, this, &RequestGate::inspect);
        connect(socket_, &QTcpSocket::readChannelFinished, this, [this] {
            if (state_ == State::Refused) {
                socket_->disconnectFromHost();
            }
        });
        connect(socket_, &QTcpSocket::disconnected, this, [this] {
            release();
            if (state_ == State::Head || state_ == State::Refused) {
                socket_->deleteLater();
            }
        });
    }
    ~RequestGate() override { release(); }

    void arrived() {
        state_ = State::Arrived;
        timer_.stop();
    }

private:
    enum class State { Head, Passed, Arrived, Refused };

    void inspect() {
        if (state_ == State::Refused) {
            socket_->skip(socket_->bytesAvailable());
            return;
        }
        if (state_ != State::Head) {
            return;
        }
        const qint64 available = socket_->bytesAvailable();
        const QByteArray window = socket_->peek(std::min(available, limits_.maxHeaderBytes));
        const std::optional<qsizetype> length = headLength(window);
        if (!length) {
            if (available >= limits_.maxHeaderBytes) {
                refuse(431, "Request Header Fields Too Large",
                       QStringLiteral("The request line and headers are longer than %1 bytes")
                           .arg(limits_.maxHeaderBytes));
            }
            return;
        }
        const HeadFacts facts = readHead(QByteArrayView(window).first(*length));
        if (facts.folded) {
            refuse(400, "Bad Request", QStringLiteral("Folded header lines are not accepted"));
        } else if (facts.chunked) {
            refuse(411, "Length Required",
                   QStringLiteral("A request body needs a Content-Length; chunked bodies are not "
                                  "accepted"));
        } else if (facts.contentLength &&
                   *facts.contentLength > static_cast<qulonglong>(limits_.maxBodyBytes)) {
            refuse(413, "Payload Too Large",
                   QStringLiteral("The request body of %1 bytes is longer than %2 bytes")
                       .arg(*facts.contentLength)
                       .arg(limits_.maxBodyBytes));
        } else {
            pass();
        }
    }

    void pass() {
        state_ = State::Passed;
        disconnect(reading_);
        server_->addPendingConnection(socket_);
        // The HTTP server reads what has come only when told that something has.
        emit socket_->readyRead();
    }

    // Answers and ends the sending side, so that a peer that reads to the end has the answer
    // whole, then drops whatever else comes until the peer closes or the time is up. Closing at
    // once would reset a connection whose peer is still sending, and the answer with it.
    void refuse(int status, const char* reason, const QString& detail) {
        state_ = State::Refused;
        log(QStringLiteral("refused a request from %1 with %2: %3")
                .arg(socket_->peerAddress().toString())
                .arg(status)
                .arg(detail));
        connect(socket_, &QTcpSocket::bytesWritten, this, &RequestGate::endSendingWhenWritten);
        socket_->write(response(status, reason, detail));
        socket_->skip(socket_->bytesAvailable());
        timer_.start(limits_.requestTimeoutMs);
        socket_->flush();
        endSendingWhenWritten();
    }

    void endSendingWhenWritten() {
        if (socket_->bytesToWrite() == 0 && !sendingEnded_) {
            sendingEnded_ = true;
            ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
        }
    }

    void timedOut() {
        if (state_ != State::Refused) {
            log(QStringLiteral("closed a connection from %1: no whole request within %2 ms")
                    .arg(socket_->peerAddress().toString())
                    .arg(limits_.requestTimeoutMs));
        }
        socket_->abort();
    }

    void release() {
        if (server_) {
            server_->release(socket_);
        }
    }

    QPointer<GuardedTcpServer> server_;
    QTcpSocket* socket_;
    const ConnectionLimits limits_;
    QTimer timer_;
    QMetaObject::Connection reading_;
    State state_ = State::Head;
    bool sendingEnded_ = false;
};

GuardedTcpServer::GuardedTcpServer(const ConnectionLimits& limits, QObject* parent)
    : QTcpServer(parent)
    , limits_(limits) {
    // Qt listens with a queue of 50 by default: a burst of new connections while the event loop
    // is busy would be dropped or reset long before the cap, which is what should refuse them.
    setListenBacklogSize(limits_.maxConnections);
}

GuardedTcpServer::~GuardedTcpServer() = default;

void GuardedTcpServer::requestArrived(QTcpSocket* socket) {
    if (RequestGate* gate = gates_.value(socket)) {
        gate->arrived();
    }
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    if (gates_.size() >= limits_.maxConnections) {
        refuseConnection(descriptor);
        return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Whatever the head declares, the socket buffers no more than the largest request.
    socket->setReadBufferSize(limits_.maxHeaderBytes + limits_.maxBodyBytes);
    gates_.insert(socket, new RequestGate(*this, socket));
}

void GuardedTcpServer::refuseConnection(qintptr descriptor) {
    if (!full_) {
        full_ = true;
        log(QStringLiteral("%1 connections are open, the most allowed: refusing new ones")
                .arg(gates_.size()));
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(response(503, "Service Unavailable",
                           QStringLiteral("Too many open connections; try again later")));
    socket->disconnectFromHost();
}

void GuardedTcpServer::release(QTcpSocket* socket) {
    gates_.remove(socket);
    if (full_ && gates_.size() < limits_.maxConnections) {
        full_ = false;
        log(QStringLiteral("accepting connections again"));
    }
}

} // namespace devservice
