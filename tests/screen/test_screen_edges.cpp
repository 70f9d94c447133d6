// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Edges of the send path, the conversation actions and the send path's time-zone report, against
// a small peer that answers REST by route and holds the live channel on "/ws" of the same port.
#include "../log_capture.h"
#include "api/timezone_service.h"
#include "clock/manual_clock.h"
#include "screen/chat_screen_state.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// A status and a JSON body.
using Answer = std::pair<int, QByteArray>;

// Plays the service on one local port. tcp_ accepts every connection; accept() then either answers
// a REST request from `routes` and notes it in `requests`, or hands a "/ws" socket to channels_,
// which upgrades it to the live channel. It lives in the test's own thread, so it answers only
// while the test runs the event loop, as the QTRY macros and qWait() do. Routes and greeting must
// be set before the request that uses them.
class ServicePeer : public QObject {
public:
    ServicePeer() {
        QObject::connect(&tcp_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = tcp_.nextPendingConnection())
                accept(socket);
        });
        QObject::connect(&channels_, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* channel = channels_.nextPendingConnection()) {
                // Ties the channel's lifetime to the peer, since nothing else here keeps a pointer
                // to it.
                channel->setParent(this);
                QObject::connect(channel, &QWebSocket::textMessageReceived, this,
                                 [this](const QString& text) { received << text; });
                // The greeting is read when a channel opens, so a test that wants another one has
                // to set it before signing in. It is sent again on each new channel.
                channel->sendTextMessage(greeting);
                ++openedChannels;
            }
        });
        // Port 0 lets the system choose a free port, so test programs running side by side do not
        // collide. baseUrl() asks for the chosen number and makes sense only after this call.
        tcp_.listen(QHostAddress::LocalHost, 0);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(tcp_.serverPort()); }
    int count(const QByteArray& request) const { return static_cast<int>(requests.count(request)); }

    // "METHOD /target" to its answer; anything else gets 404.
    QHash<QByteArray, Answer> routes;
    // Holds every answered REST request in order of arrival, repeats included, which is what
    // count() relies on. Channel upgrades are not noted here but counted in openedChannels.
    QList<QByteArray> requests;
    QString greeting;
    QStringList received;
    // Only ever grows: a channel that closes and opens again makes it 2.
    int openedChannels = 0;

private:
    void accept(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Looks without consuming. A request may arrive in several pieces, and each readyRead
            // then starts over from its first byte; a channel's handshake must also still be
            // unread when the WebSocket server takes the socket.
            const QByteArray head = socket->peek(socket->bytesAvailable());
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            if (head.startsWith("GET /ws?")) {
                // Removes this handler before the handover. Otherwise it would also run for the
                // channel's later frames and try to read them as HTTP.
                socket->disconnect(this);
                channels_.handleConnection(socket);
                return;
            }
            // Header names may come in any case, so the search runs on a lower-case copy, whose
            // offsets match the original. The 15 is the length of "content-length:"; from
            // "Content-Length: 12" the rest up to the line end is " 12", trimmed to 12. Without
            // the header the body counts as empty.
            const qsizetype lengthAt = head.toLower().indexOf("content-length:");
            const qsizetype length =
                lengthAt < 0 ? 0
                             : head.mid(lengthAt + 15, head.indexOf('\r', lengthAt) - lengthAt - 15)
                                   .trimmed()
                                   .toLongLong();
            // The 4 stands for the blank line that ends the head. With the head ending at 100 and
            // a body of 12 bytes, nothing is answered before 116 bytes are there.
            if (head.size() < end + 4 + length)
                return;
            socket->readAll();
            // From "PUT /user/timezone HTTP/1.1" the first two words make the key "PUT
            // /user/timezone". A query string would be part of the key, as the target is not taken
            // apart.
            const QList<QByteArray> line = head.left(head.indexOf('\r')).split(' ');
            const QByteArray request = line.value(0) + ' ' + line.value(1);
            requests << request;
            const Answer answer = routes.value(request, {404, "{}"});
            socket->write("HTTP/1.1 " + QByteArray::number(answer.first) +
                          " Canned\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(answer.second.size()) +
                          "\r\nConnection: close\r\n\r\n" + answer.second);
            // Closes only after the written answer has gone out, in keeping with the "Connection:
            // close" header. So one connection carries one request, and the handler need not look
            // for a second.
            socket->disconnectFromHost();
        });
    }

    QTcpServer tcp_;
    // Never listens on its own; it only upgrades the sockets that accept() passes to it. That is
    // how both protocols share a port.
    QWebSocketServer channels_{QStringLiteral("peer"), QWebSocketServer::NonSecureMode};
};

