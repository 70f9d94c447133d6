// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The window the chat window is measured against: an empty Qt Quick Controls window in the
// Material style with one text field, which links Qt alone.
//   bench_window_baseline startup        the first frame's time and the RSS there
//   bench_window_baseline idle SECONDS   CPU while the window sits shown, the field focused
//   bench_window_baseline wheel NOTCHES  frames and CPU of a wheel scroll through a plain list of
//                                        10,000 rows of text, as the chat window's wheel case

#include "window_probe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTimer>

#include <cstdio>

namespace {

constexpr char kWindow[] = R"(
import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    width: 1000
    height: 720
    visible: true
    Material.theme: Material.Light
    TextField {
        objectName: "field"
        anchors.centerIn: parent
        width: 300
        placeholderText: "Type a message..."
        // As the chat window's input: focused even where no window manager activates the window.
        Component.onCompleted: forceActiveFocus()
    }
}
)";

// The same window with a plain list of 10,000 wrapped texts, one to four lines each, laid out
// from the bottom as the conversation is.
constexpr char kList[] = R"(
import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    width: 1000
    height: 760
    visible: true
    Material.theme: Material.Light
    ListView {
        objectName: "list"
        anchors.fill: parent
        anchors.margins: 8
        verticalLayoutDirection: ListView.BottomToTop
        model: 10000
        delegate: Text {
            required property int index
            width: ListView.view.width
            padding: 8
            wrapMode: Text.Wrap
            font.pixelSize: 17
            text: "Entry " + index + ": " + "a few words of a message in the list, ".repeat(
                      3 + index % 4 * 5)
        }
    }
}
)";

} // namespace

int main(int argc, char** argv) {
    using namespace window_probe;
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    const QString mode = arguments.value(1, QStringLiteral("startup"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(mode == QLatin1String("wheel") ? kList : kWindow);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    FrameRecorder frames(window);

    if (mode == QLatin1String("startup")) {
        // The swap's time is taken where it happens, which is the render thread in a threaded
        // render loop.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [&app] {
                const qint64 at = monotonicNs();
                QMetaObject::invokeMethod(
                    &app,
                    [at] {
                        report("first_frame_at_ns", double(at));
                        report("rss_mb", rssMb());
                        QCoreApplication::exit(0);
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        return QGuiApplication::exec();
    }

    if (mode == QLatin1String("idle")) {
        const int seconds = arguments.value(2, QStringLiteral("30")).toInt();
        // Settled first: the window's first frames and the style's start are not idle.
        QTimer::singleShot(2000, &app, [&] {
            const qint64 cpu = processCpuNs();
            const qint64 wall = monotonicNs();
            const int swaps = frames.swaps();
            QTimer::singleShot(seconds * 1000, &app, [&, cpu, wall, swaps] {
                const double elapsed = double(monotonicNs() - wall);
                report("idle_cpu_percent", 100.0 * double(processCpuNs() - cpu) / elapsed);
                report("idle_frames_per_s", (frames.swaps() - swaps) / (elapsed / 1e9));
                report("idle_frames", frames.swaps() - swaps);
                QCoreApplication::exit(0);
            });
        });
        return QGuiApplication::exec();
    }
    if (mode == QLatin1String("wheel")) {
        const int notches = arguments.value(2, QStringLiteral("60")).toInt();
        QTimer::singleShot(2000, &app, [&] {
            auto* list = window->findChild<QQuickItem*>(QStringLiteral("list"));
            reportWheel(turnWheel(window, list, notches, kWheelPeriodMs));
            QCoreApplication::exit(0);
        });
        return QGuiApplication::exec();
    }
    std::fprintf(stderr, "bench_window_baseline: unknown mode %s\n", qPrintable(mode));
    return 2;
}
