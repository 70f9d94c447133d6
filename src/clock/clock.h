// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

// A started timer. Dropping the last reference cancels it.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    // True while the timer can still fire: not cancelled, and for a one-shot not yet fired.
    virtual bool isActive() const = 0;
};

// Every reading of "now" and every timer of the program go through a clock, so that tests can
// move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual std::shared_ptr<Timer> singleShot(std::chrono::milliseconds delay,
                                              std::function<void()> callback) = 0;
    virtual std::shared_ptr<Timer> periodic(std::chrono::milliseconds period,
                                            std::function<void()> callback) = 0;
};

// The real clock: QDateTime for now, QTimer on the current thread's event loop for timers.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::shared_ptr<Timer> singleShot(std::chrono::milliseconds delay,
                                      std::function<void()> callback) override;
    std::shared_ptr<Timer> periodic(std::chrono::milliseconds period,
                                    std::function<void()> callback) override;
};
