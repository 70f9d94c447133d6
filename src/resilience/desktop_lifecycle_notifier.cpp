// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "resilience/desktop_lifecycle_notifier.h"

#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

// Merges application state, window state and system sleep into one stream of lifecycle states. The
// first two sources are connected on construction, sleep only by watchSleep. Each has a method
// that maps its value to a state, and all of them pass through report(), which compares with the
// last state from any source.
DesktopLifecycleNotifier::DesktopLifecycleNotifier(QObject* parent)
    : LifecycleNotifier(parent) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &DesktopLifecycleNotifier::applicationStateChanged);
    // A filter on the application object sees the events of its windows too, so no window has to
    // be registered.
    qGuiApp->installEventFilter(this);
}

void DesktopLifecycleNotifier::watchSleep() {
#ifdef Q_OS_LINUX
    if (watchingSleep_)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        // Stays false when connecting fails, so a later call tries again. The slot is matched by
        // its name at run time, so renaming it would not fail the build.
        watchingSleep_ = bus.connect(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
            this, SLOT(onPrepareForSleep(bool)));
    }
#endif
}

DesktopLifecycleNotifier::~DesktopLifecycleNotifier() {
    // The pointer is null once the application object is gone.
    if (qGuiApp) {
        qGuiApp->removeEventFilter(this);
    }
}

void DesktopLifecycleNotifier::applicationStateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        report(AppLifecycleState::Resumed);
        break;
    case Qt::ApplicationInactive:
        report(AppLifecycleState::Inactive);
        break;
    case Qt::ApplicationHidden:
        report(AppLifecycleState::Hidden);
        break;
    case Qt::ApplicationSuspended:
        report(AppLifecycleState::Paused);
        break;
    }
}

void DesktopLifecycleNotifier::windowStatesChanged(Qt::WindowStates states) {
    // Other flags do not matter: minimised together with maximised is Hidden, maximised alone is
    // Resumed.
    report(states.testFlag(Qt::WindowMinimized) ? AppLifecycleState::Hidden
                                                : AppLifecycleState::Resumed);
}

void DesktopLifecycleNotifier::prepareForSleep(bool sleeping) {
    report(sleeping ? AppLifecycleState::Paused : AppLifecycleState::Resumed);
}

bool DesktopLifecycleNotifier::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        if (const auto* window = qobject_cast<QWindow*>(watched)) {
            windowStatesChanged(window->windowStates());
        }
    }
    // The event is only observed and still reaches its target.
    return QObject::eventFilter(watched, event);
}

void DesktopLifecycleNotifier::onPrepareForSleep(bool sleeping) {
    prepareForSleep(sleeping);
}

void DesktopLifecycleNotifier::report(AppLifecycleState state) {
    if (last_ == state) {
        return;
    }
    // Stored before the signal, so a report made from within a slot compares with the new state.
    last_ = state;
    emit stateChanged(state);
}
