// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/detached_task.h"

#include "shell/logger.h"

#include <QPointer>

#include <exception>

namespace {

// Awaits the task, so that what it throws comes out here.
QCoro::Task<> watch(QPointer<QObject> owner, const char* action, QCoro::Task<> task,
                    std::function<void()> recover) {
    std::optional<QString> failure;
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("an exception that is not a std::exception");
    }
    if (!failure)
        co_return;
    AppLogger::severe(QStringLiteral("Unexpected error in ") + QLatin1String(action), failure);
    if (owner && recover)
        recover();
}

} // namespace

void startDetached(QObject* owner, const char* action, QCoro::Task<> task,
                   std::function<void()> recover) {
    // The watcher ends by itself when the task does, and never throws.
    watch(QPointer<QObject>(owner), action, std::move(task), std::move(recover));
}
