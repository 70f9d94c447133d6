// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <functional>

// The app's lifecycle states, as the platform reports them.
enum class AppLifecycleState { Detached, Resumed, Inactive, Hidden, Paused };

const char* appLifecycleStateName(AppLifecycleState state);

// Where lifecycle changes come from. The desktop's source is DesktopLifecycleNotifier; tests
// drive the observer by hand.
class LifecycleNotifier {
public:
    using Observer = std::function<void(AppLifecycleState)>;
    virtual ~LifecycleNotifier() = default;
    // One observer at a time; adding another replaces it.
    virtual void addObserver(Observer observer) = 0;
    virtual void removeObserver() = 0;
};

// Notes when the app goes to the background and reconnects the channel silently when it comes
// back. A window that merely lost the focus or was hidden keeps its channel.
class AppLifecycleService {
public:
    AppLifecycleService(std::function<bool()> isSignedIn, std::function<bool()> isReconnecting,
                        std::function<void()> reconnect);
    ~AppLifecycleService();
    AppLifecycleService(const AppLifecycleService&) = delete;
    AppLifecycleService& operator=(const AppLifecycleService&) = delete;

    void didChangeAppLifecycleState(AppLifecycleState state);

    // Registers with the platform's notifications; the notifier must outlive the registration.
    void registerWith(LifecycleNotifier* notifier);
    void unregister();

    bool isInBackground = false;

private:
    std::function<bool()> isSignedIn_;
    std::function<bool()> isReconnecting_;
    std::function<void()> reconnect_;
    LifecycleNotifier* notifier_ = nullptr;
};
