// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kMaximizedKey = QStringLiteral("window/maximized");

// Room left around a window that is fitted to a screen, for its frame and the desktop's edge.
constexpr int kMargin = 24;

QSettings settings() {
    return QSettings(QStringLiteral("tarvo"), QStringLiteral("tarvo"));
}

// The logical pixels of a length of the screen that are whole device pixels on it. Qt rounds a
// screen's size to the nearest logical pixel, which can be half a device pixel more than the
// screen has: 1366 device pixels at 1.5 are 911 logical ones, and a window 911 wide would be
// drawn 1367 wide.
int wholeDevicePixels(int length, qreal scale) {
    constexpr qreal kSlack = 1e-6;
    const qreal device = std::floor(length * scale + kSlack);
    return static_cast<int>(std::floor(device / scale + kSlack));
}

QRect usableArea(const DisplayArea& screen) {
    const qreal scale = screen.scale > 0 ? screen.scale : 1.0;
    return {screen.available.topLeft(), QSize(wholeDevicePixels(screen.available.width(), scale),
                                              wholeDevicePixels(screen.available.height(), scale))};
}

// The margin on each side along one axis: never so much that the minimum size would not fit.
int marginFor(int available, int minimum) {
    return std::clamp((available - minimum) / 2, 0, kMargin);
}

QRect innerArea(const QRect& usable, QSize minimum) {
    const int x = marginFor(usable.width(), minimum.width());
    const int y = marginFor(usable.height(), minimum.height());
    return usable.adjusted(x, y, -x, -y);
}

// A span moved into the area where it overhangs; one longer than the area starts where it does.
int within(int start, int length, int areaStart, int areaLength) {
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

QRect moveWithin(const QRect& rect, const QRect& area) {
    return {QPoint(within(rect.x(), rect.width(), area.x(), area.width()),
                   within(rect.y(), rect.height(), area.y(), area.height())),
            rect.size()};
}

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect shared = a.intersected(b);
    return shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
}

// The gap between two rectangles, across and down added up; 0 where they touch or overlap.
qint64 gap(const QRect& a, const QRect& b) {
    const qint64 dx =
        std::max({qint64(0), qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
    const qint64 dy =
        std::max({qint64(0), qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
    return dx + dy;
}

// The screen that shares the most with the rectangle; when none does, the nearest one.
QRect nearestUsable(const QList<DisplayArea>& screens, const QRect& rect) {
    const auto shares = [&rect](const DisplayArea& a, const DisplayArea& b) {
        return overlap(rect, a.available) < overlap(rect, b.available);
    };
    const auto best = std::max_element(screens.cbegin(), screens.cend(), shares);
    if (overlap(rect, best->available) > 0)
        return usableArea(*best);
    const auto closer = [&rect](const DisplayArea& a, const DisplayArea& b) {
        return gap(rect, a.available) < gap(rect, b.available);
    };
    return usableArea(*std::min_element(screens.cbegin(), screens.cend(), closer));
}

// The rectangle's size shrunk to the screen less its margin, and its place moved onto it.
QRect fittedInto(const QRect& rect, const QRect& usable, QSize minimum) {
    const QRect inner = innerArea(usable, minimum);
    const QRect shrunk(rect.topLeft(), rect.size().boundedTo(inner.size()).expandedTo(minimum));
    return moveWithin(moveWithin(shrunk, inner), usable);
}

} // namespace

QRect fitWindow(const QList<DisplayArea>& screens, qsizetype opening,
                const std::optional<QRect>& remembered, QSize defaultSize, QSize minimum) {
    if (screens.isEmpty())
        return remembered.value_or(QRect(QPoint(), defaultSize.expandedTo(minimum)));
    if (remembered) {
        const QRect usable = nearestUsable(screens, *remembered);
        if (usable.contains(*remembered) &&
            remembered->size().expandedTo(minimum) == remembered->size())
            return *remembered;
        return fittedInto(*remembered, usable, minimum);
    }
    const QRect usable = usableArea(screens.value(opening, screens.first()));
    const QRect inner = innerArea(usable, minimum);
    QRect placed({}, defaultSize.boundedTo(inner.size()).expandedTo(minimum));
    placed.moveCenter(inner.center());
    return moveWithin(placed, usable);
}

WindowGeometry::WindowGeometry(QWindow* window, QObject* parent)
    : QObject(parent)
    , window_(window) {
    restore();
    window_->installEventFilter(this);
}

void WindowGeometry::restore() {
    const QSettings stored = settings();
    const QRect saved = stored.value(kGeometryKey).toRect();
    QList<DisplayArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->availableGeometry(), screen->devicePixelRatio()});
    const qsizetype opening = QGuiApplication::screens().indexOf(window_->screen());
    const std::optional<QRect> remembered =
        saved.isValid() ? std::optional<QRect>(saved) : std::nullopt;
    if (!screens.isEmpty())
        window_->setGeometry(
            fitWindow(screens, opening, remembered, window_->size(), window_->minimumSize()));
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
