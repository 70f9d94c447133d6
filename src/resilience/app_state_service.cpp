// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "resilience/app_state_service.h"

#include "chat/message_service.h"

// Builds the screen's connection and progress services and wires them together. The progress
// display gets callbacks instead of values, so each call reads the current state. Members are
// built in declaration order, so connectionState must stay declared before progressState and
// lifecycle, which refer to it.
AppStateService::AppStateService(Clock& clock, const Credentials& session,
                                 MessageService& messageService, LifecycleNotifier* notifier)
    : connectionState(clock)
    , progressState([this] { return connectionState.isReconnecting; },
                    [this] { return connectionState.isRateLimited; },
                    [this] { return connectionState.hasServerError; },
                    [&messageService] { return messageService.streamingMessageId.has_value(); },
                    [&messageService] { return messageService.hasPendingTools(); })
    , ellipsisAnimation(clock)
    , lifecycle(session, connectionState)
    , clock_(clock)
    , notifier_(notifier) {}

AppStateService::~AppStateService() {
    dispose();
}

void AppStateService::initialize() {
    lifecycle.registerWith(notifier_);
    ellipsisAnimation.start();
}

// The destructor runs this too, so each step must tolerate a second run.
void AppStateService::dispose() {
    // Set first, so timer callbacks that check it do nothing from here on.
    connectionState.isScreenMounted = false;
    timerService.cancelAll();
    ellipsisAnimation.stop();
    lifecycle.unregister();
}
