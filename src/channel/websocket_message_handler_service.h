// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/chat_message.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppStateService;
class ConnectionStateService;
class ConversationService;
class MessageService;

// Applies each inbound channel message to the stores. It never touches the screen: it changes the
// stores and says so with `changed`, which the screen answers with a redraw. Once the screen is
// gone (ConnectionStateService::isScreenMounted) it adds no entry.
class WebSocketMessageHandlerService : public QObject {
    Q_OBJECT

public:
    WebSocketMessageHandlerService(MessageService& messageService,
                                   ConversationService& conversationService,
                                   ConnectionStateService& connectionState,
                                   AppStateService& appState, QObject* parent = nullptr);

    // Handles one text frame. Every handler reads all that it needs before it changes a store,
    // so a frame that does not fit the protocol changes nothing; nothing escapes, and the next
    // frame is handled as usual.
    void handleMessage(const QString& text);
    // The same for the frame's UTF-8 bytes, as the channel hands them on.
    void handleUtf8Message(QByteArrayView utf8);

    // Takes the "Connecting..." and "Reconnected" notices out of the list.
    void removeConnectionStatusMessages();

signals:
    // The stores changed: the screen draws again.
    void changed();

private:
    class HistoryRecords;

    // `decode` reads the frame, handing a top-level history's entries to the sink it is given.
    void handleDecoded(const std::function<Json(HistoryRecords*)>& decode);
    void dispatch(const Json& data, HistoryRecords& history);
    void handleLoadHistory(const Json& data, HistoryRecords& history);
    void handleUserMessageReceived(const Json& data);
    void handleMessageStart(const Json& data);
    void handleMessageDelta(const Json& data);
    void handleMessageEnd(const Json& data);
    void handleConversationsUpdated(const Json& data);
    void handleConversationActivity(const Json& data);
    void handleConversationStatus(const Json& data);
    void handleGenericMessage(const Json& data, const std::optional<QString>& type);
    void handleToolBuildStart(const Json& data);
    void handleToolBuildDelta(const Json& data);
    void handleToolExecStart(const Json& data);
    void handleToolApprovalRequest(const Json& data);
    void handleToolApprovalResponse(const Json& data);
    // "tool_request" and "tool_result": the entry to add, or none when the handling ends here.
    std::shared_ptr<ChatMessage> handleToolRequest(const Json& data);
    std::shared_ptr<ChatMessage> handleToolResult(const Json& data);

    std::shared_ptr<ChatMessage> findById(const QString& id) const;
    void redraw() { emit changed(); }
    bool isScreenMounted() const;
    // Adds through the message store, only while the screen is mounted.
    void addMessage(std::shared_ptr<ChatMessage> message);
    void finalizeStreamingMessage();

    MessageService& messageService_;
    ConversationService& conversationService_;
    ConnectionStateService& connectionState_;
    AppStateService& appState_;
};
