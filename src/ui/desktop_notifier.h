// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <optional>

class ChatTimeline;

// Tells a user who is working in another window that a reply has ended or a tool waits for an
// answer: one notification through the desktop's notification server, and the window asks for
// attention. While the window is active nothing is shown. The call is asynchronous: without a
// session bus or a notification server the program carries on and the failure is logged.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    // On the session bus, which is opened at the first notification: connecting to it is no
    // work for the window's start.
    DesktopNotifier(QWindow* window, ChatTimeline* timeline, QObject* parent = nullptr);
    DesktopNotifier(QWindow* window, ChatTimeline* timeline, QDBusConnection bus,
                    QObject* parent = nullptr);

private:
    void notify(const QString& summary, const QString& body);
    static void logFailure(const QDBusPendingCall& call);

    QPointer<QWindow> window_;
    std::optional<QDBusConnection> bus_;
};
