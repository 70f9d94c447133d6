// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "resilience/timer_service.h"

void TimerService::setTimer(const QString& name, std::shared_ptr<Timer> timer) {
    if (const auto old = timers.value(name)) {
        old->cancel();
    }
    timers.insert(name, std::move(timer));
}

void TimerService::cancelTimer(const QString& name) {
    if (const auto old = timers.value(name)) {
        old->cancel();
    }
    timers.insert(name, nullptr);
}

void TimerService::cancelAll() {
    // Moved out first: a cancelled timer's owner may call back into the registry.
    const auto stored = std::exchange(timers, {});
    for (const auto& timer : stored) {
        if (timer) {
            timer->cancel();
        }
    }
}

bool TimerService::isTimerActive(const QString& name) const {
    const auto timer = timers.value(name);
    return timer && timer->isActive();
}
