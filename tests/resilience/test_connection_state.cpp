// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "../log_capture.h"
#include "chat/message_service.h"
#include "clock/manual_clock.h"
#include "resilience/connection_state_service.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The screen's side of the connection-state operations: the channel it asks about, and what the
// service's signals tell it.
struct Screen : ChannelLink {
    // Must stay above state, which is initialised with it: members are built in declaration order
    // and destroyed in reverse.
    ManualClock clock;
    TimerService timers;
    MessageService messages;
    ConnectionStateService state{clock};
    bool connected = false;
    bool inBackground = false;
    bool loadingHistory = false;
    int redraws = 0;
    int opens = 0;
    int disconnects = 0;
    int syncs = 0;

    Screen() {
        // The service asks this object through isConnected whether the channel is open, so a test
        // steers it by setting connected.
        state.setChannel(this);
        QObject::connect(&state, &ConnectionStateService::changed, [this] { ++redraws; });
        // The handler stands in for the screen's reaction to a lost channel, so loadingHistory
        // shows that the signal arrived.
        QObject::connect(&state, &ConnectionStateService::channelLost, [this] {
            ++disconnects;
            loadingHistory = true;
        });
        QObject::connect(&state, &ConnectionStateService::reconnectionDue, [this] { ++opens; });
        QObject::connect(&state, &ConnectionStateService::conversationsOutOfDate,
                         [this] { ++syncs; });
    }

    bool isConnected() const override { return connected; }

    // Passes inBackground as it is at the moment of the call, so a test sets it before the loss.
    void loss(const QString& reason = "Connection closed") {
        state.handleConnectionLoss(reason, inBackground, timers);
    }
    void schedule() { state.scheduleReconnection(timers); }
    void complete() { state.applyCompletionRule(messages, timers); }

    // "kind:text" of the entries that the service added, oldest first.
    QStringList added() const {
        QStringList list;
        // The newest entry sits at index 0, so walking backwards gives the order in which they
        // were added.
        for (auto it = messages.messages.crbegin(); it != messages.messages.crend(); ++it)
            list << (*it)->type() + ":" + (*it)->text();
        return list;
    }

    // Valid only while an attempt is scheduled, since it dereferences the optional time. The
    // manual clock stands still between calls, so the result is exact.
    qint64 secondsUntilAttempt() const { return clock.now().secsTo(*state.nextReconnectTime); }
};

} // namespace

class TestConnectionState : public QObject {
    Q_OBJECT

    LogCapture log_;

private slots:
    // Runs before each test and data row, so searches and counts in the log do not pick up lines
    // from earlier ones.
    void init() { log_.mark(); }

    // Each turn loses the channel, reads the wait and advances by just that much, so exactly one
    // attempt must fire. The sixth wait shows that the last value of the table repeats.
    void sixLossesWaitAlongTheTable() {
        Screen s;
        QList<qint64> waits;
        for (int i = 0; i < 6; ++i) {
            s.loss();
            waits << s.secondsUntilAttempt();
            s.clock.advance(std::chrono::seconds(waits.last()));
            QCOMPARE(s.opens, i + 1);
        }
        QCOMPARE(waits, QList<qint64>({1, 5, 10, 30, 60, 60}));
        QCOMPARE(s.state.reconnectAttempts, 6);
        // An attempt that has fired does not end the reconnection; the state stays on until a
        // completion or a reset.
        QVERIFY(s.state.isReconnecting);
        QVERIFY(s.loadingHistory);
        QCOMPARE(s.disconnects, 6);
        const QStringList lines = log_.lines();
        // The logged number includes the attempt being scheduled, so the first loss reads as
        // attempt 1, with the 1 s wait.
        QVERIFY(lines.contains("[WS] Scheduling reconnection attempt 1 in 0:00:01.000000"));
        QVERIFY(lines.contains("[WS] Scheduling reconnection attempt 4 in 0:00:30.000000"));
        QVERIFY(lines.contains("[WS] Scheduling reconnection attempt 6 in 0:01:00.000000"));
        QCOMPARE(log_.count("[WS] Timer fired: Attempting connection..."), 6);
    }

    // The second loss moves on to the 5 s wait and drops the pending 1 s timer. Advancing 10 s
    // passes both times, so a timer left behind would open twice.
    void aLossDuringAPendingAttemptReplacesIt() {
        Screen s;
        s.loss();
        s.loss();
        QCOMPARE(s.secondsUntilAttempt(), 5);
        s.clock.advance(10s);
        QCOMPARE(s.opens, 1);
    }

