// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "channel/channel_controller.h"
#include "chat/conversation_service.h"
#include "chat/message_service.h"
#include "clock/manual_clock.h"
#include "resilience/app_state_service.h"
#include "store_invariants.h"

#include <QString>

#include <chrono>

// The chat screen's stores and its channel side without a window or a socket: frames go straight
// to the dispatcher, and every frame is followed by the stores' checks.
class DispatcherHarness {
public:
    DispatcherHarness();

    // Handles one inbound frame; aborts when an exception escapes or a store rule breaks.
    void feed(const QString& frame);
    // Lets the named timers (the rate-limit countdown) run, then checks the stores again.
    void advanceClock(std::chrono::milliseconds by);

private:
    ManualClock clock_;
    MessageService messages_;
    ConversationService conversations_;
    // Signed in, but without credentials: no channel opens.
    Credentials session_{.isLoggedIn = true};
    AppStateService appState_;
    ChannelController controller_;
    StoreInvariants invariants_;
};

// Silences Qt's and the program's warnings for the whole run: one per malformed frame would
// cost more than handling the frame.
void silenceWarnings();
