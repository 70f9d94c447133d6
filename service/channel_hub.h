// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat_run.h"
#include "json_util.h"
#include "service_store.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <deque>
#include <map>
#include <memory>

namespace devservice {

class ChannelSession;
class ScriptedAssistant;
class UserDirectory;

// The live channel: checks each new connection's credentials, answers its frames, runs the
// assistant's replies and keeps every channel of a user up to date: replies go to the channels
// that show the conversation, activity and list changes to the others. A conversation has one
// reply at a time; a message that arrives while one runs is stored and confirmed at once and
// waits its turn, also behind a reply that waits for an approval or was stopped.
class ChannelHub : public QObject, public RunHost {
    Q_OBJECT

public:
    // Messages that may wait in one conversation, so that a client cannot pile up replies without
    // end; one more is answered with an "error" and not stored.
    static constexpr std::size_t kMaxWaitingMessages = 10;

    // A message longer than `maxMessageBytes` closes its channel with the code "message too big".
    ChannelHub(const UserDirectory& users, ServiceStore& store, const ScriptedAssistant& assistant,
               int pingIntervalMs, qint64 maxMessageBytes, QObject* parent = nullptr);
    ~ChannelHub() override;

    // Whether an upgrade to `url` may go ahead: the path "/ws" with a known user and the right
    // password in its query.
    bool admits(const QUrl& url) const;
    // Takes a socket that has completed the upgrade. One that `admits` would refuse is closed at
    // once.
    void accept(std::unique_ptr<QWebSocket> socket);

    // "conversations_updated" with `action` ("created", "renamed") to all of the user's channels.
    void broadcastConversationUpdate(const QString& user, const char* action,
                                     const ConversationRecord& conversation);

    void sendToViewers(const QString& user, qint64 conversationId, const Json& frame) override;
    void conversationChanged(const QString& user, qint64 conversationId) override;
    void resendHistory(const QString& user, qint64 conversationId) override;

private:
    // The user that a channel URL signs in, if any.
    std::optional<QString> userOf(const QUrl& url) const;
    void handleFrame(ChannelSession& session, const QString& text);
    void handleChatMessage(ChannelSession& session, const Json& frame);
    void handleShowConversation(ChannelSession& session, const Json& frame);
    void handleApprovalResponse(ChannelSession& session, const Json& frame);
    void handleCancel(ChannelSession& session, const Json& frame);
    void startRun(const QString& user, qint64 conversationId, const QString& message,
                  QPointer<ChannelSession> origin);
    // The reply of the conversation ended: the message that waited longest gets its reply.
    void runEnded(ChatRun* run);
    // "load_history", then "conversation_status", then what a reply under way has sent so far.
    void sendHistory(ChannelSession& session, qint64 conversationId);
    void sendError(ChannelSession& session, const QString& message);
    bool isShown(const QString& user, qint64 conversationId) const;

    const UserDirectory& users_;
    ServiceStore& store_;
    const ScriptedAssistant& assistant_;
    qint64 maxMessageBytes_;
    QList<ChannelSession*> sessions_;
    std::map<qint64, ChatRun*> runs_;
    struct WaitingMessage {
        QString text;
        QPointer<ChannelSession> origin;
    };
    // By conversation, oldest first; only while the conversation has a run.
    std::map<qint64, std::deque<WaitingMessage>> waiting_;
    QTimer ping_;
};

} // namespace devservice
