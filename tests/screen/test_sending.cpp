// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The send path's refusals, the message input's keys and the approval cards, without a service.
#include "clock/manual_clock.h"
#include "screen/chat_screen_state.h"

#include <QTest>

namespace {

// Builds a separate entry on each call, so two cards with the same call id are distinct objects in
// the store. Only the id varies; the tool name and text are fixed.
std::shared_ptr<ChatMessage> approvalCard(const QString& toolCallId) {
    return std::make_shared<ChatMessage>(ChatMessageFields{
        .isUser = false,
        .type = "tool_approval_request",
        .approvalData = Json{{"tool_call_id", toolCallId.toStdString()}, {"tool_name", "send"}},
        .text = "Tool approval needed for send"});
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every case
// starts with a new screen. The exact message and attempt counts below rely on that.
class TestSending : public QObject {
    Q_OBJECT

    ManualClock clock_;
    // Declared after clock_, so it is destroyed before the clock it was built with.
    std::unique_ptr<ChatScreenState> screen_;

    const QList<std::shared_ptr<ChatMessage>>& messages() {
        return screen_->context().messageService.messages;
    }

private slots:
    void init() {
        screen_ = std::make_unique<ChatScreenState>(AppConfig{"http://127.0.0.1:9"}, clock_);
        screen_->initState();
    }

    void cleanup() { screen_.reset(); }

    void withoutChannelTheNoticeSchedulesOneReconnection() {
        auto& connection = screen_->context().appState->connectionState;
        auto& timers = screen_->context().appState->timerService;
        screen_->timeline()->messageController()->setText("kept");
        screen_->timeline()->sendMessage();
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages().front()->type(), QString("error"));
        QCOMPARE(messages().front()->text(), QString("Not connected. Please wait..."));
        QVERIFY(timers.isTimerActive(TimerService::kReconnection));
        // The attempt is counted when the timer is scheduled, not when it fires: no event loop has
        // run since the send.
        QCOMPARE(connection.reconnectAttempts, 1);
        // A refused send leaves the draft in the input, so the user can send it again.
        QCOMPARE(screen_->timeline()->messageController()->text(), QString("kept"));

        // An empty input while the timer runs: the notice again, no second schedule.
        screen_->timeline()->messageController()->clear();
        screen_->timeline()->sendMessage();
        QCOMPARE(messages().size(), 2);
        QCOMPARE(connection.reconnectAttempts, 1);

        // While reconnecting the notice comes, and nothing is scheduled from here.
        timers.cancelAll();
        // The timer from the first send was cancelled just before. An active timer after the next
        // send could therefore only have been started by that send.
        connection.isReconnecting = true;
        screen_->timeline()->sendMessage();
        QCOMPARE(messages().size(), 3);
        QVERIFY(!timers.isTimerActive(TimerService::kReconnection));
    }

    void enterSendsOtherKeysPassThrough_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("composing");
        QTest::addColumn<bool>("handled");
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << false << false << true;
        QTest::newRow("Ctrl+Enter")
            << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << false << true;
        QTest::newRow("Shift+Enter")
            << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << false << false;
        // Qt reports the keypad key as Key_Enter, not Key_Return, and it is expected to pass
        // through unhandled.
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << false << false;
        QTest::newRow("held Enter repeating") << int(Qt::Key_Return) << 0 << true << false << false;
        QTest::newRow("input method composing")
            << int(Qt::Key_Return) << 0 << false << true << false;
        QTest::newRow("a letter") << int(Qt::Key_A) << 0 << false << false << false;
    }

    // Calls the key handler directly, so no window or focus is needed. The input stays empty, yet
    // a handled key still leaves one notice: "Ctrl+Enter" expects true and one message,
    // "Shift+Enter" expects false and none.
    void enterSendsOtherKeysPassThrough() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, repeat);
        QFETCH(bool, composing);
        QFETCH(bool, handled);
        QCOMPARE(screen_->timeline()->handleKeyEvent(key, modifiers, repeat, composing), handled);
        // A handled Enter went through the send path, whose refusal shows here.
        QCOMPARE(messages().size(), handled ? 1 : 0);
    }

    void answeringRemovesEveryCardOfTheCallEvenWithoutChannel() {
        auto& store = screen_->context().messageService;
        store.addMessage(approvalCard("call-1"));
        store.addMessage(approvalCard("call-2"));
        store.addMessage(approvalCard("call-1"));
        screen_->timeline()->approveToolApproval("call-1");
        // Three cards went in, two of them for call-1. Removing only the first match would leave
        // two here.
        QCOMPARE(messages().size(), 1);
        QCOMPARE(QString::fromStdString(messages().front()->approvalData()->at("tool_call_id")),
                 QString("call-2"));
        screen_->timeline()->rejectToolApproval("call-2");
        QVERIFY(messages().isEmpty());
    }

    void stopWithoutChannelStillShowsTheStop() {
        // No run was started and no channel exists, so the flag checked next can only come from
        // the stop request itself.
        screen_->timeline()->stopConversationRun();
        QVERIFY(screen_->context().appState->progressState.isCancelling);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// Q_OBJECT code to be built.
QTEST_MAIN(TestSending)
#include "test_sending.moc"
