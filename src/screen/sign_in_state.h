// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "screen/screen_context.h"
#include "screen/text_controller.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

// Signing in and out: the form's two inputs, the check of a stored sign-in at start-up and the
// request under way. Credentials live in the screen's session, in memory only.
class SignInState : public QObject {
    Q_OBJECT
    Q_PROPERTY(TextController* usernameController READ usernameController CONSTANT)
    Q_PROPERTY(TextController* passwordController READ passwordController CONSTANT)
    Q_PROPERTY(bool isCheckingStoredLogin READ isCheckingStoredLogin NOTIFY changed)
    Q_PROPERTY(bool isLoggingIn READ isLoggingIn NOTIFY changed)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)

public:
    explicit SignInState(ScreenContext& context, QObject* parent = nullptr);

    void checkStoredLogin();
    // Signs in with the form's inputs, unless a sign-in is under way or done.
    Q_INVOKABLE void login();
    QCoro::Task<> attemptLogin(QString username, QString password);
    // The user's Logout: asks first when there is unsaved work, then signs out.
    Q_INVOKABLE void logout();
    // Signs out at once, as refused credentials do.
    void signOut();

    TextController* usernameController() { return &usernameController_; }
    TextController* passwordController() { return &passwordController_; }
    bool isCheckingStoredLogin() const { return isCheckingStoredLogin_; }
    bool isLoggingIn() const { return isLoggingIn_; }
    bool isLoggedIn() const { return context_.session.isLoggedIn; }
    const std::optional<QString>& username() const { return context_.session.username; }

    // Emits what changed since the last redraw.
    void refresh();

signals:
    void changed();
    // After the session is set: the other areas start their fetches.
    void signedIn();
    // After the stores are cleared and the channel closed: the other areas reset.
    void signedOut();

private:
    void setState(const std::function<void()>& change) {
        context_.setState(ScreenArea::SignIn, change);
    }
    QCoro::Task<> initializeTimezone();

    ScreenContext& context_;
    TextController usernameController_;
    TextController passwordController_;
    bool isLoggingIn_ = false;
    bool isCheckingStoredLogin_ = true;
    struct Shown {
        bool checking;
        bool loggingIn;
        bool loggedIn;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown current() const;
    Shown shown_;
};
