// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "../log_capture.h"
#include "channel/websocket_message_handler_service.h"
#include "chat/conversation_service.h"
#include "chat/message_service.h"
#include "clock/manual_clock.h"
#include "resilience/app_state_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The stores, the dispatcher and the redraws it asks for.
struct Fixture {
    // Members are built in the order they stand here and destroyed in reverse. `appState` is built
    // from the clock, the session and the message store, and `handler` from both stores and
    // `appState`, so a member must stay below the ones it is built from.
    ManualClock clock;
    MessageService messages;
    ConversationService conversations;
    int redraws = 0;
    // Constant and logged in for the fixture's whole life, so the tests run with a session
    // present.
    const Credentials session{.isLoggedIn = true};
    AppStateService appState{clock, session, messages};
    WebSocketMessageHandlerService handler{messages, conversations, appState.connectionState,
                                           appState};
    // The member exists to make the connection while the fixture is being built, which is why it
    // stands after both `handler` and `redraws`. The lambda holds `this`, so a fixture must stay
    // where it was created and not be copied or moved.
    QMetaObject::Connection counting =
        QObject::connect(&handler, &WebSocketMessageHandlerService::changed, [this] { ++redraws; });

    // The screen is disposed of.
    void unmount() { appState.connectionState.isScreenMounted = false; }

    // Frames go in one after another with no turn of the event loop between them, so a test sees
    // what the handler did during the calls themselves. Work put off to the event loop needs a
    // `processEvents` by the test.
    void feed(const QStringList& frames) {
        for (const QString& frame : frames) {
            handler.handleMessage(frame);
        }
    }

    // "kind:text", newest first.
    QStringList entries() const {
        // The order is that of the store, where index 0 is the newest entry. An entry without text
        // still shows, as in "tool_request:".
        QStringList list;
        for (const auto& m : messages.messages) {
            list << m->type() + ":" + m->text();
        }
        return list;
    }

    // Flattens the stores into text, so that a data row can name just the values it cares about as
    // "key=value". A new key here becomes usable in the rows at once.
    QHash<QString, QString> state() const {
        const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
        const auto& connection = appState.connectionState;
        const auto& progress = appState.progressState;
        QStringList pending(messages.pendingToolCallIds.cbegin(),
                            messages.pendingToolCallIds.cend());
        // Sorted so that the expected text does not depend on the order in which the container
        // hands out its ids.
        pending.sort();
        QStringList unread;
        for (auto it = conversations.unreadCounts.cbegin(); it != conversations.unreadCounts.cend();
             ++it) {
            unread << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
        }
        // The sort is by text, not by number: "10:1" would come before "4:0".
        unread.sort();
        QStringList listed;
        // Left unsorted on purpose of the check: the order of the conversation list is part of
        // what a row compares.
        for (const auto& c : conversations.conversations) {
            listed << QStringLiteral("%1:%2").arg(c.id).arg(c.name);
        }
        // "none" stands for an absent stream, conversation or server error. The error's message
        // shows only while `hasServerError` is set, so a message left behind by a cleared error
        // does not count. "toolBuilds" is the number of builds on record, not their ids.
        return {
            {"stream", messages.streamingMessageId.value_or("none")},
            {"streamText", messages.streamingText},
            {"pending", pending.join(',')},
            {"processing", flag(progress.isProcessing)},
            {"cancelling", flag(progress.isCancelling)},
            {"serverError", connection.hasServerError ? connection.serverErrorMessage : "none"},
            {"rateLimited", flag(connection.isRateLimited)},
            {"rateLimit", QStringLiteral("%1/%2 %3")
                              .arg(connection.rateLimitAttempt)
                              .arg(connection.rateLimitMaxAttempts)
                              .arg(connection.rateLimitMessage)},
            {"current", conversations.currentConversationId
                            ? QString::number(*conversations.currentConversationId)
                            : "none"},
            {"loadingHistory", flag(conversations.isLoadingHistory)},
            {"unread", unread.join(',')},
            {"conversations", listed.join(',')},
            {"toolBuilds", QString::number(messages.toolMessageIds.size())},
        };
    }
};

// Makes conversation 5 the current one with an empty list. Tests start with it when the
// conversation filter or a known current conversation matters.
const QString kHistory5 = R"({"type":"load_history","conversation_id":5,"history":[]})";

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot whose name ends in `_data`
// supplies the rows for its namesake. Stores are not carried over, since each test and row builds
// its own `Fixture`. `log_` is shared by all of them, so a test calls `mark` before it looks at
// lines.
class TestMessageHandler : public QObject {
    Q_OBJECT

    LogCapture log_;

private slots:
    // Frames in order; the message list they leave (newest first) and the state values that
    // must hold ("key=value").
    void frames_data();

