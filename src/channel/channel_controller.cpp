// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "channel/channel_controller.h"

#include "chat/conversation_service.h"
#include "chat/message_service.h"
#include "resilience/app_state_service.h"
#include "shell/logger.h"

// Opens the live channel for the signed-in user, passes its frames to the message handler and
// turns its errors and ends into connection losses. Control runs in a loop: a loss goes to
// ConnectionStateService, whose channelLost signal closes the channel here and whose
// reconnectionDue signal calls connectWebSocket again. The attempt count, timers and
// deliberate-close flag live in the shared AppStateService, while this class keeps the socket
// object and the flag that lets one loss through per channel.
ChannelController::ChannelController(QUrl serviceBaseUrl, MessageService& messageService,
                                     ConversationService& conversationService,
                                     AppStateService& appState, const Credentials& session,
                                     QObject* parent)
    : QObject(parent)
    , serviceBaseUrl_(std::move(serviceBaseUrl))
    , messageService_(messageService)
    , conversationService_(conversationService)
    , appState_(appState)
    , session_(session)
    , messageHandler_(messageService, conversationService, appState.connectionState, appState) {
    auto& connection = appState.connectionState;
    connection.setChannel(this);
    connect(&messageHandler_, &WebSocketMessageHandlerService::changed, this,
            &ChannelController::changed);
    connect(&connection, &ConnectionStateService::changed, this, &ChannelController::changed);
    connect(&connection, &ConnectionStateService::channelLost, this,
            &ChannelController::dropChannel);
    connect(&connection, &ConnectionStateService::reconnectionDue, this,
            &ChannelController::connectWebSocket);
    connect(&connection, &ConnectionStateService::conversationsOutOfDate, this,
            &ChannelController::conversationsOutOfDate);
    connect(&appState.lifecycle, &AppLifecycleService::resumedFromBackground, this,
            &ChannelController::silentReconnect);
}

ChannelController::~ChannelController() {
    // The connection state was given this object in the constructor; taking it back keeps the
    // longer-lived service from holding a dangling link.
    appState_.connectionState.setChannel(nullptr);
    // The attempts and countdowns were this channel's.
    auto& timers = appState_.timerService;
    timers.cancelTimer(TimerService::kReconnection);
    timers.cancelTimer(TimerService::kCountdown);
    timers.cancelTimer(TimerService::kRateLimitCountdown);
}

bool ChannelController::isScreenMounted() const {
    return appState_.connectionState.isScreenMounted;
}

void ChannelController::connectWebSocket() {
    // These checks come before any state is touched, so a reconnection that falls due after
    // sign-out or without a screen changes nothing.
    if (!isScreenMounted() || !session_.isLoggedIn) {
        return;
    }
    const std::optional<QString> username = session_.username;
    const std::optional<QString> password = session_.password;
    if (!username || !password) {
        return;
    }
    auto& connection = appState_.connectionState;
    // closeChannel leaves this set; a new attempt clears it so that the earlier deliberate close
    // does not carry over to the new channel.
    connection.isIntentionalDisconnect = false;
    if (webSocketService_) {
        webSocketService_->disconnect();
    }
    // The indicator is raised for a first attempt in the foreground only; with reconnectAttempts
    // at 1, or in the background, the attempt goes on without it.
    if (connection.reconnectAttempts == 0 && !appState_.lifecycle.isInBackground) {
        appState_.progressState.isConnecting = true;
        redraw();
    }

    // The new object is built before the old one is destroyed, so the two addresses differ and the
    // pointer comparisons below can tell them apart. The loss flag restarts with it, giving the
    // new channel its own single report.
    webSocketService_ = std::make_unique<WebSocketService>(serviceBaseUrl_);
    lossReported_ = false;
    WebSocketService* service = webSocketService_.get();

    // An immediate failure passes the same gate as a later one, so a loss already taken for this
    // channel is not counted twice.
    if (const auto error = service->connect(*username, *password)) {
        AppLogger::severe(QStringLiteral("Error connecting WebSocket"), *error);
        if (takeLossReport(service)) {
            handleConnectionLoss(QStringLiteral("Connection Error: ") + *error);
        }
        return;
    }
    removeConnectionStatusMessages();
    // The callbacks use the captured pointer only as an identity to compare with the current
    // channel, so frames and losses from a replaced one are dropped.
    service->listen({
        .onData =
            [this, service](const ChannelFrame& frame) {
                if (service == webSocketService_.get()) {
                    onData(frame);
                }
            },
        .onError = [this, service](const ChannelError& error) { onError(service, error); },
        .onDone = [this, service] { onDone(service); },
    });
}

void ChannelController::onData(const ChannelFrame& frame) {
    auto& progress = appState_.progressState;
    if (progress.isConnecting) {
        progress.isConnecting = false;
        redraw();
    }
    // Runs for every frame, even one without text, and before the dispatcher sees it.
    appState_.connectionState.applyCompletionRule(messageService_, appState_.timerService);
    if (frame.text) {
        messageHandler_.handleUtf8Message(*frame.text);
    }
}

void ChannelController::onError(const WebSocketService* source, const ChannelError& error) {
    AppLogger::severe(QStringLiteral("WebSocket Stream Error"), error.message);
    AppLogger::severe(QStringLiteral("QAbstractSocket::SocketError Details: ") +
                      AppLogger::excerpt(error.message) + QStringLiteral(", Inner exception: ") +
                      error.code);
    if (takeLossReport(source)) {
        handleConnectionLoss(QStringLiteral("Connection Error: ") + error.message);
    }
}

void ChannelController::onDone(const WebSocketService* source) {
    AppLogger::websocket(QStringLiteral("WebSocket connection closed"));
    if (takeLossReport(source)) {
        handleConnectionLoss(QStringLiteral("Connection closed"));
    }
}

// An error followed by the end of the same channel gives true for the first and false for the
// second, so one break leads to one reconnection.
bool ChannelController::takeLossReport(const WebSocketService* source) {
    if (source != webSocketService_.get() || lossReported_) {
        return false;
    }
    lossReported_ = true;
    return true;
}

void ChannelController::handleConnectionLoss(const QString& reason) {
    appState_.connectionState.handleConnectionLoss(reason, appState_.lifecycle.isInBackground,
                                                   appState_.timerService);
}

// The object is closed but kept: resetting the pointer could destroy it while one of its own
// callbacks is still running, and keeping it lets the raised loss flag swallow the end that
// follows.
void ChannelController::dropChannel() {
    if (webSocketService_) {
        webSocketService_->disconnect();
    }
    conversationService_.isLoadingHistory = true;
}

void ChannelController::reportLossOfCurrentChannel(const QString& reason) {
    if (takeLossReport(webSocketService_.get())) {
        handleConnectionLoss(reason);
    }
}

void ChannelController::scheduleReconnection() {
    appState_.connectionState.scheduleReconnection(appState_.timerService);
}

void ChannelController::silentReconnect() {
    appState_.connectionState.silentReconnect(appState_.timerService);
}

void ChannelController::reconnectNow() {
    appState_.connectionState.reconnectNow(appState_.timerService);
}

void ChannelController::removeConnectionStatusMessages() {
    messageHandler_.removeConnectionStatusMessages();
}

void ChannelController::closeChannel() {
    // Set before the disconnect, so that an end reported during that call already finds it.
    appState_.connectionState.isIntentionalDisconnect = true;
    if (webSocketService_) {
        webSocketService_->disconnect();
    }
}
