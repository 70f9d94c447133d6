// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/progress_state_service.h"
#include "clock/clock.h"
#include "resilience/app_lifecycle_service.h"
#include "resilience/connection_state_service.h"
#include "resilience/credentials.h"
#include "resilience/ellipsis_animation_service.h"
#include "resilience/timer_service.h"

class MessageService;

// The services of the screen's connection state and progress display, created together and
// living as long as the screen.
class AppStateService {
public:
    // `notifier` is the platform's lifecycle source (none: changes come only through
    // `lifecycle.didChangeAppLifecycleState`); it and `session` must outlive this service.
    AppStateService(Clock& clock, const Credentials& session, MessageService& messageService,
                    LifecycleNotifier* notifier = nullptr);
    ~AppStateService();
    AppStateService(const AppStateService&) = delete;
    AppStateService& operator=(const AppStateService&) = delete;

    // Registers the lifecycle observer, then starts the ellipsis. Call once.
    void initialize();
    // The screen's disposal: marks the screen gone, cancels every named timer, stops the ellipsis
    // and unregisters the lifecycle observer.
    void dispose();

    QString ellipsis() const { return ellipsisAnimation.ellipsis(); }
    bool shouldShowBottomProgress() const { return progressState.shouldShowBottomProgress(); }
    Clock& clock() const { return clock_; }

    ConnectionStateService connectionState;
    ProgressStateService progressState;
    EllipsisAnimationService ellipsisAnimation;
    AppLifecycleService lifecycle;
    TimerService timerService;

private:
    Clock& clock_;
    LifecycleNotifier* notifier_;
};
