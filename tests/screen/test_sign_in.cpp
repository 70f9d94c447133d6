// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "api/timezone_service.h"
#include "clock/manual_clock.h"
#include "loopback_server.h"
#include "screen/chat_screen_state.h"

#include <QTest>

namespace {

// Shorthand for an answer with a JSON content type. Tests that need the later fields, such as
// holding the answer back, fill in the whole aggregate themselves.
CannedAnswer json(int status, const QByteArray& body) {
    return {status, "application/json", body, {}, false};
}

// Matches method and target exactly, so a PUT to "/conversations/5/name" does not count as a
// request for "/conversations". The cast gives an int because QCOMPARE needs both sides to have
// the same type.
int countRequests(const LoopbackServer& server, const QByteArray& method,
                  const QByteArray& target) {
    return static_cast<int>(std::count_if(
        server.requests.cbegin(), server.requests.cend(),
        [&](const RecordedRequest& r) { return r.method == method && r.target == target; }));
}

} // namespace

// Runs the screen against a local HTTP server. Answers arrive only while the event loop runs, so
// results of a request are awaited with the QTRY_ macros, while plain checks right after a call
// see the state before any answer.
class TestSignIn : public QObject {
    Q_OBJECT

private slots:
    // The server starts first because the screen's configuration takes its base URL. If listening
    // fails, QVERIFY ends init() and Qt Test skips the test function.
    void init() {
        server_ = std::make_unique<LoopbackServer>();
        QVERIFY(server_->listen());
        clock_ = std::make_unique<ManualClock>();
        screen_ = std::make_unique<ChatScreenState>(AppConfig{server_->baseUrl()}, *clock_);
        screen_->initState();
    }

    // The screen goes before the server it talks to. The clock stays until the next init()
    // replaces it, when no screen is left that was built with it.
    void cleanup() {
        screen_.reset();
        server_.reset();
    }

    // The name holds non-ASCII letters to fix the encoding of the credentials: "ädä:pw" is eight
    // bytes in UTF-8 but six in Latin-1, which would give a different Base64 header.
    void signInLoadsConversationsAndReportsTheZone() {
        server_->routes["GET /conversations"] =
            json(200, R"([{"id":5,"name":"Plans","unread":2}])");
        server_->routes["PUT /user/timezone"] = json(200, "{}");
        screen_->signIn()->usernameController()->setText("ädä");
        screen_->signIn()->passwordController()->setText("pw");
        screen_->signIn()->login();
        // login() has only started the request at this point, so the flag must be set without
        // waiting for the answer.
        QVERIFY(screen_->signIn()->isLoggingIn());
        QTRY_VERIFY(screen_->signIn()->isLoggedIn());
        QVERIFY(!screen_->signIn()->isLoggingIn());
        QCOMPARE(screen_->signIn()->username(), std::optional<QString>("ädä"));
        QCOMPARE(screen_->context().authHeaders().value("Authorization"),
                 "Basic " + QString::fromLatin1(QByteArray("ädä:pw").toBase64()));
        // The session keeps the password; the form's field no longer holds it.
        QCOMPARE(screen_->signIn()->passwordController()->text(), QString());
        QCOMPARE(screen_->signIn()->usernameController()->text(), QString("ädä"));

        QTRY_COMPARE(screen_->context().conversationService.conversations.size(), 1);
        QCOMPARE(screen_->context().conversationService.unreadCounts.value(5), 2);
        QVERIFY(!screen_->context().conversationService.isLoadingConversations);
        // Signing in asks for the same target twice: once to check the credentials, then once to
        // load the list.
        QCOMPARE(countRequests(*server_, "GET", "/conversations"), 2);
        // The zone is expected to be reported only where the system yields a zone name; elsewhere
        // this check is left out.
        if (TimezoneService::localTimezoneName())
            QTRY_COMPARE(countRequests(*server_, "PUT", "/user/timezone"), 1);
    }

