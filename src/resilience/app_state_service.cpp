// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "resilience/app_state_service.h"

#include "chat/message_service.h"

AppStateService::AppStateService(Clock& clock, std::function<bool()> isSignedIn,
                                 MessageService& messageService, std::function<void()> reconnect,
                                 LifecycleNotifier* notifier)
    : connectionState(clock)
    , progressState([this] { return connectionState.isReconnecting; },
                    [this] { return connectionState.isRateLimited; },
                    [this] { return connectionState.hasServerError; },
                    [&messageService] { return messageService.streamingMessageId.has_value(); },
                    [&messageService] { return messageService.hasPendingTools(); })
    , ellipsisAnimation(clock)
    , lifecycle(
          std::move(isSignedIn), [this] { return connectionState.isReconnecting; },
          std::move(reconnect))
    , clock_(clock)
    , notifier_(notifier) {}

AppStateService::~AppStateService() {
    dispose();
}

void AppStateService::initialize(std::function<void()> onTick) {
    lifecycle.registerWith(notifier_);
    ellipsisAnimation.start(std::move(onTick));
}

void AppStateService::dispose() {
    connectionState.isScreenMounted = false;
    timerService.cancelAll();
    ellipsisAnimation.stop();
    lifecycle.unregister();
}
