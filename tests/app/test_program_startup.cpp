// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The program's start-up as tarvo runs it, in this process: what comes before the window's first
// frame and what waits for it.

#include "app/startup.h"
#include "screen/chat_screen_state.h"

#include <QIcon>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

class TestProgramStartup : public QObject {
    Q_OBJECT

public:
    explicit TestProgramStartup(Application& app)
        : app_(app) {}

private slots:
    // The first frame shows the sign-in form without waiting for the window's icon; the icon
    // comes with the next turn of the event loop.
    void theWindowsIconComesAfterItsFirstFrame() {
        bool iconAtFirstFrame = true;
        bool iconAfter = false;
        const int status = runProgram(app_, AppConfig{QStringLiteral("http://127.0.0.1:9")},
                                      [&](QQuickWindow& window, ChatScreenState&) {
                                          QObject::connect(
                                              &window, &QQuickWindow::frameSwapped, &window,
                                              [&] {
                                                  iconAtFirstFrame = !window.icon().isNull();
                                                  QMetaObject::invokeMethod(
                                                      &window,
                                                      [&] {
                                                          iconAfter = !window.icon().isNull();
                                                          QCoreApplication::exit(0);
                                                      },
                                                      Qt::QueuedConnection);
                                              },
                                              static_cast<Qt::ConnectionType>(
                                                  Qt::DirectConnection | Qt::SingleShotConnection));
                                      });
        QCOMPARE(status, 0);
        QVERIFY(!iconAtFirstFrame);
        QVERIFY(iconAfter);
    }

private:
    Application& app_;
};

int main(int argc, char** argv) {
    // The log and the settings of this run stay in a folder of its own.
    const QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        qputenv(name, home.path().toLocal8Bit());
    nameProgram();
    Application app(argc, argv);
    TestProgramStartup test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "test_program_startup.moc"
