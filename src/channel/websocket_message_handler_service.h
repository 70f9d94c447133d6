// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/chat_message.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

class AppStateService;
class ConnectionStateService;
class ConversationService;
class MessageService;

// Applies each inbound channel message to the stores. It never touches the screen: it changes the
// stores, asks for redraws and adds entries through the callbacks it was built with.
class WebSocketMessageHandlerService {
public:
    struct Callbacks {
        std::function<bool()> isMounted;
        std::function<void()> onStateChanged;
        // Adds through the message store inside a redraw, only while the screen is mounted.
        std::function<void(std::shared_ptr<ChatMessage>)> onAddMessage;
        std::function<void()> onFinalizeStreamingMessage;
        std::function<void()> onRemoveConnectionStatusMessages;
    };

    WebSocketMessageHandlerService(MessageService& messageService,
                                   ConversationService& conversationService,
                                   ConnectionStateService& connectionState,
                                   AppStateService& appState, Callbacks callbacks);

    // Handles one text frame. Every handler reads all that it needs before it changes a store,
    // so a frame that does not fit the protocol changes nothing; nothing escapes, and the next
    // frame is handled as usual.
    void handleMessage(const QString& text);
    // The same for the frame's UTF-8 bytes, as the channel hands them on.
    void handleUtf8Message(QByteArrayView utf8);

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
    void redraw() { callbacks_.onStateChanged(); }

    MessageService& messageService_;
    ConversationService& conversationService_;
    ConnectionStateService& connectionState_;
    AppStateService& appState_;
    Callbacks callbacks_;
};
