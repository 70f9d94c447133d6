// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "resilience/connection_state_service.h"

#include "chat/json_reads.h"
#include "chat/message_service.h"
#include "shell/logger.h"

#include <algorithm>

using namespace json_reads;

// Keeps the connection's health and drives its recovery. A loss drops the channel and starts a
// growing delay, whose timer emits reconnectionDue(); the first frame that arrives afterwards ends
// the recovery in applyCompletionRule. Rate limits and reply errors are kept beside this in fields
// of their own. The periodic callbacks hold a reference to the TimerService passed in, so it must
// live until they are cancelled.
ConnectionStateService::ConnectionStateService(Clock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock) {}

void ConnectionStateService::handleConnectionLoss(const QString& reason, bool inBackground,
                                                  TimerService& timers) {
    if (!isScreenMounted) {
        return;
    }
    // The flag covers a single loss: it is used up here, and the next loss is handled as a real
    // one.
    if (isIntentionalDisconnect) {
        AppLogger::websocket(
            QStringLiteral("Ignoring connection loss during intentional disconnect: ") + reason);
        isIntentionalDisconnect = false;
        return;
    }
    emit channelLost();
    // No timer starts in the background. isReconnecting is left as it was, and if it is false,
    // AppLifecycleService asks for the reconnection on resume.
    if (inBackground) {
        AppLogger::websocket(
            QStringLiteral("Connection lost while app in background - will reconnect on resume"));
        emit changed();
        return;
    }
    isReconnecting = true;
    emit changed();
    scheduleReconnection(timers);
}

void ConnectionStateService::scheduleReconnection(TimerService& timers) {
    // Cancelled before the screen check, so a call after the screen is gone still stops pending
    // timers.
    timers.cancelTimer(TimerService::kReconnection);
    timers.cancelTimer(TimerService::kCountdown);
    if (!isScreenMounted) {
        return;
    }
    // The index is taken before the counter rises: the first attempt waits 1 second, the second 5,
    // and from the fifth on the clamp holds the wait at 60.
    const auto index = std::clamp<std::size_t>(static_cast<std::size_t>(reconnectAttempts), 0,
                                               kBackoff.size() - 1);
    const std::chrono::milliseconds delay = kBackoff[index];
    ++reconnectAttempts;
    AppLogger::websocket(QStringLiteral("Scheduling reconnection attempt %1 in %2")
                             .arg(reconnectAttempts)
                             .arg(formatDelay(delay)));
    nextReconnectTime = clock_.now().addMSecs(delay.count());
    emit changed();

    // This timer only makes the screen redraw the remaining time each second; the attempt itself
    // belongs to the one-shot timer below.
    timers.setTimer(TimerService::kCountdown,
                    clock_.periodic(std::chrono::seconds(1), [this, &timers] {
                        if (!isScreenMounted) {
                            timers.cancelTimer(TimerService::kCountdown);
                            return;
                        }
                        emit changed();
                        // The comparison is strict, so a tick exactly at the due time leaves the
                        // countdown running until the next one.
                        if (nextReconnectTime && clock_.now() > *nextReconnectTime) {
                            timers.cancelTimer(TimerService::kCountdown);
                        }
                    }));
    timers.setTimer(TimerService::kReconnection, clock_.singleShot(delay, [this] {
        // Checked when the timer fires, not when it is set, since the channel may have opened or
        // the screen gone during the wait. The timer runs once; a further attempt needs another
        // call of scheduleReconnection.
        const bool mounted = isScreenMounted;
        const bool connected = channel_ && channel_->isConnected();
        if (mounted && !connected) {
            AppLogger::websocket(QStringLiteral("Timer fired: Attempting connection..."));
            emit reconnectionDue();
            return;
        }
        AppLogger::websocket(QStringLiteral("Timer fired but skipped: mounted=%1, connected=%2")
                                 .arg(mounted ? "true" : "false", connected ? "true" : "false"));
    }));
}

