#include "screen/detached_task.h"

#include "shell/logger.h"

#include <exception>
#include <optional>

namespace {

QCoro::Task<> guarded(QString action, QCoro::Task<> task, std::function<void()> recover) {
    std::optional<QString> failure;
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("an exception of an unknown type");
    }
    if (!failure) {
        co_return;
    }
    AppLogger::severe(QStringLiteral("Unhandled error in ") + action, *failure);
    if (recover) {
        try {
            recover();
        } catch (const std::exception& error) {
            AppLogger::severe(QStringLiteral("Unhandled error recovering from ") + action,
                              QString::fromUtf8(error.what()));
        }
    }
}

} // namespace

void startDetached(QString action, QCoro::Task<> task, std::function<void()> recover) {
    // The guard's own task is dropped too; nothing escapes it.
    guarded(std::move(action), std::move(task), std::move(recover));
}
