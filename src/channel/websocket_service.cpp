// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "channel/websocket_service.h"

#include "shell/logger.h"

#include <QMetaEnum>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QString socketErrorName(QAbstractSocket::SocketError error) {
    const char* key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QString::number(static_cast<int>(error));
}

// Scheme, host and port of the channel: the host as a URL writes it, so an IPv6 literal keeps its
// brackets and a host name its ASCII form.
QString channelOrigin(const QUrl& serviceBaseUrl) {
    QString text = serviceBaseUrl.scheme() == QLatin1String("https") ? QStringLiteral("wss://")
                                                                     : QStringLiteral("ws://");
    const QString host = serviceBaseUrl.host(QUrl::FullyEncoded);
    text += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (serviceBaseUrl.port() != -1) {
        text += QLatin1Char(':') + QString::number(serviceBaseUrl.port());
    }
    return text;
}

// The socket builds a message by appending its pieces to one buffer. Once glibc has freed a mapped
// block it serves blocks up to that size, 32 MB at most, from the heap: the next large frame then
// grows inside the heap, where a growth copies, and the room that its buffers leave stays
// resident, so it cost half as much again as the first one did. A fixed threshold keeps every
// block of a large frame, its pieces and its UTF-8 copy among them, mapped on its own and given
// back whole. It is fixed only once a large frame came: until then, blocks that are made and freed
// at every frame that the window draws stay in the heap, where they cost no system call.
void keepLargeBlocksMapped() {
#if defined(__GLIBC__)
    // From half a megabyte: at a whole one, the pieces of a 2 MB frame still landed in the heap.
    constexpr int kThreshold = 1 << 19;
    // The top of the heap is given back past twice the threshold, as glibc's own rule has it.
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, kThreshold) != 0 &&
                              mallopt(M_TRIM_THRESHOLD, 2 * kThreshold) != 0;
    Q_UNUSED(fixed)
#endif
}

} // namespace

WebSocketService::WebSocketService(QUrl serviceBaseUrl, qint64 maxMessageBytes)
    : serviceBaseUrl_(std::move(serviceBaseUrl))
    , maxMessageBytes_(maxMessageBytes)
    , queueContext_(std::make_unique<QObject>()) {}

WebSocketService::~WebSocketService() {
    // Ends every connection and pending delivery that points at this service.
    context_.reset();
    retire(socket_);
}

void WebSocketService::retire(QWebSocket* socket) {
    if (!socket) {
        return;
    }
    // Deferred: the service may go away inside one of the socket's own signals. A socket that is
    // still closing finishes its closing handshake first, within a bounded time.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kClosingTime, socket, &QObject::deleteLater);
    socket->close();
}