// As the greeting, this frame makes 5 the current conversation with an empty history, so any entry
// a test finds was added by the test's own action.
const QString kHistory5 =
    QStringLiteral(R"({"type":"load_history","conversation_id":5,"history":[]})");

} // namespace

// Signs a real screen in against a ServicePeer, performs one action, and compares what reached the
// peer with what the screen shows. Every test and every data row gets a new peer from init() and a
// new screen from signIn(), while log_ and clock_ are shared by all of them. Positive results are
// waited for; a result that must not happen is checked after a short real wait.
class TestScreenEdges : public QObject {
    Q_OBJECT

    LogCapture log_;
    std::unique_ptr<ServicePeer> peer_;
    // No test here advances it, so timers that run on it never fire by themselves. The waits in
    // the tests use real time.
    ManualClock clock_;
    std::unique_ptr<ChatScreenState> screen_;

    // Signs in as `user` and waits until the greeting's history is shown.
    void signIn(const QString& user) {
        // Set before the screen exists, because signing in already fetches the list.
        peer_->routes.insert("GET /conversations", {200, R"([{"id":5,"name":"Five"}])"});
        screen_ = std::make_unique<ChatScreenState>(AppConfig{peer_->baseUrl()}, clock_);
        screen_->initState();
        screen_->signIn()->usernameController()->setText(user);
        screen_->signIn()->passwordController()->setText("pw");
        screen_->signIn()->login();
        // Waits for all four, not just the login: the history and the list arrive separately, and
        // a list fetch still under way would blur the counts that tests take afterwards.
        QTRY_VERIFY(screen_->signIn()->isLoggedIn() && screen_->context().channel->isConnected() &&
                    !screen_->context().conversationService.isLoadingHistory &&
                    !screen_->context().conversationService.isLoadingConversations);
        QCOMPARE(peer_->openedChannels, 1);
    }

    QStringList entries() const {
        QStringList list;
        // Gives each entry as "user:hi", so one comparison covers the number of entries, their
        // order, type and text.
        for (const auto& m : screen_->context().messageService.messages)
            list << m->type() + ":" + m->text();
        return list;
    }

private slots:
    void init() {
        peer_ = std::make_unique<ServicePeer>();
        peer_->greeting = kHistory5;
        // Lets the time-zone report succeed by default. A test that needs a refusal inserts
        // another answer under the same key before it signs in.
        peer_->routes.insert("PUT /user/timezone", {200, "{}"});
    }

    void cleanup() {
        // The screen goes first. The other way round, the peer would close the channel under a
        // living screen, which would then react to a lost connection.
        screen_.reset();
        peer_.reset();
    }

