// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Signing in and out, and the time-zone report that sign-in starts. Credentials live only in the
// screen's session, in memory, for as long as the user stays signed in.
#include "screen/sign_in_state.h"

#include "api/timezone_service.h"
#include "screen/detached_task.h"
#include "shell/logger.h"

#include <QPointer>

SignInState::SignInState(ScreenContext& context, QObject* parent)
    : QObject(parent)
    , context_(context)
    , shown_(current()) {}

SignInState::Shown SignInState::current() const {
    return {isCheckingStoredLogin_, isLoggingIn_, isLoggedIn()};
}

void SignInState::refresh() {
    const Shown now = current();
    if (now != shown_) {
        shown_ = now;
        emit changed();
    }
}

void SignInState::checkStoredLogin() {
    if (context_.mounted)
        setState([this] { isCheckingStoredLogin_ = false; });
}

void SignInState::login() {
    // Keys that arrive together reach the form before it shows its progress and disables itself:
    // a sign-in under way, or done, ignores them.
    if (isLoggingIn_ || isLoggedIn())
        return;
    // Taken as typed: a blank is a valid character of a user name or a password.
    const QString username = usernameController_.text();
    const QString password = passwordController_.text();
    if (username.isEmpty() || password.isEmpty()) {
        context_.showError(QStringLiteral("Please enter both username and password"));
        return;
    }
    startDetached(this, "login", attemptLogin(username, password), [this] {
        if (isLoggingIn_)
            setState([this] { isLoggingIn_ = false; });
    });
}

QCoro::Task<> SignInState::attemptLogin(QString username, QString password) {
    const QPointer<SignInState> self(this);
    setState([this] { isLoggingIn_ = true; });
    const AuthResult result = co_await context_.auth.attemptLogin(username, password);
    if (!self || !context_.mounted)
        co_return;
    if (!result.success) {
        context_.showError(result.errorMessage.value_or(QString()));
        setState([this] { isLoggingIn_ = false; });
        co_return;
    }
    setState([&] {
        context_.session = {true, result.username, result.password};
        isLoggingIn_ = false;
        // The session holds the password now; the field would go on showing it to every program
        // that reads the window's accessible text.
        passwordController_.clear();
    });
    context_.appState->connectionState.isInitialConnection = true;
    emit signedIn();
    context_.channel->connectWebSocket();
    startDetached(this, "initializeTimezone", initializeTimezone());
}

void SignInState::logout() {
    if (context_.unsavedWork && context_.unsavedWork->askBeforeLeaving([this] { logout(); }))
        return;
    signOut();
}

void SignInState::signOut() {
    context_.setState(ScreenArea::SignIn | kChannelAreas, [this] {
        context_.session = {};
        context_.messageService.clearMessages();
        auto& conversations = context_.conversationService;
        conversations.conversations.clear();
        conversations.currentConversationId.reset();
        // The next user's counts must not be seeded from this user's conversations.
        conversations.unreadCounts.clear();
        usernameController_.clear();
        passwordController_.clear();
        context_.appState->connectionState.reset();
    });
    context_.appState->timerService.cancelAll();
    // Sets the intentional flag first, so that the end the closing channel reports is ignored.
    context_.channel->closeChannel();
    emit signedOut();
}

QCoro::Task<> SignInState::initializeTimezone() {
    TimezoneService::setServerUrl(context_.config.serviceBaseUrl);
    co_await TimezoneService::initializeTimezone(&context_.network, *context_.session.username,
                                                 context_.authHeaders());
}
