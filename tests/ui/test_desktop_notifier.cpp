// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "../log_capture.h"
#include "clock/manual_clock.h"
#include "screen/chat_screen_state.h"
#include "ui/desktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// Doubles as the interface name in the Sync call, so it has to stay equal to the D-Bus Interface
// class info of the fake server.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A session bus of the test's own: a dbus-daemon on a socket in a temporary folder, with the
// policy of the standard session bus and nothing else of the system's set-up.
class PrivateBus {
public:
    // Blocks until the daemon has printed its address. Every way of failing leaves address_ empty,
    // which is why tests check address() before they connect.
    PrivateBus() {
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        // With unix:dir the daemon picks the socket's file name inside the folder itself, so the
        // full address is known only from what it prints.
        config.write(QStringLiteral("<busconfig>"
                                    "<type>session</type>"
                                    "<listen>unix:dir=%1</listen>"
                                    "<auth>EXTERNAL</auth>"
                                    "<policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/>"
                                    "<allow own=\"*\"/>"
                                    "</policy>"
                                    "</busconfig>")
                         .arg(dir_.path())
                         .toUtf8());
        // Closing flushes the buffered text, so the daemon finds a complete file when it starts.
        config.close();
        // Without --nofork the daemon could detach from this process, and the kill() in the
        // destructor would miss it.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                       QStringLiteral("--config-file=") + config.fileName()});
        if (daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }

    // Empty when the daemon did not start.
    const QString& address() const { return address_; }

private:
    // Declared before daemon_ and so destroyed after it: the folder with the socket outlives the
    // process.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

} // namespace

// What a desktop's notification server receives, call by call.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };
    QList<Call> calls;

public slots:
    // The parameter types form the D-Bus signature susssasa{sv}i. With another type here, a
    // standard Notify call would no longer match this slot.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        // The id is taken after the append, so the first call gets 1 and the second 2. Zero is not
        // a valid id, since in replacesId it means that nothing is replaced.
        return static_cast<uint>(calls.size());
    }
    // The test's own method, not the desktop's: calls on one connection arrive in order, so once
    // this one is answered every call sent before it has been received.
    void Sync() {}
};

class TestDesktopNotifier : public QObject {
    Q_OBJECT

private slots:
    void notifiesOnlyWhileTheWindowIsInactive() {
        PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon (Debian package dbus-daemon) must run");
        // Qt keeps connections by name for the whole process and hands back the existing one when
        // a name is reused, so each test needs names of its own.
        QDBusConnection server = QDBusConnection::connectToBus(bus.address(), "server");
        FakeNotificationServer notifications;
        // The object is exported before the name is claimed, so whoever sees the service can
        // already call it.
        QVERIFY(server.registerObject(kPath, &notifications, QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(kService));
        QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "client");
        QVERIFY(client.isConnected());
        // Sends Sync on the notifier's own connection, behind any Notify already sent. The call
        // must not block: the fake server lives in this same thread and can answer only while
        // QTRY_VERIFY runs the event loop.
        const auto sync = [&] {
            const QDBusPendingCall call = client.asyncCall(
                QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Sync")));
            QTRY_VERIFY(call.isFinished());
            QVERIFY2(!call.isError(), qPrintable(call.error().message()));
        };

        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        QWindow chat;
        chat.show();
        // Activation is asynchronous. Without this wait the signals below could be emitted while
        // the window is still inactive.
        QVERIFY(QTest::qWaitForWindowActive(&chat));
        DesktopNotifier notifier(&chat, screen.timeline(), client);

        emit screen.timeline()->replyFinished("Trip plans", "Here is the plan.");
        emit screen.timeline()->approvalRequested("Trip plans", "search");
        // A count of zero proves something only after the round trip; before it, a Notify might
        // still be on its way.
        sync();
        QCOMPARE(notifications.calls.size(), 0);

        QWindow other;
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!chat.isActive());

        // Same arguments as in the silent case above, so the window's activity is the only
        // difference.
        emit screen.timeline()->replyFinished("Trip plans", "Here is the plan.");
        sync();
        QCOMPARE(notifications.calls.size(), 1);
        // Refers into the list, which may reallocate on the next append, so it is not used after
        // the second signal.
        const FakeNotificationServer::Call& reply = notifications.calls[0];
        QCOMPARE(reply.appName, QString("Tarvo"));
        QCOMPARE(reply.replacesId, 0U);
        QCOMPARE(reply.appIcon, QString("tarvo"));
        QCOMPARE(reply.summary, QString("Trip plans"));
        QCOMPARE(reply.body, QString("Here is the plan."));
        QVERIFY(reply.actions.isEmpty());
        QVERIFY(reply.hints.isEmpty());
        // By the notification protocol, -1 leaves the display time to the server.
        QCOMPARE(reply.expireTimeout, -1);

        emit screen.timeline()->approvalRequested("Trip plans", "search");
        sync();
        QCOMPARE(notifications.calls.size(), 2);
        QCOMPARE(notifications.calls[1].summary, QString("Trip plans"));
        QCOMPARE(notifications.calls[1].body, QString("Tool approval required: search"));
        QVERIFY(!log_.text().contains("Desktop notification failed"));
    }

