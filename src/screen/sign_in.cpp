// Signing in and out, and the time-zone report that sign-in starts. Credentials live only here,
// in memory, for as long as the user stays signed in.
#include "screen/chat_screen_state.h"

#include "api/timezone_service.h"
#include "shell/logger.h"

#include <QPointer>

void ChatScreenState::login() {
    // Taken as typed: a blank is a valid character of a user name or a password.
    const QString username = usernameController_.text();
    const QString password = passwordController_.text();
    if (username.isEmpty() || password.isEmpty()) {
        showError(QStringLiteral("Please enter both username and password"));
        return;
    }
    attemptLogin(username, password);
}

QCoro::Task<> ChatScreenState::attemptLogin(QString username, QString password) {
    const QPointer<ChatScreenState> self(this);
    setState([this] { isLoggingIn_ = true; });
    const AuthResult result = co_await auth_.attemptLogin(username, password);
    if (!self || !mounted_)
        co_return;
    if (!result.success) {
        showError(result.errorMessage.value_or(QString()));
        setState([this] { isLoggingIn_ = false; });
        co_return;
    }
    setState([&] {
        isLoggedIn_ = true;
        username_ = result.username;
        password_ = result.password;
        isLoggingIn_ = false;
    });
    appStateService_->connectionState.isInitialConnection = true;
    fetchConversations();
    channel_->connectWebSocket();
    initializeTimezone();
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
        isConversationsDrawerOpen_ = false;
        appStateService_->connectionState.reset();
    });
    appStateService_->timerService.cancelAll();
    // Sets the intentional flag first, so that the end the closing channel reports is ignored.
    channel_->closeChannel();
    // The next user of the window must not see this user's notes.
    clearNotesState();
}

HttpHeaders ChatScreenState::getAuthHeaders() const {
    if (!username_ || !password_)
        throw NotLoggedIn();
    return AuthService::authHeaders(*username_, *password_);
}

QCoro::Task<> ChatScreenState::initializeTimezone() {
    TimezoneService::setServerUrl(config_.serviceBaseUrl);
    co_await TimezoneService::initializeTimezone(&network_, *username_, getAuthHeaders());
}

QCoro::Task<> ChatScreenState::updateTimezoneOnServer(QString timezone) {
    if (!mounted_ || !isLoggedIn_)
        co_return;
    const QPointer<ChatScreenState> self(this);
    const auto failure = co_await TimezoneService::updateTimezoneOnServerWithAuth(
        &network_, *username_, timezone, getAuthHeaders());
    if (self && mounted_ && failure && failure->contains(QLatin1String("Authentication expired")))
        logout();
}
