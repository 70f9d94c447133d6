// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0
#pragma once

// The window as a screen reader finds it: the tree of accessible objects that the platform's
// bridge hands on, walked from the window's own object.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QQuickWindow>
#include <QStringList>

#include <functional>

namespace accessible_tree {

// Calls `visit` on every object under `root`, depth first, in the order the bridge lists them.
inline void walk(QAccessibleInterface* root,
                 const std::function<void(QAccessibleInterface*)>& visit) {
    if (!root || !root->isValid())
        return;
    visit(root);
    for (int k = 0; k < root->childCount(); ++k)
        walk(root->child(k), visit);
}

inline QAccessibleInterface* ofWindow(QQuickWindow* window) {
    return QAccessible::queryAccessibleInterface(window);
}

// The objects under the window with `role` whose name is `name`.
inline QList<QAccessibleInterface*> named(QQuickWindow* window, QAccessible::Role role,
                                          const QString& name) {
    QList<QAccessibleInterface*> found;
    walk(ofWindow(window), [&](QAccessibleInterface* node) {
        if (node->role() == role && node->text(QAccessible::Name) == name)
            found << node;
    });
    return found;
}

// The objects under the window whose name is `name`, whatever their role.
inline QList<QAccessibleInterface*> named(QQuickWindow* window, const QString& name) {
    QList<QAccessibleInterface*> found;
    walk(ofWindow(window), [&](QAccessibleInterface* node) {
        if (node->text(QAccessible::Name) == name)
            found << node;
    });
    return found;
}

// What a reader reads of an object's text through its Text interface, or its name without one.
inline QString readText(QAccessibleInterface* node) {
    if (QAccessibleTextInterface* text = node->textInterface())
        return text->text(0, text->characterCount());
    return node->text(QAccessible::Name);
}

inline bool canPress(QAccessibleInterface* node) {
    QAccessibleActionInterface* actions = node->actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

inline void press(QAccessibleInterface* node) {
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// One line an object: its depth, role, name, description and the states a reader speaks.
inline QStringList dump(QQuickWindow* window) {
    QStringList lines;
    const std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* node,
                                                                      int depth) {
        if (!node || !node->isValid())
            return;
        const QAccessible::State state = node->state();
        QStringList flags;
        if (state.disabled)
            flags << "disabled";
        if (state.invisible)
            flags << "invisible";
        if (state.focusable)
            flags << "focusable";
        if (state.focused)
            flags << "focused";
        if (state.selected)
            flags << "selected";
        if (state.checkable)
            flags << "checkable";
        if (state.checked)
            flags << "checked";
        if (state.expandable)
            flags << "expandable";
        if (state.expanded)
            flags << "expanded";
        if (state.passwordEdit)
            flags << "password";
        QString line = QString(depth * 2, u' ') + QString::number(node->role(), 16) + " '" +
                       node->text(QAccessible::Name).left(80) + "'";
        const QString description = node->text(QAccessible::Description);
        if (!description.isEmpty())
            line += " desc='" + description.left(60) + "'";
        if (node->textInterface())
            line += " text='" + readText(node).left(60) + "'";
        if (QAccessibleActionInterface* actions = node->actionInterface())
            line += " actions=" + actions->actionNames().join(',');
        line += " [" + flags.join(',') + "]";
        lines << line.replace(u'\n', QStringLiteral("\\n"));
        for (int k = 0; k < node->childCount(); ++k)
            visit(node->child(k), depth + 1);
    };
    visit(ofWindow(window), 0);
    return lines;
}

} // namespace accessible_tree
