// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/desktop_notifier.h"

#include "format/label_text.h"
#include "screen/chat_timeline.h"
#include "shell/logger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

DesktopNotifier::DesktopNotifier(QWindow* window, ChatTimeline* timeline, QDBusConnection bus,
                                 QObject* parent)
    : DesktopNotifier(window, timeline, parent) {
    bus_ = std::move(bus);
}

DesktopNotifier::DesktopNotifier(QWindow* window, ChatTimeline* timeline, QObject* parent)
    : QObject(parent)
    , window_(window) {
    connect(timeline, &ChatTimeline::replyFinished, this,
            [this](const QString& conversationName, const QString& firstLine) {
                notify(conversationName, firstLine);
            });
    connect(timeline, &ChatTimeline::approvalRequested, this,
            [this](const QString& conversationName, const QString& toolName) {
                notify(conversationName, QStringLiteral("Tool approval required: ") + toolName);
            });
}

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    if (!window_ || window_->isActive())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Application name, id to replace (none), icon, summary, body, actions, hints, and the
    // server's own expiry time. A notification daemon lays its texts out as a label does.
    call << QStringLiteral("Tarvo") << 0U << QStringLiteral("tarvo") << labelText(summary)
         << labelText(body) << QStringList() << QVariantMap() << -1;
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    const QDBusPendingCall pending = bus_->asyncCall(call);
    // Without a bus the call has failed already, and a watcher would never hear of it.
    if (pending.isFinished()) {
        logFailure(pending);
    } else {
        auto* watcher = new QDBusPendingCallWatcher(pending, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [](QDBusPendingCallWatcher* done) {
                    logFailure(*done);
                    done->deleteLater();
                });
    }
    window_->alert(0);
}

void DesktopNotifier::logFailure(const QDBusPendingCall& call) {
    if (call.isError())
        AppLogger::warning(QStringLiteral("Desktop notification failed: ") +
                           call.error().message());
}
