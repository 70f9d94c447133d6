// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "../log_capture.h"
#include "chat/message_service.h"
#include "clock/manual_clock.h"
#include "resilience/app_state_service.h"
#include "resilience/desktop_lifecycle_notifier.h"

#include <QGuiApplication>
#include <QMetaMethod>
#include <QTest>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

// A notifier that the test drives by hand, so state changes come when the test wants them and not
// from the desktop.
class FakeNotifier final : public LifecycleNotifier {
public:
    void send(AppLifecycleState state) { emit stateChanged(state); }
    // isSignalConnected is protected in QObject, so the question has to be asked from inside a
    // subclass. It lets a test see a subscription begin and end without sending a state.
    bool hasObserver() const {
        return isSignalConnected(QMetaMethod::fromSignal(&LifecycleNotifier::stateChanged));
    }
};

// Inverts appLifecycleStateName by trying each listed state, so that data rows can use plain
// names. A state missing from the list, or a misspelt name in a row, ends the whole run in qFatal
// and does not just fail one row.
AppLifecycleState stateNamed(const QString& name) {
    for (const auto state :
         {AppLifecycleState::Detached, AppLifecycleState::Resumed, AppLifecycleState::Inactive,
          AppLifecycleState::Hidden, AppLifecycleState::Paused}) {
        if (name == QLatin1String(appLifecycleStateName(state))) {
            return state;
        }
    }
    qFatal("unknown state");
}

} // namespace

class TestAppLifecycle : public QObject {
    Q_OBJECT

    LogCapture log_;

private slots:
    // Qt Test calls init before each test function and again before each data row, so the log
    // lines compared in a row are that row's own.
    void init() { log_.mark(); }

    void transitions_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("reconnecting");
        QTest::addColumn<QStringList>("states");
        // The last three columns are expectations: QTEST looks them up by name, so these names
        // must match the strings in transitions().
        QTest::addColumn<int>("reconnects");
        QTest::addColumn<bool>("inBackground");
        QTest::addColumn<QStringList>("logged");

