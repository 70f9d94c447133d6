// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "channel/websocket_message_handler_service.h"
#include "channel/websocket_service.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppStateService;
class ConversationService;
class MessageService;

// The chat screen's side of the live channel: opening it for the signed-in user, wiring its
// frames to the dispatcher, turning losses into reconnections and back. The screen gives its
// queries and its redraw; everything else lives here. Destroy it before the AppStateService.
class ChannelController {
public:
    struct Screen {
        std::function<bool()> isMounted;
        std::function<bool()> isLoggedIn;
        std::function<std::optional<QString>()> username;
        std::function<std::optional<QString>()> password;
        // Runs the change, then asks for a redraw.
        std::function<void(const std::function<void()>&)> setState;
        // Fetches the conversation list: the sync after a resume.
        std::function<void()> loadConversations;
    };

    ChannelController(QUrl serviceBaseUrl, MessageService& messageService,
                      ConversationService& conversationService, AppStateService& appState,
                      Screen screen);
    ~ChannelController();
    ChannelController(const ChannelController&) = delete;
    ChannelController& operator=(const ChannelController&) = delete;

    // Opens a connection for the signed-in user; failures become connection losses.
    void connectWebSocket();
    void handleConnectionLoss(const QString& reason);
    // A loss that the screen noticed itself (a write that failed): it is the current channel's
    // one report, so the end that the channel reports afterwards adds nothing.
    void reportLossOfCurrentChannel(const QString& reason);
    void scheduleReconnection();
    void silentReconnect();
    // "Reconnect Now".
    void reconnectNow();
    // Takes the "Connecting..." and "Reconnected" notices out of the list.
    void removeConnectionStatusMessages();
    // Sign-out and disposal: the program closes the channel, and the end that it then reports
    // is ignored once.
    void closeChannel();

    // Adds through the message store inside a redraw; dropped once the screen is gone.
    void addMessage(std::shared_ptr<ChatMessage> message);
    void finalizeStreamingMessage();
    // Nothing once the screen is gone.
    void redraw();

    // The screen has a channel object and it holds an open channel; the network is not probed.
    bool isConnected() const { return webSocketService_ && webSocketService_->hasChannel(); }
    WebSocketService* webSocketService() const { return webSocketService_.get(); }
    WebSocketMessageHandlerService& messageHandler() { return messageHandler_; }

private:
    void onData(const ChannelFrame& frame);
    void onError(const WebSocketService* source, const ChannelError& error);
    void onDone(const WebSocketService* source);
    // Each channel reports at most one loss, and only while it is the current one.
    bool takeLossReport(const WebSocketService* source);

    QUrl serviceBaseUrl_;
    MessageService& messageService_;
    ConversationService& conversationService_;
    AppStateService& appState_;
    Screen screen_;
    WebSocketMessageHandlerService messageHandler_;
    std::unique_ptr<WebSocketService> webSocketService_;
    bool lossReported_ = false;
};
