#include "screen/chat_screen_state.h"

#include <QMetaObject>

ChatScreenState::ChatScreenState(AppConfig config, Clock& clock, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , notifications_(clock) {}

ChatScreenState::~ChatScreenState() {
    if (mounted_)
        dispose();
}

void ChatScreenState::initState() {
    checkStoredLogin();
}

void ChatScreenState::dispose() {
    mounted_ = false;
    notifications_.clear();
}

void ChatScreenState::setState(const std::function<void()>& change) {
    change();
    if (!mounted_ || redrawPending_)
        return;
    redrawPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            redrawPending_ = false;
            if (mounted_)
                emit changed();
        },
        Qt::QueuedConnection);
}

void ChatScreenState::checkStoredLogin() {
    if (mounted_)
        setState([this] { isCheckingStoredLogin_ = false; });
}

void ChatScreenState::login() {
    // Taken as typed: a blank is a valid character of a user name or a password.
    if (usernameController_.text().isEmpty() || passwordController_.text().isEmpty())
        showError(QStringLiteral("Please enter both username and password"));
}

void ChatScreenState::showError(const QString& message) {
    if (mounted_)
        notifications_.showError(message);
}
