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
    hideSelectionOverlay();
    mounted_ = false;
    notifications_.clear();
    notifications_.closeLogs();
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

void ChatScreenState::logout() {
    setState([this] {
        isLoggedIn_ = false;
        username_.reset();
        password_.reset();
        messageService_.clearMessages();
        conversationService_.conversations.clear();
        conversationService_.currentConversationId.reset();
        // The next user's counts must not be seeded from this user's conversations.
        conversationService_.unreadCounts.clear();
        usernameController_.clear();
        passwordController_.clear();
    });
}

void ChatScreenState::showLogs() {
    if (mounted_)
        notifications_.showLogs();
}

void ChatScreenState::showError(const QString& message) {
    if (mounted_)
        notifications_.showError(message);
}

std::optional<ConversationInfo> ChatScreenState::currentConversationInfo() const {
    if (!conversationService_.currentConversationId)
        return std::nullopt;
    return conversationService_.getConversationById(*conversationService_.currentConversationId);
}

QString ChatScreenState::appBarTitle() const {
    const auto info = currentConversationInfo();
    if (!info)
        return QStringLiteral("Tarvo");
    return info->name.isEmpty() ? QStringLiteral("Loading...") : info->name;
}

bool ChatScreenState::isTitleConversation() const {
    return currentConversationInfo().has_value();
}
