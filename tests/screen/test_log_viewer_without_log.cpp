// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The log viewer of a process whose log was never set up. A process of its own: once the log is
// set up it stays so until the process ends.

#include "clock/manual_clock.h"
#include "screen/chat_screen_state.h"
#include "screen/notification_service.h"

#include <QTemporaryDir>
#include <QTest>

class TestLogViewerWithoutLog : public QObject {
    Q_OBJECT

private slots:
    void logViewerWithoutAFile() {
        ManualClock clock;
        ChatScreenState screen(AppConfig{"http://127.0.0.1:8765"}, clock);
        NotificationService& notifications = *screen.notifications();
        QStringList copied;
        notifications.copyToClipboard = [&](const QString& text) { copied << text; };
        screen.showLogs();
        QVERIFY(notifications.logsVisible());
        QCOMPARE(notifications.logsText(), QString("Log file not available"));
        QCOMPARE(notifications.logFilePath(), QString());
        notifications.copyLogPath();
        QVERIFY(copied.isEmpty());
        QVERIFY(!notifications.visible());

        // Without a file the note names the folder the program writes its logs to.
        QTemporaryDir state;
        const QByteArray home = qgetenv("HOME");
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        QCOMPARE(notifications.logsLocation(), "Logs stored in " + state.path() + "/tarvo/logs");
        qunsetenv("XDG_STATE_HOME");
        qunsetenv("HOME");
        QCOMPARE(notifications.logsLocation(), QString("Logs are not stored on this system"));
        qputenv("HOME", home);
    }
};

QTEST_GUILESS_MAIN(TestLogViewerWithoutLog)
#include "test_log_viewer_without_log.moc"
