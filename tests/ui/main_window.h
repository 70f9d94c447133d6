// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The program's window as the view tests open it: a new engine with the screen handed to the
// main view, the way the program itself starts it.

#include "screen/chat_screen_state.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtDebug>

#include <memory>

namespace view_support {

// Loads `source` over `screen` into a new `engine`. The window, or none (with the reason in the
// test's output) when the view did not load to one window.
inline QQuickWindow* openWindow(std::unique_ptr<QQmlApplicationEngine>& engine,
                                ChatScreenState* screen,
                                const QUrl& source = QUrl(QStringLiteral("qrc:/Tarvo/Main.qml"))) {
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->setInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(screen)}});
    engine->load(source);
    const QList<QObject*> roots = engine->rootObjects();
    if (roots.size() != 1) {
        qWarning() << "the view made" << roots.size() << "root objects";
        return nullptr;
    }
    return qobject_cast<QQuickWindow*>(roots.first());
}

} // namespace view_support