    void frames() {
        QFETCH(QStringList, frames);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expectedState);
        Fixture f;
        f.feed(frames);
        // The list is compared as a whole, so a surplus entry fails the row just as a missing one
        // does. The state is compared only where the row names a key.
        QCOMPARE(f.entries(), entries);
        const auto state = f.state();
        for (const QString& pair : expectedState) {
            // The key ends at the first "=", so the value may contain further ones.
            const QString key = pair.section('=', 0, 0);
            // A misspelt key would otherwise read as an empty value: "pendng=" would equal its own
            // expected text and pass without checking anything.
            QVERIFY2(state.contains(key), qPrintable(key));
            // Compares the rebuilt pair rather than the bare value, so a failure shows which key
            // was wrong.
            QCOMPARE(key + "=" + state.value(key), pair);
        }
    }

    // History entries arrive without ids, and the handler gives them some. Loading the same frame
    // twice must give new ids, so an id names one loaded entry and not a position or a text.
    void historyEntriesGetFreshIds() {
        Fixture f;
        const QString history =
            R"({"type":"load_history","conversation_id":5,"history":[{"text":"a","timestamp":"t1",
               "toolInfo":{"tools":[]}},{"text":"b"}]})";
        f.feed({history});
        QStringList first;
        for (const auto& m : f.messages.messages) {
            QVERIFY(m->id());
            // 36 is the length of a UUID written with hyphens and without braces: 32 digits and 4
            // hyphens.
            QCOMPARE(m->id()->size(), 36);
            // Collected newest first, so `first[0]` belongs to "b" and `first[1]` to "a". The
            // `QVERIFY` before it guards the dereference of an absent id.
            first << *m->id();
        }
        // Index 1 is "a", the first entry of the frame, because the list is kept newest first.
        QCOMPARE(f.messages.messages[1]->timestamp(), std::optional<QString>("t1"));
        QVERIFY(*f.messages.messages[1]->toolInfo() == Json::parse(R"({"tools":[]})"));
        QVERIFY(first[0] != first[1]);
        f.feed({history});
        QVERIFY(*f.messages.messages[0]->id() != first[0]);
        QVERIFY(*f.messages.messages[1]->id() != first[1]);
    }

    void userEchoFillsTheTimestamp() {
        Fixture f;
        f.feed({kHistory5});
        // Stands for a message typed on this device: it is in the list before the server confirms
        // it, and has no time stamp yet.
        f.messages.addMessage(std::make_shared<ChatMessage>(
            ChatMessageFields{.isUser = true, .type = "user", .text = "hi"}));
        // The echo differs from the entry in its text, which shows that the waiting entry is not
        // matched by text. It takes the time stamp and keeps "hi".
        f.feed({R"({"type":"user_message_received","message":"other text","timestamp":"T"})"});
        QCOMPARE(f.entries(), QStringList{"user:hi"});
        QCOMPARE(f.messages.messages[0]->timestamp(), std::optional<QString>("T"));
        // The newest user entry now has its time stamp, so this echo finds nothing to fill and
        // becomes an entry of its own.
        f.feed({R"({"type":"user_message_received","message":"second","timestamp":"T2"})"});
        QCOMPARE(f.entries(), QStringList({"user:second", "user:hi"}));
    }

    void streamingKeepsOneEntryInStep() {
        Fixture f;
        f.feed({R"({"type":"message_start","message_id":"m1","timestamp":"ts"})"});
        // Holds the entry itself, so the checks after the loop can tell an entry updated in place
        // from one replaced by a copy.
        const auto entry = f.messages.messages[0];
        // The frame's "m1" names the stream and does not become the entry's id.
        QVERIFY(!entry->id());
        QCOMPARE(entry->timestamp(), std::optional<QString>("ts"));
        QString expected;
        for (int i = 0; i < 500; ++i) {
            // The letter outside ASCII would show text damaged on its way through the parser, and
            // the space at the end would show trimming.
            const QString piece = QStringLiteral("wörd %1 ").arg(i);
            expected += piece;
            const auto before = entry->revision();
            f.feed({QStringLiteral(R"({"type":"message_delta","delta":"%1"})").arg(piece)});
            // Exactly one step per delta: no step would hide the new text from whoever watches the
            // revision, and several would report one change more than once.
            QCOMPARE(entry->revision(), before + 1);
        }
        // Compares the pointers, so this holds only if the entry is still the same object after
        // 500 deltas.
        QCOMPARE(f.messages.messages[0], entry);
        QCOMPARE(entry->text(), expected);
        QCOMPARE(f.messages.streamingText, expected);
        // A null count is allowed and is kept as null in the entry's token usage, not turned into
        // 0 or left out.
        f.feed(
            {R"({"type":"message_end","token_usage":{"new_tokens":3,"cache_read_tokens":null}})"});
        QCOMPARE(entry->type(), QString("assistant"));
        QVERIFY(*entry->tokenUsage() ==
                Json::parse(R"({"new_tokens":3,"cache_read_tokens":null})"));
    }

    // A message the user sends while the reply streams goes on top of it, and is echoed there;
    // the reply keeps filling its own entry to its end, and the next reply starts above both.
    void aMessageTypedAheadLeavesTheReplyStreaming() {
        Fixture f;
        f.feed({kHistory5, R"({"type":"message_start","message_id":"m1"})",
                R"({"type":"message_delta","delta":"first "})"});
        // Two rounds, because the second message pushes the streaming entry down to index 2. The
        // handler must find the reply by something other than its place at the top.
        for (const char* text : {"typed ahead", "and more"}) {
            f.messages.addMessage(std::make_shared<ChatMessage>(
                ChatMessageFields{.isUser = true, .type = "user", .text = text}));
            // An echo without text is enough: it only has to stamp the newest user entry, and it
            // must not disturb the reply below.
            f.feed({R"({"type":"user_message_received","timestamp":"T"})"});
        }
        f.feed({R"({"type":"message_delta","delta":"reply"})",
                R"({"type":"message_end","token_usage":{"new_tokens":2,"cache_read_tokens":0}})"});
        // "first " came before the two user messages and "reply" after them, yet both are in the
        // one entry at the bottom.
        QCOMPARE(f.entries(),
                 QStringList({"user:and more", "user:typed ahead", "assistant:first reply"}));
        QVERIFY(f.messages.messages[2]->tokenUsage());
        QVERIFY(f.messages.messages[0]->timestamp() && f.messages.messages[1]->timestamp());
        QCOMPARE(f.state()["stream"], QString("none"));

        f.feed({R"({"type":"message_start","message_id":"m2"})",
                R"({"type":"message_delta","delta":"second"})"});
        QCOMPARE(f.entries().first(), QString("assistant_streaming:second"));
        // A delta with no stream open under the user's messages is dropped.
        f.feed({R"({"type":"message_end"})"});
        // Puts a user entry above a finished reply, so neither the top of the list nor the stream
        // state offers the next delta a target.
        f.messages.addMessage(std::make_shared<ChatMessage>(
            ChatMessageFields{.isUser = true, .type = "user", .text = "late"}));
        f.feed({R"({"type":"message_delta","delta":"stray"})"});
        QCOMPARE(f.entries().mid(0, 2), QStringList({"user:late", "assistant:second"}));
    }

    void aStreamingEntryFromElsewhereTakesTheStreamText() {
        Fixture f;
        // No `message_start` came, but the newest entry is of the streaming type, and that is
        // enough to accept the delta. The entry's text is set from the stream text, which starts
        // empty, so "old" becomes "x" and not "oldx".
        f.feed(
            {R"({"type":"load_history","history":[{"text":"old","type":"assistant_streaming"}]})",
             R"({"type":"message_delta","delta":"x"})"});
        QCOMPARE(f.entries(), QStringList{"assistant_streaming:x"});
        QCOMPARE(f.messages.streamingText, QString("x"));
    }

    void endAndStatusClearCancelling() {
        Fixture f;
        auto& progress = f.appState.progressState;
        progress.isCancelling = true;
        // While the server still reports work, a cancellation in progress must stay visible.
        f.feed({R"({"type":"conversation_status","is_processing":true})"});
        QVERIFY(progress.isCancelling);
        // Without `is_processing` the status counts as idle, which ends both the processing and
        // the cancelling.
        f.feed({R"({"type":"conversation_status"})"});
        QVERIFY(!progress.isCancelling);
        QVERIFY(!progress.isProcessing);
        // Set again by hand, so that the next check depends on `message_end` alone and not on the
        // status before it.
        progress.isCancelling = true;
        progress.isProcessing = true;
        f.feed({R"({"type":"message_end"})"});
        QVERIFY(!progress.isCancelling);
        QVERIFY(!progress.isProcessing);
    }

    void toolArgumentsGrowInPlace();

    void toolResultAndApprovalData();
    void aHistoryIsBuiltAsItsFrameIsReleased();

    // Unmounting only lowers a flag, and the handler still receives frames. The three frames aim
    // at different places, the message list, the connection state and the record of tool builds,
    // and none of them may change.
    void nothingIsAddedOnceUnmounted() {
        Fixture f;
        f.unmount();
        f.feed({R"({"response":"late"})", R"({"type":"rate_limit_retry"})",
                R"({"type":"tool_build_start","message_id":"b","tools":[{"id":"A"}]})"});
        QVERIFY(f.messages.messages.isEmpty());
        QVERIFY(!f.appState.connectionState.isRateLimited);
        QVERIFY(f.messages.toolMessageIds.isEmpty());
    }

    void logLines() {
        Fixture f;
        // Lines logged by tests that ran earlier must not count here.
        log_.mark();
        // The order matters. The delta comes before any start, and the second start comes while m1
        // is open; swapped, neither message would be logged. The response for c3 has no `approved`
        // and so is neither an approval nor a rejection.
        f.feed({R"({"type":"message_delta","delta":"x"})",
                R"({"type":"message_start","message_id":"m1"})",
                R"({"type":"message_start","message_id":"m2"})",
                R"({"type":"tool_approval_response","tool_call_id":"c1","approved":true})",
                R"({"type":"tool_approval_response","tool_call_id":"c2","approved":false})",
                R"({"type":"tool_approval_response","tool_call_id":"c3"})", R"({"type":"weird"})"});
        const QStringList lines = log_.lines();
        QVERIFY(lines.contains("Received message_delta without an active streaming message."));
        QVERIFY(lines.contains("New message_start received before previous stream ended."));
        QVERIFY(lines.contains("Tool approval approved for call c1"));
        QVERIFY(lines.contains("Tool approval rejected for call c2"));
        // Exactly two, so the response without `approved` leaves no line of this kind.
        QCOMPARE(lines.filter("Tool approval").size(), 2);
        QVERIFY(lines.contains("Received unexpected message structure: {\"type\":\"weird\"}"));

        // Outside text reaches the log as an excerpt with its length.
        log_.mark();
        // Large enough that copying the whole text into the log would be plain to see.
        const QString huge(10'000'000, 'x');
        f.feed({R"({"type":"weird","n":")" + huge + R"("})",
                R"({"type":"tool_approval_response","approved":true,"tool_call_id":")" + huge +
                    R"("})"});
        const QStringList bounded = log_.lines();
        QCOMPARE(bounded.size(), 2);
        // The excerpt is 300 characters long. The frame's text up to the first x takes 21 of them,
        // which leaves 279 for x. The full length is 21 + 10,000,000 + 2 for the closing quote and
        // brace, hence 10000023.
        QCOMPARE(bounded[0], "Received unexpected message structure: {\"type\":\"weird\",\"n\":\"" +
                                 QString(279, 'x') + "\u2026 (10000023 characters)");
        // The limit applies to the outside text and not to the whole line: the id gets its full
        // 300 characters after the handler's own words.
        QCOMPARE(bounded[1], "Tool approval approved for call " + QString(300, 'x') +
                                 "\u2026 (10000000 characters)");
    }

    // Ticks on the manual clock: one countdown, ended by the time of the latest report.
    void rateLimitCountdown() {
        Fixture f;
        f.feed({R"({"type":"rate_limit_retry","retry_delay_seconds":10})"});
        // Half a second in, so that the second report does not fall on the same instant as the
        // first one.
        f.clock.advance(500ms);
        f.feed(
            {R"({"type":"rate_limit_retry","retry_delay_seconds":3,"attempt":2,"max_attempts":5})"});
        auto& connection = f.appState.connectionState;
        // The wait counts from the latest report: 0.5 s + 3 s puts the end at 3.5 s, and the first
        // report's 10 s no longer matter.
        QCOMPARE(*connection.rateLimitRetryTime, f.clock.now().addSecs(3));
        // The second report must not leave the first one's timer running beside its own.
        QCOMPARE(f.clock.activeTimerCount(), 1);
        f.clock.advance(3s);
        // The clock stands at 3.5 s, exactly the end of the wait, and the limit still holds. A
        // tick within the following second lifts it.
        QVERIFY(connection.isRateLimited);
        f.clock.advance(1s);
        QVERIFY(!connection.isRateLimited);
        QVERIFY(!connection.rateLimitRetryTime);
        // The countdown stops itself once the limit is lifted; otherwise it would go on ticking
        // with nothing to count.
        QVERIFY(!f.appState.timerService.isTimerActive(TimerService::kRateLimitCountdown));
    }

    // The wait that a delay sets, and whether it outlasts the first tick.
    void rateLimitDelays_data() {
        // The delay is text because it is pasted into the frame digit for digit and is expected in
        // the log in the same form. That also carries the extremes of a 64-bit integer without any
        // arithmetic in the test.
        QTest::addColumn<QString>("delay");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<bool>("afterFirstTick");
        QTest::addColumn<bool>("capped");
        // A wait that is already over still counts as a limit until the first tick, which then
        // removes it.
        QTest::newRow("none") << "0" << qint64(0) << false << false;
        QTest::newRow("negative") << "-5" << qint64(-5) << false << false;
        // 86400 seconds is the bound itself. It is accepted as it is, without the log line about
        // capping; 90000 is cut to it and logged.
        QTest::newRow("a day") << "86400" << qint64(86400) << true << false;
        QTest::newRow("more than a day") << "90000" << qint64(86400) << true << true;
        QTest::newRow("largest integer") << "9223372036854775807" << qint64(86400) << true << true;
        // The bound holds on the negative side too: the delay becomes -86400, which keeps the sum
        // with the current time in range. A small negative delay such as -5 is used unchanged.
        QTest::newRow("smallest integer")
            << "-9223372036854775808" << qint64(-86400) << false << true;
    }

    void rateLimitDelays() {
        QFETCH(QString, delay);
        QFETCH(qint64, seconds);
        QFETCH(bool, capped);
        Fixture f;
        log_.mark();
        // No quotes around the delay, so the parser sees a number and not a string.
        f.feed({R"({"type":"rate_limit_retry","retry_delay_seconds":)" + delay + "}"});
        auto& connection = f.appState.connectionState;
        // Checked before the clock moves: the report sets the limit whatever the delay, even for
        // zero and negative ones.
        QVERIFY(connection.isRateLimited);
        QCOMPARE(f.clock.now().secsTo(*connection.rateLimitRetryTime), seconds);
        // Comparing with `capped` checks both directions: the line must be there when the delay
        // was cut and must be absent when it was not.
        QCOMPARE(log_.lines().contains(
                     QStringLiteral("Rate limit retry delay of %1 seconds capped at %2")
                         .arg(delay)
                         .arg(seconds)),
                 capped);
        f.clock.advance(1s);
        // `QTEST` compares the value with the row's column of that name, so this column needs no
        // `QFETCH`.
        QTEST(connection.isRateLimited, "afterFirstTick");
    }

    void rateLimitCountdownStopsWhenTheScreenIsGone() {
        Fixture f;
        f.feed({R"({"type":"rate_limit_retry"})"});
        f.unmount();
        // Read after the report, which may ask for redraws of its own; only those caused by the
        // tick count here.
        const int redraws = f.redraws;
        // The first tick after the unmount must notice the flag, ask for no redraw and end the
        // timer.
        f.clock.advance(1s);
        QCOMPARE(f.redraws, redraws);
        QVERIFY(!f.appState.timerService.isTimerActive(TimerService::kRateLimitCountdown));
    }
};

