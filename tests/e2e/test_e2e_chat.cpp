// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The screen state end to end against the development service: real sockets, real requests and
// the system clock, no views.

#include "clock/clock.h"
#include "screen/chat_screen_state.h"
#include "service_process.h"
#include "signing_in.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Drives the screen state through signing in, sending, approving, stopping, dropping and signing
// out against a real service process. Actions go in through the objects a view would use, and
// results are read from the shared context. Answers arrive through the event loop, so tests wait
// for a condition where the service has to act and check at once where the screen itself must
// react. init() starts a service and then a screen on its base URL for each test, and
// signInReady() has to finish before anything is sent. The value is an upper limit, not a delay: a
// wait ends as soon as its condition holds.
constexpr int kWaitMs = 15000;

using Entry = std::shared_ptr<ChatMessage>;

} // namespace

class TestE2eChat : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    // Members are destroyed in reverse order, so the screen goes before the clock it was given and
    // the service it talks to.
    std::unique_ptr<ServiceProcess> service_;
    SystemClock clock_;
    std::unique_ptr<ChatScreenState> screen_;

    // This is the live list, newest first, so an index means another entry once a message is added
    // at the front.
    const QList<Entry>& messages() { return screen_->context().messageService.messages; }
    ConnectionStateService& connection() { return screen_->context().appState->connectionState; }

    int count(const QString& type) {
        return static_cast<int>(std::count_if(messages().cbegin(), messages().cend(),
                                              [&](const Entry& m) { return m->type() == type; }));
    }

    // The first match is the newest, and null means there is none. The shared pointer keeps the
    // entry alive after it has left the list.
    Entry newest(const QString& type) {
        for (const Entry& m : messages())
            if (m->type() == type)
                return m;
        return nullptr;
    }

    // The last condition keeps this false before a first reply exists. Once a conversation holds a
    // finished reply it no longer tells replies apart, so a test waiting for a later one must also
    // look at the text.
    bool replyDone() {
        return !screen_->context().appState->progressState.isProcessing &&
               screen_->context().messageService.streamingMessageId == std::nullopt &&
               newest("assistant") != nullptr;
    }

    // Returns without waiting for the answer, which lets a test look at a refused sign-in.
    void signIn(const QString& user, const QString& password) {
        signing_in::submit(*screen_, user, password);
    }

    // Signs in as the demo user and waits for the channel's history.
    void signInReady() {
        signIn("demo", "demo");
        QTRY_VERIFY_WITH_TIMEOUT(screen_->signIn()->isLoggedIn(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(signing_in::ready(*screen_), kWaitMs);
    }

    void send(const QString& text) {
        // The text goes in through the input, since sendMessage() takes none. An accepted message
        // leaves the input empty and a refused one stays there, which tests use to tell the two
        // apart.
        screen_->timeline()->messageController()->setText(text);
        screen_->timeline()->sendMessage();
    }

    // Sends and waits for the assistant's reply to end.
    void sendAndWait(const QString& text) {
        send(text);
        // Without this first wait the second could pass at once, before processing has begun.
        QTRY_VERIFY_WITH_TIMEOUT(screen_->context().appState->progressState.isProcessing, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->context().appState->progressState.isProcessing, kWaitMs);
    }

private slots:
    void init() {
        QVERIFY(data_.isValid());
        // The data path is named after the test function, so different functions do not share
        // data, while the rows of one function get the same path. The ping interval is four times
        // kWaitMs, longer than a single wait may last.
        service_ = std::make_unique<ServiceProcess>(
            data_.path() + "/" + QTest::currentTestFunction(),
            QStringList{"--stream-delay-ms", "2", "--ping-interval-ms", "60000"});
        // The base URL is read only once the service has started.
        QVERIFY(service_->start());
        screen_ = std::make_unique<ChatScreenState>(
            AppConfig{.serviceBaseUrl = service_->baseUrl()}, clock_);
        screen_->initState();
    }

    void cleanup() {
        // The screen goes first, so that the end of the service does not reach a live screen as a
        // lost connection.
        screen_.reset();
        service_.reset();
    }

    void signInRefusedThenAccepted() {
        signIn("demo", "wrong");
        QTRY_COMPARE_WITH_TIMEOUT(screen_->notifications()->text(),
                                  QString("Invalid username or password"), kWaitMs);
        QVERIFY(!screen_->signIn()->isLoggedIn());
        // The refusal must also end the attempt, because the next sign-in uses the same screen.
        QVERIFY(!screen_->signIn()->isLoggingIn());

        signInReady();
        const auto& conversations = screen_->context().conversationService.conversations;
        // Signing in leaves the user with one conversation, already selected and named by the
        // fallback for a missing name.
        QCOMPARE(conversations.size(), 1);
        QCOMPARE(conversations.front().name, QString("Conversation 1"));
        QCOMPARE(screen_->context().conversationService.currentConversationId,
                 conversations.front().id);
        QCOMPARE(screen_->conversations()->title(), QString("Conversation 1"));
        QVERIFY(!screen_->context().appState->progressState.isConnecting);
    }

    void sentMessageStreamsItsReplyWithOneUserEntry() {
        signInReady();
        sendAndWait("Hello there");
        QTRY_VERIFY_WITH_TIMEOUT(replyDone(), kWaitMs);
        QCOMPARE(screen_->timeline()->messageController()->text(), QString());
        // The entry shown on sending and the service's echo of it must end up as one.
        QCOMPARE(count("user"), 1);
        const Entry user = newest("user");
        QCOMPARE(user->text(), QString("Hello there"));
        QVERIFY(user->id().has_value());
        // The service's echo gave the entry its time stamp.
        QVERIFY(user->timestamp().has_value());
        QCOMPARE(count("assistant"), 1);
        QVERIFY(newest("assistant")->text().contains("Hello there"));
        // The finished reply takes the place of the streaming entry: one assistant entry remains,
        // at the front of the list.
        QCOMPARE(count("assistant_streaming"), 0);
        QCOMPARE(messages().front()->type(), QString("assistant"));
    }

    void toolsShowTheirPanelsAndResults() {
        signInReady();
        sendAndWait("/tools");
        QTRY_VERIFY_WITH_TIMEOUT(replyDone(), kWaitMs);
        QVERIFY(count("tool_request") >= 2);
        QVERIFY(count("tool_result") >= 2);
        QVERIFY(!screen_->context().messageService.hasPendingTools());
        bool sawError = false;
        // A result may carry no tool info or no is_error key. The first is checked before use, and
        // the second reads as false.
        for (const Entry& m : messages())
            if (m->type() == "tool_result" && m->toolInfo() &&
                m->toolInfo()->value("is_error", false))
                sawError = true;
        QVERIFY(sawError);
    }

    void approvalApprovedAndRejected_data() {
        QTest::addColumn<bool>("approve");
        QTest::newRow("approved") << true;
        QTest::newRow("rejected") << false;
    }

    void approvalApprovedAndRejected() {
        QFETCH(bool, approve);
        signInReady();
        // A plain send(), because the test has to act on the card before the reply can be awaited.
        send("/approve");
        QTRY_VERIFY_WITH_TIMEOUT(newest("tool_approval_request") != nullptr, kWaitMs);
        const Entry card = newest("tool_approval_request");
        // The id is read while the card is still pending, since answering takes the card off the
        // list.
        const QString id = QString::fromStdString(card->approvalData()->at("tool_call_id"));
        if (approve)
            screen_->timeline()->approveToolApproval(id);
        else
            screen_->timeline()->rejectToolApproval(id);
        // There is no wait here: the card must go within the call itself, not when the service
        // answers.
        QCOMPARE(count("tool_approval_request"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(replyDone(), kWaitMs);
        const Entry result = newest("tool_result");
        QVERIFY(result);
        // A rejected tool still gives a result, marked as an error. An approved one reads as false
        // even when the key is missing.
        QCOMPARE(result->toolInfo()->value("is_error", false), !approve);
    }

    void stopEndsTheRunningReply() {
        signInReady();
        // The reply is long enough to be still running when the stop is sent, and the wait below
        // makes sure that it has begun.
        send("/long 200000");
        QTRY_VERIFY_WITH_TIMEOUT(screen_->context().messageService.streamingMessageId.has_value(),
                                 kWaitMs);
        screen_->timeline()->stopConversationRun();
        // The flag rises within the call and falls again by the time the reply has ended.
        QVERIFY(screen_->context().appState->progressState.isCancelling);
        QTRY_VERIFY_WITH_TIMEOUT(replyDone(), kWaitMs);
        QVERIFY(!screen_->context().appState->progressState.isCancelling);
        // A text shorter than the length asked for proves that the reply was cut, not finished.
        QVERIFY(newest("assistant")->text().size() < 200000);
    }

    // Enter while a reply streams: the service keeps the message and answers it after the
    // reply, and the conversation holds both messages and both whole replies in order.
    void messageTypedAheadIsAnsweredAfterTheRunningReply() {
        signInReady();
        send("/long 20000");
        QTRY_VERIFY_WITH_TIMEOUT(screen_->context().messageService.streamingMessageId.has_value(),
                                 kWaitMs);
        send("typed ahead");
        QCOMPARE(screen_->timeline()->messageController()->text(), QString());
        // replyDone() alone could hold in the gap between the two replies, so the newest reply
        // must also quote the second message.
        QTRY_VERIFY_WITH_TIMEOUT(replyDone() && newest("assistant")->text().contains("typed ahead"),
                                 kWaitMs);
        QVERIFY(!connection().hasServerError);
        QCOMPARE(count("error"), 0);
        QCOMPARE(count("user"), 2);
        QVERIFY(newest("user")->timestamp().has_value());
        // The first reply streamed on to its end under the message typed ahead.
        QCOMPARE(count("assistant_streaming"), 0);
        // Newest first, the list is now the second reply, "typed ahead", the first reply and
        // "/long 20000", at indexes 0 to 3.
        QCOMPARE(messages()[2]->type(), QString("assistant"));
        QCOMPARE(messages()[2]->text().size(), 20000);
        QVERIFY(messages()[2]->tokenUsage().has_value());
        QCOMPARE(messages()[1]->text(), QString("typed ahead"));

        // Reloading replaces the list with the service's own history, which shows what was really
        // stored and not just what the screen built up.
        screen_->conversations()->reloadConversation();
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->context().conversationService.isLoadingHistory, kWaitMs);
        QCOMPARE(messages().size(), 4);
        QVERIFY(messages()[0]->text().contains("> typed ahead"));
        QCOMPARE(messages()[1]->type(), QString("assistant"));
        // In the history indexes 1 and 2 have changed places: the first reply now counts as newer
        // than the message typed while it ran.
        QCOMPARE(messages()[1]->text().size(), 20000);
        QCOMPARE(messages()[2]->text(), QString("typed ahead"));
        QCOMPARE(messages()[3]->text(), QString("/long 20000"));
    }

    void rateLimitWaitsAndServerErrorRetries() {
        signInReady();
        send("/ratelimit 1");
        QTRY_VERIFY_WITH_TIMEOUT(connection().isRateLimited, kWaitMs);
        // The message is refused on the client: a notice goes to the front of the list and the
        // text stays in the input to be sent later.
        send("too soon");
        QCOMPARE(messages().front()->text(),
                 QString("Rate limited. Please wait for automatic retry..."));
        QCOMPARE(screen_->timeline()->messageController()->text(), QString("too soon"));
        // The test does nothing to end the limit; it has to lift and the reply has to arrive
        // without another send.
        QTRY_VERIFY_WITH_TIMEOUT(!connection().isRateLimited && replyDone(), kWaitMs);

        screen_->timeline()->messageController()->clear();
        send("/servererror");
        QTRY_VERIFY_WITH_TIMEOUT(connection().hasServerError, kWaitMs);
        // Counted before the retry, which adds a user entry of its own and does not reuse the
        // failed one.
        const int usersBefore = count("user");
        screen_->connection()->retryServerError();
        QVERIFY(!connection().hasServerError);
        // The retry sends the newest user message again.
        QCOMPARE(count("user"), usersBefore + 1);
        QCOMPARE(newest("user")->text(), QString("/servererror"));
    }

    void dropMidReplyReconnectsAndLosesNothing() {
        signInReady();
        send("/drop");
        QTRY_VERIFY_WITH_TIMEOUT(connection().isReconnecting, kWaitMs);
        // Being connected again is not enough, as the history is loaded after that and replaces
        // the list the checks below look at.
        QTRY_VERIFY_WITH_TIMEOUT(!connection().isReconnecting &&
                                     screen_->context().channel->isConnected() &&
                                     !screen_->context().conversationService.isLoadingHistory,
                                 kWaitMs);
        // The history replaced the list: the whole reply once, the message once.
        QTRY_VERIFY_WITH_TIMEOUT(replyDone(), kWaitMs);
        QCOMPARE(count("user"), 1);
        QCOMPARE(count("assistant"), 1);
        QCOMPARE(count("assistant_streaming"), 0);
        // A successful reconnection sets the count back to 0, so a later drop starts counting
        // afresh.
        QCOMPARE(connection().reconnectAttempts, 0);
    }

    void switchCreateRenameReload() {
        signInReady();
        sendAndWait("first conversation");
        // Copied by value, because creating a conversation changes the current id.
        const qint64 first = *screen_->context().conversationService.currentConversationId;

        screen_->conversations()->openConversationsDrawer();
        screen_->conversations()->createNewConversation();
        QTRY_COMPARE_WITH_TIMEOUT(screen_->context().conversationService.conversations.size(), 2,
                                  kWaitMs);
        // The new conversation shows up in the list first; being selected and having its history
        // loaded are waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(screen_->context().conversationService.currentConversationId !=
                                         first &&
                                     !screen_->context().conversationService.isLoadingHistory,
                                 kWaitMs);
        // The drawer was opened above, so this shows that creating a conversation closes it.
        QVERIFY(!screen_->conversations()->isDrawerOpen());
        QCOMPARE(count("user"), 0);

        screen_->conversations()->renameCurrentConversation();
        // The spaces at both ends must be trimmed, as the title below shows.
        screen_->dialog()->field()->setText("  Trip plans  ");
        screen_->dialog()->submit();
        QTRY_COMPARE_WITH_TIMEOUT(screen_->conversations()->title(), QString("Trip plans"),
                                  kWaitMs);

        screen_->conversations()->switchConversation(first);
        // Loading starts within the call, so the send that follows is certain to meet an
        // unfinished history and be refused with a notice.
        QVERIFY(screen_->context().conversationService.isLoadingHistory);
        send("while loading");
        QCOMPARE(messages().front()->text(), QString("Please select or load a conversation."));
        screen_->timeline()->messageController()->clear();
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->context().conversationService.isLoadingHistory, kWaitMs);
        // The loaded history holds only what was really sent, so the refused "while loading" must
        // not be there.
        QCOMPARE(newest("user")->text(), QString("first conversation"));

        screen_->conversations()->reloadConversation();
        // The old entries go at once, not when the new history arrives.
        QVERIFY(messages().isEmpty());
        QVERIFY(screen_->context().conversationService.conversationsRefreshPending);
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->context().conversationService.isLoadingHistory, kWaitMs);
        QCOMPARE(count("user"), 1);
        screen_->conversations()->openConversationsDrawer();
        // Both flags fall when the list of conversations arrives or fails, so this covers the
        // refresh the reload left pending.
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen_->context().conversationService.conversationsRefreshPending &&
                !screen_->context().conversationService.isLoadingConversations,
            kWaitMs);
    }

    void signOutClosesTheChannelForGood() {
        signInReady();
        screen_->signIn()->logout();
        // Signing out takes effect on the screen at once; only the channel's closing has to be
        // waited for.
        QVERIFY(!screen_->signIn()->isLoggedIn());
        QVERIFY(messages().isEmpty());
        QVERIFY(screen_->context().conversationService.conversations.isEmpty());
        // The closing channel's end, taken as the one that was asked for.
        QTRY_VERIFY_WITH_TIMEOUT(!connection().isIntentionalDisconnect, kWaitMs);
        // Shows that something does not happen: no later report of the end schedules a
        // reconnection within this time.
        QTest::qWait(200);
        // An unexpected end would start reconnecting. One that was asked for must leave neither
        // the flag nor a running timer behind.
        QVERIFY(!screen_->context().channel->isConnected());
        QVERIFY(!connection().isReconnecting);
        QVERIFY(
            !screen_->context().appState->timerService.isTimerActive(TimerService::kReconnection));
        QVERIFY(messages().isEmpty());
    }

    void disposalWhileConnectedSchedulesNothing() {
        signInReady();
        // The channel is still open here. The screen object itself lives on until cleanup(), so
        // its state can be read after disposal.
        screen_->dispose();
        // Shows that something does not happen: nothing schedules a reconnection within this time.
        QTest::qWait(1500);
        QVERIFY(!connection().isReconnecting);
        QVERIFY(
            !screen_->context().appState->timerService.isTimerActive(TimerService::kReconnection));
    }

    void quotingIntoTheInput() {
        signInReady();
        screen_->timeline()->onTextSelectedWithContext("quoted words", 0);
        screen_->timeline()->addSelectedTextAsBlockquoteWithText("quoted words");
        // The blank line ends the quote: in Markdown, text on the very next line would still
        // belong to it.
        QCOMPARE(screen_->timeline()->messageController()->text(), QString("> quoted words\n\n"));
        // Sending replaces what the input holds, so the quote is passed along in front of the
        // answer.
        sendAndWait(screen_->timeline()->messageController()->text() + "my answer");
        QTRY_VERIFY_WITH_TIMEOUT(replyDone(), kWaitMs);
        QCOMPARE(newest("user")->text(), QString("> quoted words\n\nmy answer"));
    }
};

// Unlike the guiless main, this one creates a GUI application when the GUI module is linked, so it
// needs a platform plugin although no view is opened.
QTEST_MAIN(TestE2eChat)
#include "test_e2e_chat.moc"
