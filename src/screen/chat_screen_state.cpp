#include "screen/chat_screen_state.h"

#include <QMetaObject>

ChatScreenState::ChatScreenState(AppConfig config, Clock& clock, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , clock_(clock)
    , api_(&network_, config_.serviceBaseUrl)
    , auth_(&network_, config_.serviceBaseUrl, &clock_)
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
    dialog_.close();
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

void ChatScreenState::showLogs() {
    if (mounted_)
        notifications_.showLogs();
}

void ChatScreenState::showError(const QString& message) {
    if (mounted_)
        notifications_.showError(message);
}

void ChatScreenState::addMessage(std::shared_ptr<ChatMessage> message) {
    if (mounted_)
        setState([&] { messageService_.addMessage(std::move(message)); });
}

void ChatScreenState::addErrorMessage(const QString& text) {
    addMessage(std::make_shared<ChatMessage>(
        ChatMessageFields{.isUser = false, .type = QStringLiteral("error"), .text = text}));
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
