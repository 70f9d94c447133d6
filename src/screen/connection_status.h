// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "format/label_text.h"
#include "screen/screen_context.h"
#include "screen/text_controller.h"

#include <QObject>

// The status bar over the message input: the history's progress, the reconnect, rate-limit and
// server-error banners with their texts and countdowns, and the dots of the bottom progress line.
// The texts count down from the screen's timers; the dots tick on their own signal, so that a
// tick re-evaluates nothing else.
class ConnectionStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showHistoryProgress READ showHistoryProgress NOTIFY changed)
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY changed)
    Q_PROPERTY(QString reconnectText READ reconnectText NOTIFY reconnectTextChanged)
    Q_PROPERTY(bool isRateLimited READ isRateLimited NOTIFY changed)
    Q_PROPERTY(QString rateLimitText READ rateLimitText NOTIFY rateLimitTextChanged)
    Q_PROPERTY(QString rateLimitMessage READ rateLimitMessage NOTIFY changed)
    Q_PROPERTY(bool hasServerError READ hasServerError NOTIFY changed)
    Q_PROPERTY(QString serverErrorMessage READ serverErrorMessage NOTIFY changed)
    Q_PROPERTY(bool showBottomProgress READ showBottomProgress NOTIFY changed)
    Q_PROPERTY(QString ellipsis READ ellipsis NOTIFY ellipsisChanged)

public:
    // `messageInput` is what the retry sends.
    ConnectionStatus(ScreenContext& context, TextController& messageInput,
                     QObject* parent = nullptr);

    // "Reconnect Now": the pending attempt runs at once.
    Q_INVOKABLE void reconnectNow();
    // "Retry": sends the input, or else the newest user message again.
    Q_INVOKABLE void retryServerError();

    bool showHistoryProgress() const;
    bool isReconnecting() const { return connection().isReconnecting; }
    QString reconnectText() const;
    bool isRateLimited() const { return connection().isRateLimited; }
    QString rateLimitText() const;
    QString rateLimitMessage() const { return labelText(connection().rateLimitMessage); }
    bool hasServerError() const { return connection().hasServerError; }
    QString serverErrorMessage() const { return labelText(connection().serverErrorMessage); }
    bool showBottomProgress() const { return context_.appState->shouldShowBottomProgress(); }
    QString ellipsis() const { return context_.appState->ellipsis(); }

    // Emits what changed since the last redraw.
    void refresh();

signals:
    void changed();
    void reconnectTextChanged();
    void rateLimitTextChanged();
    void ellipsisChanged();

private:
    const ConnectionStateService& connection() const { return context_.appState->connectionState; }

    ScreenContext& context_;
    TextController& messageInput_;
    struct Shown {
        bool historyProgress = false;
        bool reconnecting = false;
        bool rateLimited = false;
        QString rateLimitMessage;
        bool serverError = false;
        QString serverErrorMessage;
        bool bottomProgress = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown current() const;
    Shown shown_;
    QString shownReconnectText_;
    QString shownRateLimitText_;
    QString shownEllipsis_;
};
