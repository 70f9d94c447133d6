// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "clock/clock.h"

#include <QString>

#include <functional>
#include <memory>

// The one to three dots of the status bar. The timer runs for the screen's whole life; a tick
// only counts and calls back.
class EllipsisAnimationService {
public:
    static constexpr std::chrono::milliseconds kPeriod{600};

    explicit EllipsisAnimationService(Clock& clock);

    // Does nothing while running; the new callback is then not taken.
    void start(std::function<void()> onTick);
    void stop();
    QString ellipsis() const;

    int dotCount = 0;
    bool isRunning = false;

private:
    Clock& clock_;
    std::shared_ptr<Timer> timer_;
};
