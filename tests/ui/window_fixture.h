// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// What the view tests that drive the program's whole window hold: the development service with
// its data in a temporary folder, a screen state over it on the system's clock, the window opened
// over that screen, and signing in as a user does. A test class takes it as a base, so that its
// tests name the window and the screen as members of their own.

#include "clock/clock.h"
#include "main_window.h"
#include "screen/chat_screen_state.h"
#include "service_process.h"
#include "signing_in.h"
#include "view_support.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace view_support {

class WindowFixture {
protected:
    static constexpr int kSignInWaitMs = 15000;

    // A data folder of the running test function and data row's own, so that no row meets the
    // notes or conversations another one left.
    QString testFolder() const {
        return data_.path() + "/" + QTest::currentTestFunction() + "/" + QTest::currentDataTag();
    }

    bool startService(const QString& folder, const QStringList& arguments) {
        if (!data_.isValid())
            return false;
        service_ = std::make_unique<ServiceProcess>(folder, arguments);
        return service_->start();
    }

    // A new screen state over the running service, and the window opened over it at `size` and
    // shown. The screen's state is not started: a test may look at the window before.
    bool openWindow(const QSize& size) {
        screen_ = std::make_unique<ChatScreenState>(AppConfig{service_->baseUrl()}, clock_);
        window_ = view_support::openWindow(engine_, screen_.get());
        if (!window_)
            return false;
        window_->resize(size);
        return QTest::qWaitForWindowExposed(window_);
    }

    // The service streaming fast and pinging seldom, and the window at 1000x760 over it with its
    // screen started: what the chat's own tests sign in to.
    bool openChatWindow() {
        if (!startService(testFolder(),
                          {"--stream-delay-ms", "2", "--ping-interval-ms", "60000"}) ||
            !openWindow({1000, 760}))
            return false;
        screen_->initState();
        return true;
    }

    // Fills in the sign-in form and presses its button, and waits until the channel is open,
    // nothing is loading and the message input takes text. The wait runs the event loop, so
    // that each answer of the sign-in is taken as it comes.
    void signIn(const QString& user, const QString& password) {
        signing_in::submit(*screen_, user, password);
        QTRY_VERIFY_WITH_TIMEOUT(signing_in::ready(*screen_), kSignInWaitMs);
        const auto inputEnabled = [this] {
            QQuickItem* input = visibleItem(window_, QStringLiteral("messageInput"));
            return input && input->isEnabled();
        };
        QTRY_VERIFY_WITH_TIMEOUT(inputEnabled(), kSignInWaitMs);
    }

    // The window and the screen gone, the service left running.
    void closeWindow() {
        engine_.reset();
        window_ = nullptr;
        screen_.reset();
    }

    void closeAll() {
        closeWindow();
        service_.reset();
    }

    QTemporaryDir data_;
    SystemClock clock_;
    std::unique_ptr<ServiceProcess> service_;
    std::unique_ptr<ChatScreenState> screen_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
};

} // namespace view_support
