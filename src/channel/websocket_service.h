#pragma once

#include "channel/channel_protocol.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

// One frame as the channel delivers it: `text` is none for a binary frame.
struct ChannelFrame {
    std::optional<QString> text;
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
// through the listener. One service serves one connection attempt.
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
    // Closes the sending side without waiting. Frames that still arrive are dropped; the end of
    // the stream is still reported.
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

    static void retire(QWebSocket* socket);
    void deliver(std::function<void()> event);

    QUrl serviceBaseUrl_;
    qint64 maxMessageBytes_;
    QWebSocket* socket_ = nullptr;
    bool hasChannel_ = false;
    std::vector<QString> queries_;
    // Receiver of the socket's signals; dropping it ends them.
    std::unique_ptr<QObject> context_;
    // Shared so that a callback that ends this service finishes on a listener that is still alive.
    std::shared_ptr<const ChannelListener> listener_;
    std::vector<std::function<void()>> pending_;
};
