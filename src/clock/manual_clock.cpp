// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "clock/manual_clock.h"

#include <algorithm>

// Runs timers on simulated time. Both kinds of timer are made by `add`, which gives the caller the
// owning pointer and keeps only a weak one, so dropping the timer ends it. `advance` repeatedly
// picks the earliest active timer due by the target, moves the time to it and runs its callback.
struct ManualClock::Entry final : Timer {
    QDateTime due;
    std::chrono::milliseconds interval{0};
    bool periodic = false;
    bool active = true;
    std::uint64_t sequence = 0;
    std::function<void()> callback;

    void cancel() override { active = false; }
    bool isActive() const override { return active; }
};

ManualClock::ManualClock(QDateTime start)
    : now_(std::move(start)) {}

ManualClock::~ManualClock() = default;

std::shared_ptr<Timer> ManualClock::singleShot(std::chrono::milliseconds delay,
                                               std::function<void()> callback) {
    return add(delay, false, std::move(callback));
}

std::shared_ptr<Timer> ManualClock::periodic(std::chrono::milliseconds period,
                                             std::function<void()> callback) {
    // A period of zero would never move the due time on, and `advance` would loop forever.
    return add(std::max(period, std::chrono::milliseconds(1)), true, std::move(callback));
}

std::shared_ptr<Timer> ManualClock::add(std::chrono::milliseconds interval, bool periodic,
                                        std::function<void()> callback) {
    auto entry = std::make_shared<Entry>();
    entry->due = now_.addMSecs(interval.count());
    entry->interval = interval;
    entry->periodic = periodic;
    entry->sequence = nextSequence_++;
    entry->callback = std::move(callback);
    entries_.push_back(entry);
    return entry;
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const QDateTime target = now_.addMSecs(by.count());
    for (;;) {
        // The search starts afresh each round, because a callback may add, cancel or drop timers.
        // A timer added with a due time within the target still fires in this call.
        std::shared_ptr<Entry> next;
        for (const auto& weak : entries_) {
            const auto entry = weak.lock();
            if (!entry || !entry->active || entry->due > target) {
                continue;
            }
            if (!next || entry->due < next->due ||
                (entry->due == next->due && entry->sequence < next->sequence)) {
                next = entry;
            }
        }
        if (!next) {
            break;
        }
        // After `setNow` has jumped ahead, a due time can lie in the past; time must not run
        // backwards for it.
        now_ = std::max(now_, next->due);
        if (next->periodic) {
            // Done before the callback, so that a cancel from inside it holds. With a period of 10
            // ms, advancing by 25 fires at 10 and 20 and leaves 30 due.
            next->due = next->due.addMSecs(next->interval.count());
        } else {
            next->active = false;
        }
        // `next` keeps the entry, and the copy the callable, alive while it runs.
        const auto callback = next->callback;
        callback();
    }
    now_ = target;
    // Clearing out waits until no callback is running.
    std::erase_if(entries_, [](const std::weak_ptr<Entry>& weak) {
        const auto entry = weak.lock();
        return !entry || !entry->active;
    });
}

int ManualClock::activeTimerCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& weak) {
        // Dropped timers stay in the vector until the next `advance`, so they are skipped here.
        const auto entry = weak.lock();
        return entry && entry->active;
    }));
}
