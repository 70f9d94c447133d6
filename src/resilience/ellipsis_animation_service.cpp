// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "resilience/ellipsis_animation_service.h"

#include <algorithm>
#include <utility>

// Counts ticks that become one to three dots. While hidden, no timer runs; beat_ keeps the time of
// the last tick, from which setShown works out the missed ones.
EllipsisAnimationService::EllipsisAnimationService(Clock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock) {}

void EllipsisAnimationService::start() {
    if (isRunning) {
        return;
    }
    isRunning = true;
    beat_ = clock_.now();
    // Started while hidden, only the beat is recorded; setShown starts the timer later.
    if (shown_)
        schedule(kPeriod);
}

void EllipsisAnimationService::stop() {
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    isRunning = false;
}

void EllipsisAnimationService::setShown(bool shown) {
    // The new value is stored even when stopped, so start() finds it.
    if (std::exchange(shown_, shown) == shown || !isRunning)
        return;
    if (!shown) {
        if (timer_) {
            timer_->cancel();
            timer_.reset();
        }
        return;
    }
    // A clock set back counts as no time asleep.
    const qint64 asleep = std::max<qint64>(0, beat_.msecsTo(clock_.now()));
    // After 1500 ms asleep, 2 ticks are added, the beat moves on 1200 ms and the next tick comes
    // in 300 ms.
    const qint64 ticks = asleep / kPeriod.count();
    dotCount += int(ticks);
    beat_ = beat_.addMSecs(ticks * kPeriod.count());
    schedule(std::chrono::milliseconds(kPeriod.count() - asleep % kPeriod.count()));
}

void EllipsisAnimationService::tick() {
    ++dotCount;
    beat_ = clock_.now();
    emit ticked();
}

void EllipsisAnimationService::schedule(std::chrono::milliseconds first) {
    if (first == kPeriod) {
        timer_ = clock_.periodic(kPeriod, [this] { tick(); });
        return;
    }
    timer_ = clock_.singleShot(first, [this] {
        tick();
        // A slot of ticked() may have stopped or hidden the animation.
        if (isRunning && shown_)
            schedule(kPeriod);
    });
}

QString EllipsisAnimationService::ellipsis() const {
    // Counts 0, 1 and 2 give one, two and three dots; 3 gives one again.
    return QString(dotCount % 3 + 1, QLatin1Char('.'));
}
