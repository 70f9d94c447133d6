// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kMaximizedKey = QStringLiteral("window/maximized");

QSettings settings() {
    return QSettings(QStringLiteral("tarvo"), QStringLiteral("tarvo"));
}

// The saved rectangle where some screen shows the middle of its top edge, so the title bar can
// be reached; else centred on the primary screen. Never larger than the screen it lands on.
QRect onAScreen(const QRect& saved) {
    const QPoint topMiddle(saved.center().x(), saved.top());
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        if (available.contains(topMiddle))
            return {saved.topLeft(), saved.size().boundedTo(available.size())};
    }
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QRect placed({}, saved.size().boundedTo(available.size()));
    placed.moveCenter(available.center());
    return placed;
}

} // namespace

WindowGeometry::WindowGeometry(QWindow* window, QObject* parent)
    : QObject(parent)
    , window_(window) {
    restore();
    window_->installEventFilter(this);
}

void WindowGeometry::restore() {
    const QSettings stored = settings();
    const QRect saved = stored.value(kGeometryKey).toRect();
    if (saved.isValid() && QGuiApplication::primaryScreen())
        window_->setGeometry(onAScreen(saved));
    normal_ = window_->geometry();
    if (stored.value(kMaximizedKey).toBool())
        window_->setWindowState(Qt::WindowMaximized);
}

bool WindowGeometry::isNormal() const {
    return !(window_->windowStates() &
             (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

void WindowGeometry::save() const {
    QSettings stored = settings();
    // The window system may not have told us of its last move yet; the window knows.
    stored.setValue(kGeometryKey, isNormal() ? window_->geometry() : normal_);
    stored.setValue(kMaximizedKey, window_->windowStates().testFlag(Qt::WindowMaximized));
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (isNormal())
                normal_ = window_->geometry();
            break;
        case QEvent::Close:
            save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
