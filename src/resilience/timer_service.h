// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "clock/clock.h"

#include <QHash>
#include <QString>

#include <memory>

// The screen's timers kept by name: setting a name cancels the timer that had it, so at most one
// timer of each name runs at a time.
class TimerService {
public:
    static inline const QString kReconnection = QStringLiteral("reconnection");
    static inline const QString kCountdown = QStringLiteral("countdown");
    static inline const QString kRateLimitCountdown = QStringLiteral("rateLimitCountdown");

    void setTimer(const QString& name, std::shared_ptr<Timer> timer);
    // Leaves the name in the map with no timer.
    void cancelTimer(const QString& name);
    void cancelAll();
    bool isTimerActive(const QString& name) const;

    QHash<QString, std::shared_ptr<Timer>> timers;
};