// Defined apart from the class: moc does not read raw string literals.
void TestMessageHandler::frames_data() {
    // The names and types of the columns must match the `QFETCH` lines in `frames`, or the fetch
    // fails when the test runs.
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expectedState");

    // The frame lists the oldest entry first and the list comes out reversed. An entry with no
    // type, or with type "text", counts as "assistant". Loading also sets the unread count of that
    // conversation to 0.
    QTest::newRow("history, newest first")
        << QStringList{R"({"type":"load_history","conversation_id":5,"history":[
            {"text":"a","isUser":true},{"text":"b"},{"text":"c","type":"text"}]})"}
        << QStringList{"assistant:c", "assistant:b", "user:a"}
        << QStringList{"current=5", "loadingHistory=0", "unread=5:0"};
    // `isUser` outweighs the type given with it, and null members count as absent. A number as
    // text or type is taken in its written form, so 5 and 7 give "7:5". Without a conversation id
    // nothing becomes current and no unread count appears.
    QTest::newRow("history kinds and text forms")
        << QStringList{R"({"type":"load_history","history":[
            {"text":"u","isUser":true,"type":"assistant"},
            {"text":"z","type":"compressed_context"},
            {"isUser":null,"type":null},
            {"text":5,"type":7,"timestamp":12}]})"}
        << QStringList{"7:5", "assistant:", "compressed_context:z", "user:u"}
        << QStringList{"current=none", "loadingHistory=0", "unread="};
    // The first five frames leave an entry, a server error, a rate limit, an open stream and a
    // pending call. Loading a history must clear them all, so that nothing from the old view shows
    // in the new one.
    QTest::newRow("history replaces the list and clears the reported states")
        << QStringList{R"({"response":"old"})",
                       R"({"type":"error","error":"boom"})",
                       R"({"type":"rate_limit_retry"})",
                       R"({"type":"message_start"})",
                       R"({"type":"tool_build_start","message_id":"b","tools":[{"id":"A"}]})",
                       R"({"type":"load_history","conversation_id":2,"history":[{"text":"h"}]})"}
        << QStringList{"assistant:h"}
        << QStringList{"serverError=none", "rateLimited=0", "stream=none",
                       "pending=",         "toolBuilds=0",  "current=2"};
    // `history` may come before `type`, and of two `history` members the last counts. The other
    // three frames hold good entries but fail elsewhere: at a later entry, at a second `history`
    // that is an object, and at the conversation id. Entries already read must then be thrown
    // away, so "c" stays.
    QTest::newRow("histories read as the frame is read")
        << QStringList{R"({"history":[{"text":"a"},{"text":"b","isUser":true}],"type":"load_history"})",
                       R"({"type":"load_history","history":[{"text":"x"}],"history":[{"text":"c"}]})",
                       R"({"type":"load_history","history":[{"text":"lost"},5],"conversation_id":3})",
                       R"({"type":"load_history","history":[{"text":"lost"}],"history":{}})",
                       R"({"type":"load_history","history":[{"text":"lost"}],"conversation_id":"3"})"}
        << QStringList{"assistant:c"} << QStringList{"current=none"};
    // The type can come after the history, or be given again, so entries read early must be put
    // back when the frame turns out to be of another type. The entry 3 would spoil a real history,
    // but here it is just content to show.
    QTest::newRow("a history member of another type of frame is kept whole")
        << QStringList{R"({"type":"weird","history":[{"text":"a"},3]})",
                       R"({"type":"load_history","history":[{"text":"a"}],"type":"weird"})"}
        << QStringList{"error:Received unexpected message: "
                       "{\"type\":\"weird\",\"history\":[{\"text\":\"a\"}]}",
                       "error:Received unexpected message: "
                       "{\"type\":\"weird\",\"history\":[{\"text\":\"a\"},3]}"}
        << QStringList{"current=none"};
    // Each of the last three frames names conversation 6 and fails in its own way: an entry that
    // is not an object, an `isUser` that is not a boolean, a history that is not an array. Neither
    // the list nor the current conversation may move before the whole frame has proved good.
    QTest::newRow("malformed history changes nothing")
        << QStringList{R"({"type":"load_history","conversation_id":5,"history":[{"text":"a"}]})",
                       R"({"type":"load_history","conversation_id":6,"history":[{"text":"b"},3]})",
                       R"({"type":"load_history","conversation_id":6,"history":[{"isUser":1}]})",
                       R"({"type":"load_history","conversation_id":6,"history":{}})"}
        << QStringList{"assistant:a"} << QStringList{"current=5"};
    // The null delta adds nothing and does not break the stream, so "Hel" and "lo" join to
    // "Hello". The end turns the entry into "assistant" and empties the stream text.
    QTest::newRow("a streamed reply")
        << QStringList{kHistory5,
                       R"({"type":"message_start","message_id":"m1"})",
                       R"({"type":"message_delta","delta":"Hel"})",
                       R"({"type":"message_delta","delta":null})",
                       R"({"type":"message_delta","delta":"lo"})",
                       R"({"type":"message_end","token_usage":{"new_tokens":3}})"}
        << QStringList{"assistant:Hello"}
        << QStringList{"stream=none", "streamText=", "processing=0"};
    QTest::newRow("a delta that is not text is dropped alone")
        << QStringList{R"({"type":"message_start","message_id":"m1"})",
                       R"({"type":"message_delta","delta":5})",
                       R"({"type":"message_delta","delta":"y"})"}
        << QStringList{"assistant_streaming:y"} << QStringList{"stream=m1", "streamText=y"};
    // The dropped text must not stay in the stream text either, or it would turn up at the head of
    // the next reply.
    QTest::newRow("a delta without a stream")
        << QStringList{R"({"type":"message_delta","delta":"x"})"} << QStringList{}
        << QStringList{"streamText="};
    // The second start closes the first reply as it stands, "a", and begins with empty stream
    // text; without that the new entry would read "ab".
    QTest::newRow("two starts") << QStringList{R"({"type":"message_start","message_id":"m1"})",
                                               R"({"type":"message_delta","delta":"a"})",
                                               R"({"type":"message_start","message_id":"m2"})",
                                               R"({"type":"message_delta","delta":"b"})"}
                                << QStringList{"assistant_streaming:b", "assistant:a"}
                                << QStringList{"stream=m2", "streamText=b"};
    // The token counts are checked before the stream is closed. 1.5 is not an integer, so the
    // frame has no effect and a later good end can still close the reply.
    QTest::newRow("a malformed end leaves the stream open")
        << QStringList{R"({"type":"message_start","message_id":"m1"})",
                       R"({"type":"message_end","token_usage":{"new_tokens":1.5}})"}
        << QStringList{"assistant_streaming:"} << QStringList{"stream=m1"};
    // The error ends the stream, the wait for call A and the processing. The entry keeps its
    // streaming type and the stream text keeps "Hi", yet the delta that follows is dropped, since
    // no stream is open and the newest entry is the error.
    QTest::newRow("an error during a stream")
        << QStringList{R"({"type":"message_start","message_id":"m1"})",
                       R"({"type":"message_delta","delta":"Hi"})",
                       R"({"type":"tool_build_start","tools":[{"id":"A"}]})",
                       R"({"type":"tool_exec_start"})",
                       R"({"type":"error","error":"boom"})",
                       R"({"type":"message_delta","delta":"x"})"}
        << QStringList{"error:boom", "tool_request:", "assistant_streaming:Hi"}
        << QStringList{"stream=none", "streamText=Hi", "serverError=boom",
                       "pending=", "processing=0"};
    // An error that is not text is shown as compact JSON, and an absent one gets a default text.
    // The state holds the later of the two.
    QTest::newRow("error texts") << QStringList{R"({"type":"error"})",
                                                R"({"type":"error","error":{"code":1}})"}
                                 << QStringList{"error:{\"code\":1}", "error:Unknown server error"}
                                 << QStringList{"serverError={\"code\":1}"};
    // No local entry is waiting for an echo, so the text becomes a new user entry. An empty text
    // adds none.
    QTest::newRow("a user message from elsewhere")
        << QStringList{R"({"type":"user_message_received","message":"hi","timestamp":"t"})",
                       R"({"type":"user_message_received","message":""})"}
        << QStringList{"user:hi"} << QStringList{};
    // With 5 current, the start and the reply for 4 are dropped. Activity is exempt from the
    // filter, because it counts what happens elsewhere: two reports for 4 give 2, while the
    // current conversation stays at 0. A status passes too, so processing is on.
    QTest::newRow("the conversation filter")
        << QStringList{kHistory5,
                       R"({"type":"message_start","message_id":"m","conversation_id":4})",
                       R"({"response":"other","conversation_id":4})",
                       R"({"response":"mine","conversation_id":5})",
                       R"({"type":"conversation_activity","conversation_id":4})",
                       R"({"type":"conversation_activity","conversation_id":4})",
                       R"({"type":"conversation_activity","conversation_id":5})",
                       R"({"type":"conversation_status","is_processing":true,"conversation_id":4})"}
        << QStringList{"assistant:mine"}
        << QStringList{"stream=none", "unread=4:2,5:0", "processing=1"};
    QTest::newRow("everything passes while no conversation is current")
        << QStringList{R"({"response":"r","conversation_id":4})",
                       R"({"type":"conversation_activity","conversation_id":4})"}
        << QStringList{"assistant:r"} << QStringList{"unread=4:1"};
    // 4.0 and 1e1 are whole in value but not written as integers, and "4" is a string. The id is
    // read strictly, and a wrong one costs the whole frame, not just the id.
    QTest::newRow("a conversation id that is not an integer drops the frame")
        << QStringList{R"({"response":"r","conversation_id":4.0})",
                       R"({"response":"r","conversation_id":"4"})",
                       R"({"type":"load_history","conversation_id":1e1})"}
        << QStringList{} << QStringList{"current=none"};
    // A text `response` gives a reply, and a typed frame with a text `error` gives an error entry.
    // What is left is shown whole as unexpected, including an `error` without a type. A null type
    // counts as none. The two members holding 5 are of the wrong type, so those frames add
    // nothing: seven frames, five entries.
    QTest::newRow("one-piece replies and unexpected messages")
        << QStringList{R"({"response":"hi","timestamp":"t"})",
                       R"({"type":"weird","error":"bad"})",
                       R"({"type":"weird","n":[1,2]})",
                       R"({"error":"untyped"})",
                       R"({"type":null,"response":"nulltype"})",
                       R"({"response":5})",
                       R"({"type":"weird","error":5})"}
        << QStringList{"assistant:nulltype",
                       "error:Received unexpected message: {\"error\":\"untyped\"}",
                       "error:Received unexpected message: {\"type\":\"weird\",\"n\":[1,2]}",
                       "error:bad", "assistant:hi"}
        << QStringList{};
    // Each bad frame is dropped by itself; the good one at the end shows that the handler goes on
    // working.
    QTest::newRow("frames that are not objects")
        << QStringList{"not json", "[1,2]", "\"text\"", "{\"type\":5}", R"({"response":"ok"})"}
        << QStringList{"assistant:ok"} << QStringList{};
    QTest::newRow("ping") << QStringList{R"({"type":"ping","conversation_id":99})"} << QStringList{}
                          << QStringList{};
    // The `unread` numbers in the frames are not taken over: both counts are 0. A conversation
    // without a name gets one from its id, and a second "created" for 9 adds no second item.
    // Renaming the unknown 1 adds nothing, and "deleted" leaves 8 in the list. An id given as a
    // string is not accepted.
    QTest::newRow("conversation updates")
        << QStringList{R"({"type":"conversations_updated","action":"created","conversation":{"id":9,"name":"N","unread":4}})",
                       R"({"type":"conversations_updated","action":"created","conversation":{"id":8}})",
                       R"({"type":"conversations_updated","action":"created","conversation":{"id":9,"name":"again"}})",
                       R"({"type":"conversations_updated","action":"renamed","conversation":{"id":9,"name":"R","unread":7}})",
                       R"({"type":"conversations_updated","action":"renamed","conversation":{"id":1,"name":"none"}})",
                       R"({"type":"conversations_updated","action":"deleted","conversation":{"id":8}})",
                       R"({"type":"conversations_updated","action":"created"})",
                       R"({"type":"conversations_updated","action":"created","conversation":{"id":"3"}})"}
        << QStringList{} << QStringList{"conversations=8:Conversation 8,9:R", "unread=8:0,9:0"};
    // "yes" is not a boolean, so the second frame is dropped; it neither counts as true nor as an
    // absent value, which would end the processing.
    QTest::newRow("status clears cancelling only when idle")
        << QStringList{R"({"type":"conversation_status","is_processing":true})",
                       R"({"type":"conversation_status","is_processing":"yes"})"}
        << QStringList{} << QStringList{"processing=1"};
    // Only calls with a non-empty id can be waited for, since a result names its call by id. The
    // empty and the missing one are left out of the pending set.
    QTest::newRow("a tool build")
        << QStringList{kHistory5,
                       R"({"type":"tool_build_start","message_id":"b1","tools":[{"id":"A","tool":"read"},{"id":"B","tool":"write"},{"id":"","tool":"x"},{"tool":"y"}]})",
                       R"({"type":"tool_exec_start"})"}
        << QStringList{"tool_request:"}
        << QStringList{"pending=A,B", "processing=1", "toolBuilds=1"};
    // Without a `message_id` there is nothing to record the build under, so the count stays 0, but
    // the entry is still shown.
    QTest::newRow("a build without ids waits for nothing")
        << QStringList{R"({"type":"tool_build_start","tools":[{"tool":"a"},{"id":null}]})"}
        << QStringList{"tool_request:"} << QStringList{"pending=", "toolBuilds=0"};
    // All tools are checked before anything is stored: the good call A beside the bad entry 3 must
    // not become pending, as no entry would show it.
    QTest::newRow("a malformed build adds nothing")
        << QStringList{R"({"type":"tool_build_start","message_id":"b","tools":[{"id":"A"},3]})",
                       R"({"type":"tool_build_start","tools":[{"id":4}]})"}
        << QStringList{} << QStringList{"pending=", "toolBuilds=0"};
    // The pending calls of b1 may only be replaced once b2 has proved good. The bad second tool
    // keeps B out and leaves A in place.
    QTest::newRow("a malformed build keeps the calls of the one before")
        << QStringList{R"({"type":"tool_build_start","message_id":"b1","tools":[{"id":"A"}]})",
                       R"({"type":"tool_build_start","message_id":"b2","tools":[{"id":"B"},{"id":4}]})"}
        << QStringList{"tool_request:"} << QStringList{"pending=A", "toolBuilds=1"};
    // The completion's id is "ui_tool_req_" followed by the build's id, and the part after the
    // prefix finds the entry to update. The list therefore still has one entry.
    QTest::newRow("a completion of a known build updates it")
        << QStringList{R"({"type":"tool_build_start","message_id":"b1","tools":[{"id":"A"}]})",
                       R"({"type":"tool_request","message_id":"ui_tool_req_b1","message":"Reading","toolInfo":{"tools":[]}})"}
        << QStringList{"tool_request:Reading"} << QStringList{"processing=1"};
    QTest::newRow("a completion of an unknown build adds an entry")
        << QStringList{R"({"type":"tool_request","message_id":"ui_tool_req_zz"})",
                       R"({"type":"tool_request","message":"plain"})"}
        << QStringList{"tool_request:plain", "tool_request:Tool request initiated"}
        << QStringList{"processing=1"};
    // A result given as a string is tried as JSON: "[1]" parses and is printed indented, "plain
    // text" does not and is shown unchanged. An absent result shows as null. The id Z matches no
    // pending call, so only A leaves the set.
    QTest::newRow("results")
        << QStringList{R"({"type":"tool_build_start","message_id":"b","tools":[{"id":"A"},{"id":"B"}]})",
                       R"({"type":"tool_result","tool_call_id":"A","tool":"read","result":"plain text"})",
                       R"({"type":"tool_result","tool_call_id":"Z","result":"[1]"})",
                       R"({"type":"tool_result"})"}
        << QStringList{"tool_result:null", "tool_result:[\n  1\n]", "tool_result:plain text",
                       "tool_request:"}
        << QStringList{"pending=B"};
    // A result that is already an object is written compactly, unlike JSON that arrives inside a
    // string.
    QTest::newRow("the last result ends the wait")
        << QStringList{R"({"type":"tool_build_start","tools":[{"id":"A"}]})",
                       R"({"type":"tool_result","tool_call_id":"A","result":{"ok":true}})"}
        << QStringList{"tool_result:{\"ok\":true}", "tool_request:"} << QStringList{"pending="};
    // A request needs a tool name and arguments that are an object. The second lacks the name, the
    // third the arguments, and the fourth has an array, so only c1 is shown. The response adds no
    // entry.
    QTest::newRow("approval requests")
        << QStringList{R"({"type":"tool_approval_request","tool_call_id":"c1","tool_name":"write","arguments":{"path":"a"}})",
                       R"({"type":"tool_approval_request","tool_call_id":"c2","arguments":{}})",
                       R"({"type":"tool_approval_request","tool_call_id":"c3","tool_name":"x"})",
                       R"({"type":"tool_approval_request","tool_call_id":"c4","tool_name":"x","arguments":[]})",
                       R"({"type":"tool_approval_response","tool_call_id":"c1","approved":true})"}
        << QStringList{"tool_approval_request:Tool approval needed for write"} << QStringList{};
    QTest::newRow("a rate limit without members")
        << QStringList{R"({"type":"rate_limit_retry"})"} << QStringList{}
        << QStringList{"rateLimited=1", "rateLimit=0/0 Rate limit exceeded"};
    // 2.0 is not written as an integer and 5 is not text. The good `attempt` beside the bad member
    // must not be stored either, hence 0/0 and an empty message.
    QTest::newRow("a malformed rate limit changes nothing")
        << QStringList{R"({"type":"rate_limit_retry","attempt":1,"max_attempts":2.0})",
                       R"({"type":"rate_limit_retry","error_message":5})"}
        << QStringList{} << QStringList{"rateLimited=0", "rateLimit=0/0 "};
    // These reports set the server error and add no entry to the list, unlike `error` and
    // `message_error`.
    QTest::newRow("server error reports")
        << QStringList{R"({"type":"server_error_retry","error_message":7})",
                       R"({"type":"server_error_retry"})"}
        << QStringList{} << QStringList{"serverError=Internal server error"};
    // A number is accepted as the error text here and written as "42". Unlike a plain `error`,
    // this frame also empties the stream text.
    QTest::newRow("a failed reply ends the stream")
        << QStringList{R"({"type":"message_start","message_id":"m1"})",
                       R"({"type":"message_delta","delta":"Hi"})",
                       R"({"type":"tool_build_start","tools":[{"id":"A"}]})",
                       R"({"type":"message_error","error_message":42,"timestamp":"t"})"}
        << QStringList{"error:42", "tool_request:", "assistant_streaming:Hi"}
        << QStringList{"serverError=42", "stream=none", "streamText=", "pending="};
    // The streaming entry is still the newest when the failure arrives, and it ends as
    // "assistant". In the row above, a tool request lies on top of it and it keeps its streaming
    // type.
    QTest::newRow("a failed reply right after the stream's start")
        << QStringList{R"({"type":"message_start","message_id":"m1"})",
                       R"({"type":"message_error"})"}
        << QStringList{"error:An error occurred.", "assistant:"}
        << QStringList{"serverError=An error occurred.", "stream=none"};
    QTest::newRow("credit balance") << QStringList{R"({"type":"credit_balance_error"})"}
                                    << QStringList{"error:Credit balance error"}
                                    << QStringList{"serverError=Credit balance error"};
    // The time stamp is checked before anything changes, so even the frame with a usable text sets
    // no error and leaves the stream open.
    QTest::newRow("a failed reply with a malformed time stamp changes nothing")
        << QStringList{R"({"type":"message_start","message_id":"m1"})",
                       R"({"type":"credit_balance_error","error_message":"empty","timestamp":5})",
                       R"({"type":"message_error","timestamp":[]})"}
        << QStringList{"assistant_streaming:"} << QStringList{"serverError=none", "stream=m1"};
    // Call A must stay pending when its result is rejected, because no result entry was added for
    // it.
    QTest::newRow("a result of the wrong form leaves its call pending")
        << QStringList{R"({"type":"tool_build_start","tools":[{"id":"A"}]})",
                       R"({"type":"tool_result","tool_call_id":"A","is_error":"no"})",
                       R"({"type":"tool_result","tool_call_id":"A","result":"r","timestamp":5})"}
        << QStringList{"tool_request:"} << QStringList{"pending=A"};
    // The same situation as an error during a stream, but with a time stamp of false: stream,
    // pending call and processing all survive, as if the frame had not come.
    QTest::newRow("an error report with a malformed time stamp changes nothing")
        << QStringList{R"({"type":"message_start","message_id":"m1"})",
                       R"({"type":"tool_build_start","tools":[{"id":"A"}]})",
                       R"({"type":"tool_exec_start"})",
                       R"({"type":"error","error":"boom","timestamp":false})"}
        << QStringList{"tool_request:", "assistant_streaming:"}
        << QStringList{"serverError=none", "stream=m1", "pending=A", "processing=1"};
    // Null is not the same as absent here: a null `response` drops the frame instead of letting
    // the `error` beside it through. The last frame has no type, so its `error` is not looked at
    // and the frame is shown whole.
    QTest::newRow("a null reply or error text is of the wrong type")
        << QStringList{R"({"response":null})", R"({"type":"weird","response":null,"error":"e"})",
                       R"({"type":"weird","error":null})", R"({"error":null})"}
        << QStringList{"error:Received unexpected message: {\"error\":null}"} << QStringList{};
}

