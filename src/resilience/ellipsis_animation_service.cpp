// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "resilience/ellipsis_animation_service.h"

EllipsisAnimationService::EllipsisAnimationService(Clock& clock)
    : clock_(clock) {}

void EllipsisAnimationService::start(std::function<void()> onTick) {
    if (isRunning) {
        return;
    }
    isRunning = true;
    timer_ = clock_.periodic(kPeriod, [this, onTick = std::move(onTick)] {
        ++dotCount;
        onTick();
    });
}

void EllipsisAnimationService::stop() {
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    isRunning = false;
}

QString EllipsisAnimationService::ellipsis() const {
    return QString(dotCount % 3 + 1, QLatin1Char('.'));
}