    // The session bus is found when the first notification goes out, not when the window
    // starts: a bus that only comes up later is the one used.
    void theSessionBusIsOpenedAtTheFirstNotification() {
        QTemporaryDir nowhere;
        // Names a socket that does not exist, so a connection opened while the notifier is
        // constructed would fail.
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + nowhere.filePath("bus")).toUtf8());
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        // Never shown and therefore never active, so the notification is not held back.
        QWindow chat;
        DesktopNotifier notifier(&chat, screen.timeline());

        PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon (Debian package dbus-daemon) must run");
        QDBusConnection server = QDBusConnection::connectToBus(bus.address(), "lateServer");
        FakeNotificationServer notifications;
        QVERIFY(server.registerObject(kPath, &notifications, QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(kService));
        // Set only after the notifier exists and the service is registered, so the emit below is
        // the first moment at which a lookup can succeed.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

        emit screen.timeline()->replyFinished("Trip plans", "Here is the plan.");
        // There is no client connection here to sync on, so the check polls while the event loop
        // delivers the call.
        QTRY_COMPARE(notifications.calls.size(), 1);
        QCOMPARE(notifications.calls[0].body, QString("Here is the plan."));
    }

    void withoutServerOrBusOnlyLogs_data() {
        QTest::addColumn<bool>("busRuns");
        // The bus accepts the connection, but nobody owns the service name, so the failure comes
        // back as an error reply.
        QTest::newRow("no notification server") << true;
        QTest::newRow("no session bus") << false;
    }

    void withoutServerOrBusOnlyLogs() {
        QFETCH(bool, busRuns);
        PrivateBus bus;
        QTemporaryDir nowhere;
        const QString address = busRuns ? bus.address() : "unix:path=" + nowhere.filePath("bus");
        // The row's tag serves as connection name. A fixed name would give the second row the
        // connection of the first.
        QDBusConnection connection =
            QDBusConnection::connectToBus(address, QTest::currentDataTag());
        // Also catches a daemon that did not start: its empty address would leave the first row
        // unconnected.
        QCOMPARE(connection.isConnected(), busRuns);

        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        QWindow chat;
        DesktopNotifier notifier(&chat, screen.timeline(), connection);
        log_.mark();
        emit screen.timeline()->replyFinished("Trip plans", "Here is the plan.");
        // Polls because an error reply arrives asynchronously, and expects exactly one message for
        // the one signal.
        QTRY_COMPARE(log_.text().count("Desktop notification failed: "), 1);
    }

private:
    LogCapture log_;
};

QTEST_MAIN(TestDesktopNotifier)
#include "test_desktop_notifier.moc"
