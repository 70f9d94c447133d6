// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The program's real window, signed in against the development service on a free loopback
// port, with the system clock: Main.qml and a live ChatScreenState, as tarvo runs them. Frames
// that the service would send are handed to the screen's dispatcher directly, so a benchmark
// sets their pace and their size.

#include "clock/clock.h"
#include "screen/chat_screen_state.h"
#include "service_process.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class LiveWindow {
public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 760;

    LiveWindow();
    ~LiveWindow();

    // Starts the service, shows the window and signs in as demo; false with a message on
    // standard error when any step fails.
    bool signIn();

    QQuickWindow* window() const { return window_; }
    ChatScreenState& screen() { return *screen_; }
    QQuickItem* messageList() const;
    // The first visible item of the window with this object name.
    QQuickItem* item(const QString& name) const;

    // A frame as the channel would deliver it.
    void deliver(const QString& frame);
    // Empties the message list of the current conversation, as a history without entries does.
    void clearHistory();

    // Runs the event loop for `ms`.
    static void wait(int ms);
    // Runs the event loop until `done` holds, at most `timeoutMs`.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    // Runs the event loop until the window swapped one more frame.
    bool waitForFrame(int timeoutMs = 5000);

private:
    QTemporaryDir data_;
    std::unique_ptr<ServiceProcess> service_;
    SystemClock clock_;
    std::unique_ptr<ChatScreenState> screen_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
};
