// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/chat_message.h"
#include "clock/clock.h"
#include "resilience/timer_service.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

class MessageService;

// The health of the live channel and the states that the service reports. The service holds no
// reference to the screen: every operation takes the screen's queries and actions as arguments,
// together with the screen's named timers.
class ConnectionStateService {
public:
    using Query = std::function<bool()>;
    using Action = std::function<void()>;
    using AddMessage = std::function<void(std::shared_ptr<ChatMessage>)>;

    static constexpr std::array<std::chrono::seconds, 5> kBackoff = {
        std::chrono::seconds(1), std::chrono::seconds(5), std::chrono::seconds(10),
        std::chrono::seconds(30), std::chrono::seconds(60)};

    // The longest wait that a rate limit may ask for, either way.
    static constexpr qint64 kMaxRetryDelaySeconds = 24 * 60 * 60;

    explicit ConnectionStateService(Clock& clock);

    struct LossHandling {
        Query isMounted;
        Action disconnectChannel;
        Query isInBackground;
        Action setLoadingHistory;
        Action redraw;
        Action scheduleReconnection;
    };
    void handleConnectionLoss(const QString& reason, const LossHandling& screen);

    struct Scheduling {
        Action openChannel;
        Query isConnected;
        Query isMounted;
        Action redraw;
    };
    void scheduleReconnection(const Scheduling& screen, TimerService& timers);

    // Reconnects at once with fresh counters; the first message afterwards syncs the
    // conversation list.
    void silentReconnect(const Action& openChannel, const Action& redraw, TimerService& timers);

    // "Reconnect Now": the pending attempt runs at once; the counters stay, so a failure goes on
    // with the next delay.
    void reconnectNow(const Action& openChannel, const Action& redraw, TimerService& timers);

    struct Completion {
        Query isMounted;
        Action redraw;
        AddMessage addMessage;
        Action syncConversations;
    };
    // Applied to every incoming frame before it is dispatched: the first frame after a
    // reconnection ends it.
    void applyCompletionRule(const Completion& screen, TimerService& timers);

    void reset();

    void handleRateLimitRetry(const Json& data, const Query& isMounted, const Action& redraw,
                              TimerService& timers);
    void handleServerErrorRetry(const Json& data, const Action& redraw);

    struct ErrorReport {
        AddMessage addMessage;
        Action clearStreamingMessageId;
        Action clearPendingToolCalls;
        Action redraw;
        Action finalizeStreamingMessage;
    };
    void handleMessageError(const Json& data, const ErrorReport& screen);
    void handleCreditBalanceError(const Json& data, const ErrorReport& screen);

    struct ServerErrorRetry {
        Action redraw;
        std::function<QString()> inputText;
        std::function<void(const QString&)> setInputText;
        Action sendMessage;
    };
    // The status bar's retry: clears the error, then sends the input, or else the newest user
    // message again.
    void retryServerError(const MessageService& messages, const ServerErrorRetry& screen);

    // "H:MM:SS.ffffff", as the reconnection log lines write a delay.
    static QString formatDelay(std::chrono::milliseconds delay);

    bool isReconnecting = false;
    int reconnectAttempts = 0;
    std::optional<QDateTime> nextReconnectTime;
    bool isRateLimited = false;
    std::optional<QDateTime> rateLimitRetryTime;
    qint64 rateLimitAttempt = 0;
    qint64 rateLimitMaxAttempts = 0;
    QString rateLimitMessage;
    bool hasServerError = false;
    QString serverErrorMessage;
    bool isResumingFromBackground = false;
    bool isInitialConnection = false;
    bool isIntentionalDisconnect = false;
    // Whether the screen that this service serves is still there; its disposal clears it
    // (AppStateService::dispose), and nothing that comes later changes the screen's state.
    bool isScreenMounted = true;

private:
    void handleReplyFailure(const Json& data, const QString& fallback, const ErrorReport& screen);

    Clock& clock_;
};
