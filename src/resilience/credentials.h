// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QString>

#include <optional>

// The signed-in user's credentials, in memory only, for as long as the user stays signed in. The
// screen keeps them; the channel signs in with them, and the lifecycle reads whether anybody is
// signed in.
struct Credentials {
    bool isLoggedIn = false;
    std::optional<QString> username;
    std::optional<QString> password;
};
