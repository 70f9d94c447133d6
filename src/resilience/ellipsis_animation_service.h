// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "clock/clock.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

// The one to three dots of the status bar. The animation runs for the screen's whole life; a
// tick only counts and calls back. While nobody shows the dots its timer sleeps, and once they
// are shown again `dotCount` holds the ticks of the time asleep and the next tick comes when it
// would have come: what is shown is the same as with a timer that never slept.
class EllipsisAnimationService {
public:
    static constexpr std::chrono::milliseconds kPeriod{600};

    explicit EllipsisAnimationService(Clock& clock);

    // Does nothing while running; the new callback is then not taken.
    void start(std::function<void()> onTick);
    void stop();
    // Whether the dots are on screen; they are taken to be until told otherwise.
    void setShown(bool shown);
    QString ellipsis() const;

    int dotCount = 0;
    bool isRunning = false;

private:
    void tick();
    // Starts the periodic timer, its first tick `first` from now.
    void schedule(std::chrono::milliseconds first);

    Clock& clock_;
    std::function<void()> onTick_;
    std::shared_ptr<Timer> timer_;
    // When the last tick was due, or the animation started.
    QDateTime beat_;
    bool shown_ = true;
};
