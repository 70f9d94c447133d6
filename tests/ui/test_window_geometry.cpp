// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

// The config folder is a temporary one; the offscreen platform has one screen of 800 x 800.
class TestWindowGeometry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    }

    void init() { stored().clear(); }

    void comesBackWhereItWasClosed_data() {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximized") << true;
    }

    void comesBackWhereItWasClosed() {
        QFETCH(bool, maximized);
        const QRect placed(40, 50, 420, 500);
        {
            QWindow window;
            window.resize(300, 400);
            WindowGeometry geometry(&window);
            QCOMPARE(window.size(), QSize(300, 400));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QSignalSpy moved(&window, &QWindow::xChanged);
            window.setGeometry(placed);
            QTRY_VERIFY(!moved.isEmpty());
            if (maximized) {
                QSignalSpy resized(&window, &QWindow::widthChanged);
                window.setWindowState(Qt::WindowMaximized);
                QTRY_VERIFY(!resized.isEmpty());
                QVERIFY(window.geometry() != placed);
            }
            window.close();
        }
        // Geometry only, in tarvo/tarvo.conf of the config folder.
        QVERIFY(QFile::exists(config_.filePath("tarvo/tarvo.conf")));
        QCOMPARE(stored().allKeys(), QStringList({"window/geometry", "window/maximized"}));

        QWindow window;
        WindowGeometry geometry(&window);
        QCOMPARE(window.geometry(), placed);
        QCOMPARE(window.windowStates().testFlag(Qt::WindowMaximized), maximized);
    }

    void staysWithinReach_data() {
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("on the screen")
            << QVariant(QRect(100, 80, 400, 300)) << QRect(100, 80, 400, 300);
        QTest::newRow("partly off the screen, title bar reachable")
            << QVariant(QRect(500, 700, 400, 300)) << QRect(500, 700, 400, 300);
        QTest::newRow("on a monitor that is gone")
            << QVariant(QRect(1920, 100, 400, 300)) << QRect(200, 250, 400, 300);
        QTest::newRow("title bar above the screen")
            << QVariant(QRect(100, -400, 400, 500)) << QRect(200, 150, 400, 500);
        QTest::newRow("larger than the screen")
            << QVariant(QRect(0, 0, 1600, 1200)) << QRect(0, 0, 800, 800);
        QTest::newRow("gone and larger than the screen")
            << QVariant(QRect(-3000, 0, 1000, 700)) << QRect(0, 50, 800, 700);
        QTest::newRow("not a rectangle") << QVariant("garbage") << QRect(0, 0, 300, 400);
        QTest::newRow("empty") << QVariant(QRect(10, 10, 0, 0)) << QRect(0, 0, 300, 400);
    }

    void staysWithinReach() {
        QFETCH(QVariant, saved);
        QFETCH(QRect, expected);
        stored().setValue("window/geometry", saved);
        QWindow window;
        window.setGeometry(0, 0, 300, 400);
        WindowGeometry geometry(&window);
        QCOMPARE(window.geometry(), expected);
        QVERIFY(!window.windowStates().testFlag(Qt::WindowMaximized));
    }

private:
    static QSettings stored() { return QSettings("tarvo", "tarvo"); }

    QTemporaryDir config_;
};

QTEST_MAIN(TestWindowGeometry)
#include "test_window_geometry.moc"
