// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// What the window benchmarks read of the process and of a window: the monotonic clock, resident
// memory, CPU time, and the window's frames from its own signals. Every figure goes to standard
// output as "name=value", which the driver collects.

#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>
#include <QTimer>
#include <QWheelEvent>
#include <QtGlobal>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace window_probe {

// CLOCK_MONOTONIC, which a parent and its child read alike.
inline qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// CPU time of the whole process (every thread), user and system.
inline qint64 processCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_usec * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// CPU time of the calling thread.
inline qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Resident memory in MB, from /proc.
inline double rssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

inline void report(const char* name, double value) {
    std::printf("%s=%.3f\n", name, value);
    std::fflush(stdout);
}

// The p-th percentile (0..100) by the nearest rank.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(p / 100.0 * double(values.size()) + 0.999999);
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

inline double maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The window's frames while recording: for each frame, its work (from the update request that
// starts it, so that the polish of its items counts, to the swap) and its interval (from the
// previous swap, which also holds what the event loop did between two frames). A frame that no
// update request started (an expose) counts from the end of its polish. A threaded render loop
// swaps on its own thread, hence the lock.
class FrameRecorder : public QObject {
public:
    explicit FrameRecorder(QQuickWindow* window)
        : window_(window) {
        window->installEventFilter(this);
        started_ = QObject::connect(
            window, &QQuickWindow::afterAnimating, window,
            [this] {
                const std::lock_guard lock(mutex_);
                if (frameStart_ == 0)
                    frameStart_ = monotonicNs();
            },
            Qt::DirectConnection);
        swapped_ = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                const qint64 now = monotonicNs();
                const std::lock_guard lock(mutex_);
                ++swaps_;
                if (recording_) {
                    if (frameStart_ != 0)
                        work_.push_back(double(now - frameStart_) / 1e6);
                    if (lastSwap_ != 0)
                        intervals_.push_back(double(now - lastSwap_) / 1e6);
                }
                lastSwap_ = now;
                frameStart_ = 0;
            },
            Qt::DirectConnection);
    }
    ~FrameRecorder() override {
        window_->removeEventFilter(this);
        QObject::disconnect(started_);
        QObject::disconnect(swapped_);
    }
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    void start() {
        const std::lock_guard lock(mutex_);
        work_.clear();
        intervals_.clear();
        recording_ = true;
        lastSwap_ = 0;
    }
    void stop() {
        const std::lock_guard lock(mutex_);
        recording_ = false;
    }

    std::vector<double> work() const {
        const std::lock_guard lock(mutex_);
        return work_;
    }
    std::vector<double> intervals() const {
        const std::lock_guard lock(mutex_);
        return intervals_;
    }
    int frames() const {
        const std::lock_guard lock(mutex_);
        return int(work_.size());
    }
    // Every swap since the recorder was made, recording or not.
    int swaps() const {
        const std::lock_guard lock(mutex_);
        return swaps_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::UpdateRequest) {
            const std::lock_guard lock(mutex_);
            if (frameStart_ == 0)
                frameStart_ = monotonicNs();
        }
        return false;
    }

private:
    QQuickWindow* window_;
    QMetaObject::Connection started_;
    QMetaObject::Connection swapped_;
    mutable std::mutex mutex_;
    bool recording_ = false;
    qint64 frameStart_ = 0;
    qint64 lastSwap_ = 0;
    int swaps_ = 0;
    std::vector<double> work_;
    std::vector<double> intervals_;
};

// A mouse wheel turned toward the oldest entry over `list`: `notches` notches, one every
// `periodMs`, then nothing until the list stops moving and a second more, so that what a scroll
// leaves running (a scroll bar fading, rows finishing) counts too. The frames are every swap
// from the first notch on; the CPU is the whole process's.
constexpr int kWheelPeriodMs = 50;

struct WheelFigures {
    int frames = 0;
    double cpuMs = 0;
    double seconds = 0;
    double distancePx = 0;
};

inline WheelFigures turnWheel(QQuickWindow* window, QQuickItem* list, int notches, int periodMs) {
    const QPointF middle = list->mapToScene({list->width() / 2, list->height() / 2});
    const QPoint global = window->mapToGlobal(middle.toPoint());
    FrameRecorder recorder(window);
    const double startY = list->property("contentY").toDouble();
    const qint64 cpu = processCpuNs();
    const qint64 wall = monotonicNs();
    const int swaps = recorder.swaps();
    int sent = 0;
    QElapsedTimer still;
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        if (sent < notches) {
            QWheelEvent wheel(middle, global, {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // The list reads the pace of the notches from their time stamps.
            wheel.setTimestamp(ulong(monotonicNs() / 1'000'000));
            QGuiApplication::sendEvent(window, &wheel);
            ++sent;
            return;
        }
        if (list->property("moving").toBool() || !still.isValid()) {
            still.start();
            return;
        }
        if (still.elapsed() >= 1000)
            loop.quit();
    });
    ticks.start(periodMs);
    loop.exec();
    WheelFigures figures;
    figures.frames = recorder.swaps() - swaps;
    figures.cpuMs = double(processCpuNs() - cpu) / 1e6;
    figures.seconds = double(monotonicNs() - wall) / 1e9;
    figures.distancePx = startY - list->property("contentY").toDouble();
    return figures;
}

inline void reportWheel(const WheelFigures& figures) {
    report("wheel_frames", figures.frames);
    report("wheel_cpu_ms", figures.cpuMs);
    report("wheel_seconds", figures.seconds);
    report("wheel_distance_px", figures.distancePx);
}

} // namespace window_probe
