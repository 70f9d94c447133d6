// The screen's operations on conversations: the list, switching, creating, reloading, renaming.
#include "screen/chat_screen_state.h"

#include <QPointer>

QCoro::Task<> ChatScreenState::fetchConversations() {
    if (!mounted_ || !isLoggedIn_)
        co_return;
    const QPointer<ChatScreenState> self(this);
    setState([this] { conversationService_.setLoadingConversations(); });
    const auto response = co_await api_.fetchConversations(getAuthHeaders());
    if (!self || !mounted_)
        co_return;
    if (response.success && response.data) {
        setState([&] { conversationService_.updateConversations(*response.data); });
    } else if (response.isUnauthorized) {
        logout();
    } else {
        setState([this] { conversationService_.setConversationsError(); });
        addErrorMessage(
            response.errorMessage.value_or(QStringLiteral("Error fetching conversations")));
    }
}
