// The screen's operations on conversations: the list, switching, creating, reloading, renaming.
#include "screen/chat_screen_state.h"

#include "channel/channel_protocol.h"
#include "shell/logger.h"

#include <QPointer>

// Runs the screen's conversation operations against the service and the open channel. Listing,
// creating and renaming are coroutines that await api_; switching, reloading and cancelling change
// local state first and then send a channel message. State changes go through setState. After each
// answer from api_ the coroutines check that the screen still exists and is mounted before they
// touch it. Creating and renaming finish by awaiting fetchConversations, so the list is taken from
// the service instead of being patched here.
QCoro::Task<> ChatScreenState::fetchConversations() {
    if (!mounted_ || !isLoggedIn_)
        co_return;
    // Turns null if the screen is destroyed during the await. It has to be tested before mounted_,
    // because reading a member of a destroyed screen is undefined.
    const QPointer<ChatScreenState> self(this);
    setState([this] { conversationService_.setLoadingConversations(); });
    const auto response = co_await api_.fetchConversations(getAuthHeaders());
    if (!self || !mounted_)
        co_return;
    // A success without data is not taken as an empty list; unless it is marked unauthorized, it
    // ends in the error branch with the fallback text.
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

// Does not call setState itself: switching and reloading call it inside theirs, so that the new
// state and the emptied view arrive as one change. The rate limit and server error go too, as they
// came up under the view being left.
void ChatScreenState::clearConversationView() {
    messageService_.clearMessages();
    messageService_.clearToolState();
    messageService_.clearStreamingState();
    auto& connection = appStateService_->connectionState;
    connection.isRateLimited = false;
    connection.rateLimitRetryTime.reset();
    connection.hasServerError = false;
    connection.serverErrorMessage.clear();
}

void ChatScreenState::switchConversation(qint64 conversationId) {
    // Choosing the current conversation, or any while a history is loading, changes nothing in the
    // store but still closes the drawer.
    if (!conversationService_.isLoadingHistory &&
        conversationService_.currentConversationId != conversationId) {
        AppLogger::info(QStringLiteral("Switching to conversation: ") +
                        QString::number(conversationId));
        setState([&] {
            conversationService_.switchToConversation(conversationId);
            clearConversationView();
        });
        // Without a channel the conversation waits for its history until the next connection.
        if (isChannelOpen())
            sendWebSocketMessage(channel_protocol::switchConversation(conversationId));
    }
    closeConversationsDrawer();
}

QCoro::Task<> ChatScreenState::createNewConversationTask() {
    if (!mounted_ || !isLoggedIn_)
        co_return;
    const QPointer<ChatScreenState> self(this);
    const auto response = co_await api_.createNewConversation(getAuthHeaders());
    if (!self || !mounted_)
        co_return;
    if (response.success && response.data && response.data->is_object()) {
        const auto id = response.data->find("id");
        // Only an integer id counts. With a missing id or one sent as the string "42", the list is
        // still refreshed but no switch follows.
        const std::optional<qint64> createdId =
            id != response.data->end() && id->is_number_integer()
                ? std::optional<qint64>(id->get<qint64>())
                : std::nullopt;
        co_await fetchConversations();
        // The nested await is another point at which the screen can go away, so the check is
        // repeated.
        if (self && mounted_ && createdId)
            switchConversation(*createdId);
    } else if (response.isUnauthorized) {
        logout();
    } else {
        addErrorMessage(
            response.errorMessage.value_or(QStringLiteral("Error creating conversation")));
    }
}

// The returned task is dropped on purpose of nobody awaiting it: a QCoro task starts at once and
// runs on after its handle is gone.
void ChatScreenState::createNewConversation() {
    createNewConversationTask();
}

void ChatScreenState::reloadConversation() {
    // A copy, so the id logged and sent is the one that was current before the state changes
    // below.
    const auto id = conversationService_.currentConversationId;
    if (conversationService_.isLoadingHistory || !id)
        return;
    AppLogger::info(QStringLiteral("Reloading current conversation: ") + QString::number(*id));
    setState([this] {
        conversationService_.startReloading();
        clearConversationView();
    });
    if (isChannelOpen())
        sendWebSocketMessage(channel_protocol::reloadConversation(*id));
}

void ChatScreenState::stopConversationRun() {
    // Set before the message goes out, so the screen can show the cancelling without waiting for
    // an answer.
    setState([this] { appStateService_->progressState.isCancelling = true; });
    sendWebSocketMessage(
        channel_protocol::cancelConversationRun(conversationService_.currentConversationId));
}

void ChatScreenState::openConversationsDrawer() {
    setState([this] { isConversationsDrawerOpen_ = true; });
    if (conversationService_.conversationsRefreshPending)
        fetchConversations();
}

// The test spares a state change when switchConversation calls this with the drawer already
// closed.
void ChatScreenState::closeConversationsDrawer() {
    if (isConversationsDrawerOpen_)
        setState([this] { isConversationsDrawerOpen_ = false; });
}

void ChatScreenState::renameCurrentConversation() {
    if (const auto info = currentConversationInfo())
        showRenameDialog(info->id, info->name);
}

void ChatScreenState::showRenameDialog(qint64 conversationId, const QString& currentName) {
    // The id is captured by value: the rename goes to the conversation the dialog was opened for,
    // even if another becomes current meanwhile.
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
    // Spaces alone count as empty. The dialog stays open, so the user can correct the name.
    if (name.isEmpty()) {
        showError(QStringLiteral("Name cannot be empty"));
        return;
    }
    dialog_.close();
    renameConversationOnServer(conversationId, name);
}

// The name is taken by value because the coroutine outlives the caller's local string; a reference
// would dangle after the first suspension.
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
