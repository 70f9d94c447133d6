// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Actions whose coroutine nobody awaits: an exception that escapes one is logged at SEVERE with
// the action's name, and the action leaves no spinner on.
#include "../log_capture.h"
#include "clock/manual_clock.h"
#include "screen/chat_screen_state.h"
#include "screen/detached_task.h"

#include <QCoroTimer>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Coroutines are started without being awaited, and the tests look at the captured log and at the
// busy flags afterwards. The failing helper sets its flag and then waits, returns or throws as its
// row says; startDetached receives it with an owner, a name for the log and a callback that resets
// the flag. The last test lets two actions of the real screen fail in the same way.
QCoro::Task<> failing(bool& busy, QString when) {
    busy = true;
    // After this wait the caller's expression is long over. The string is a parameter taken by
    // value, so its copy in the coroutine frame can still be compared below.
    if (when == QLatin1String("after a wait"))
        co_await QCoro::sleepFor(1ms);
    if (when == QLatin1String("never"))
        co_return;
    if (when == QLatin1String("an int"))
        throw 7;
    throw std::runtime_error("broken");
}

} // namespace

class TestDetachedTask : public QObject {
    Q_OBJECT

    LogCapture log_;

    QStringList severeLines() const {
        return log_.text().split(QLatin1Char('\n')).filter(QStringLiteral(" SEVERE "));
    }

private slots:
    // Runs before each data row, so that the lines an earlier row logged are not counted again.
    void init() { log_.mark(); }

    void exceptionIsLoggedAndStateRecovered_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("ownerGone");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("busyAfter");
        QTest::newRow("thrown before the first wait")
            << "at once" << false << "Unexpected error in probe: broken" << false;
        QTest::newRow("thrown after a wait")
            << "after a wait" << false << "Unexpected error in probe: broken" << false;
        QTest::newRow("not a std::exception")
            << "an int" << false
            << "Unexpected error in probe: an exception that is not a std::exception" << false;
        // The callback may refer to state that went away with the owner, so it must not run; busy
        // therefore stays true.
        QTest::newRow("the owner is gone: logged, nothing touched")
            << "after a wait" << true << "Unexpected error in probe: broken" << true;
        // The callback belongs to the failing path alone: a task that returns normally keeps the
        // flag it set.
        QTest::newRow("no exception: nothing logged, nothing touched")
            << "never" << false << "" << true;
    }

    void exceptionIsLoggedAndStateRecovered() {
        QFETCH(QString, when);
        QFETCH(bool, ownerGone);
        QFETCH(QString, logged);
        auto owner = std::make_unique<QObject>();
        bool busy = false;
        // Both the task and the callback hold a reference to the local flag, so the wait for the
        // log line below also keeps the flag alive until the task has failed.
        startDetached(owner.get(), "probe", failing(busy, when), [&busy] { busy = false; });
        // The event loop has not run since the start, so a waiting task is still asleep and finds
        // its owner gone when it resumes.
        if (ownerGone)
            owner.reset();
        // A task that does not throw has ended by now: it never waits.
        QTRY_COMPARE(severeLines().size(), logged.isEmpty() ? 0 : 1);
        QTEST(busy, "busyAfter");
        const QStringList severe = severeLines();
        if (!logged.isEmpty())
            QVERIFY2(severe.front().endsWith(logged), qPrintable(severe.front()));
    }

    // The screen's own actions, started while the session lacks its credentials, so that their
    // first REST call throws NotLoggedIn after the action turned its spinner on.
    void screenActionsSettle_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("refreshFromList") << "refreshFromList";
        QTest::newRow("fetchNotesTree") << "fetchNotesTree";
    }

    void screenActionsSettle() {
        QFETCH(QString, action);
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:9"}, clock);
        screen.initState();
        screen.context().session.isLoggedIn = true;
        if (action == QLatin1String("refreshFromList")) {
            screen.conversations()->refreshFromList();
            // No event loop runs between the call and these checks, so the action must have failed
            // and recovered before it returned.
            QVERIFY(!screen.conversations()->isRefreshing());
            QVERIFY(!screen.conversations()->isLoading());
        } else {
            screen.notes()->browser()->refreshNotesList();
            QVERIFY(!screen.notes()->browser()->isLoadingNotes());
        }
        const QStringList severe = severeLines();
        // Starting the screen must not log at SEVERE either, as the one line allowed is the
        // action's.
        QCOMPARE(severe.size(), 1);
        QVERIFY2(severe.front().endsWith("Unexpected error in " + action + ": Not logged in"),
                 qPrintable(severe.front()));
    }
};

QTEST_GUILESS_MAIN(TestDetachedTask)
#include "test_detached_task.moc"
