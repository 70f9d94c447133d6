// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "json_util.h"
#include "service_store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace devservice {

class ChannelSession;
class ChatRun;

// One step of a reply: wait `delayMs`, then act.
struct RunStep {
    int delayMs = 0;
    std::function<void(ChatRun&)> action;
};
using Script = std::deque<RunStep>;

// What a running reply needs from the channels.
class RunHost {
public:
    virtual ~RunHost() = default;
    // Sends a frame to the channels of `user` that show the conversation.
    virtual void sendToViewers(const QString& user, qint64 conversationId, const Json& frame) = 0;
    // An entry was stored: the user's other channels hear of it, and it counts as unread while
    // no channel shows the conversation.
    virtual void conversationChanged(const QString& user, qint64 conversationId) = 0;
    // Sends the conversation's history again to the channels that show it.
    virtual void resendHistory(const QString& user, qint64 conversationId) = 0;
};

// The assistant's reply to one message: plays a script step by step on the event loop, so that
// a cancellation or an approval can arrive between any two frames. The reply's frames go to
// whichever channels show the conversation at the time; what it stores survives them all.
class ChatRun : public QObject {
    Q_OBJECT

public:
    ChatRun(RunHost& host, ServiceStore& store, QString user, qint64 conversationId,
            QPointer<ChannelSession> origin, Script script, QObject* parent = nullptr);

    const QString& user() const { return user_; }
    qint64 conversationId() const { return conversationId_; }
    QString now() const;

    // Sends `conversation_status` true and plays the script.
    void start();

    // The primitives that script steps use. `send` adds "conversation_id" after "type".
    void send(const Json& frame);
    // Stores entries of the reply. When the store cannot take them, the reply ends at once with
    // a "message_error" that names the cause, and the caller, told by false, sends nothing of
    // what was not stored.
    bool store(const std::vector<HistoryEntry>& entries, bool countsAsActivity);
    // Ends the reply at once with a "message_error": `what` could not be stored, and why.
    void failToStore(const QString& what, const StoreError& error);
    // Plays `steps` before the rest of the script.
    void playNext(Script steps);
    void resendHistory();
    void startStream();
    void appendStream(const QString& delta);
    // Stores the reply and sends "message_end" with the token usage.
    void endStream();
    // Ends the open stream (if any) with an error message of `type` ("message_error" or
    // "credit_balance_error"), keeping what was streamed and storing the error; when they cannot
    // be stored, the error says so too.
    void failStream(const char* type, const QString& errorMessage);
    // Pauses until the user answers; then the matching branch plays before the rest.
    void awaitApproval(const QString& toolCallId, const Json& requestFrame, Script approved,
                       Script rejected);
    // Closes the channel that sent the message, as a network loss would.
    void dropOrigin();

    std::optional<QString> pendingApproval() const;
    void resolveApproval(bool approved);
    // Ends the reply at once: "message_end" (keeping what was streamed), then the status.
    void cancel();
    // What a channel that starts showing the conversation mid-reply needs to catch up.
    std::vector<Json> catchUpFrames() const;

signals:
    void finished();

private:
    std::optional<StoreError> write(const std::vector<HistoryEntry>& entries,
                                    bool countsAsActivity);
    void scheduleNext();
    void runNext();
    void finish();

    struct Stream {
        QString messageId;
        QString timestamp;
        QString text;
    };
    struct Approval {
        QString toolCallId;
        Json requestFrame;
        Script approved;
        Script rejected;
    };

    RunHost& host_;
    ServiceStore& store_;
    QString user_;
    qint64 conversationId_;
    QPointer<ChannelSession> origin_;
    Script steps_;
    QTimer timer_;
    std::optional<Stream> stream_;
    std::optional<Approval> approval_;
    qint64 cacheReadTokens_ = 0;
    bool finished_ = false;
};

} // namespace devservice