void ConnectionStateService::silentReconnect(TimerService& timers) {
    timers.cancelTimer(TimerService::kReconnection);
    timers.cancelTimer(TimerService::kCountdown);
    isReconnecting = false;
    reconnectAttempts = 0;
    nextReconnectTime.reset();
    // With isReconnecting false and the counter at 0, this flag alone makes applyCompletionRule
    // act on the next frame, so it must be set before reconnectionDue().
    isResumingFromBackground = true;
    emit changed();
    AppLogger::websocket(QStringLiteral(
        "Marked as resuming from background - will sync conversations after reconnect"));
    emit reconnectionDue();
}

void ConnectionStateService::reconnectNow(TimerService& timers) {
    // isReconnecting also stays as it is. Pressed during the 5 second wait, when the counter is 2,
    // a new loss in the foreground waits 10 seconds.
    timers.cancelTimer(TimerService::kReconnection);
    timers.cancelTimer(TimerService::kCountdown);
    nextReconnectTime.reset();
    emit changed();
    emit reconnectionDue();
}

void ConnectionStateService::applyCompletionRule(MessageService& messages, TimerService& timers) {
    // Copied because the flag is cleared below, before the sync is decided.
    const bool wasResuming = isResumingFromBackground;
    // On an ordinary frame all three conditions are false and the block is skipped. A counter
    // above 0 is enough by itself only when this is not the initial connection.
    const bool complete = isReconnecting || (reconnectAttempts > 0 && !isInitialConnection) ||
                          isResumingFromBackground;
    if (complete && isScreenMounted) {
        isReconnecting = false;
        nextReconnectTime.reset();
        isResumingFromBackground = false;
        emit changed();
        timers.cancelTimer(TimerService::kReconnection);
        timers.cancelTimer(TimerService::kCountdown);
        // A silent reconnection has set the counter to 0 and so adds no message. The counter must
        // be cleared only after this test.
        if (reconnectAttempts > 0) {
            messages.addMessage(std::make_shared<ChatMessage>(ChatMessageFields{
                .isUser = false, .type = "info", .text = "Reconnected successfully!"}));
            emit changed();
        }
        reconnectAttempts = 0;
        if (wasResuming) {
            AppLogger::websocket(QStringLiteral("Syncing conversations after background resume"));
            emit conversationsOutOfDate();
        }
    }
    // Runs for every frame, complete or not, so the initial state affects one frame at most.
    isInitialConnection = false;
}

// Changes fields only: it emits no signal and cancels no timer, and isScreenMounted and the
// channel stay as they are.
void ConnectionStateService::reset() {
    isReconnecting = false;
    reconnectAttempts = 0;
    nextReconnectTime.reset();
    isRateLimited = false;
    rateLimitRetryTime.reset();
    rateLimitAttempt = 0;
    rateLimitMaxAttempts = 0;
    rateLimitMessage.clear();
    hasServerError = false;
    serverErrorMessage.clear();
    isResumingFromBackground = false;
    isInitialConnection = false;
    isIntentionalDisconnect = false;
}

