// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "clock/manual_clock.h"
#include "resilience/timer_service.h"

#include <QTest>

using namespace std::chrono_literals;

// Timers are driven by a manual clock that the tests move with advance, so that due order and
// cancellation can be checked exactly, and then by the system clock on a real event loop. A timer
// made by a clock is either held directly or handed to a TimerService under a name, where setting
// the name again stops the timer it had. Tests that use both declare the clock first, so that the
// service and its timers are destroyed before it.
class TestTimers : public QObject {
    Q_OBJECT

private slots:
    void manualClockFiresInDueOrder() {
        ManualClock clock;
        const QDateTime start = clock.now();
        QStringList fired;
        auto late = clock.singleShot(1500ms, [&] { fired << "late"; });
        auto tick = clock.periodic(1s, [&] { fired << "tick"; });
        auto early = clock.singleShot(1000ms, [&] { fired << "early"; });
        clock.advance(999ms);
        QVERIFY(fired.isEmpty());
        // 999 + 2001 = 3000 ms, so this single advance has to run three ticks and put the 1500 ms
        // shot between the first and the second.
        clock.advance(2001ms);
        // Due at 1000 (tick created before early), 1500, 2000, 3000.
        QCOMPARE(fired, QStringList({"tick", "early", "late", "tick", "tick"}));
        QCOMPARE(clock.now(), start.addSecs(3));
        QVERIFY(!early->isActive());
        QVERIFY(tick->isActive());
        QCOMPARE(clock.activeTimerCount(), 1);
        // Dropping the handle is enough to take a periodic timer off the clock. The two single
        // shots left the count when they fired, though their handles are still held.
        tick.reset();
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    void settingANameCancelsTheOldTimer() {
        ManualClock clock;
        TimerService timers;
        int first = 0;
        int second = 0;
        timers.setTimer(TimerService::kCountdown, clock.periodic(1s, [&] { ++first; }));
        // Both timers would tick three times in 3 s; the first must stay at 0 because its name is
        // taken over before the clock moves.
        timers.setTimer(TimerService::kCountdown, clock.periodic(1s, [&] { ++second; }));
        clock.advance(3s);
        QCOMPARE(first, 0);
        QCOMPARE(second, 3);
        QCOMPARE(clock.activeTimerCount(), 1);
    }

    void activeOnlyUntilFiredOrCancelled() {
        ManualClock clock;
        TimerService timers;
        QVERIFY(!timers.isTimerActive(TimerService::kReconnection));
        timers.setTimer(TimerService::kReconnection, clock.singleShot(5s, [] {}));
        QVERIFY(timers.isTimerActive(TimerService::kReconnection));
        clock.advance(5s);
        QVERIFY(!timers.isTimerActive(TimerService::kReconnection));
        // A fired timer stays in the map as a non-null entry, so a key or a pointer found there
        // does not mean that the timer is active.
        QVERIFY(timers.timers.value(TimerService::kReconnection) != nullptr);

        timers.setTimer(TimerService::kReconnection, clock.singleShot(5s, [] {}));
        timers.cancelTimer(TimerService::kReconnection);
        QVERIFY(!timers.isTimerActive(TimerService::kReconnection));
        QVERIFY(timers.timers.contains(TimerService::kReconnection));
        QCOMPARE(timers.timers.value(TimerService::kReconnection), nullptr);

        // Cancelling a name that was never set is allowed and still leaves a key for it.
        timers.cancelTimer("never set");
        QVERIFY(timers.timers.contains("never set"));
    }

    void cancelAllStopsEverything() {
        ManualClock clock;
        TimerService timers;
        timers.cancelAll();
        int fired = 0;
        timers.setTimer(TimerService::kReconnection, clock.singleShot(1s, [&] { ++fired; }));
        timers.setTimer(TimerService::kRateLimitCountdown, clock.periodic(1s, [&] { ++fired; }));
        timers.cancelAll();
        QVERIFY(timers.timers.isEmpty());
        clock.advance(10s);
        QCOMPARE(fired, 0);
    }

    void periodicCancelledFromItsOwnTick() {
        ManualClock clock;
        TimerService timers;
        int ticks = 0;
        timers.setTimer(TimerService::kCountdown, clock.periodic(1s, [&] {
            // The timer is cancelled from inside its own callback. Without the cancellation taking
            // effect, 10 s would give 10 ticks.
            if (++ticks == 2)
                timers.cancelTimer(TimerService::kCountdown);
        }));
        clock.advance(10s);
        QCOMPARE(ticks, 2);
    }

    void systemClockRunsOnTheEventLoop() {
        SystemClock clock;
        TimerService timers;
        int ticks = 0;
        bool fired = false;
        timers.setTimer(TimerService::kCountdown, clock.periodic(5ms, [&] {
            if (++ticks == 3)
                timers.cancelTimer(TimerService::kCountdown);
        }));
        timers.setTimer(TimerService::kReconnection, clock.singleShot(1ms, [&] { fired = true; }));
        // The QTRY macros run the event loop while they wait; a plain QVERIFY would look before
        // the real timer could fire.
        QTRY_VERIFY(fired);
        QVERIFY(!timers.isTimerActive(TimerService::kReconnection));
        QTRY_COMPARE(ticks, 3);
        // Shows that something does not happen: no tick follows the cancellation within this time.
        QTest::qWait(30);
        QCOMPARE(ticks, 3);

        bool cancelledFired = false;
        auto cancelled = clock.singleShot(1ms, [&] { cancelledFired = true; });
        cancelled->cancel();
        // Shows that something does not happen: the cancelled timer does not fire within this time.
        QTest::qWait(20);
        QVERIFY(!cancelledFired);
    }
};

QTEST_GUILESS_MAIN(TestTimers)
#include "test_timers.moc"
