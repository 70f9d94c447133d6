// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "../log_capture.h"
#include "channel/channel_controller.h"
#include "chat/conversation_service.h"
#include "chat/message_service.h"
#include "clock/manual_clock.h"
#include "resilience/app_state_service.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace std::chrono_literals;

namespace {

// Runs a real channel controller and WebSocket service against small servers on the loopback
// interface. A Client holds the stores, the app state and the controller; signing in opens the
// channel, and what the server sends travels through the controller into the stores, where the
// tests read it back. Network events need the event loop, so their effects are awaited with the
// QTRY macros, while reconnection waits run on a manual clock that the tests advance by hand. A
// plain QCOMPARE or QVERIFY right after a call therefore states that the effect has to be there
// without a turn of the event loop.
const QString kUser = QStringLiteral("bob smith");
// The ampersand, hash, plus, equals and percent signs have a meaning of their own in a URL, and ü
// and € take several bytes in UTF-8, so a password that is not percent-encoded arrives changed or
// cut short.
const QString kPassword = QStringLiteral("Zq&9#x+ü€ =%");

// A text that starts with "u" becomes a message of the user, any other one of the assistant: {"u:
// question", "Hello"} yields isUser true, then false. An empty list still gives a valid frame with
// an empty history.
QString historyFrame(qint64 conversation, const QStringList& texts) {
    Json history = Json::array();
    // Entries go out oldest first, while Client::texts() lists the newest first, so the expected
    // lists in the tests run the other way round.
    for (const QString& text : texts) {
        history.push_back({{"text", text.toStdString()}, {"isUser", text.startsWith("u")}});
    }
    return QString::fromStdString(Json{
        {"type", "load_history"},
        {"conversation_id", conversation},
        {"history", history}}.dump());
}

// A channel server on a free loopback port. Every new connection gets `greeting`, if any.
struct LoopbackServer {
    QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    // Holds every connection ever accepted, oldest first. Dropped ones stay in the list, so its
    // size counts the openings and last() is the current channel.
    QList<QWebSocket*> sockets;
    QList<QUrl> requestUrls;
    QStringList received;
    // Read anew at each connection, so a test that sets it before a drop decides what the
    // reconnected client gets.
    QString greeting;

    LoopbackServer() {
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            while (QWebSocket* socket = server.nextPendingConnection()) {
                // QWebSocketServer leaves the sockets it hands out to the caller; the parent makes
                // them go with the server.
                socket->setParent(&server);
                sockets << socket;
                requestUrls << socket->requestUrl();
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [this](const QString& text) { received << text; });
                if (!greeting.isEmpty()) {
                    socket->sendTextMessage(greeting);
                }
            }
        });
        // Port 0 lets the system choose a free port, which baseUrl() can read only once the server
        // listens.
        server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl baseUrl() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    }
    // Needs at least one accepted connection, as last() has no element to give on an empty list.
    // Tests therefore wait for a frame or for the size of sockets first.
    void send(const QString& text) { sockets.last()->sendTextMessage(text); }
    // abort() cuts the connection without a closing handshake, so the client sees a loss and not
    // an orderly close.
    void drop() { sockets.last()->abort(); }
};

// A port with nothing listening on it.
QUrl refusingUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    // The port was bound only to learn a free number; once it is closed, a connection to it is
    // refused at once instead of timing out.
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// An HTTP server that refuses every handshake.
struct RejectingServer {
    QTcpServer server;
    RejectingServer() {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // Sockets from QTcpServer are already children of the server, so unlike those of
            // LoopbackServer they need no new parent.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // A WebSocket handshake succeeds only with status 101, so this complete and
                    // valid HTTP answer still ends the attempt with an error.
                    socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
        server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl baseUrl() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    }
};

// The screen's side: its stores, its app state and the controller of its channel.
struct Client {
    ManualClock clock;
    MessageService messages;
    ConversationService conversations;
    Credentials session{true, kUser, kPassword};
    int redraws = 0;
    int syncs = 0;
    // Takes references to the clock, the session and the messages, so it has to be declared after
    // them.
    AppStateService appState{clock, session, messages};
    // Declared last so that it is destroyed first, while the stores and the app state it works on
    // still exist.
    std::unique_ptr<ChannelController> controller;

