// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// What the view tests share: finding items of the window, typing, and saving what was checked
// as a screenshot next to the test for a person to look at.

#include "format/label_text.h"
#include "visible_items.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace view_support {

inline QQuickItem* visibleItem(QQuickWindow* window, const QString& name) {
    const auto found = visibleNamed(window->contentItem(), name);
    return found.isEmpty() ? nullptr : found.first();
}

// Letters beyond ASCII (Hebrew, Arabic) come as the text of a key the keyboard has no code for.
inline void typeText(QWindow* window, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(window, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline void click(QQuickWindow* window, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

inline bool saveScreenshot(QQuickWindow* window, const QString& name) {
    // Two frames, so that what changed last is painted, and past a popup's fade, which no signal
    // of the window tells.
    QTest::qWait(60);
    return window->grabWindow().save(QStringLiteral(SCREENSHOT_DIR "/") + name +
                                     QStringLiteral(".png"));
}

// Ten megabytes of lines with markup in them, as a hostile service could send them.
inline QString hostileText() {
    const QString line = QStringLiteral("<b>bold</b> <img src=\"http://127.0.0.1:9/x.png\"> é\n");
    return line.repeated(10 * 1024 * 1024 / line.size());
}

// The plain texts of the window longer than a label shows, or shown with markup read as
// markup, one line each. Markdown views lay out only what is in view and are left out.
inline QStringList unboundedTexts(QQuickItem* root) {
    constexpr qsizetype kMark = 64;
    QStringList found;
    forEachVisible(root, [&](QQuickItem* item) {
        if (!item->inherits("QQuickText") && !item->inherits("QQuickTextEdit"))
            return;
        const int format = item->property("textFormat").toInt();
        if (format == Qt::RichText)
            return;
        const QString text = item->property("text").toString();
        const QString name = item->objectName() + " " + item->metaObject()->className();
        if (text.size() > kMaxLabelCharacters + kMark)
            found << name + " shows " + QString::number(text.size()) + " characters";
        if (text.contains("<b>") && format != Qt::PlainText)
            found << name + " reads markup, in format " + QString::number(format);
    });
    return found;
}

} // namespace view_support