void TestMessageHandler::toolArgumentsGrowInPlace() {
    Fixture f;
    // B starts with {"p and receives ath", giving {"path". A delta without a tool id goes to the
    // first tool, so A gets "x". The last three name an unknown tool, an unknown build and no
    // build at all, and their text is dropped. The escapes stand for quotes inside the JSON
    // strings.
    f.feed({
        R"({"type":"tool_build_start","message_id":"b1","tools":[{"id":"A","tool":"read"},{"id":"B","tool":"write","arguments":"{\u0022p"}]})",
        R"({"type":"tool_build_delta","message_id":"b1","tool_id":"B","arguments_delta":"ath\u0022"})",
        R"({"type":"tool_build_delta","message_id":"b1","arguments_delta":"x"})",
        R"({"type":"tool_build_delta","message_id":"b1","tool_id":"Q","arguments_delta":"lost"})",
        R"({"type":"tool_build_delta","message_id":"unknown","arguments_delta":"lost"})",
        R"({"type":"tool_build_delta","arguments_delta":"lost"})",
    });
    QCOMPARE(f.messages.messages.size(), 1);
    const auto entry = f.messages.messages[0];
    // The record leads from the build's id to the entry's own id, and later deltas and the
    // completion find the entry through it.
    QCOMPARE(f.messages.toolMessageIds.value("b1"), *entry->id());
    // The build's `arguments` are kept under `input`. A had none at first, so its input begins
    // empty and is exactly "x".
    QVERIFY(*entry->toolInfo() == Json::parse(R"({"tools":[
        {"id":"A","tool":"read","input":"x"},
        {"id":"B","tool":"write","input":"{\u0022path\u0022"}]})"));

    // A completion replaces what the build had gathered, even with nothing: the tool data is
    // removed and the text is empty. The default text is used only when a new entry has to be
    // made.
    f.feed({R"({"type":"tool_request","message_id":"ui_tool_req_b1"})"});
    QCOMPARE(f.messages.messages.size(), 1);
    QVERIFY(!entry->toolInfo());
    QCOMPARE(entry->text(), QString());
    // The build is over and its entry has no tool data left to extend, so a late delta must not
    // bring any back.
    f.feed({R"({"type":"tool_build_delta","message_id":"b1","arguments_delta":"y"})"});
    QVERIFY(!entry->toolInfo());
}

