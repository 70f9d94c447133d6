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

#include <algorithm>

namespace {

const QSize kDefault(1000, 720);
const QSize kMinimum(480, 320);
// A default QRect is null, which theWindowFitsItsScreen turns into an empty optional, so rows with
// kNone stand for a start with nothing remembered.
const QRect kNone;

// Screens as the window system gives them, in device pixels, with the desktop's panels left out.
using DeviceScreens = QList<QRect>;

// The screens as Qt reports them at the scale: in logical pixels, each rounded to the nearest.
QList<DisplayArea> atScale(const DeviceScreens& screens, qreal scale) {
    // Position and size are rounded apart, so the logical area can reach past the real screen:
    // 1366 device pixels at 1.5 are 910.67, reported as 911.
    QList<DisplayArea> areas;
    for (const QRect& s : screens)
        areas.append({QRect(qRound(s.x() / scale), qRound(s.y() / scale), qRound(s.width() / scale),
                            qRound(s.height() / scale)),
                      scale});
    return areas;
}

// The device pixels that the window system draws a window of this geometry on.
QRect inDevicePixels(const QRect& r, qreal scale) {
    // The way back from atScale need not return the same number: 911 logical pixels at 1.5 are
    // 1366.5, which qRound takes to 1367, one more than the screen has. Comparing in device pixels
    // is what exposes this.
    return {qRound(r.x() * scale), qRound(r.y() * scale), qRound(r.width() * scale),
            qRound(r.height() * scale)};
}

} // namespace