    void countdownTicksUntilTheAttemptTime() {
        Screen s;
        // One attempt already counted selects the 5 s wait, which leaves room to watch the
        // countdown.
        s.state.reconnectAttempts = 1;
        s.schedule();
        // Taken after scheduling, so that redraws caused by the scheduling itself are not counted
        // as ticks.
        const int afterScheduling = s.redraws;
        s.clock.advance(4s);
        QCOMPARE(s.redraws - afterScheduling, 4);
        QVERIFY(s.timers.isTimerActive(TimerService::kCountdown));
        s.connected = true; // the attempt finds a channel already open
        // Crosses the attempt time at 5 s. The open channel makes the timer skip its attempt, and
        // the countdown must end too.
        s.clock.advance(2s);
        QVERIFY(!s.timers.isTimerActive(TimerService::kCountdown));
        QCOMPARE(s.opens, 0);
        QVERIFY(
            log_.lines().contains("[WS] Timer fired but skipped: mounted=true, connected=true"));
        // Ten more seconds must add no redraws: the total is only two above the four seen at 4 s.
        s.clock.advance(10s);
        QCOMPARE(s.redraws - afterScheduling, 6);
    }

    void nothingIsScheduledOnceUnmounted() {
        Screen s;
        s.schedule();
        // Unmounting leaves the pending timer in place; it is the check at firing time that keeps
        // it from opening a channel.
        s.state.isScreenMounted = false;
        s.clock.advance(1s);
        QCOMPARE(s.opens, 0);
        QVERIFY(
            log_.lines().contains("[WS] Timer fired but skipped: mounted=false, connected=false"));
        QVERIFY(!s.timers.isTimerActive(TimerService::kCountdown));
        // Scheduling while unmounted is refused outright: the count stays at the 1 from the first
        // call and no timer appears.
        s.schedule();
        QCOMPARE(s.state.reconnectAttempts, 1);
        QCOMPARE(s.clock.activeTimerCount(), 0);
        const int redraws = s.redraws;
        // A loss after unmounting must emit neither changed nor channelLost, as there is no screen
        // left to update.
        s.loss();
        QCOMPARE(s.redraws, redraws);
        QCOMPARE(s.disconnects, 0);
    }

    void aLossInTheBackgroundWaitsForTheResume() {
        Screen s;
        s.inBackground = true;
        // In the background the screen still hears of the lost channel, but no attempt is counted
        // and no timer runs.
        s.loss();
        QCOMPARE(s.clock.activeTimerCount(), 0);
        QVERIFY(!s.state.isReconnecting);
        QCOMPARE(s.state.reconnectAttempts, 0);
        QVERIFY(s.loadingHistory);
        QCOMPARE(s.disconnects, 1);
        QVERIFY(log_.lines().contains(
            "[WS] Connection lost while app in background - will reconnect on resume"));

        // The resume opens at once, without the clock moving, and remembers that the conversations
        // may be out of date.
        s.state.silentReconnect(s.timers);
        QCOMPARE(s.opens, 1);
        QVERIFY(s.state.isResumingFromBackground);
        QVERIFY(log_.lines().contains(
            "[WS] Marked as resuming from background - will sync conversations after reconnect"));
        // Completing the resume syncs the conversations instead of announcing a reconnection, and
        // clears the flag so that a later completion does not sync again.
        s.complete();
        QCOMPARE(s.syncs, 1);
        QVERIFY(s.added().isEmpty());
        QVERIFY(!s.state.isResumingFromBackground);
        QVERIFY(log_.lines().contains("[WS] Syncing conversations after background resume"));
    }

    // Two losses leave a pending attempt and a count of 2; the silent reconnect must drop both and
    // open immediately.
    void silentReconnectStartsAfresh() {
        Screen s;
        s.loss();
        s.loss();
        s.state.silentReconnect(s.timers);
        QCOMPARE(s.state.reconnectAttempts, 0);
        QVERIFY(!s.state.isReconnecting);
        QVERIFY(!s.state.nextReconnectTime);
        QCOMPARE(s.clock.activeTimerCount(), 0);
        QCOMPARE(s.opens, 1);
        // With the count back at 0, the next loss starts the table again at 1 s, where a kept
        // count would have given 10 s.
        s.loss();
        QCOMPARE(s.secondsUntilAttempt(), 1);
    }