    // A sign-in under way ignores another, and so does a signed-in screen.
    void oneSignInAtATime() {
        // The last value makes the server hold its answer until releaseHeld(), which keeps the
        // first sign-in pending for as long as the test needs.
        server_->routes["GET /conversations"] = {200, "application/json", "[]", {}, false, true};
        server_->answer = json(200, "{}");
        screen_->signIn()->usernameController()->setText("ada");
        screen_->signIn()->passwordController()->setText("pw");
        // The event loop does not run between these calls, so the second and third come while the
        // first is still under way.
        for (int press = 0; press < 3; ++press)
            screen_->signIn()->login();
        QTRY_VERIFY(server_->heldCount() > 0);
        // Shows that something does not happen: no second sign-in request is sent within this time.
        QTest::qWait(100);
        QCOMPARE(server_->heldCount(), 1);
        QVERIFY(server_->releaseHeld());
        QTRY_VERIFY(screen_->signIn()->isLoggedIn());
        // The list's fetch is the second request; a third would be another sign-in's check.
        QTRY_COMPARE(countRequests(*server_, "GET", "/conversations"), 2);
        screen_->signIn()->login();
        // Shows that something does not happen: no further check is sent within this time.
        QTest::qWait(100);
        QCOMPARE(countRequests(*server_, "GET", "/conversations"), 2);
    }

