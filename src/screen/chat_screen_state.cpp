#include "screen/chat_screen_state.h"

#include <QMetaObject>

ChatScreenState::ChatScreenState(AppConfig config, Clock& clock,
                                 LifecycleNotifier* lifecycleNotifier, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , clock_(clock)
    , api_(&network_, config_.serviceBaseUrl)
    , auth_(&network_, config_.serviceBaseUrl, &clock_)
    , notifications_(clock) {
    appStateService_ = std::make_unique<AppStateService>(
        clock_, [this] { return isLoggedIn_; }, messageService_,
        [this] { channel_->silentReconnect(); }, lifecycleNotifier);
    channel_ = std::make_unique<ChannelController>(
        QUrl(config_.serviceBaseUrl), messageService_, conversationService_, *appStateService_,
        ChannelController::Screen{
            .isMounted = [this] { return mounted_; },
            .isLoggedIn = [this] { return isLoggedIn_; },
            .username = [this] { return username_; },
            .password = [this] { return password_; },
            .setState = [this](const std::function<void()>& change) { setState(change); },
            .loadConversations = [this] { fetchConversations(); },
        });
}

ChatScreenState::~ChatScreenState() {
    if (mounted_)
        dispose();
}

void ChatScreenState::initState() {
    appStateService_->initialize([this] {
        if (mounted_)
            setState([] {});
    });
    checkStoredLogin();
}

void ChatScreenState::dispose() {
    appStateService_->dispose();
    hideSelectionOverlay();
    mounted_ = false;
    // The end that the closing channel reports must not schedule a reconnection.
    channel_->closeChannel();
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
