// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "clock/clock.h"

#include <cstdint>
#include <vector>

// A clock whose time moves only when told to. Timers fire, in order of their due time and then of
// their creation, as `advance` passes their due time; a periodic timer fires once per period
// passed.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
    ~ManualClock() override;

    QDateTime now() const override { return now_; }
    std::shared_ptr<Timer> singleShot(std::chrono::milliseconds delay,
                                      std::function<void()> callback) override;
    std::shared_ptr<Timer> periodic(std::chrono::milliseconds period,
                                    std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    void setNow(const QDateTime& now) { now_ = now; }
    // Timers that can still fire.
    int activeTimerCount() const;

    struct Entry;

private:
    std::shared_ptr<Timer> add(std::chrono::milliseconds interval, bool periodic,
                               std::function<void()> callback);

    QDateTime now_;
    std::uint64_t nextSequence_ = 0;
    std::vector<std::weak_ptr<Entry>> entries_;
};
