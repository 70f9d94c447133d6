// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "resilience/credentials.h"

#include <QObject>

// The app's lifecycle states, as the platform reports them.
enum class AppLifecycleState { Detached, Resumed, Inactive, Hidden, Paused };

const char* appLifecycleStateName(AppLifecycleState state);

// Where lifecycle changes come from. The desktop's source is DesktopLifecycleNotifier; tests
// emit the changes by hand.
class LifecycleNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void stateChanged(AppLifecycleState state);
};

class ConnectionStateService;

// Notes when the app goes to the background and asks for a silent reconnection when it comes
// back. A window that merely lost the focus or was hidden keeps its channel.
class AppLifecycleService : public QObject {
    Q_OBJECT

public:
    // Both must outlive the service.
    AppLifecycleService(const Credentials& session, const ConnectionStateService& connection,
                        QObject* parent = nullptr);
    ~AppLifecycleService() override;
    AppLifecycleService(const AppLifecycleService&) = delete;
    AppLifecycleService& operator=(const AppLifecycleService&) = delete;

    void didChangeAppLifecycleState(AppLifecycleState state);

    // Registers with the platform's notifications, in place of any earlier registration.
    void registerWith(LifecycleNotifier* notifier);
    void unregister();

    bool isInBackground = false;

signals:
    // Back from the background while signed in and not reconnecting: the channel reconnects
    // silently.
    void resumedFromBackground();

private:
    const Credentials& session_;
    const ConnectionStateService& connection_;
    QMetaObject::Connection registration_;
};