    explicit Client(const QUrl& base) {
        controller =
            std::make_unique<ChannelController>(base, messages, conversations, appState, session);
        // The connections capture this without a context object; they end with the controller,
        // which the client owns.
        QObject::connect(controller.get(), &ChannelController::changed, [this] { ++redraws; });
        QObject::connect(controller.get(), &ChannelController::conversationsOutOfDate,
                         [this] { ++syncs; });
    }

    void signIn() {
        // Set before the opening, because only a first opening shows the connecting progress.
        appState.connectionState.isInitialConnection = true;
        controller->connectWebSocket();
    }

    ConnectionStateService& connection() { return appState.connectionState; }
    qint64 secondsUntilAttempt() const {
        // Valid only while an attempt is scheduled, since the time is dereferenced unchecked. The
        // manual clock stands still in between, so the result is exact: 1 after the first loss.
        return clock.now().secsTo(*appState.connectionState.nextReconnectTime);
    }
    QStringList texts() const {
        QStringList list;
        for (const auto& m : messages.messages) {
            list << m->text();
        }
        return list;
    }
};

} // namespace

// Each test function builds its own server and client, so only the log capture is shared between
// them.
class TestChannelConnection : public QObject {
    Q_OBJECT

    LogCapture log_;

private slots:
    // Qt Test runs this before each test function. The mark keeps lines of earlier tests out of
    // the checks; nothingHappensWhileSignedOut relies on it when it expects no lines at all.
    void init() { log_.mark(); }

