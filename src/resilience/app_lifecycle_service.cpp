// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "resilience/app_lifecycle_service.h"

#include "resilience/connection_state_service.h"
#include "shell/logger.h"

// Turns lifecycle changes into one background flag and, on the return, a request to reconnect. A
// change arrives through the connection that registerWith makes or by a direct call. Paused and
// Detached set the flag, Resumed clears it, and Inactive and Hidden leave it alone, so Paused,
// Hidden, Resumed still counts as a return while Inactive, Resumed does not.
const char* appLifecycleStateName(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::Detached:
        return "detached";
    case AppLifecycleState::Resumed:
        return "resumed";
    case AppLifecycleState::Inactive:
        return "inactive";
    case AppLifecycleState::Hidden:
        return "hidden";
    case AppLifecycleState::Paused:
        return "paused";
    }
    return "unknown";
}

AppLifecycleService::AppLifecycleService(const Credentials& session,
                                         const ConnectionStateService& connection, QObject* parent)
    : QObject(parent)
    , session_(session)
    , connection_(connection) {}

AppLifecycleService::~AppLifecycleService() {
    unregister();
}

void AppLifecycleService::didChangeAppLifecycleState(AppLifecycleState state) {
    // Signed out, a change is dropped whole and the flag keeps its value.
    if (!session_.isLoggedIn) {
        return;
    }
    switch (state) {
    case AppLifecycleState::Resumed:
        AppLogger::lifecycle(QStringLiteral("App coming to foreground"));
        if (isInBackground) {
            // Cleared before the signal, so a directly connected slot already reads false.
            isInBackground = false;
            if (!connection_.isReconnecting) {
                AppLogger::websocket(QStringLiteral("Silent reconnect on app resume"));
                emit resumedFromBackground();
            }
        }
        break;
    case AppLifecycleState::Inactive:
    case AppLifecycleState::Hidden:
        break;
    case AppLifecycleState::Paused:
    case AppLifecycleState::Detached:
        AppLogger::lifecycle(QStringLiteral("App going to background"));
        isInBackground = true;
        break;
    }
}

void AppLifecycleService::registerWith(LifecycleNotifier* notifier) {
    // Without this, registering the same notifier twice would run the handler twice for each
    // change.
    unregister();
    if (notifier) {
        registration_ = connect(notifier, &LifecycleNotifier::stateChanged, this,
                                &AppLifecycleService::didChangeAppLifecycleState);
    }
}

void AppLifecycleService::unregister() {
    // Disconnecting an empty or already broken connection does nothing, so repeated calls are
    // harmless.
    disconnect(registration_);
}