QUrl WebSocketService::channelUrl(const QUrl& serviceBaseUrl, const QString& username,
                                  const QString& password) {
    QByteArray text = channelOrigin(serviceBaseUrl).toLatin1();
    text += "/ws?username=" + QUrl::toPercentEncoding(username) +
            "&password=" + QUrl::toPercentEncoding(password);
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QString WebSocketService::loggedUrl(const QUrl& serviceBaseUrl) {
    return channelOrigin(serviceBaseUrl) + QStringLiteral("/ws");
}

QString WebSocketService::redact(QString text) const {
    for (const QString& query : queries_) {
        text.replace(query, QString());
    }
    return text;
}

std::optional<QString> WebSocketService::connect(const QString& username, const QString& password) {
    disconnect();
    const QUrl url = channelUrl(serviceBaseUrl_, username, password);
    const QString encodedQuery = QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    const QString decodedQuery = QLatin1Char('?') + url.query(QUrl::FullyDecoded);
    queries_ = {encodedQuery, decodedQuery,
                QStringLiteral("?username=") + username + QStringLiteral("&password=") + password};
    // Longest first, so that no shorter form leaves a piece of a longer one behind.
    std::sort(queries_.begin(), queries_.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });

    AppLogger::websocket(QStringLiteral("Connecting to WebSocket: ") + loggedUrl(serviceBaseUrl_));

    if (!url.isValid() || url.host().isEmpty()) {
        const QString error = QStringLiteral("Invalid channel URL: ") + loggedUrl(serviceBaseUrl_);
        AppLogger::severe(QStringLiteral("Error initializing WebSocket connection"), error);
        return error;
    }

    context_ = std::make_unique<QObject>();
    retire(socket_);
    socket_ = new QWebSocket;
    socket_->setMaxAllowedIncomingFrameSize(static_cast<quint64>(maxMessageBytes_));
    socket_->setMaxAllowedIncomingMessageSize(static_cast<quint64>(maxMessageBytes_));
    QObject* context = context_.get();

    QObject::connect(socket_, &QWebSocket::textMessageReceived, context,
                     [this](const QString& text) {
                         const bool large = text.size() >= kLargeFrameCharacters;
                         if (large) {
                             // Before the socket frees its copy and this one is made.
                             keepLargeBlocksMapped();
                         }
                         if (!hasChannel_) {
                             return;
                         }
                         auto event = [this, utf8 = text.toUtf8(), opened = opened_] {
                             if (opened == opened_) {
                                 const auto listener = listener_;
                                 listener->onData(ChannelFrame{utf8});
                             }
                         };
                         if (large) {
                             deliverLater(std::move(event));
                         } else {
                             deliver(std::move(event));
                         }
                     });
    QObject::connect(socket_, &QWebSocket::binaryMessageReceived, context,
                     [this](const QByteArray&) {
                         if (hasChannel_) {
                             deliver([this, opened = opened_] {
                                 if (opened == opened_) {
                                     const auto listener = listener_;
                                     listener->onData(ChannelFrame{});
                                 }
                             });
                         }
                     });
    QObject::connect(
        socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), context,
        [this](QAbstractSocket::SocketError error) {
            ChannelError report{redact(socket_->errorString()), socketErrorName(error)};
            deliver([this, report] {
                const auto listener = listener_;
                listener->onError(report);
            });
        });
    // The socket reports a refused connection as its end and then its error; the end waits for
    // the next turn of the event loop, so that the error comes first.
    QObject::connect(socket_, &QWebSocket::disconnected, context, [this, context] {
        if (socket_->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
            AppLogger::warning(QStringLiteral("The channel was closed: a message was too big"),
                               socket_->closeReason());
        }
        QTimer::singleShot(0, context, [this] {
            deliver([this] {
                const auto listener = listener_;
                listener->onDone();
            });
        });
    });

    hasChannel_ = true;
    ++opened_;
    socket_->open(url);
    return std::nullopt;
}

void WebSocketService::listen(ChannelListener listener) {
    listener_ = std::make_shared<const ChannelListener>(std::move(listener));
    runQueued();
}

void WebSocketService::deliver(std::function<void()> event) {
    if (!listener_ || !queued_.empty()) {
        queued_.push_back(std::move(event));
        return;
    }
    event();
}

void WebSocketService::deliverLater(std::function<void()> event) {
    queued_.push_back(std::move(event));
    if (listener_) {
        scheduleQueued();
    }
}

void WebSocketService::scheduleQueued() {
    if (std::exchange(queuedRunScheduled_, true)) {
        return;
    }
    QTimer::singleShot(0, queueContext_.get(), [this] {
        queuedRunScheduled_ = false;
        runQueued();
    });
}

void WebSocketService::runQueued() {
    const QPointer<QObject> alive = queueContext_.get();
    while (listener_ && !queued_.empty()) {
        const auto event = std::move(queued_.front());
        queued_.pop_front();
        event();
        if (!alive) {
            return;
        }
    }
}

void WebSocketService::disconnect() {
    if (!hasChannel_) {
        return;
    }
    hasChannel_ = false;
    ++opened_;
    if (socket_) {
        socket_->close();
    }
}

WebSocketService::WriteResult WebSocketService::sendText(const QString& text) {
    if (!hasChannel_ || !socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
        return {false, QStringLiteral("the channel is not open")};
    }
    const qint64 written = socket_->sendTextMessage(text);
    if (written <= 0 && !text.isEmpty()) {
        return {false, QStringLiteral("the channel took nothing")};
    }
    return {true, {}};
}