    void intentionalDisconnectIsIgnoredOnce() {
        Screen s;
        s.state.isIntentionalDisconnect = true;
        // The expected loss uses up the flag and has no other effect than a log line.
        s.loss("Connection closed");
        QVERIFY(!s.state.isIntentionalDisconnect);
        QCOMPARE(s.redraws, 0);
        QCOMPARE(s.disconnects, 0);
        QCOMPARE(s.clock.activeTimerCount(), 0);
        QVERIFY(!s.loadingHistory);
        QVERIFY(log_.lines().contains(
            "[WS] Ignoring connection loss during intentional disconnect: Connection closed"));
        // The same loss without the flag is handled as a real one.
        s.loss();
        QCOMPARE(s.state.reconnectAttempts, 1);
    }

    // Unlike silentReconnect, this opens at once but keeps the count, so the third loss waits 10
    // s, the third value of the table.
    void reconnectNowKeepsTheCount() {
        Screen s;
        s.loss();
        s.loss();
        s.state.reconnectNow(s.timers);
        QCOMPARE(s.opens, 1);
        QVERIFY(!s.state.nextReconnectTime);
        QCOMPARE(s.clock.activeTimerCount(), 0);
        QCOMPARE(s.state.reconnectAttempts, 2);
        s.loss();
        QCOMPARE(s.secondsUntilAttempt(), 10);
    }

    void completionRule_data() {
        // The first five columns are the state before completion; the last three are what the rule
        // must leave behind.
        QTest::addColumn<bool>("reconnecting");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("initial");
        QTest::addColumn<bool>("resuming");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<int>("syncs");
        QTest::addColumn<int>("attemptsAfter");

        const QStringList reconnected{"info:Reconnected successfully!"};
        QTest::newRow("reconnection")
            << true << 2 << false << false << true << reconnected << 0 << 0;
        QTest::newRow("attempts by the send path")
            << false << 3 << false << false << true << reconnected << 0 << 0;
        // Differs from the row above only in the initial flag, which suppresses the message and
        // leaves the count at 3.
        QTest::newRow("attempts before the first message after sign-in")
            << false << 3 << true << false << true << QStringList{} << 0 << 3;
        QTest::newRow("resume") << false << 0 << false << true << true << QStringList{} << 1 << 0;
        // The two effects are independent: a resume that also counted an attempt both announces
        // the reconnection and syncs.
        QTest::newRow("a resume that needed attempts")
            << true << 1 << false << true << true << reconnected << 1 << 0;
        QTest::newRow("connected already")
            << false << 0 << true << false << true << QStringList{} << 0 << 0;
        // With the screen unmounted the rule adds nothing, syncs nothing and keeps the count, even
        // though both effects would otherwise apply.
        QTest::newRow("screen gone")
            << true << 2 << false << true << false << QStringList{} << 0 << 2;
    }

    void completionRule() {
        QFETCH(bool, reconnecting);
        QFETCH(int, attempts);
        QFETCH(bool, initial);
        QFETCH(bool, resuming);
        QFETCH(bool, mounted);
        Screen s;
        s.state.isReconnecting = reconnecting;
        s.state.reconnectAttempts = attempts;
        s.state.isInitialConnection = initial;
        s.state.isResumingFromBackground = resuming;
        s.state.isScreenMounted = mounted;
        // Goes through the real scheduling so that there are timers and an attempt time to clear.
        // That call counts one more attempt when mounted, so 3 would become 4; the row's value is
        // put back afterwards.
        if (attempts > 0) {
            s.schedule();
            s.state.reconnectAttempts = attempts;
        }
        s.complete();
        QTEST(s.added(), "added");
        QTEST(s.syncs, "syncs");
        QTEST(s.state.reconnectAttempts, "attemptsAfter");
        QVERIFY(!s.state.isInitialConnection);
        // Clean-up is checked only where the rule had an effect. In the other rows the attempt
        // scheduled above may still be pending.
        if (!s.added().isEmpty() || s.syncs > 0) {
            QVERIFY(!s.state.isReconnecting);
            QVERIFY(!s.state.nextReconnectTime);
            QCOMPARE(s.clock.activeTimerCount(), 0);
        }
    }

