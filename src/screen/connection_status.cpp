// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/connection_status.h"

#include "shell/logger.h"

namespace {

// Whole seconds from now until `time`, rounded toward zero.
qint64 secondsUntil(const QDateTime& time, const Clock& clock) {
    // A moment that has passed gives zero or less: 1999 ms ahead is 1, while 500 ms ahead and 500
    // ms ago are both 0. Callers must handle both.
    return clock.now().msecsTo(time) / 1000;
}

} // namespace

ConnectionStatus::ConnectionStatus(ScreenContext& context, TextController& messageInput,
                                   QObject* parent)
    : QObject(parent)
    , context_(context)
    , messageInput_(messageInput)
    , shown_(current())
    , shownReconnectText_(reconnectText())
    , shownRateLimitText_(rateLimitText())
    , shownEllipsis_(ellipsis()) {
    // Sets the dots' timer to match the line's state from the start, without waiting for a first
    // refresh.
    context_.appState->ellipsisAnimation.setShown(shown_.bottomProgress);
}

ConnectionStatus::Shown ConnectionStatus::current() const {
    // Matched to Shown's fields by position, so the order here must follow the struct.
    return {showHistoryProgress(), isReconnecting(),     isRateLimited(),     rateLimitMessage(),
            hasServerError(),      serverErrorMessage(), showBottomProgress()};
}

void ConnectionStatus::refresh() {
    const Shown now = current();
    // The dots' timer sleeps while their line is hidden; it catches up before the line shows.
    context_.appState->ellipsisAnimation.setShown(now.bottomProgress);
    // The banners' flags and messages share one signal, while the countdowns and the dots have
    // their own. A countdown going from 9 to 8 seconds therefore emits only its own text's signal.
    // Each value is stored before its signal, as in the blocks below.
    if (now != shown_) {
        shown_ = now;
        emit changed();
    }
    if (const QString text = reconnectText(); text != shownReconnectText_) {
        shownReconnectText_ = text;
        emit reconnectTextChanged();
    }
    if (const QString text = rateLimitText(); text != shownRateLimitText_) {
        shownRateLimitText_ = text;
        emit rateLimitTextChanged();
    }
    if (const QString dots = ellipsis(); dots != shownEllipsis_) {
        shownEllipsis_ = dots;
        emit ellipsisChanged();
    }
}

bool ConnectionStatus::showHistoryProgress() const {
    // While reconnecting, the history's progress gives way to the reconnect banner.
    return context_.conversationService.isLoadingHistory && !connection().isReconnecting;
}

QString ConnectionStatus::reconnectText() const {
    const QString lost = QStringLiteral("Connection lost.");
    const auto& next = connection().nextReconnectTime;
    if (!next)
        return lost;
    const qint64 left = secondsUntil(*next, context_.clock);
    // Covers the last second before the attempt as well as a time already past, so the text never
    // shows 0 or a negative count.
    if (left < 1)
        return lost + QStringLiteral(" Retrying now...");
    return lost + QStringLiteral(" Retrying in ") + QString::number(left) +
           QStringLiteral(" seconds...");
}

QString ConnectionStatus::rateLimitText() const {
    const QString exceeded = QStringLiteral("Rate limit exceeded.");
    const auto& retry = connection().rateLimitRetryTime;
    if (!retry)
        return exceeded;
    const qint64 left = secondsUntil(*retry, context_.clock);
    if (left <= 0)
        return exceeded + QStringLiteral(" Retrying now...");
    const qint64 minutes = left / 60;
    // With 125 seconds left the time reads "2m 5s", with 120 "2m 0s", and with 45 just "45s".
    const qint64 seconds = left % 60;
    const QString time = minutes == 0 ? QString::number(seconds) + QLatin1Char('s')
                                      : QString::number(minutes) + QStringLiteral("m ") +
                                            QString::number(seconds) + QLatin1Char('s');
    return exceeded + QStringLiteral(" Retrying in ") + time + QStringLiteral("... (Attempt ") +
           QString::number(connection().rateLimitAttempt) + QLatin1Char('/') +
           QString::number(connection().rateLimitMaxAttempts) + QLatin1Char(')');
}

void ConnectionStatus::reconnectNow() {
    AppLogger::websocket(QStringLiteral("User pressed 'Reconnect Now' button"));
    context_.channel->reconnectNow();
}

void ConnectionStatus::retryServerError() {
    // The connection state picks the text to send from the messages and what is typed now. With
    // nothing to send, the input stays as it is.
    const std::optional<QString> text = context_.appState->connectionState.retryServerError(
        context_.messageService, messageInput_.text());
    if (!text)
        return;
    // The text must be in the input before the signal, because ChatTimeline::sendMessage takes no
    // argument and reads the same controller. If the send fails, the text stays there for another
    // try.
    messageInput_.setText(*text);
    emit context_.actions.sendMessage();
}