// The config folder is a temporary one; the offscreen platform has one screen of 800 x 800.
class TestWindowGeometry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        // The path counts only for settings objects made after it is set, so this comes before the
        // first call of stored().
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
        // The expected rectangles of fitsTheScreen are worked out for this area, so another
        // platform or scale stops the run here instead of failing row by row.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    }

    // Runs before each data row too, so no row starts with the geometry that another one left.
    void init() { stored().clear(); }

    void comesBackWhereItWasClosed_data() {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximized") << true;
    }

    void comesBackWhereItWasClosed() {
        QFETCH(bool, maximized);
        // Lies wholly on the 800 x 800 screen and differs from the starting size, so coming back
        // to it exactly can only be due to what was stored.
        const QRect placed(40, 50, 420, 500);
        {
            // The scope ends the first window and its WindowGeometry before the settings are read,
            // so the second pair has nothing but the stored values to go by.
            QWindow window;
            window.resize(300, 400);
            WindowGeometry geometry(&window);
            // With the store empty, attaching WindowGeometry leaves the window's own size as it
            // was.
            QCOMPARE(window.size(), QSize(300, 400));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The spy exists before the move, so a change reported at once is caught as well as
            // one that arrives through the event loop.
            QSignalSpy moved(&window, &QWindow::xChanged);
            window.setGeometry(placed);
            QTRY_VERIFY(!moved.isEmpty());
            if (maximized) {
                QSignalSpy resized(&window, &QWindow::widthChanged);
                window.setWindowState(Qt::WindowMaximized);
                QTRY_VERIFY(!resized.isEmpty());
                // Proves that maximizing really changed the geometry. Without it, the later
                // comparison with `placed` could not tell the normal geometry from the maximized
                // one.
                QVERIFY(window.geometry() != placed);
            }
            window.close();
        }
        // Geometry only, in tarvo/tarvo.conf of the config folder.
        QVERIFY(QFile::exists(config_.filePath("tarvo/tarvo.conf")));
        // Both keys are written in either row, and allKeys() gives them sorted. A further key in
        // the store fails the test.
        QCOMPARE(stored().allKeys(), QStringList({"window/geometry", "window/maximized"}));

        QWindow window;
        WindowGeometry geometry(&window);
        // Holds for the maximized row too: the stored rectangle is the one from before maximizing,
        // and the state comes back separately.
        QCOMPARE(window.geometry(), placed);
        QCOMPARE(window.windowStates().testFlag(Qt::WindowMaximized), maximized);
    }

    // The window's default is 1000 x 720 and its minimum 480 x 320 in these rows.
    void theWindowFitsItsScreen_data() {
        QTest::addColumn<DeviceScreens>("screens");
        QTest::addColumn<qreal>("scale");
        // An index into `screens`. It decides the screen when nothing is remembered; the
        // remembered rows are placed by where their rectangle lies.
        QTest::addColumn<int>("opening");
        QTest::addColumn<QRect>("remembered");
        QTest::addColumn<QRect>("expected");

        const DeviceScreens fullHd{{0, 0, 1920, 1080}};
        const DeviceScreens laptop{{0, 0, 1366, 768}};
        // A monitor at the laptop's right, its top level with the laptop's.
        const DeviceScreens docked{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};

        // Centred: (1920 - 1000) / 2 = 460 and (1080 - 720) / 2 = 180.
        QTest::newRow("1920x1080 at 1, first run")
            << fullHd << 1.0 << 0 << kNone << QRect(460, 180, 1000, 720);
        QTest::newRow("1280x800 at 1, first run, the default fits")
            << DeviceScreens{{0, 0, 1280, 800}} << 1.0 << 0 << kNone << QRect(140, 40, 1000, 720);
        QTest::newRow("1366x768 at 1, first run")
            << laptop << 1.0 << 0 << kNone << QRect(183, 24, 1000, 720);
        // 1092.8 x 614.4 logical pixels, which Qt rounds up to whole ones.
        QTest::newRow("1366x768 at 1.25, first run")
            << laptop << 1.25 << 0 << kNone << QRect(46, 24, 1000, 565);
        // The area is 911 x 512 logical pixels. A margin of 24 on each side leaves 863 x 464, and
        // the width expected is one less, as 911 is itself rounded up.
        QTest::newRow("1366x768 at 1.5, first run")
            << laptop << 1.5 << 0 << kNone << QRect(24, 24, 862, 464);
        QTest::newRow("1366x768 at 2, first run")
            << laptop << 2.0 << 0 << kNone << QRect(24, 24, 635, 336);
        // The area is 683 x 352 from y = 32. Margins would leave a height of 304, below the
        // minimum, so 320 is kept and centred: 32 + (352 - 320) / 2 = 48.
        QTest::newRow("1366x768 at 2 under a top panel, first run: the margin gives way")
            << DeviceScreens{{0, 64, 1366, 704}} << 2.0 << 0 << kNone << QRect(24, 48, 635, 320);
        QTest::newRow("1920x1080 at 2 under a top panel, first run")
            << DeviceScreens{{0, 64, 1920, 1016}} << 2.0 << 0 << kNone << QRect(24, 56, 912, 460);
        // The area is 512 x 300. Centring 320 in 300 would give y = -10, so the top is held at 0
        // and the bottom runs over.
        QTest::newRow("1024x600 at 2, smaller than the minimum: the top left shows")
            << DeviceScreens{{0, 0, 1024, 600}} << 2.0 << 0 << kNone << QRect(16, 0, 480, 320);
        QTest::newRow("first run on the second screen")
            << docked << 1.0 << 1 << kNone << QRect(2060, 152, 1000, 720);

        QTest::newRow("remembered on the screen")
            << fullHd << 1.0 << 0 << QRect(100, 80, 1200, 800) << QRect(100, 80, 1200, 800);
        // A rectangle that already fits keeps its place without a margin; the 24 pixels come in
        // once it has to be moved or shrunk.
        QTest::newRow("remembered filling the screen")
            << fullHd << 1.0 << 0 << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080);
        // Moved left until the margin is free: 1920 - 24 - 800 = 1096.
        QTest::newRow("remembered partly off the right edge")
            << fullHd << 1.0 << 0 << QRect(1500, 100, 800, 600) << QRect(1096, 100, 800, 600);
        QTest::newRow("remembered with its title bar above the screen")
            << fullHd << 1.0 << 0 << QRect(100, -400, 800, 500) << QRect(100, 24, 800, 500);
        QTest::newRow("remembered larger than the screen")
            << fullHd << 1.0 << 0 << QRect(0, 0, 2560, 1440) << QRect(24, 24, 1872, 1032);
        QTest::newRow("remembered smaller than the minimum")
            << fullHd << 1.0 << 0 << QRect(100, 100, 360, 480) << QRect(100, 100, 480, 480);
        QTest::newRow("remembered from a large monitor, now on the laptop at 1.5")
            << laptop << 1.5 << 0 << QRect(200, 100, 1600, 1000) << QRect(24, 24, 862, 464);
        // 911 x 1.5 is 1366.5 device pixels on a screen of 1366, so this does not count as fitting
        // and is shrunk like a window that is too large.
        QTest::newRow("remembered filling the laptop at 1.5, half a pixel over")
            << laptop << 1.5 << 0 << QRect(0, 0, 911, 512) << QRect(24, 24, 862, 464);
        QTest::newRow("remembered at 1, now at 2")
            << laptop << 2.0 << 0 << QRect(183, 24, 1000, 720) << QRect(24, 24, 635, 336);
        QTest::newRow("remembered on a right monitor that is gone")
            << fullHd << 1.0 << 0 << QRect(2200, 100, 1000, 700) << QRect(896, 100, 1000, 700);
        // The nearest screen wins over the opening one: the window lands on the first although
        // `opening` is 1.
        QTest::newRow("remembered on a left monitor that is gone, two screens left")
            << docked << 1.0 << 1 << QRect(-1500, 200, 1000, 700) << QRect(24, 200, 1000, 700);
        // Near the lowest int, a distance such as 1920 + 2147483000 no longer fits in 32 bits, so
        // this row catches an overflow in the choice of the nearest screen.
        QTest::newRow("remembered at the far end of the coordinates")
            << docked << 1.0 << 0 << QRect(-2147483000, 100, 1000, 700)
            << QRect(24, 100, 1000, 700);
        QTest::newRow("remembered on the second screen")
            << docked << 1.0 << 0 << QRect(2000, 100, 1000, 700) << QRect(2000, 100, 1000, 700);
        // 220 of its 800 columns are on the first screen and 580 on the second, so it moves to the
        // second's left margin, 1920 + 24 = 1944.
        QTest::newRow("remembered across two screens, mostly on the second")
            << docked << 1.0 << 0 << QRect(1700, 100, 800, 600) << QRect(1944, 100, 800, 600);
    }

    void theWindowFitsItsScreen() {
        QFETCH(DeviceScreens, screens);
        QFETCH(qreal, scale);
        QFETCH(int, opening);
        QFETCH(QRect, remembered);
        QFETCH(QRect, expected);
        const QList<DisplayArea> areas = atScale(screens, scale);
        const QRect fitted = fitWindow(
            areas, opening, remembered.isNull() ? std::nullopt : std::optional(remembered),
            kDefault, kMinimum);
        QCOMPARE(fitted, expected);

        // Whatever the rule, the window is never below its minimum, and where a screen has room
        // for that, the window's device pixels lie wholly on one.
        QVERIFY(fitted.width() >= kMinimum.width() && fitted.height() >= kMinimum.height());
        const bool room = std::any_of(areas.cbegin(), areas.cend(), [](const DisplayArea& a) {
            return a.available.width() >= kMinimum.width() &&
                   a.available.height() >= kMinimum.height();
        });
        // Skipped for the 1024x600 row, whose 300 logical pixels of height cannot hold the minimum
        // of 320.
        if (room)
            QVERIFY(std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& s) {
                return s.contains(inDevicePixels(fitted, scale));
            }));
    }

    // The window's own size is the default and its minimum size the least it gets; a setting
    // that is no rectangle counts as none.
    void fitsTheScreen_data() {
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("on the screen")
            << QVariant(QRect(100, 80, 400, 300)) << QSize() << QRect(100, 80, 400, 300);
        // Both edges are pulled in: 800 - 24 - 400 = 376 and 800 - 24 - 300 = 476.
        QTest::newRow("partly off the screen")
            << QVariant(QRect(500, 700, 400, 300)) << QSize() << QRect(376, 476, 400, 300);
        QTest::newRow("on a monitor that is gone")
            << QVariant(QRect(1920, 100, 400, 300)) << QSize() << QRect(376, 100, 400, 300);
        QTest::newRow("title bar above the screen")
            << QVariant(QRect(100, -400, 400, 500)) << QSize() << QRect(100, 24, 400, 500);
        QTest::newRow("larger than the screen")
            << QVariant(QRect(0, 0, 1600, 1200)) << QSize() << QRect(24, 24, 752, 752);
        QTest::newRow("gone and larger than the screen")
            << QVariant(QRect(-3000, 0, 1000, 700)) << QSize() << QRect(24, 24, 752, 700);
        QTest::newRow("smaller than the window's minimum")
            << QVariant(QRect(100, 80, 400, 300)) << QSize(500, 360) << QRect(100, 80, 500, 360);
        // Falls back to the window's own 300 x 400, centred on the screen at (800 - 300) / 2 = 250
        // and (800 - 400) / 2 = 200.
        QTest::newRow("not a rectangle")
            << QVariant("garbage") << QSize() << QRect(250, 200, 300, 400);
        QTest::newRow("empty") << QVariant(QRect(10, 10, 0, 0)) << QSize()
                               << QRect(250, 200, 300, 400);
        // The minimum raises the width to 900, more than the screen's 800, so x is held at 0 while
        // y is still centred.
        QTest::newRow("none, the window larger than the screen")
            << QVariant() << QSize(900, 360) << QRect(0, 200, 900, 400);
    }

    void fitsTheScreen() {
        QFETCH(QVariant, saved);
        QFETCH(QSize, minimum);
        QFETCH(QRect, expected);
        // An invalid variant means that the key is left out altogether, which differs from storing
        // an empty rectangle.
        if (saved.isValid())
            stored().setValue("window/geometry", saved);
        QWindow window;
        // Size and minimum are set before WindowGeometry is made, since its constructor already
        // places the window by them.
        window.setGeometry(0, 0, 300, 400);
        if (minimum.isValid())
            window.setMinimumSize(minimum);
        WindowGeometry geometry(&window);
        QCOMPARE(window.geometry(), expected);
        // No row stores the maximized key, so its absence has to mean a normal window.
        QVERIFY(!window.windowStates().testFlag(Qt::WindowMaximized));
    }

private:
    // Each call makes a short-lived object whose destructor writes pending changes out, so a value
    // set through it is there for the WindowGeometry made next.
    static QSettings stored() { return QSettings("tarvo", "tarvo"); }

    QTemporaryDir config_;
};

QTEST_MAIN(TestWindowGeometry)
#include "test_window_geometry.moc"
