// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "channel/channel_protocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

// One frame as the channel delivers it: `text` holds a text frame's UTF-8 bytes and is none for a
// binary frame.
struct ChannelFrame {
    std::optional<QByteArray> text;
};

// An error that the channel reports; both texts are free of the channel URL's query.
struct ChannelError {
    QString message;
    // The socket's error code by name, for the details line of the log.
    QString code;
};

struct ChannelListener {
    std::function<void(const ChannelFrame&)> onData;
    std::function<void(const ChannelError&)> onError;
    std::function<void()> onDone;
};

// Opens and closes the live channel: "ws" or "wss" on the service's host with the user's
// credentials in the query. Opening does not wait for the handshake; whether it works shows later
// through the listener. One service serves one connection attempt. Events reach the listener in
// the order they happened; a large text frame, and whatever follows it, only from a later turn of
// the event loop, once the socket has let go of its own copy of the frame.
class WebSocketService {
public:
    // A message longer than `maxMessageBytes` closes the channel before it is buffered whole.
    explicit WebSocketService(QUrl serviceBaseUrl,
                              qint64 maxMessageBytes = channel_protocol::kMaxMessageBytes);
    ~WebSocketService();
    WebSocketService(const WebSocketService&) = delete;
    WebSocketService& operator=(const WebSocketService&) = delete;

    // Closes any channel first. Gives an error text when the channel cannot even be opened; the
    // text is logged already.
    std::optional<QString> connect(const QString& username, const QString& password);
    // Events that arrive before the listener is given are delivered once it is.
    void listen(ChannelListener listener);
    // Closes the sending side without waiting. Frames that still arrive, or that wait behind a
    // large one, are dropped; the end of the stream is still reported.
    void disconnect();
    // "Connected": a channel was opened and not yet closed by the program.
    bool hasChannel() const { return hasChannel_; }

    struct WriteResult {
        bool ok = false;
        QString error;
    };
    // Fails when the channel is not open or takes nothing.
    WriteResult sendText(const QString& text);

    static QUrl channelUrl(const QUrl& serviceBaseUrl, const QString& username,
                           const QString& password);
    // The channel URL without its query: what the log may show.
    static QString loggedUrl(const QUrl& serviceBaseUrl);
    // Removes the channel URL's query, encoded or decoded, wherever it occurs in `text`.
    QString redact(QString text) const;

private:
    static constexpr std::chrono::seconds kClosingTime{5};

    // A text frame of at least this many characters is handed on from a later turn of the event
    // loop, as UTF-8: the socket's UTF-16 copy, twice the frame's size for most text, is gone by
    // then, so that it never sits beside the records that a huge history is read into.
    static constexpr qsizetype kLargeFrameCharacters = 1 << 20;

    static void retire(QWebSocket* socket);
    // Runs the event now, or queues it behind the events that wait.
    void deliver(std::function<void()> event);
    // Queues the event for a later turn of the event loop.
    void deliverLater(std::function<void()> event);
    void scheduleQueued();
    // Runs the queued events while there is a listener; stops if one of them ends this service.
    void runQueued();

    QUrl serviceBaseUrl_;
    qint64 maxMessageBytes_;
    QWebSocket* socket_ = nullptr;
    bool hasChannel_ = false;
    // Changes whenever the program opens or closes a channel: a waiting frame is handed on only
    // if the channel it came on is still the open one.
    std::uint64_t opened_ = 0;
    std::vector<QString> queries_;
    // Receiver of the socket's signals; dropping it ends them.
    std::unique_ptr<QObject> context_;
    // Shared so that a callback that ends this service finishes on a listener that is still alive.
    std::shared_ptr<const ChannelListener> listener_;
    // Events that wait for the listener or for a large frame before them.
    std::deque<std::function<void()>> queued_;
    bool queuedRunScheduled_ = false;
    // Lives as long as this service: receives the scheduled runs of the queue and tells a run
    // whether the service is still there after an event.
    std::unique_ptr<QObject> queueContext_;
};
