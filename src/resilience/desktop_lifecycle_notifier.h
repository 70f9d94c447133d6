// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "resilience/app_lifecycle_service.h"

#include <QObject>

#include <optional>

// The desktop's lifecycle source: the application state (focus lost: inactive, regained:
// resumed), a window minimised (hidden) and restored (resumed), and on Linux logind's
// PrepareForSleep on the system bus (going to sleep: paused, waking up: resumed) once
// `watchSleep` was called. Without a system bus the rest works. Repeats of the state last
// reported are not passed on.
class DesktopLifecycleNotifier final : public LifecycleNotifier {
    Q_OBJECT

public:
    // Needs a QGuiApplication.
    explicit DesktopLifecycleNotifier(QObject* parent = nullptr);
    ~DesktopLifecycleNotifier() override;

    // Connects to the system bus, which waits for the bus: the program calls it once its
    // window is on screen.
    void watchSleep();

    // What each source reports, turned into a lifecycle state.
    void applicationStateChanged(Qt::ApplicationState state);
    void windowStatesChanged(Qt::WindowStates states);
    void prepareForSleep(bool sleeping);

    bool isWatchingSleep() const { return watchingSleep_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void report(AppLifecycleState state);

    std::optional<AppLifecycleState> last_;
    bool watchingSleep_ = false;
};