    void formatDelay_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 s") << 1000 << "0:00:01.000000";
        QTest::newRow("60 s") << 60000 << "0:01:00.000000";
        QTest::newRow("fraction") << 1500 << "0:00:01.500000";
        // 3723004 ms is 1 h, 2 min, 3 s and 4 ms. Hours are not padded, and the fraction has six
        // digits, so 4 ms reads 004000.
        QTest::newRow("hours") << 3723004 << "1:02:03.004000";
    }

    void formatDelay() {
        QFETCH(int, ms);
        QTEST(ConnectionStateService::formatDelay(std::chrono::milliseconds(ms)), "text");
    }

    void resetRestoresEveryField() {
        Screen s;
        // A real loss sets the reconnecting flag, the count and the attempt time together; the
        // remaining fields are moved off their defaults by hand, so that one missed by reset shows
        // up.
        s.loss();
        s.state.isRateLimited = true;
        s.state.rateLimitMessage = "x";
        s.state.rateLimitAttempt = 2;
        s.state.hasServerError = true;
        s.state.serverErrorMessage = "y";
        s.state.isResumingFromBackground = true;
        s.state.isInitialConnection = true;
        s.state.isIntentionalDisconnect = true;
        s.state.rateLimitRetryTime = s.clock.now();
        s.state.reset();
        // An untouched service gives the default to compare with.
        const ConnectionStateService fresh(s.clock);
        QCOMPARE(s.state.isReconnecting, fresh.isReconnecting);
        QCOMPARE(s.state.reconnectAttempts, 0);
        QVERIFY(!s.state.nextReconnectTime);
        QVERIFY(!s.state.isRateLimited && !s.state.rateLimitRetryTime);
        QCOMPARE(s.state.rateLimitAttempt, 0);
        QVERIFY(s.state.rateLimitMessage.isEmpty() && s.state.serverErrorMessage.isEmpty());
        QVERIFY(!s.state.hasServerError && !s.state.isResumingFromBackground);
        QVERIFY(!s.state.isInitialConnection && !s.state.isIntentionalDisconnect);
    }

    // The newest user message is the first user entry of the list (index 0 is the newest).
    void retryServerError_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("sent");

        // Typed input wins over the history.
        QTest::newRow("input typed") << "typed" << QStringList{"user:old"} << QStringList{"typed"};
        // With no history the empty input itself is returned, which is a value and not the absence
        // of one.
        QTest::newRow("empty list") << "" << QStringList{} << QStringList{""};
        // Skips the newer assistant entry and stops at the first user entry, leaving the older one
        // alone.
        QTest::newRow("newest user message")
            << "" << QStringList{"assistant:a", "user:second", "user:first"}
            << QStringList{"second"};
        QTest::newRow("no user message") << "" << QStringList{"assistant:a"} << QStringList{};
        // An empty newest user message gives nothing to send, just like having none.
        QTest::newRow("empty user message") << "" << QStringList{"user:"} << QStringList{};
    }

    void retryServerError() {
        QFETCH(QString, input);
        QFETCH(QStringList, list);
        ManualClock clock;
        ConnectionStateService state(clock);
        state.hasServerError = true;
        state.serverErrorMessage = "boom";
        MessageService messages;
        // Rows list the newest entry first, so they are added from the end, which leaves the
        // newest at index 0. Each string splits at its first colon, and later colons stay in the
        // text.
        for (auto it = list.crbegin(); it != list.crend(); ++it) {
            messages.addMessage(
                std::make_shared<ChatMessage>(ChatMessageFields{.isUser = it->startsWith("user:"),
                                                                .type = it->section(':', 0, 0),
                                                                .text = it->section(':', 1)}));
        }
        QStringList sent;
        int redraws = 0;
        QObject::connect(&state, &ConnectionStateService::changed, [&] { ++redraws; });
        // Collecting into a list keeps "no text" (an empty list) apart from "empty text" (a list
        // with one empty string).
        if (const auto text = state.retryServerError(messages, input))
            sent << *text;
        QTEST(sent, "sent");
        // The error is cleared, with a single redraw, in every row, including those with nothing
        // to send.
        QVERIFY(!state.hasServerError);
        QVERIFY(state.serverErrorMessage.isEmpty());
        QCOMPARE(redraws, 1);
        // The retry only hands the text back; it neither adds an entry nor removes the old one.
        QCOMPARE(messages.messages.size(), list.size());
    }
};

// No windows are used here, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestConnectionState)
#include "test_connection_state.moc"
