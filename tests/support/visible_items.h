// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Finding the items that a window shows: the view tests and the window benchmark look up
// controls by their object name or their text, skipping whatever is hidden.

#include <QQuickItem>
#include <QString>

#include <functional>

namespace view_support {

// Calls `visit` on `root` and every visible item below it, in tree order; a hidden item hides
// its children.
inline void forEachVisible(QQuickItem* root, const std::function<void(QQuickItem*)>& visit) {
    if (!root || !root->isVisible())
        return;
    visit(root);
    for (QQuickItem* child : root->childItems())
        forEachVisible(child, visit);
}

// Visible text items whose "text" property is `text`.
inline QList<QQuickItem*> visibleTexts(QQuickItem* root, const QString& text) {
    QList<QQuickItem*> found;
    forEachVisible(root, [&](QQuickItem* item) {
        if (item->property("text").toString() == text &&
            (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")))
            found << item;
    });
    return found;
}

// Visible items with this object name, in tree order.
inline QList<QQuickItem*> visibleNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> found;
    forEachVisible(root, [&](QQuickItem* item) {
        if (item->objectName() == name)
            found << item;
    });
    return found;
}

} // namespace view_support
