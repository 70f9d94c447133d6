// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "channel/websocket_message_handler_service.h"
#include "channel/websocket_service.h"
#include "resilience/connection_state_service.h"
#include "resilience/credentials.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class AppStateService;
class ConversationService;
class MessageService;

// The chat screen's side of the live channel: opening it for the signed-in user, wiring its
// frames to the dispatcher, turning losses into reconnections and back. It reads the screen's
// session when it opens a channel and tells the screen what changed by its signals; everything
// else lives here. Destroy it before the AppStateService.
class ChannelController : public QObject, public ChannelLink {
    Q_OBJECT

public:
    // `session` must outlive the controller.
    ChannelController(QUrl serviceBaseUrl, MessageService& messageService,
                      ConversationService& conversationService, AppStateService& appState,
                      const Credentials& session, QObject* parent = nullptr);
    ~ChannelController() override;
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

    // The screen has a channel object and it holds an open channel; the network is not probed.
    bool isConnected() const override {
        return webSocketService_ && webSocketService_->hasChannel();
    }
    WebSocketService* webSocketService() const { return webSocketService_.get(); }
    WebSocketMessageHandlerService& messageHandler() { return messageHandler_; }

signals:
    // The stores or the connection's state changed: the screen draws again.
    void changed();
    // The first frame after a resume from the background: the conversation list may have
    // changed meanwhile.
    void conversationsOutOfDate();

private:
    bool isScreenMounted() const;
    void redraw() { emit changed(); }
    // A loss was taken: the channel goes, and the conversation's history is due again.
    void dropChannel();
    void onData(const ChannelFrame& frame);
    void onError(const WebSocketService* source, const ChannelError& error);
    void onDone(const WebSocketService* source);
    // Each channel reports at most one loss, and only while it is the current one.
    bool takeLossReport(const WebSocketService* source);

    QUrl serviceBaseUrl_;
    MessageService& messageService_;
    ConversationService& conversationService_;
    AppStateService& appState_;
    const Credentials& session_;
    WebSocketMessageHandlerService messageHandler_;
    std::unique_ptr<WebSocketService> webSocketService_;
    bool lossReported_ = false;
};
