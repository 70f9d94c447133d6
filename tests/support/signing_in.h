// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Signing in as the tests that start from a signed-in screen do it.

#include "screen/chat_screen_state.h"

#include <QString>

namespace signing_in {

// Fills the sign-in form with the account and presses its button, as a user does.
inline void submit(ChatScreenState& screen, const QString& user, const QString& password) {
    screen.signIn()->usernameController()->setText(user);
    screen.signIn()->passwordController()->setText(password);
    screen.signIn()->login();
}

// Signed in with the channel open, and neither the conversation list nor a history on its way.
inline bool ready(ChatScreenState& screen) {
    const auto& conversations = screen.context().conversationService;
    return screen.signIn()->isLoggedIn() && screen.context().channel->isConnected() &&
           !conversations.isLoadingHistory && !conversations.isLoadingConversations;
}

} // namespace signing_in
