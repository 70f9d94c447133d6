// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/chat_message.h"
#include "clock/clock.h"
#include "resilience/timer_service.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <memory>

class MessageService;

// The live channel as the service sees it; the channel's controller answers.
class ChannelLink {
public:
    virtual bool isConnected() const = 0;

protected:
    ~ChannelLink() = default;
};

// The health of the live channel and the states that the service reports. The service holds no
// reference to the screen: it changes its own state and the stores it is given, runs the
// screen's named timers, and says by its signals what the channel and the screen should do.
class ConnectionStateService : public QObject {
    Q_OBJECT

public:
    static constexpr std::array<std::chrono::seconds, 5> kBackoff = {
        std::chrono::seconds(1), std::chrono::seconds(5), std::chrono::seconds(10),
        std::chrono::seconds(30), std::chrono::seconds(60)};

    // The longest wait that a rate limit may ask for, either way.
    static constexpr qint64 kMaxRetryDelaySeconds = 24 * 60 * 60;

    explicit ConnectionStateService(Clock& clock, QObject* parent = nullptr);

    // The channel that a due attempt asks whether it is open; none reads as closed. It must
    // outlive the service or be set to none first.
    void setChannel(const ChannelLink* channel) { channel_ = channel; }

    // `inBackground`: whether the app is in the background now (AppLifecycleService).
    void handleConnectionLoss(const QString& reason, bool inBackground, TimerService& timers);
    void scheduleReconnection(TimerService& timers);

    // Reconnects at once with fresh counters; the first message afterwards syncs the
    // conversation list.
    void silentReconnect(TimerService& timers);

    // "Reconnect Now": the pending attempt runs at once; the counters stay, so a failure goes on
    // with the next delay.
    void reconnectNow(TimerService& timers);

    // Applied to every incoming frame before it is dispatched: the first frame after a
    // reconnection ends it.
    void applyCompletionRule(MessageService& messages, TimerService& timers);

    void reset();

    void handleRateLimitRetry(const Json& data, TimerService& timers);
    void handleServerErrorRetry(const Json& data);

    void handleMessageError(const Json& data, MessageService& messages);
    void handleCreditBalanceError(const Json& data, MessageService& messages);

    // The status bar's retry: clears the error, and answers what the message input should hold
    // when it is sent: the input as it is, or else the newest user message again; none when
    // there is nothing to send.
    std::optional<QString> retryServerError(const MessageService& messages, const QString& input);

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

signals:
    // The state changed: the screen draws again.
    void changed();
    // A loss was taken: the channel is dropped and the conversation's history is due again.
    void channelLost();
    // An attempt is due now: the channel opens.
    void reconnectionDue();
    // The first frame after a resume from the background: the conversation list may have
    // changed meanwhile.
    void conversationsOutOfDate();

private:
    void handleReplyFailure(const Json& data, const QString& fallback, MessageService& messages);

    Clock& clock_;
    const ChannelLink* channel_ = nullptr;
};