    void credentialsArriveIntactAndAreNeverShown() {
        // A failing QVERIFY2 returns from the lambda only; the failure is recorded, but the test
        // function goes on.
        const auto verifyTextsHideThePassword = [](const Client& client) {
            for (const QString& text : client.texts()) {
                QVERIFY2(!text.contains(kPassword) && !text.contains("password="),
                         qPrintable(text));
            }
        };
        LoopbackServer server;
        server.greeting = historyFrame(5, {"u: hi"});
        {
            Client client(server.baseUrl());
            client.signIn();
            QVERIFY(client.appState.progressState.isConnecting);
            QTRY_COMPARE(client.conversations.currentConversationId, std::optional<qint64>(5));
            QVERIFY(!client.appState.progressState.isConnecting);
            // The server sees the query as it was sent. Decoding it fully and comparing it with
            // the originals shows that no character was lost or split off on the way.
            const QUrlQuery query(server.requestUrls.value(0));
            QCOMPARE(query.queryItemValue("username", QUrl::FullyDecoded), kUser);
            QCOMPARE(query.queryItemValue("password", QUrl::FullyDecoded), kPassword);
            QCOMPARE(server.requestUrls.value(0).path(), QString("/ws"));
            QVERIFY(log_.lines().contains("[WS] Connecting to WebSocket: " +
                                          WebSocketService::loggedUrl(server.baseUrl())));
            // The loss of a channel that was up: its reason goes into the log when ignored.
            client.connection().isIntentionalDisconnect = true;
            server.drop();
            // The flag is taken back when the loss has been handled, so waiting for it is waiting
            // for the log line below.
            QTRY_VERIFY(!client.connection().isIntentionalDisconnect);
            // Only the start of the reason is compared, which fits both "Connection closed" and
            // "Connection Error: ".
            QVERIFY(log_.text().contains("Ignoring connection loss during intentional disconnect: "
                                         "Connection "));
            verifyTextsHideThePassword(client);
        }
        // A refused and a rejected attempt; the ignored loss writes its reason into the log.
        for (const QUrl& base : {refusingUrl(), RejectingServer().baseUrl()}) {
            Client client(base);
            client.signIn();
            // Nothing has run the event loop since signIn, so the flag is up before the loss can
            // arrive.
            client.connection().isIntentionalDisconnect = true;
            QTRY_VERIFY(!client.connection().isIntentionalDisconnect);
            QVERIFY2(log_.text().contains("Ignoring connection loss during intentional disconnect: "
                                          "Connection Error: "),
                     qPrintable(log_.text()));
            verifyTextsHideThePassword(client);
        }
        RejectingServer rejecting;
        Client rejected(rejecting.baseUrl());
        rejected.signIn();
        // This loss is not marked as intentional, so it takes the ordinary path: it is counted,
        // and its error goes into the log that is searched below.
        QTRY_COMPARE(rejected.connection().reconnectAttempts, 1);

        const QString logged = log_.text();
        QVERIFY(logged.contains("WebSocket Stream Error"));
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(kPassword));
        // The short "Zq&9" also finds a password that was cut off further on, for instance at its
        // hash sign, which a search for the whole text would miss.
        for (const QString& secret :
             {kPassword, encoded, QString("password="), QString("username="), QString("Zq&9")}) {
            QVERIFY2(!logged.contains(secret), qPrintable(secret));
        }
    }

    void redactionRemovesTheQueryWherever() {
        WebSocketService service(QUrl("https://chat.example.org"));
        // A result that converts to false means that the attempt has begun. The event loop does
        // not run in this test, so no answer from the host is needed or handled.
        QVERIFY(!service.connect(kUser, kPassword));
        const QUrl url =
            WebSocketService::channelUrl(QUrl("https://chat.example.org"), kUser, kPassword);
        const QString full = QString::fromLatin1(url.toEncoded());
        // The decoded form holds spaces in both the user name and the password. A redaction that
        // ended at the first space would leave "smith&password=" and the password behind.
        const QString decoded =
            "wss://chat.example.org/ws?username=" + kUser + "&password=" + kPassword;
        const QString text = "failed: " + full + " and again " + decoded + " end";
        QCOMPARE(service.redact(text),
                 "failed: wss://chat.example.org/ws and again wss://chat.example.org/ws end");
        service.disconnect();
    }

    // A listener has both onError and onDone, and one refused opening must still count once: one
    // attempt, one wait of a second, one log line.
    void aRefusedConnectionIsOneLoss() {
        Client client(refusingUrl());
        client.signIn();
        QTRY_COMPARE(client.connection().reconnectAttempts, 1);
        // Shows that something does not happen: no second attempt follows within this time.
        QTest::qWait(100);
        QCOMPARE(client.connection().reconnectAttempts, 1);
        QCOMPARE(client.secondsUntilAttempt(), 1);
        QVERIFY(client.connection().isReconnecting);
        // No history has come, so the screen goes on waiting for it through the reconnection.
        QVERIFY(client.conversations.isLoadingHistory);
        QVERIFY(!client.controller->isConnected());
        QCOMPARE(log_.count("[WS] Scheduling reconnection attempt 1 in 0:00:01.000000"), 1);
        // The line above looks for the first attempt alone; this one also rules out a scheduled
        // attempt with another number.
        QCOMPARE(log_.lines().filter("Scheduling reconnection").size(), 1);
    }

    // What a frame changes and every tick of a countdown redraw the screen; an attempt that
    // falls due while a channel is open leaves it be.
    void framesAndTicksRedrawAndADueAttemptLeavesAnOpenChannel() {
        LoopbackServer server;
        server.greeting = historyFrame(5, {"u: hi"});
        Client client(server.baseUrl());
        client.signIn();
        QTRY_COMPARE(client.conversations.currentConversationId, std::optional<qint64>(5));
        // Taken once the history is in, so that the next difference belongs to the status frame
        // alone.
        int redraws = client.redraws;
        server.send(R"({"type":"conversation_status","is_processing":true})");
        QTRY_VERIFY(client.appState.progressState.isProcessing);
        QCOMPARE(client.redraws, redraws + 1);

        client.controller->scheduleReconnection();
        // Read again after the scheduling, so that a redraw caused by the scheduling itself is not
        // counted as a tick.
        redraws = client.redraws;
        // The first wait is one second, so this single step is the countdown's tick and also
        // brings the attempt due. The one redraw shows that the skipped attempt adds none.
        client.clock.advance(1s);
        QCOMPARE(client.redraws, redraws + 1);
        QVERIFY(
            log_.lines().contains("[WS] Timer fired but skipped: mounted=true, connected=true"));
        QVERIFY(client.controller->isConnected());
        QCOMPARE(server.requestUrls.size(), 1);
    }

    void refusedAttemptsBackOffWithoutLimit() {
        Client client(refusingUrl());
        client.signIn();
        QList<qint64> waits;
        // Each pass waits for the loss of one attempt, notes the wait it led to and moves the
        // clock by just that much, which starts the next attempt.
        for (int attempt = 1; attempt <= 6; ++attempt) {
            QTRY_COMPARE(client.connection().reconnectAttempts, attempt);
            waits << client.secondsUntilAttempt();
            // Only the first opening shows the connecting progress.
            QCOMPARE(client.appState.progressState.isConnecting, attempt == 1);
            // Cleared by hand so that the next pass would notice a later attempt that raised it
            // again.
            client.appState.progressState.isConnecting = false;
            client.clock.advance(std::chrono::seconds(waits.last()));
        }
        QTRY_COMPARE(client.connection().reconnectAttempts, 7);
        // The waits grow up to a minute and then stay there; the sixth still leads to a seventh
        // attempt. That makes seven losses but six timer lines, as signIn made the first attempt.
        QCOMPARE(waits, QList<qint64>({1, 5, 10, 30, 60, 60}));
        QCOMPARE(log_.count("[WS] Timer fired: Attempting connection..."), 6);
    }

    void aDropMidReplyIsMendedByTheNextHistory() {
        LoopbackServer server;
        server.greeting = historyFrame(5, {"u: question"});
        Client client(server.baseUrl());
        client.signIn();
        QTRY_COMPARE(client.texts(), QStringList{"u: question"});
        server.send(R"({"type":"message_start","message_id":"m1","conversation_id":5})");
        server.send(R"({"type":"message_delta","delta":"Hel","conversation_id":5})");
        // The delta has opened the reply above the question, and the streaming message is still
        // unfinished when the channel drops.
        QTRY_COMPARE(client.texts(), QStringList({"Hel", "u: question"}));

        // Set before the drop, so that the next connection gets the finished reply. The history
        // has to replace the stored messages: if it were added to them, "Hel" would remain beside
        // "Hello".
        server.greeting = historyFrame(5, {"u: question", "Hello"});
        server.drop();
        QTRY_COMPARE(client.connection().reconnectAttempts, 1);
        QVERIFY(client.connection().isReconnecting);
        client.clock.advance(1s);
        QTRY_VERIFY(!client.connection().isReconnecting);
        QTRY_COMPARE(client.texts(), QStringList({"Hello", "u: question"}));
        QCOMPARE(client.messages.messages[0]->type(), QString("assistant"));
        QVERIFY(!client.messages.streamingMessageId);
        // With the count back at zero the next loss starts again with a wait of one second, as the
        // second drop below shows.
        QCOMPARE(client.connection().reconnectAttempts, 0);
        QVERIFY(!client.conversations.isLoadingHistory);
        QCOMPARE(client.clock.activeTimerCount(), 0);
        QCOMPARE(server.sockets.size(), 2);
        // Mending a drop does not ask for the conversations again; a resume does, as
        // aWakeUpGetsAFreshChannelAndSyncs checks.
        QCOMPARE(client.syncs, 0);

        // Without a history after it, the notice stays until the next opening.
        server.greeting = R"({"type":"ping"})";
        server.drop();
        QTRY_COMPARE(client.connection().reconnectAttempts, 1);
        client.clock.advance(1s);
        QTRY_COMPARE(client.texts().value(0), QString("Reconnected successfully!"));
        client.controller->reconnectNow();
        // Checked without waiting: the notice has to be gone when reconnectNow returns, before the
        // new channel can have delivered anything.
        QCOMPARE(client.texts().value(0), QString("Hello"));
    }

    void aWakeUpGetsAFreshChannelAndSyncs() {
        LoopbackServer server;
        server.greeting = historyFrame(5, {"u: hi"});
        Client client(server.baseUrl());
        client.signIn();
        QTRY_VERIFY(!client.conversations.isLoadingHistory);
        // Kept for comparing addresses only. The resume replaces this service, so the pointer must
        // not be dereferenced afterwards.
        WebSocketService* first = client.controller->webSocketService();

        client.appState.lifecycle.didChangeAppLifecycleState(AppLifecycleState::Paused);
        client.appState.lifecycle.didChangeAppLifecycleState(AppLifecycleState::Resumed);
        // The channel was still open, yet the resume has to replace it, and within the call.
        QVERIFY(client.controller->webSocketService() != first);
        QTRY_COMPARE(client.syncs, 1);
        QTRY_COMPARE(server.sockets.size(), 2);
        // Shows that something does not happen: no reconnection is scheduled within this time.
        QTest::qWait(100);
        // Giving up the old channel must not count as a loss, or a reconnection would compete with
        // the fresh channel.
        QCOMPARE(client.connection().reconnectAttempts, 0);
        QCOMPARE(client.clock.activeTimerCount(), 0);
        QVERIFY(client.controller->isConnected());
        QVERIFY(!client.texts().contains("Reconnected successfully!"));
    }

    void aLossInTheBackgroundWaitsForTheResume() {
        LoopbackServer server;
        server.greeting = historyFrame(5, {"u: hi"});
        Client client(server.baseUrl());
        client.signIn();
        QTRY_VERIFY(!client.conversations.isLoadingHistory);
        client.appState.lifecycle.didChangeAppLifecycleState(AppLifecycleState::Paused);
        server.drop();
        QTRY_VERIFY(!client.controller->isConnected());
        QVERIFY(client.conversations.isLoadingHistory);
        // While the app is paused the loss starts no countdown; the resume below opens the channel
        // without the clock being advanced.
        QCOMPARE(client.clock.activeTimerCount(), 0);
        client.appState.lifecycle.didChangeAppLifecycleState(AppLifecycleState::Resumed);
        QTRY_COMPARE(client.syncs, 1);
        QTRY_VERIFY(!client.conversations.isLoadingHistory);
        QVERIFY(!client.appState.progressState.isConnecting);
    }

    void closingOnPurposeSchedulesNothing() {
        LoopbackServer server;
        server.greeting = historyFrame(5, {});
        Client client(server.baseUrl());
        client.signIn();
        QTRY_VERIFY(!client.conversations.isLoadingHistory);
        client.controller->closeChannel();
        // The channel counts as closed as soon as closeChannel returns, while the end of the
        // connection is reported later through the event loop. The intentional mark has to last
        // until then, or that end would schedule a reconnection.
        QVERIFY(!client.controller->isConnected());
        QTRY_VERIFY(!client.connection().isIntentionalDisconnect);
        QVERIFY(log_.lines().contains(
            "[WS] Ignoring connection loss during intentional disconnect: Connection closed"));
        // Shows that something does not happen: no reconnection is scheduled within this time.
        QTest::qWait(50);
        QCOMPARE(client.clock.activeTimerCount(), 0);
        QCOMPARE(client.connection().reconnectAttempts, 0);
    }

    void writesFailUnlessTheChannelIsOpen() {
        LoopbackServer server;
        server.greeting = historyFrame(5, {});
        Client client(server.baseUrl());
        QVERIFY(!client.controller->isConnected());
        client.signIn();
        WebSocketService* service = client.controller->webSocketService();
        // isConnected is already true while the opening is under way, so it does not say that a
        // write can succeed; the early sendText fails before the handshake is done.
        QVERIFY(client.controller->isConnected());
        QVERIFY(!service->sendText("early").ok);
        // The history can only arrive over an open channel, which makes its end of loading the
        // sign that writes work.
        QTRY_VERIFY(!client.conversations.isLoadingHistory);
        const auto sent = service->sendText(R"({"message":"hi","conversation_id":5})");
        QVERIFY(sent.ok);
        QTRY_COMPARE(server.received, QStringList{R"({"message":"hi","conversation_id":5})"});
        client.controller->closeChannel();
        // The service is still there after closeChannel, and a write to it has to report a failure
        // with a reason.
        const auto late = service->sendText("late");
        QVERIFY(!late.ok);
        QVERIFY(!late.error.isEmpty());
    }

    void aBinaryFrameOnlyEndsTheConnecting() {
        LoopbackServer server;
        Client client(server.baseUrl());
        // Sets up the state after two failed attempts by hand, so that the first frame to arrive
        // has a reconnection to end.
        client.connection().reconnectAttempts = 2;
        client.connection().isReconnecting = true;
        client.signIn();
        // signIn has just marked this as a first opening. Unmarking it before the event loop runs
        // makes the binary frame count as the end of a reconnection, with its notice.
        client.connection().isInitialConnection = false;
        QTRY_COMPARE(server.sockets.size(), 1);
        // The content would be shown as a reply if it came as text, like the frame sent below.
        // Here only the notice appears.
        server.sockets[0]->sendBinaryMessage(R"({"response":"binary"})");
        QTRY_VERIFY(!client.connection().isReconnecting);
        QCOMPARE(client.texts(), QStringList{"Reconnected successfully!"});
        server.send(R"({"response":"text"})");
        QTRY_COMPARE(client.texts(), QStringList({"text", "Reconnected successfully!"}));
    }

    void anUnusableUrlIsALossAtOnce() {
        Client client(QUrl("http://"));
        client.signIn();
        // Compared without waiting, since the loss is handled inside signIn.
        QCOMPARE(client.connection().reconnectAttempts, 1);
        const QStringList lines = log_.lines();
        // Both lines carry their cause.
        QVERIFY(lines.contains(
            "Error initializing WebSocket connection: Invalid channel URL: ws:///ws"));
        QVERIFY(lines.contains("Error connecting WebSocket: Invalid channel URL: ws:///ws"));
        QVERIFY(!client.controller->isConnected());
    }

    void aMessageBeyondTheLimitClosesTheChannel() {
        LoopbackServer server;
        // The second argument is the largest message accepted. With one-byte letters 1024
        // characters just fit, and 1025 close the channel without being delivered.
        WebSocketService service(server.baseUrl(), 1024);
        QStringList frames;
        bool ended = false;
        service.listen({
            .onData =
                [&](const ChannelFrame& frame) {
                    frames << QString::fromUtf8(frame.text.value_or("binary"));
                },
            .onError = [](const ChannelError&) {},
            .onDone = [&] { ended = true; },
        });
        QVERIFY(!service.connect(kUser, kPassword));
        QTRY_COMPARE(server.sockets.size(), 1);
        server.send(QString(1024, 'a'));
        QTRY_COMPARE(frames.size(), 1);
        server.send(QString(1025, 'b'));
        QTRY_VERIFY(ended);
        QCOMPARE(frames.size(), 1);
        QVERIFY2(log_.text().contains("WARNING Tarvo     : The channel was closed: a message was "
                                      "too big: "),
                 qPrintable(log_.text()));
    }

    // A large frame is handed on later than the frames before it, and nothing overtakes it.
    void aLargeFrameKeepsItsPlace() {
        LoopbackServer server;
        WebSocketService service(server.baseUrl());
        // 1,048,576 letters of two bytes in UTF-8 and one character of four, which is a surrogate
        // pair in the QString: 2,097,156 bytes in all.
        const QString large = QString(1 << 20, QChar(0x00E4)) + "\U0001F600";
        QStringList events;
        service.listen({
            .onData =
                [&](const ChannelFrame& frame) {
                    const QString text = QString::fromUtf8(frame.text.value_or("binary"));
                    // The long text is shortened only if it arrived unchanged; a damaged one would
                    // fail the comparison below.
                    events << (text == large ? "large" : text);
                },
            .onError = [](const ChannelError&) {},
            .onDone = [&] { events << "done"; },
        });
        QVERIFY(!service.connect(kUser, kPassword));
        QTRY_COMPARE(server.sockets.size(), 1);
        // All frames and the close are queued before the event loop runs again, so the later ones
        // can be waiting while the large one is handled.
        server.send("before");
        server.send(large);
        server.send("after");
        server.sockets[0]->sendBinaryMessage("b");
        server.sockets[0]->close();
        QTRY_COMPARE(events, QStringList({"before", "large", "after", "binary", "done"}));
    }

    // glibc serves blocks from the heap once it has freed a mapped block as large, so the next
    // large frame grew in the heap and left its room resident. Once a large frame has come, a
    // large block is mapped on its own whatever was freed before.
    void afterALargeFrameLargeBlocksStayMapped() {
#if defined(__GLIBC__)
        LoopbackServer server;
        WebSocketService service(server.baseUrl());
        int frames = 0;
        service.listen({
            .onData = [&](const ChannelFrame&) { ++frames; },
            .onError = [](const ChannelError&){},
            .onDone = []{},
        });
        QVERIFY(!service.connect(kUser, kPassword));
        QTRY_COMPARE(server.sockets.size(), 1);
        server.send(QString(2 << 20, 'x'));
        QTRY_COMPARE(frames, 1);
        {
            // Freeing a mapped block of 24 MiB would normally raise glibc's threshold for mapping
            // to that size, and the 20 MiB block below would then come from the heap.
            const QByteArray larger(24 << 20, 'a');
            QCOMPARE(larger.back(), 'a');
        }
        // hblkhd counts the bytes in mapped blocks, so it has to grow by at least the size of the
        // next block.
        const std::size_t mapped = mallinfo2().hblkhd;
        const QByteArray block(20 << 20, 'b');
        QVERIFY2(mallinfo2().hblkhd >= mapped + block.size(),
                 qPrintable(QString("%1 bytes mapped before the block, %2 after")
                                .arg(mapped)
                                .arg(mallinfo2().hblkhd)));
#else
        QSKIP("the heap's figures come from glibc");
#endif
    }

    // Frames that wait behind a large one are dropped once the program closes the channel.
    void framesWaitingWhenTheChannelClosesAreDropped() {
        LoopbackServer server;
        WebSocketService service(server.baseUrl());
        QStringList events;
        service.listen({
            .onData =
                [&](const ChannelFrame& frame) {
                    events << QString::number(frame.text->size());
                    // Called from within the delivery of the large frame, while "after" still
                    // waits. The end is reported all the same, so "done" is expected but no second
                    // size.
                    service.disconnect();
                },
            .onError = [](const ChannelError&) {},
            .onDone = [&] { events << "done"; },
        });
        QVERIFY(!service.connect(kUser, kPassword));
        QTRY_COMPARE(server.sockets.size(), 1);
        server.send(QString(1 << 20, 'a'));
        server.send("after");
        QTRY_VERIFY(events.contains("done"));
        QCOMPARE(events, QStringList({QString::number(1 << 20), "done"}));
    }

    // A listener may end the service while frames still wait behind a large one.
    void aServiceEndedByAQueuedFrameDeliversNoMore() {
        LoopbackServer server;
        auto service = std::make_unique<WebSocketService>(server.baseUrl());
        QStringList events;
        service->listen({
            .onData =
                [&](const ChannelFrame& frame) {
                    events << QString::number(frame.text->size());
                    // Must stay the last statement: the service is destroyed during its own
                    // callback, and the listener with its captures may go with it.
                    service.reset();
                },
            .onError = [](const ChannelError&) {},
            .onDone = [&] { events << "done"; },
        });
        QVERIFY(!service->connect(kUser, kPassword));
        QTRY_COMPARE(server.sockets.size(), 1);
        server.send(QString(1 << 20, 'a'));
        server.send("after");
        QTRY_VERIFY(!service);
        // Shows that something does not happen: no frame after the large one is delivered within
        // this time.
        QTest::qWait(100);
        // Not even "done" follows, as a destroyed service has nobody left to tell.
        QCOMPARE(events, QStringList{QString::number(1 << 20)});
    }

    void nothingHappensWhileSignedOut() {
        Client client(refusingUrl());
        client.session.isLoggedIn = false;
        client.controller->connectWebSocket();
        // The second call is signed in but comes after the app state was disposed of, so each call
        // is stopped by a different condition.
        client.session.isLoggedIn = true;
        client.appState.dispose();
        client.controller->connectWebSocket();
        QVERIFY(!client.controller->webSocketService());
        // Neither call may log, redraw or create a service. All of it is checked at once, because
        // both calls have to return before they start anything.
        QVERIFY(log_.lines().isEmpty());
        QCOMPARE(client.redraws, 0);
    }
};

// Runs the tests with a QCoreApplication: sockets need an event loop, but no display.
QTEST_GUILESS_MAIN(TestChannelConnection)
#include "test_channel_connection.moc"
