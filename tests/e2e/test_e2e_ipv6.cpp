// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The screen state end to end against the development service on the IPv6 loopback address:
// sign-in, the live channel and a reply, with the service's host an IPv6 literal.

#include "../log_capture.h"
#include "clock/clock.h"
#include "screen/chat_screen_state.h"
#include "service_process.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Upper bound in milliseconds for one wait. The QTRY macros poll and go on as soon as the
// condition holds, so only a failing run takes this long.
constexpr int kWaitMs = 15000;

// Port 0 asks for whatever port is free, so a busy port can't pass for a missing address. The
// probe stops listening when it goes out of scope.
bool hasIpv6Loopback() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

} // namespace

class TestE2eIpv6 : public QObject {
    Q_OBJECT

    LogCapture log_;

private slots:
    void chatOverTheIpv6Loopback() {
        if (!hasIpv6Loopback())
            QSKIP("This machine has no IPv6 loopback address: the channel to [::1] is not tried");
        QTemporaryDir data;
        ServiceProcess service(data.path(), {"--stream-delay-ms", "0"}, "[::1]:0");
        QVERIFY(service.start());
        // The address is known only after start(), because the service was given port 0. The
        // brackets must survive, or the colons of the address would run into the port.
        QVERIFY2(service.baseUrl().startsWith("http://[::1]:"), qPrintable(service.baseUrl()));

        SystemClock clock;
        ChatScreenState screen(AppConfig{.serviceBaseUrl = service.baseUrl()}, clock);
        screen.initState();
        screen.signIn()->usernameController()->setText("demo");
        screen.signIn()->passwordController()->setText("demo");
        screen.signIn()->login();
        QTRY_VERIFY_WITH_TIMEOUT(screen.signIn()->isLoggedIn(), kWaitMs);
        // A message needs both the open channel and the loaded history, which finish
        // independently.
        QTRY_VERIFY_WITH_TIMEOUT(screen.context().channel->isConnected() &&
                                     !screen.context().conversationService.isLoadingHistory,
                                 kWaitMs);
        QVERIFY(screen.context().conversationService.currentConversationId);
        QVERIFY(log_.lines().contains(
            "[WS] Connecting to WebSocket: ws://[::1]:" + QString::number(service.port()) + "/ws"));

        screen.timeline()->messageController()->setText("/long 40");
        screen.timeline()->sendMessage();
        const auto replied = [&] {
            // The newest message is at the front. A reply still streaming is shorter than the 40
            // characters asked for, so the size check also waits for its end.
            const auto& messages = screen.context().messageService.messages;
            return !messages.isEmpty() && messages.front()->type() == "assistant" &&
                   messages.front()->text().size() == 40;
        };
        QTRY_VERIFY_WITH_TIMEOUT(replied(), kWaitMs);
        // Zero attempts means the first connection held for the whole exchange.
        QCOMPARE(screen.context().appState->connectionState.reconnectAttempts, 0);
    }
};

QTEST_GUILESS_MAIN(TestE2eIpv6)
#include "test_e2e_ipv6.moc"
