#include "screen/notification_service.h"

NotificationService::NotificationService(Clock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock) {}

void NotificationService::show(Bar bar) {
    queue_.enqueue(std::move(bar));
    if (!current_)
        showNext();
}

void NotificationService::dismiss() {
    if (timer_)
        timer_->cancel();
    current_.reset();
    showNext();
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