void ConnectionStateService::handleRateLimitRetry(const Json& data, TimerService& timers) {
    if (!isScreenMounted) {
        return;
    }
    // Every member is read before any field changes, so a malformed report changes nothing.
    const qint64 attempt = readInteger(data, "attempt").value_or(0);
    const qint64 maxAttempts = readInteger(data, "max_attempts").value_or(0);
    const qint64 requestedDelay = readInteger(data, "retry_delay_seconds").value_or(60);
    const QString message =
        readString(data, "error_message").value_or(QStringLiteral("Rate limit exceeded"));
    // Beyond a day the date arithmetic would overflow into an invalid time, which ends the
    // wait at the first tick.
    const qint64 delaySeconds =
        std::clamp(requestedDelay, -kMaxRetryDelaySeconds, kMaxRetryDelaySeconds);
    // A request for 100000 seconds becomes 86400. A negative one within the limit is kept and puts
    // the retry time in the past, so the first tick ends the wait.
    if (delaySeconds != requestedDelay) {
        AppLogger::warning(QStringLiteral("Rate limit retry delay of %1 seconds capped at %2")
                               .arg(requestedDelay)
                               .arg(delaySeconds));
    }

    isRateLimited = true;
    rateLimitAttempt = attempt;
    rateLimitMaxAttempts = maxAttempts;
    rateLimitMessage = message;
    rateLimitRetryTime = clock_.now().addSecs(delaySeconds);
    emit changed();

    timers.cancelTimer(TimerService::kRateLimitCountdown);
    timers.setTimer(TimerService::kRateLimitCountdown,
                    clock_.periodic(std::chrono::seconds(1), [this, &timers] {
                        if (!isScreenMounted) {
                            timers.cancelTimer(TimerService::kRateLimitCountdown);
                            return;
                        }
                        emit changed();
                        // reset() clears the time without stopping this timer, so it must be
                        // tested before it is read.
                        if (!rateLimitRetryTime) {
                            return;
                        }
                        if (clock_.now() > *rateLimitRetryTime) {
                            timers.cancelTimer(TimerService::kRateLimitCountdown);
                            isRateLimited = false;
                            rateLimitRetryTime.reset();
                            // The redraw above still saw the limit as active; this second signal
                            // shows that it is over.
                            emit changed();
                        }
                    }));
}

void ConnectionStateService::handleServerErrorRetry(const Json& data) {
    const QString message =
        readString(data, "error_message").value_or(QStringLiteral("Internal server error"));
    // No timer ends this state; it stays until retryServerError or reset clears it.
    hasServerError = true;
    serverErrorMessage = message;
    emit changed();
}

void ConnectionStateService::handleMessageError(const Json& data, MessageService& messages) {
    handleReplyFailure(data, QStringLiteral("An error occurred."), messages);
}

void ConnectionStateService::handleCreditBalanceError(const Json& data, MessageService& messages) {
    handleReplyFailure(data, QStringLiteral("Credit balance error"), messages);
}

void ConnectionStateService::handleReplyFailure(const Json& data, const QString& fallback,
                                                MessageService& messages) {
    // Every member is read before any field changes, so a malformed report changes nothing.
    const QString message = readTextForm(data, "error_message").value_or(fallback);
    auto timestamp = readString(data, "timestamp");
    hasServerError = true;
    serverErrorMessage = message;
    // Cleared before the signal and even when the screen is gone, because the progress callbacks
    // in AppStateService read streamingMessageId.
    messages.streamingMessageId.reset();
    messages.pendingToolCallIds.clear();
    emit changed();
    if (!isScreenMounted) {
        return;
    }
    // The unfinished reply is closed before the error is added as a message of its own.
    messages.finalizeStreamingMessage();
    messages.addMessage(std::make_shared<ChatMessage>(ChatMessageFields{
        .isUser = false, .type = "error", .text = message, .timestamp = std::move(timestamp)}));
}

std::optional<QString> ConnectionStateService::retryServerError(const MessageService& messages,
                                                                const QString& input) {
    hasServerError = false;
    serverErrorMessage.clear();
    emit changed();
    // Typed input wins over the stored messages.
    if (!input.isEmpty() || messages.messages.isEmpty()) {
        return input;
    }
    // The search runs from the front, so it relies on the list holding the newest message first.
    const auto newestUser =
        std::find_if(messages.messages.cbegin(), messages.messages.cend(),
                     [](const std::shared_ptr<ChatMessage>& m) { return m->isUser(); });
    const QString text = newestUser == messages.messages.cend() ? QString() : (*newestUser)->text();
    // Covers both a list without a user message and a user message with no text.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

QString ConnectionStateService::formatDelay(std::chrono::milliseconds delay) {
    // 90 seconds are 90000000 microseconds and give "0:01:30.000000". Hours are neither padded nor
    // wrapped at 24.
    const qint64 micros = delay.count() * 1000;
    const qint64 hours = micros / 3'600'000'000LL;
    const qint64 minutes = (micros / 60'000'000LL) % 60;
    const qint64 seconds = (micros / 1'000'000LL) % 60;
    const qint64 fraction = micros % 1'000'000LL;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(fraction, 6, 10, QLatin1Char('0'));
}
