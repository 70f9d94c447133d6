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

void ChatScreenState::renameCurrentConversation() {
    if (const auto info = currentConversationInfo())
        showRenameDialog(info->id, info->name);
}

void ChatScreenState::showRenameDialog(qint64 conversationId, const QString& currentName) {
    dialog_.open({QStringLiteral("Rename Conversation"), QStringLiteral("Enter new name"),
                  QStringLiteral("Save"), currentName},
                 [this, conversationId] { submitRename(conversationId); });
    // Selected on the next turn, once the field shows the name, so that typing replaces it.
    const QPointer<ChatScreenState> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->mounted_ && self->dialog_.visible()) {
                TextController& field = *self->dialog_.field();
                field.setSelection(0, static_cast<int>(field.text().size()));
            }
        },
        Qt::QueuedConnection);
}

void ChatScreenState::submitRename(qint64 conversationId) {
    const QString name = dialog_.field()->text().trimmed();
    if (name.isEmpty()) {
        showError(QStringLiteral("Name cannot be empty"));
        return;
    }
    dialog_.close();
    renameConversationOnServer(conversationId, name);
}

QCoro::Task<> ChatScreenState::renameConversationOnServer(qint64 conversationId, QString name) {
    if (!mounted_ || !isLoggedIn_)
        co_return;
    const QPointer<ChatScreenState> self(this);
    const auto response = co_await api_.renameConversation(conversationId, name, getAuthHeaders());
    if (!self || !mounted_)
        co_return;
    if (response.success) {
        co_await fetchConversations();
    } else if (response.isUnauthorized) {
        logout();
    } else {
        showError(response.errorMessage.value_or(QStringLiteral("Error renaming conversation")));
    }
}
