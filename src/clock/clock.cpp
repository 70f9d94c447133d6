// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "clock/clock.h"

#include <QTimer>

namespace {

class SystemTimer final : public Timer {
public:
    SystemTimer(std::chrono::milliseconds interval, bool singleShot, std::function<void()> callback)
        : callback_(std::make_shared<std::function<void()>>(std::move(callback)))
        , timer_(new QTimer) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(singleShot);
        timer_->setInterval(interval);
        // The callback may drop the last reference to this timer; the shared copy keeps the
        // callable alive until it returns, and the QTimer is deleted only later.
        QObject::connect(timer_, &QTimer::timeout, timer_, [callback = callback_] {
            const auto keep = callback;
            (*keep)();
        });
        timer_->start();
    }

    ~SystemTimer() override {
        timer_->stop();
        timer_->deleteLater();
    }

    void cancel() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }

private:
    std::shared_ptr<std::function<void()>> callback_;
    QTimer* timer_;
};

} // namespace

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

std::shared_ptr<Timer> SystemClock::singleShot(std::chrono::milliseconds delay,
                                               std::function<void()> callback) {
    return std::make_shared<SystemTimer>(delay, true, std::move(callback));
}

std::shared_ptr<Timer> SystemClock::periodic(std::chrono::milliseconds period,
                                             std::function<void()> callback) {
    return std::make_shared<SystemTimer>(period, false, std::move(callback));
}
