// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "clock/clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

// The one to three dots of the status bar. The animation runs for the screen's whole life; a
// tick only counts and says so. While nobody shows the dots its timer sleeps, and once they
// are shown again `dotCount` holds the ticks of the time asleep and the next tick comes when it
// would have come: what is shown is the same as with a timer that never slept.
class EllipsisAnimationService : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPeriod{600};

    explicit EllipsisAnimationService(Clock& clock, QObject* parent = nullptr);

    // Does nothing while running.
    void start();
    void stop();
    // Whether the dots are on screen; they are taken to be until told otherwise.
    void setShown(bool shown);
    QString ellipsis() const;

    int dotCount = 0;
    bool isRunning = false;

signals:
    void ticked();

private:
    void tick();
    // Starts the periodic timer, its first tick `first` from now.
    void schedule(std::chrono::milliseconds first);

    Clock& clock_;
    std::shared_ptr<Timer> timer_;
    // When the last tick was due, or the animation started.
    QDateTime beat_;
    bool shown_ = true;
};