    // A 401 has its own wording, while another status is shown by its number, as in "Login failed:
    // 503".
    void refusedSignInKeepsTheInputs_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("unauthorized") << 401 << "Invalid username or password";
        QTest::newRow("other status") << 503 << "Login failed: 503";
    }

    void refusedSignInKeepsTheInputs() {
        QFETCH(int, status);
        server_->routes["GET /conversations"] = json(status, "{}");
        screen_->signIn()->usernameController()->setText("ada");
        screen_->signIn()->passwordController()->setText("wrong");
        screen_->signIn()->login();
        QTRY_VERIFY(!screen_->signIn()->isLoggingIn());
        QVERIFY(!screen_->signIn()->isLoggedIn());
        // QTEST compares with the "message" column of the current row, so that column needs no
        // QFETCH.
        QTEST(screen_->notifications()->text(), "message");
        QCOMPARE(screen_->signIn()->usernameController()->text(), QString("ada"));
        QCOMPARE(screen_->signIn()->passwordController()->text(), QString("wrong"));
        // Refused credentials must not become a session: asking for headers still throws, though
        // the form keeps the typed values.
        QVERIFY_THROWS_EXCEPTION(NotLoggedIn, screen_->context().authHeaders());
    }

    void signOutForgetsTheUser() {
        server_->routes["GET /conversations"] = json(200, R"([{"id":5,"unread":2}])");
        server_->answer = json(200, "{}");
        screen_->signIn()->usernameController()->setText("ada");
        screen_->signIn()->passwordController()->setText("pw");
        screen_->signIn()->login();
        // Waits until the list is loaded, so that signing out has a conversation and an unread
        // count to clear. The current conversation is set by hand for the same reason.
        QTRY_COMPARE(screen_->context().conversationService.conversations.size(), 1);
        screen_->context().conversationService.currentConversationId = 5;

        screen_->signIn()->logout();
        QVERIFY(!screen_->signIn()->isLoggedIn());
        QVERIFY(!screen_->signIn()->username());
        QVERIFY(screen_->context().conversationService.conversations.isEmpty());
        QVERIFY(screen_->context().conversationService.unreadCounts.isEmpty());
        QVERIFY(!screen_->context().conversationService.currentConversationId);
        QVERIFY(screen_->signIn()->usernameController()->text().isEmpty());
        QVERIFY(screen_->signIn()->passwordController()->text().isEmpty());
        // Written as try and catch because the text of the exception is checked as well as its
        // type. QFAIL is reached only if nothing is thrown.
        try {
            screen_->context().authHeaders();
            QFAIL("headers without a user");
        } catch (const NotLoggedIn& error) {
            QCOMPARE(QString(error.what()), QString("Not logged in"));
        }
    }

    void aFailedListBecomesAnErrorEntry() {
        // The sign-in check passes; the list itself fails.
        server_->routes["GET /conversations"] = json(200, "[]");
        screen_->signIn()->usernameController()->setText("ada");
        screen_->signIn()->passwordController()->setText("pw");
        screen_->signIn()->login();
        QTRY_VERIFY(!screen_->context().conversationService.isLoadingConversations);
        server_->routes["GET /conversations"] = json(500, R"({"detail":"down"})");
        // Set by hand so that the check after the failure can show that a pending refresh is
        // dropped rather than left behind.
        screen_->context().conversationService.conversationsRefreshPending = true;
        screen_->conversations()->fetchConversations();
        // The loading flag is set by the call itself, before any answer can arrive.
        QVERIFY(screen_->context().conversationService.isLoadingConversations);
        QTRY_COMPARE(screen_->context().messageService.messages.size(), 1);
        const auto& entry = *screen_->context().messageService.messages.front();
        QCOMPARE(entry.type(), QString("error"));
        QVERIFY(!entry.isUser());
        QVERIFY(!entry.text().isEmpty());
        QVERIFY(!screen_->context().conversationService.isLoadingConversations);
        QVERIFY(!screen_->context().conversationService.conversationsRefreshPending);

        // Unlike the 500 above, which only adds an entry, a 401 for the list ends the session.
        server_->routes["GET /conversations"] = json(401, "{}");
        screen_->conversations()->fetchConversations();
        QTRY_VERIFY(!screen_->signIn()->isLoggedIn());
    }

    void renameTrimsTheNameAndRefreshesTheList() {
        server_->routes["GET /conversations"] = json(200, R"([{"id":5,"name":"Old"}])");
        server_->routes["PUT /conversations/5/name"] = json(200, "{}");
        screen_->signIn()->usernameController()->setText("ada");
        screen_->signIn()->passwordController()->setText("pw");
        screen_->signIn()->login();
        QTRY_COMPARE(screen_->context().conversationService.conversations.size(), 1);
        screen_->context().conversationService.currentConversationId = 5;
        QCOMPARE(screen_->conversations()->title(), QString("Old"));

        InputDialogState& dialog = *screen_->dialog();
        screen_->conversations()->renameCurrentConversation();
        QVERIFY(dialog.visible());
        QCOMPARE(dialog.title(), QString("Rename Conversation"));
        QCOMPARE(dialog.hint(), QString("Enter new name"));
        QCOMPARE(dialog.submitText(), QString("Save"));
        QCOMPARE(dialog.field()->text(), QString("Old"));
        // The selection is awaited because it need not be in place when the dialog opens. It
        // covers the whole name, from 0 to 3 for "Old", so typing replaces it.
        QTRY_COMPARE(dialog.field()->selectionStart(), 0);
        QCOMPARE(dialog.field()->selectionEnd(), 3);

        // Only spaces, so nothing is left after trimming. The dialog stays open with a notice, and
        // the same dialog is used for the valid name next.
        dialog.field()->setText("   ");
        dialog.submit();
        QVERIFY(dialog.visible());
        QCOMPARE(screen_->notifications()->text(), QString("Name cannot be empty"));

        // Sign-in has already asked for the list, so the refresh is measured against this count
        // instead of a fixed number.
        const int before = countRequests(*server_, "GET", "/conversations");
        dialog.field()->setText("  New name ");
        dialog.submit();
        QVERIFY(!dialog.visible());
        QTRY_COMPARE(countRequests(*server_, "GET", "/conversations"), before + 1);
        // The search does not wait, so it comes after the refresh has been seen. By then the
        // rename request must have been recorded.
        const auto rename = std::find_if(
            server_->requests.cbegin(), server_->requests.cend(),
            [](const RecordedRequest& r) { return r.target == "/conversations/5/name"; });
        QVERIFY(rename != server_->requests.cend());
        // dump() returns the value as JSON text, hence the quotes in the expected bytes. "  New
        // name " loses its outer spaces and keeps the inner one.
        QCOMPARE(QByteArray::fromStdString(Json::parse(rename->body.toStdString())["name"].dump()),
                 QByteArray(R"("New name")"));
    }

    void aLateAnswerAfterDisposalTouchesNothing() {
        server_->routes["GET /conversations"] = {200, "application/json", "[]", {}, true};
        screen_->signIn()->usernameController()->setText("ada");
        screen_->signIn()->passwordController()->setText("pw");
        screen_->signIn()->login();
        // Makes sure the request has reached the server before the screen goes; otherwise there
        // might be no answer left to arrive late.
        QTRY_COMPARE(server_->requests.size(), 1);
        // Disposal and destruction both happen with the request still open. No check follows the
        // wait: a reply handler that used the destroyed screen would show up as a crash or a
        // memory checker's report.
        screen_->dispose();
        screen_.reset();
        // Shows that something does not happen: the late answer arrives within this time and
        // touches nothing.
        QTest::qWait(20);
    }

private:
    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<ManualClock> clock_;
    // Declared last, so it is destroyed first if the members are ever torn down together, matching
    // the order in cleanup().
    std::unique_ptr<ChatScreenState> screen_;
};

// Creates a QCoreApplication, which provides the event loop the network requests need without
// requiring a display.
QTEST_GUILESS_MAIN(TestSignIn)
#include "test_sign_in.moc"