// A memory figure of this process from /proc/self/status, in MB.
double statusMb(const QByteArray& field) {
    // This file exists on Linux; where it cannot be opened the function reports 0.
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The colon keeps a field from matching a longer name that begins the same way. A line has
        // the form "VmRSS:", padding, number, "kB"; after the padding is squeezed, index 1 is the
        // number, and 2048 kB gives 2.
        if (line.startsWith(field + ':'))
            return line.simplified().split(' ').value(1).toDouble() / 1024;
    }
    // Zeros do not let the memory test pass by accident, since it demands a growth of more than 30
    // MB.
    return 0;
}

// Memory that was freed but is still held by the allocator counts here too, so the figure falls
// only when pages go back to the system.
double residentMb() {
    return statusMb("VmRSS");
}

// The most resident memory since the last `resetPeak`.
double peakMb() {
    return statusMb("VmHWM");
}

// Writing 5 to this file makes Linux set the peak back to the present resident size. Without it
// the peak would cover the whole life of the process, including the tests before.
void resetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    // A failed `QVERIFY` returns from this helper only; the test is marked as failed, but its
    // caller runs on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // `QFile` buffers the write. It reaches the system when the file is closed at the end of this
    // function, thus before the caller goes on.
    file.write("5");
}

void TestMessageHandler::aHistoryIsBuiltAsItsFrameIsReleased() {
    QString frame = R"({"type":"load_history","conversation_id":1,"history":[)";
    // The comma goes before each entry but the first, which keeps the array valid JSON.
    for (int i = 0; i < 300'000; ++i)
        frame += QString(R"(%1{"text":"entry %2 of a long conversation","isUser":true})")
                     .arg(i == 0 ? "" : ",")
                     .arg(i);
    frame += "]}";
    Fixture f;
    // Taken once the frame and the fixture exist, so the frame's own text is in every figure and
    // cancels out in the differences.
    const double before = residentMb();
    // Must come right before the load, or the peak would include the building of the frame.
    resetPeak();
    f.feed({frame});
    QCOMPARE(f.messages.messages.size(), 300'000);
    const double loaded = residentMb();
    // Read before the list is emptied. If the loaded entries take 60 MB, the peak may lie up to 78
    // MB above the start.
    const double peak = peakMb();
    // The frame's entries become records as they are read: the peak stays near what the records
    // take, not that and the whole parsed frame.
    QVERIFY2(
        peak - before < (loaded - before) * 1.3,
        qPrintable(
            QString("%1 MB before, %2 at the peak, %3 loaded").arg(before).arg(peak).arg(loaded)));
    // An empty history for the same conversation replaces the list; the old entries are let go
    // without the fixture being destroyed.
    f.feed({R"({"type":"load_history","conversation_id":1,"history":[]})"});
    // The replaced list's memory goes back on the next turn of the event loop.
    QCoreApplication::processEvents();
    const double after = residentMb();
    // The entries take about 60 MB; what stays is a small part of it.
    QVERIFY2(loaded - before > 30, qPrintable(QString::number(loaded - before)));
    // With 60 MB loaded, less than 15 MB may remain. The margin allows for memory that the
    // allocator keeps for reuse.
    QVERIFY2(after - before < (loaded - before) / 4,
             qPrintable(
                 QString("%1 MB before, %2 loaded, %3 after").arg(before).arg(loaded).arg(after)));
}

void TestMessageHandler::toolResultAndApprovalData() {
    Fixture f;
    // The first result is JSON inside a string, with its members in the order b, a. The second
    // frame has a good result but an `is_error` that is not a boolean, so it is dropped and two
    // entries are left.
    f.feed({R"({"type":"tool_result","tool_call_id":"A","tool":"read","is_error":false,
                "result":"{\u0022b\u0022:1,\u0022a\u0022:{\u0022c\u0022:[true]}}","timestamp":"t"})",
            R"({"type":"tool_result","result":"{}","is_error":"no"})",
            R"({"type":"tool_approval_request","tool_call_id":"c1","tool_name":"write",
                "arguments":{"z":1,"a":2},"timestamp":"t2"})"});
    QCOMPARE(f.messages.messages.size(), 2);
    const auto result = f.messages.messages[1];
    // Printed again with two spaces per level and with b still before a: the members keep the
    // order they arrived in.
    QCOMPARE(result->text(),
             QString("{\n  \"b\": 1,\n  \"a\": {\n    \"c\": [\n      true\n    ]\n  }\n}"));
    // Only the tool and the error flag are stored beside the text; the call's id is not part of
    // this data.
    QVERIFY(*result->toolInfo() == Json::parse(R"({"tool":"read","is_error":false})"));
    QCOMPARE(result->timestamp(), std::optional<QString>("t"));
    const auto approval = f.messages.messages[0];
    // Comparing the written form also checks the order of the members, z before a. The time stamp
    // is not part of the approval data.
    QCOMPARE(approval->approvalData()->dump(),
             std::string(R"({"tool_call_id":"c1","tool_name":"write","arguments":{"z":1,"a":2}})"));
}

// Creates a `QCoreApplication` without a display, which the `processEvents` call in the memory
// test needs. The include below it is required because a class with `Q_OBJECT` is defined in this
// source file.
QTEST_GUILESS_MAIN(TestMessageHandler)
#include "test_message_handler.moc"