        const QString fg = "[LIFECYCLE] App coming to foreground";
        const QString bg = "[LIFECYCLE] App going to background";
        const QString silent = "[WS] Silent reconnect on app resume";
        // The full round trip: pausing logs the background line, and resuming logs the foreground
        // line and then asks for one reconnect.
        QTest::newRow("paused, resumed") << true << false << QStringList{"paused", "resumed"} << 1
                                         << false << QStringList{bg, fg, silent};
        QTest::newRow("detached, resumed") << true << false << QStringList{"detached", "resumed"}
                                           << 1 << false << QStringList{bg, fg, silent};
        // The first resume ends the background period, so the second logs the foreground line
        // again but asks for no further reconnect.
        QTest::newRow("resumed twice after sleep")
            << true << false << QStringList{"paused", "resumed", "resumed"} << 1 << false
            << QStringList{bg, fg, silent, fg};
        // A reconnection already under way suppresses the silent one, but both transitions are
        // still logged.
        QTest::newRow("while reconnecting") << true << true << QStringList{"paused", "resumed"} << 0
                                            << false << QStringList{bg, fg};
        // Inactive does not count as background, so there is no background line and nothing to
        // reconnect. The resume is logged all the same.
        QTest::newRow("focus lost and back")
            << true << false << QStringList{"inactive", "resumed"} << 0 << false << QStringList{fg};
        // Hidden is treated like inactive here: only paused and detached lead to a reconnect in
        // these rows.
        QTest::newRow("minimised and restored")
            << true << false << QStringList{"inactive", "hidden", "resumed"} << 0 << false
            << QStringList{fg};
        QTest::newRow("asleep") << true << false << QStringList{"inactive", "paused"} << 0 << true
                                << QStringList{bg};
        // Without a signed-in session the same two states log nothing and request nothing.
        QTest::newRow("signed out")
            << false << false << QStringList{"paused", "resumed"} << 0 << false << QStringList{};
    }

    void transitions() {
        QFETCH(bool, signedIn);
        QFETCH(bool, reconnecting);
        QFETCH(QStringList, states);
        int reconnects = 0;
        ManualClock clock;
        ConnectionStateService connection(clock);
        connection.isReconnecting = reconnecting;
        const Credentials session{.isLoggedIn = signedIn};
        AppLifecycleService lifecycle(session, connection);
        // Connected before the loop, because a signal emitted earlier would go uncounted.
        QObject::connect(&lifecycle, &AppLifecycleService::resumedFromBackground,
                         [&] { ++reconnects; });
        for (const QString& state : states) {
            lifecycle.didChangeAppLifecycleState(stateNamed(state));
        }
        QTEST(reconnects, "reconnects");
        QTEST(lifecycle.isInBackground, "inBackground");
        QTEST(log_.lines(), "logged");
    }

    // The expected texts follow dotCount % 3 + 1 dots: a count of 3 gives one dot and 4 gives two.
    void ellipsisCyclesEvery600ms() {
        ManualClock clock;
        EllipsisAnimationService ellipsis(clock);
        int ticks = 0;
        QCOMPARE(ellipsis.ellipsis(), QString("."));
        QObject::connect(&ellipsis, &EllipsisAnimationService::ticked, [&] { ++ticks; });
        ellipsis.start();
        // A second start must change nothing. If it added a timer, the three periods below would
        // give more than three ticks and a second active timer.
        ellipsis.start();
        QStringList seen;
        for (int i = 0; i < 3; ++i) {
            clock.advance(600ms);
            seen << ellipsis.ellipsis();
        }
        QCOMPARE(seen, QStringList({"..", "...", "."}));
        QCOMPARE(ticks, 3);
        QCOMPARE(clock.activeTimerCount(), 1);
        ellipsis.stop();
        QVERIFY(!ellipsis.isRunning);
        // Six seconds would hold ten beats, so a count still at 3 shows that stop ended the timer.
        clock.advance(6s);
        QCOMPARE(ellipsis.dotCount, 3);
        // Restarting keeps the count at 3 but begins a whole new period: nothing happens at 599
        // ms, and the beat comes at 600.
        ellipsis.start();
        clock.advance(599ms);
        QCOMPARE(ellipsis.dotCount, 3);
        clock.advance(1ms);
        QCOMPARE(ellipsis.dotCount, 4);
        QCOMPARE(ellipsis.ellipsis(), QString(".."));
    }

    // Steps of milliseconds with the dots shown (positive) or hidden (negative). Whenever they
    // are shown, an animation that slept while they were hidden reads as one that never slept,
    // and while they are hidden it has no timer.
    void aSleepingEllipsisShowsWhatAWakefulOneShows_data() {
        QTest::addColumn<QList<int>>("steps");
        // One beat, at 600 ms, falls in the hidden 900 ms. On being shown the text must already
        // have two dots, and the next beat is due 300 ms later, not 600.
        QTest::newRow("hidden from the start") << QList<int>{-900, 2000};
        // Hidden at 600 ms and shown at 1800 ms, both exactly on a beat, where an off-by-one in
        // the catch-up would show.
        QTest::newRow("hidden and shown on beats") << QList<int>{600, -1200, 1300};
        // Hidden from 700 to 1000 ms, between the beats at 600 and 1200, so there is nothing to
        // catch up on and the phase must survive.
        QTest::newRow("hidden for less than a period") << QList<int>{700, -300, 1000};
        QTest::newRow("hidden and shown between beats")
            << QList<int>{250, -1000, 130, -7, 610, -5000, 1200};
    }
    void aSleepingEllipsisShowsWhatAWakefulOneShows() {
        QFETCH(QList<int>, steps);
        ManualClock clock;
        // The reference: it is never hidden, so its own timer accounts for the single active timer
        // expected below.
        EllipsisAnimationService wakeful(clock);
        EllipsisAnimationService sleeping(clock);
        int ticks = 0;
        wakeful.start();
        // Hidden before start, so that start itself is tested for not arming a timer while hidden.
        if (steps.first() < 0)
            sleeping.setShown(false);
        QObject::connect(&sleeping, &EllipsisAnimationService::ticked, [&] { ++ticks; });
        sleeping.start();
        int at = 0;
        for (const int step : steps) {
            const bool shown = step > 0;
            sleeping.setShown(shown);
            const int ticksBefore = ticks;
            // Begins at 0 so that the text is compared right after setShown, before the clock
            // moves and a tick could correct it.
            for (int ms = 0; ms <= std::abs(step); ++ms) {
                if (ms > 0)
                    clock.advance(1ms);
                if (shown)
                    QVERIFY2(sleeping.ellipsis() == wakeful.ellipsis(),
                             qPrintable(QString("at %1 ms").arg(at + ms)));
            }
            at += std::abs(step);
            if (!shown) {
                QCOMPARE(ticks, ticksBefore);
                QCOMPARE(clock.activeTimerCount(), 1);
            }
        }
        // A stricter check than the text, which repeats every three beats and would hide an error
        // of exactly three.
        QCOMPARE(sleeping.dotCount, wakeful.dotCount);
        sleeping.stop();
        // Hiding and showing a stopped animation must not revive it; the one timer left is the
        // wakeful one's.
        sleeping.setShown(false);
        sleeping.setShown(true);
        QCOMPARE(clock.activeTimerCount(), 1);
    }

    void appStateBundlesTheServices() {
        ManualClock clock;
        MessageService messages;
        FakeNotifier notifier;
        int reconnects = 0;
        int ticks = 0;
        const Credentials session{.isLoggedIn = true};
        AppStateService appState(clock, session, messages, &notifier);
        QObject::connect(&appState.lifecycle, &AppLifecycleService::resumedFromBackground,
                         [&] { ++reconnects; });
        QObject::connect(&appState.ellipsisAnimation, &EllipsisAnimationService::ticked,
                         [&] { ++ticks; });
        // Construction alone does not subscribe; initialize does, and it also starts the ellipsis,
        // as the tick below shows.
        QVERIFY(!notifier.hasObserver());
        appState.initialize();
        QVERIFY(notifier.hasObserver());
        clock.advance(600ms);
        QCOMPARE(ticks, 1);
        QCOMPARE(appState.ellipsis(), QString(".."));

        notifier.send(AppLifecycleState::Paused);
        QVERIFY(appState.lifecycle.isInBackground);
        // Set on the bundle's own connection state, to prove that the lifecycle service reads this
        // same object: the resume is ignored now and honoured once the flag is cleared.
        appState.connectionState.isReconnecting = true;
        notifier.send(AppLifecycleState::Resumed);
        QCOMPARE(reconnects, 0);
        notifier.send(AppLifecycleState::Paused);
        appState.connectionState.isReconnecting = false;
        notifier.send(AppLifecycleState::Resumed);
        QCOMPARE(reconnects, 1);

        messages.streamingMessageId = "m";
        QVERIFY(appState.shouldShowBottomProgress());
        appState.connectionState.hasServerError = true;
        QVERIFY(!appState.shouldShowBottomProgress());
        appState.connectionState.hasServerError = false;
        // Streaming is cleared first, so the pending tool call alone must be enough to show the
        // progress.
        messages.streamingMessageId.reset();
        messages.pendingToolCallIds.insert("A");
        QVERIFY(appState.shouldShowBottomProgress());

        // Leaves a named timer pending, so that the zero count after dispose covers it as well as
        // the ellipsis timer.
        appState.timerService.setTimer(TimerService::kReconnection, clock.singleShot(1s, [] {}));
        appState.dispose();
        QVERIFY(!notifier.hasObserver());
        QVERIFY(!appState.ellipsisAnimation.isRunning);
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    void desktopSourcesMapToStates() {
        DesktopLifecycleNotifier notifier;
        QList<AppLifecycleState> seen;
        const auto observing = QObject::connect(&notifier, &LifecycleNotifier::stateChanged,
                                                [&](AppLifecycleState state) { seen << state; });
        notifier.applicationStateChanged(Qt::ApplicationInactive);
        // A repeated source event must not repeat the state: the expected list has one Inactive
        // for these two calls.
        notifier.applicationStateChanged(Qt::ApplicationInactive);
        notifier.windowStatesChanged(Qt::WindowMinimized);
        // Restoring the window and activating the app give a single Resumed between them.
        notifier.windowStatesChanged(Qt::WindowNoState);
        notifier.applicationStateChanged(Qt::ApplicationActive);
        notifier.prepareForSleep(true);
        notifier.prepareForSleep(false);
        // With the observer gone, the last sleep must not add a sixth state to the list.
        QObject::disconnect(observing);
        notifier.prepareForSleep(true);
        QCOMPARE(seen,
                 QList<AppLifecycleState>({AppLifecycleState::Inactive, AppLifecycleState::Hidden,
                                           AppLifecycleState::Resumed, AppLifecycleState::Paused,
                                           AppLifecycleState::Resumed}));
    }

    void minimisingAWindowHidesTheApp() {
        DesktopLifecycleNotifier notifier;
        QList<AppLifecycleState> seen;
        QObject::connect(&notifier, &LifecycleNotifier::stateChanged,
                         [&](AppLifecycleState state) { seen << state; });
        QWindow window;
        window.show();
        window.setWindowStates(Qt::WindowMinimized);
        // Window state changes may arrive through the event loop, so the check keeps processing
        // events until the state turns up or the timeout passes.
        QTRY_VERIFY(seen.contains(AppLifecycleState::Hidden));
        window.setWindowStates(Qt::WindowNoState);
        // Compares only the last state, since others may come in between. The list cannot be empty
        // here, as the check above found Hidden in it.
        QTRY_COMPARE(seen.last(), AppLifecycleState::Resumed);
    }
};

// QTEST_MAIN supplies the GUI application object that QWindow needs. The moc file is included
// after it because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestAppLifecycle)
#include "test_app_lifecycle.moc"
