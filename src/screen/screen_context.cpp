// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/screen_context.h"

#include "channel/channel_protocol.h"
#include "shell/logger.h"

// Builds the services that the screen's areas share and gates what reaches the user: notifications
// and timeline entries pass only while `mounted` is true, and socket messages only while the
// channel reports a connection. addErrorMessage goes through addMessage and so obeys the same
// gate. The authorization headers need both credentials; with either one absent the call throws
// instead of building them.
HttpHeaders Session::authHeaders() const {
    if (!username || !password)
        throw NotLoggedIn();
    return AuthService::authHeaders(*username, *password);
}

// Members are built in the header's declaration order, so `config` and `network` must stay
// declared before `api` and `auth`, which read them here. The base URL comes from the member,
// since the parameter has been moved from.
ScreenContext::ScreenContext(AppConfig appConfig, Clock& screenClock)
    : config(std::move(appConfig))
    , clock(screenClock)
    , api(&network, config.serviceBaseUrl)
    , auth(&network, config.serviceBaseUrl, &clock)
    , notifications(clock) {}

void ScreenContext::showError(const QString& message) {
    if (mounted)
        notifications.showError(message);
}

void ScreenContext::showSuccess(const QString& message) {
    if (mounted)
        notifications.showSuccess(message);
}

void ScreenContext::addMessage(std::shared_ptr<ChatMessage> message) {
    if (mounted)
        setState(ScreenArea::Timeline, [&] { messageService.addMessage(std::move(message)); });
}

void ScreenContext::addErrorMessage(const QString& text) {
    addMessage(std::make_shared<ChatMessage>(
        ChatMessageFields{.isUser = false, .type = QStringLiteral("error"), .text = text}));
}

bool ScreenContext::isChannelOpen() const {
    return channel->isConnected();
}

void ScreenContext::sendWebSocketMessage(const Json& message) {
    if (!isChannelOpen()) {
        AppLogger::warning(QStringLiteral("Cannot send WebSocket message: channel is null"));
        return;
    }
    const auto written = channel->webSocketService()->sendText(channel_protocol::encode(message));
    // The log line reads `type` after the write, so `message` must hold a string there: at() and
    // get() throw otherwise.
    if (written.ok)
        AppLogger::websocket(QStringLiteral("Sent WebSocket message: ") +
                             QString::fromStdString(message.at("type").get<std::string>()));
    else
        AppLogger::severe(QStringLiteral("Error sending WebSocket message"), written.error);
}