    // With the channel open: which notice the send path adds, and whether the text goes out.
    void sendPathNotices_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("sent");
        QTest::newRow("sent") << "hi"
                              << "" << QStringList{"user:hi"} << true;
        // The text goes out untrimmed: two blanks are a message, and only a truly empty input is
        // ignored.
        QTest::newRow("blanks are sent") << "  "
                                         << "" << QStringList{"user:  "} << true;
        QTest::newRow("an empty input adds nothing") << ""
                                                     << "" << QStringList{} << false;
        QTest::newRow("server error")
            << "hi"
            << "serverError"
            << QStringList{"info:Server error occurred. Please use the retry button..."} << false;
        // The connection's state is looked at before the input, so even an empty input gets the
        // notice here, unlike in the row for an empty input on a healthy connection.
        QTest::newRow("server error, empty input")
            << ""
            << "serverError"
            << QStringList{"info:Server error occurred. Please use the retry button..."} << false;
        QTest::newRow("rate limited")
            << "hi"
            << "rateLimited" << QStringList{"info:Rate limited. Please wait for automatic retry..."}
            << false;
        QTest::newRow("history loading")
            << "hi"
            << "loadingHistory" << QStringList{"info:Please select or load a conversation."}
            << false;
    }

    void sendPathNotices() {
        QFETCH(QString, input);
        QFETCH(QString, state);
        signIn("sender");
        auto& connection = screen_->context().appState->connectionState;
        // The flags are set directly and only after signing in, so that the channel is really open
        // and nothing but the flag can hold the text back.
        connection.hasServerError = state == "serverError";
        connection.isRateLimited = state == "rateLimited";
        screen_->context().conversationService.isLoadingHistory = state == "loadingHistory";
        screen_->timeline()->messageController()->setText(input);
        screen_->timeline()->sendMessage();
        QTEST(entries(), "entries");
        QFETCH(bool, sent);
        // The field is emptied only when the text went out; a refused text stays for another try.
        QCOMPARE(screen_->timeline()->messageController()->text(), sent ? QString() : input);
        const QStringList expected{QString(R"({"message":"%1","conversation_id":5})").arg(input)};
        if (sent)
            QTRY_COMPARE(peer_->received, expected);
        // Shows that something does not happen: nothing else is sent within this time.
        QTest::qWait(20);
        // Compares the whole list, so a second frame sent during the wait would fail a row that
        // sends as well.
        QCOMPARE(peer_->received, sent ? expected : QStringList{});
    }

    // One action each, none of which sends on the channel, logs or adds an entry: how often the
    // list is fetched afterwards and where it leaves the screen.
    void conversationActions_data() {
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("loggedPrefix");
        QTest::addColumn<int>("listFetches");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<bool>("drawerOpen");
        // The greeting names no conversation, so none is current, which the table writes as -1.
        // There is nothing to reload: no fetch, no log line, and the drawer stays open.
        QTest::newRow("reload without a conversation")
            << R"({"type":"load_history","history":[]})"
            << "reload"
            << "Reloading current conversation" << 0 << qint64(-1) << true;
        // Choosing the conversation that is already shown just closes the drawer; its history is
        // not asked for again.
        QTest::newRow("choosing the current conversation")
            << kHistory5 << "switch to 5"
            << "Switching to conversation" << 0 << qint64(5) << false;
        // The answer to the creation carries no id, so there is nothing to switch to. The list is
        // fetched once, 5 stays current and the drawer stays open.
        QTest::newRow("a created conversation without an id")
            << kHistory5 << "create"
            << "Switching to conversation" << 1 << qint64(5) << true;
    }

    void conversationActions() {
        QFETCH(QString, greeting);
        QFETCH(QString, action);
        QFETCH(QString, loggedPrefix);
        peer_->greeting = greeting;
        peer_->routes.insert("POST /conversations", {201, R"({"name":"New"})"});
        signIn("acting");
        auto& conversations = screen_->context().conversationService;
        // Signing in has fetched the list already, so only the difference from here on belongs to
        // the action.
        const int fetchesBefore = peer_->count("GET /conversations");
        screen_->conversations()->openConversationsDrawer();
        log_.mark();

        if (action == "reload") {
            screen_->conversations()->reloadConversation();
        } else if (action == "switch to 5") {
            screen_->conversations()->switchConversation(5);
        } else {
            screen_->conversations()->createNewConversation();
            QTRY_COMPARE(peer_->count("POST /conversations"), 1);
        }
        QFETCH(int, listFetches);
        // For an expected 0 this passes at once, before a stray fetch could show. The wait below
        // and the final check of the loading flags cover that case.
        QTRY_COMPARE(peer_->count("GET /conversations") - fetchesBefore, listFetches);
        QTRY_VERIFY(!conversations.isLoadingConversations);
        // Shows that something does not happen: no further list fetch starts within this time.
        QTest::qWait(20);

        QFETCH(qint64, current);
        QCOMPARE(conversations.currentConversationId,
                 current < 0 ? std::nullopt : std::optional<qint64>(current));
        QVERIFY(!conversations.isLoadingHistory);
        QVERIFY(!conversations.conversationsRefreshPending);
        QVERIFY(peer_->received.isEmpty());
        QVERIFY(entries().isEmpty());
        QVERIFY2(log_.lines().filter(loggedPrefix).isEmpty(), qPrintable(log_.text()));
        QTEST(screen_->conversations()->isDrawerOpen(), "drawerOpen");
    }

    // A report that the service answers with 401: only the send path's report signs out.
    void timeZoneReportRefused_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("send");
        QTest::newRow("the sign-in report is only logged") << "zone-sign-in" << false;
        QTest::newRow("the send path's report signs out") << "zone-send" << true;
    }

    void timeZoneReportRefused() {
        if (!TimezoneService::localTimezoneName())
            QSKIP("The system names no time zone, so nothing is reported");
        QFETCH(QString, user);
        QFETCH(bool, send);
        // Replaces the answer from init() before signing in, since signing in sends the first
        // report.
        peer_->routes.insert("PUT /user/timezone", {401, R"({"detail":"expired"})"});
        log_.mark();
        signIn(user);
        QTRY_COMPARE(peer_->count("PUT /user/timezone"), 1);
        // The sign-in report logs the status and the answer's body. signIn() has also returned by
        // now, so the refusal did not stop the login.
        QTRY_VERIFY(log_.lines().contains(
            R"(Error updating timezone: Failed to update timezone: 401 {"detail":"expired"})"));
        if (send) {
            screen_->timeline()->messageController()->setText("hello");
            screen_->timeline()->sendMessage();
            // The second report comes from sending. Its 401 is treated as an expired login, with a
            // log line of its own, and ends the session.
            QTRY_COMPARE(peer_->count("PUT /user/timezone"), 2);
            QTRY_VERIFY(!screen_->signIn()->isLoggedIn());
            QVERIFY(log_.lines().contains("Error updating timezone: Authentication expired"));
        } else {
            // Shows that something does not happen: no sign-out follows within this time.
            QTest::qWait(50);
        }
        QCOMPARE(screen_->signIn()->isLoggedIn(), !send);
    }

    // Back from the background, the channel opens again and its first frame has the screen fetch
    // the conversation list again: what changed meanwhile reaches the drawer.
    void aResumeFetchesTheConversationListAgain() {
        signIn("ada");
        // Taken after the sign-in fetch has ended, so the resume must add exactly one.
        const int fetches = peer_->count("GET /conversations");
        auto& lifecycle = screen_->context().appState->lifecycle;
        // Both steps are needed: the pause comes first, and the resume then opens the second
        // channel, on which the peer sends its greeting again as the first frame.
        lifecycle.didChangeAppLifecycleState(AppLifecycleState::Paused);
        lifecycle.didChangeAppLifecycleState(AppLifecycleState::Resumed);
        QTRY_COMPARE(peer_->openedChannels, 2);
        QTRY_COMPARE(peer_->count("GET /conversations"), fetches + 1);
        QTRY_VERIFY(!screen_->conversations()->isLoading());
        QCOMPARE(screen_->conversations()->title(), QString("Five"));
    }
};

QTEST_MAIN(TestScreenEdges)
#include "test_screen_edges.moc"
