// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/notification_service.h"

#include "shell/logger.h"

#include <QFileInfo>

#include <exception>

// Shows message bars one at a time and holds the state of the log viewer. A new bar joins the
// queue and appears at once only if none is on screen; its timer or the user then calls dismiss(),
// which brings up the next. The log viewer is separate, but reports its failures as error bars.
NotificationService::NotificationService(Clock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock) {}

void NotificationService::show(Bar bar) {
    queue_.enqueue(std::move(bar));
    if (!current_)
        showNext();
}

void NotificationService::dismiss() {
    // Without this, a bar closed by hand after one second would leave a timer that closes the next
    // bar after three.
    if (timer_)
        timer_->cancel();
    current_.reset();
    showNext();
    // showNext() has already signalled if another bar came up.
    if (!current_)
        emit currentChanged();
}

void NotificationService::clear() {
    queue_.clear();
    if (timer_)
        timer_->cancel();
    if (std::exchange(current_, std::nullopt))
        emit currentChanged();
}

// Callers make sure that no bar is current, as this would overwrite it. The four seconds start
// here, not when the bar was queued.
void NotificationService::showNext() {
    if (queue_.isEmpty())
        return;
    current_ = queue_.dequeue();
    timer_ = clock_.singleShot(kShowFor, [this] { dismiss(); });
    emit currentChanged();
}

QString NotificationService::kind() const {
    if (!current_)
        return {};
    switch (current_->kind) {
    case Kind::Error:
        return QStringLiteral("error");
    case Kind::Success:
        return QStringLiteral("success");
    case Kind::Info:
        return QStringLiteral("info");
    }
    return {};
}

void NotificationService::showLogs() {
    AppLogger::info(QStringLiteral("User requested logs view"));
    try {
        logsText_ = AppLogger::getRecentLogs();
        logFilePath_ = AppLogger::getLogFilePath();
        // Set after both reads, so that a throw does not open the viewer.
        logsVisible_ = true;
        emit logsChanged();
    } catch (const std::exception& error) {
        const QString text = QString::fromLocal8Bit(error.what());
        AppLogger::severe(QStringLiteral("Error showing logs"), text);
        showError(QStringLiteral("Error accessing logs: ") + text);
    }
}

QString NotificationService::logsLocation() const {
    const std::optional<QString> folder =
        logFilePath_ ? QFileInfo(*logFilePath_).absolutePath() : AppLogger::logsFolder();
    return folder ? QStringLiteral("Logs stored in ") + *folder
                  : QStringLiteral("Logs are not stored on this system");
}

void NotificationService::closeLogs() {
    if (!logsVisible_)
        return;
    logsVisible_ = false;
    logsText_.clear();
    emit logsChanged();
}

void NotificationService::copyLogPath() {
    if (!logFilePath_)
        return;
    if (copyToClipboard)
        copyToClipboard(*logFilePath_);
    showInfo();
}
