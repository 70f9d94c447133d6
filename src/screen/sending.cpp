// Sending over the live channel: the user's messages, the typed commands and the answers to tool
// approval requests.
#include "screen/chat_screen_state.h"

#include "api/timezone_service.h"
#include "channel/channel_protocol.h"
#include "shell/logger.h"

namespace {

// Decides whether typed text may go out, writes it to the channel and tells the user in the
// timeline when it can't. sendMessage is the centre: plain Return and the server-error retry both
// end there, and it clears the input only after a successful write. Approval answers take the
// shorter path through sendWebSocketMessage, which only logs a failure, and then lose their card.
// The channel, the connection state and the message list are shared by these paths.
std::shared_ptr<ChatMessage> notice(const QString& type, const QString& text) {
    return std::make_shared<ChatMessage>(
        ChatMessageFields{.isUser = false, .type = type, .text = text});
}

} // namespace

bool ChatScreenState::isChannelOpen() const {
    return channel_->isConnected();
}

void ChatScreenState::sendMessage() {
    const QString text = messageController_.text();
    const auto& connection = appStateService_->connectionState;
    const auto conversationId = conversationService_.currentConversationId;
    // A conversation whose history is still loading counts as none, so sending during the load
    // ends in the "select or load" notice below.
    const bool hasConversation = conversationId && !conversationService_.isLoadingHistory;
    // Empty text fails this test too, but has no notice of its own: with an open channel, a loaded
    // conversation and no limit or error, every branch below is passed over and nothing happens.
    if (!text.isEmpty() && isChannelOpen() && hasConversation && !connection.isRateLimited &&
        !connection.hasServerError) {
        const Json message = channel_protocol::chatMessage(text, conversationId);
        // The zone's name is a look-up that does not wait, so nothing typed can slip in between
        // reading the input and clearing it.
        if (const auto timezone = TimezoneService::localTimezoneName())
            updateTimezoneOnServer(*timezone);
        else
            AppLogger::warning(QStringLiteral("Error getting timezone"),
                               QStringLiteral("the system reports no time zone"));

        // The entry appears in the timeline only once the write has succeeded, so a message that
        // never left is not shown as sent.
        const auto written =
            channel_->webSocketService()->sendText(channel_protocol::encode(message));
        if (written.ok) {
            addMessage(std::make_shared<ChatMessage>(
                ChatMessageFields{.isUser = true, .type = QStringLiteral("user"), .text = text}));
            messageController_.clear();
            return;
        }
        // The input is left as it was on this path, so the user can send the same text again after
        // the connection returns.
        AppLogger::severe(QStringLiteral("Error sending message"), written.error);
        addMessage(notice(QStringLiteral("error"),
                          QStringLiteral("Error sending message: ") + written.error));
        channel_->webSocketService()->disconnect();
        channel_->reportLossOfCurrentChannel(QStringLiteral("Send Error"));
        return;
    }

    // The order of these branches picks one notice when several causes hold. A closed channel
    // hides a rate limit, and a rate limit hides a server error. The later branches can rely on an
    // open channel with no reconnection under way.
    if (!isChannelOpen() || connection.isReconnecting) {
        addMessage(
            notice(QStringLiteral("error"), QStringLiteral("Not connected. Please wait...")));
        // Schedules a reconnection only when none is under way or waiting on its timer. Pressing
        // send again and again adds a notice each time but does not schedule over a running timer.
        if (!connection.isReconnecting &&
            !appStateService_->timerService.isTimerActive(TimerService::kReconnection))
            channel_->scheduleReconnection();
    } else if (connection.isRateLimited) {
        addMessage(notice(QStringLiteral("info"),
                          QStringLiteral("Rate limited. Please wait for automatic retry...")));
    } else if (connection.hasServerError) {
        addMessage(notice(QStringLiteral("info"),
                          QStringLiteral("Server error occurred. Please use the retry button...")));
    } else if (!hasConversation) {
        addMessage(notice(QStringLiteral("info"),
                          QStringLiteral("Please select or load a conversation.")));
    }
}

// Meant for messages with a string `type`, which the log line reads back after a successful write;
// without it the JSON access throws.
void ChatScreenState::sendWebSocketMessage(const Json& message) {
    if (!isChannelOpen()) {
        AppLogger::warning(QStringLiteral("Cannot send WebSocket message: channel is null"));
        return;
    }
    const auto written = channel_->webSocketService()->sendText(channel_protocol::encode(message));
    if (written.ok)
        AppLogger::websocket(QStringLiteral("Sent WebSocket message: ") +
                             QString::fromStdString(message.at("type").get<std::string>()));
    else
        AppLogger::severe(QStringLiteral("Error sending WebSocket message"), written.error);
}

void ChatScreenState::approveToolApproval(const QString& toolCallId) {
    answerToolApproval(toolCallId, true);
}

void ChatScreenState::rejectToolApproval(const QString& toolCallId) {
    answerToolApproval(toolCallId, false);
}

// The card goes whether or not the answer could be sent.
void ChatScreenState::answerToolApproval(const QString& toolCallId, bool approved) {
    sendWebSocketMessage(channel_protocol::toolApprovalResponse(
        toolCallId, approved, conversationService_.currentConversationId));
    removeApprovalMessage(toolCallId);
}

// Removes every request with this id, so duplicates go together. An id that matches nothing leaves
// the list as it is, though setState still runs.
void ChatScreenState::removeApprovalMessage(const QString& toolCallId) {
    setState([&] {
        messageService_.messages.removeIf([&](const std::shared_ptr<ChatMessage>& message) {
            const auto& data = message->approvalData();
            if (message->type() != QLatin1String("tool_approval_request") || !data ||
                !data->is_object())
                return false;
            const auto id = data->find("tool_call_id");
            // The type is checked before get(), which would throw on a number or null. An entry
            // with such an id is kept.
            return id != data->end() && id->is_string() &&
                   QString::fromStdString(id->get<std::string>()) == toolCallId;
        });
    });
}

// The connection state works on the input and the timeline through these callbacks alone. The
// redraw callback passes an empty change because setState is wanted here only for its redraw. Each
// callback captures `this`, so none may be called after the screen is gone.
void ChatScreenState::retryServerError() {
    appStateService_->connectionState.retryServerError(
        messageService_,
        {
            .redraw = [this] { setState([] {}); },
            .inputText = [this] { return messageController_.text(); },
            .setInputText = [this](const QString& text) { messageController_.setText(text); },
            .sendMessage = [this] { sendMessage(); },
        });
}

void ChatScreenState::reconnectNow() {
    channel_->reconnectNow();
}

// Gives true only for a Return that was handled here. A held key sends once, because its repeats
// are turned away, and a Return pressed while an input method is composing is left to that
// composition.
bool ChatScreenState::handleKeyEvent(int key, int modifiers, bool isAutoRepeat, bool composing) {
    // The keypad's Enter is Qt::Key_Enter and inserts a line break, as Shift+Enter does.
    if (isAutoRepeat || composing || key != Qt::Key_Return)
        return false;
    // Only Shift is tested, so Return with Ctrl or Alt sends as well.
    if (modifiers & Qt::ShiftModifier)
        return false;
    sendMessage();
    // True even when sendMessage sent nothing and merely posted a notice.
    return true;
}
