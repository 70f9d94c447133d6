#pragma once

// What the view tests share: finding items of the window, typing, and saving what was checked
// as a screenshot next to the test for a person to look at.

#include "visible_items.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace view_support {

inline QQuickItem* visibleItem(QQuickWindow* window, const QString& name) {
    const auto found = visibleNamed(window->contentItem(), name);
    return found.isEmpty() ? nullptr : found.first();
}

inline void typeText(QWindow* window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

inline void click(QQuickWindow* window, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

inline bool saveScreenshot(QQuickWindow* window, const QString& name) {
    // Two frames, so that what changed last is painted.
    QTest::qWait(60);
    return window->grabWindow().save(QStringLiteral(SCREENSHOT_DIR "/") + name +
                                     QStringLiteral(".png"));
}

} // namespace view_support
