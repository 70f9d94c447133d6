// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The program's start-up, from the application object to its window on screen and the event
// loop: what tarvo runs, and what bench_window measures the start of.

#include "shell/app_config.h"

#include <QGuiApplication>

#include <functional>

class ChatScreenState;
class QQuickWindow;

// Quitting the application, which is also what the desktop's session manager asks at the end of
// the session, closes the window without the question that unsaved note changes ask at a plain
// close: a window that refuses to close holds the quit back, and nobody may be there to answer.
class Application : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    std::function<void()> quitting;

protected:
    bool event(QEvent* event) override;
};

// The names the desktop knows the program by, set before the application object exists.
void nameProgram();

// Builds the screen and the window for `config`, shows the window and runs the event loop until
// the program quits; the exit status, 1 when the window could not be loaded (say why on standard
// error). `shown` is called once the window is shown, before the event loop runs.
int runProgram(Application& app, const AppConfig& config,
               const std::function<void(QQuickWindow&, ChatScreenState&)>& shown = {});
