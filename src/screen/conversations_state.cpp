// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The screen's operations on conversations: the list, switching, creating, reloading, renaming.
#include "screen/conversations_state.h"

#include "channel/channel_protocol.h"
#include "format/label_text.h"
#include "screen/detached_task.h"
#include "shell/logger.h"

#include <QPointer>

// Holds the screen's conversation state and runs its operations on the services shared through the
// context. refresh() syncs the list model and compares a snapshot of the shown values with the
// last one, so changed() is emitted only on a difference. Listing, creating and renaming are
// coroutines handed to startDetached together with settle(), which takes down loading flags left
// standing. Switching and reloading change the store first and then send a message if the channel
// is open. After each answer from the service, the coroutines check that this object and the
// screen are still there.
ConversationsState::ConversationsState(ScreenContext& context, QObject* parent)
    : QObject(parent)
    , context_(context)
    , model_(context.conversationService)
    , shown_(current()) {}

// The constructor calls this to initialise shown_, so the members read here must be initialised
// before that one. A value the view shows belongs in the snapshot, or a change in it alone would
// not emit changed().
ConversationsState::Shown ConversationsState::current() const {
    return {context_.conversationService.currentConversationId,
            title(),
            isTitleConversation(),
            isLoading(),
            isLoadingHistory(),
            isDrawerOpen_,
            isRefreshing_};
}

void ConversationsState::refresh() {
    // Synced before the signal, so that whoever handles changed() finds the rows up to date.
    model_.sync();
    const Shown now = current();
    if (now != shown_) {
        // Stored before emitting: a refresh() called from a handler then compares with the new
        // values and does not emit again for the same change.
        shown_ = now;
        emit changed();
    }
}

void ConversationsState::reset() {
    model_.setFilterText(QString());
    setState([this] { isDrawerOpen_ = false; });
}

// Title and isTitleConversation go by this lookup, whereas hasCurrentConversation tests the id
// alone.
std::optional<ConversationInfo> ConversationsState::currentConversationInfo() const {
    const auto& store = context_.conversationService;
    if (!store.currentConversationId)
        return std::nullopt;
    return store.getConversationById(*store.currentConversationId);
}

bool ConversationsState::hasCurrentConversation() const {
    return context_.conversationService.currentConversationId.has_value();
}

// A double because that is the number type of JavaScript in QML; ids are exact up to 2^53. With no
// conversation it gives -1.
double ConversationsState::currentConversationIdForView() const {
    return double(context_.conversationService.currentConversationId.value_or(-1));
}

QString ConversationsState::title() const {
    const auto info = currentConversationInfo();
    if (!info)
        return QStringLiteral("Tarvo");
    // A conversation that is known but has an empty name shows as loading.
    return info->name.isEmpty() ? QStringLiteral("Loading...") : labelText(info->name);
}

bool ConversationsState::isTitleConversation() const {
    return currentConversationInfo().has_value();
}

QString ConversationsState::windowTitle() const {
    // The test keeps the fallback title from being appended to itself when there is no
    // conversation.
    return isTitleConversation() ? QStringLiteral("Tarvo \u2014 ") + title()
                                 : QStringLiteral("Tarvo");
}

QCoro::Task<> ConversationsState::fetchConversations() {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    // Turns null if this object is destroyed during the await. It must be tested before context_
    // is used, since that is reached through this object.
    const QPointer<ConversationsState> self(this);
    setState([this] { context_.conversationService.setLoadingConversations(); });
    const auto response = co_await context_.api.fetchConversations(context_.authHeaders());
    if (!self || !context_.mounted)
        co_return;
    // A success without data does not empty the list; unless it is marked unauthorized, it is
    // reported as an error.
    if (response.success && response.data) {
        setState([&] { context_.conversationService.updateConversations(*response.data); });
    } else if (response.isUnauthorized) {
        emit context_.actions.logout();
    } else {
        setState([this] { context_.conversationService.setConversationsError(); });
        context_.addErrorMessage(
            response.errorMessage.value_or(QStringLiteral("Error fetching conversations")));
    }
}

void ConversationsState::loadConversations() {
    startDetached(this, "fetchConversations", fetchConversations(), [this] { settle(); });
}

// Clears what a task left behind: the refresh flag goes down, and a list still marked as loading
// is put into its error state instead of loading forever. With neither set, no state change is
// made.
void ConversationsState::settle() {
    if (isRefreshing_ || context_.conversationService.isLoadingConversations) {
        setState([this] {
            isRefreshing_ = false;
            if (context_.conversationService.isLoadingConversations)
                context_.conversationService.setConversationsError();
        });
    }
}

void ConversationsState::refreshFromList() {
    // A second request during a refresh is ignored. The task starts as soon as it is called and
    // raises the flag before its first wait, so the flag is already up when this method returns.
    if (!isRefreshing_)
        startDetached(this, "refreshFromList", refreshFromListTask(), [this] { settle(); });
}

QCoro::Task<> ConversationsState::refreshFromListTask() {
    const QPointer<ConversationsState> self(this);
    setState([this] { isRefreshing_ = true; });
    co_await fetchConversations();
    // Lowered after success and failure alike, because fetchConversations deals with error
    // responses itself. The check is needed again, as this object may have gone during the nested
    // wait.
    if (self && context_.mounted)
        setState([this] { isRefreshing_ = false; });
}

// Makes no notification of its own: callers run it inside context_.setState with kChannelAreas,
// together with the store change it belongs to, so the view never shows the old messages under the
// new conversation.
void ConversationsState::clearConversationView() {
    context_.messageService.clearMessages();
    context_.messageService.clearToolState();
    context_.messageService.clearStreamingState();
    auto& connection = context_.appState->connectionState;
    connection.isRateLimited = false;
    connection.rateLimitRetryTime.reset();
    connection.hasServerError = false;
    connection.serverErrorMessage.clear();
}

void ConversationsState::switchConversation(qint64 conversationId) {
    // If a history is loading or the conversation is already current, only the drawer closes, and
    // no question about unsaved work is asked.
    if (!context_.conversationService.isLoadingHistory &&
        context_.conversationService.currentConversationId != conversationId) {
        // A true result stops the switch here. The callback calls this method again from the top
        // with the same id, so the conditions above are tested afresh at that time.
        if (context_.unsavedWork && context_.unsavedWork->askBeforeLeaving([this, conversationId] {
                switchConversation(conversationId);
            })) {
            // The question is asked in the notes panel, which the drawer would cover.
            closeConversationsDrawer();
            return;
        }
        AppLogger::info(QStringLiteral("Switching to conversation: ") +
                        QString::number(conversationId));
        // Uses the context's setState with kChannelAreas, not this object's own, because messages
        // and connection state change along with the conversation.
        context_.setState(kChannelAreas, [&] {
            context_.conversationService.switchToConversation(conversationId);
            clearConversationView();
        });
        // Without a channel the conversation waits for its history until the next connection.
        if (context_.isChannelOpen())
            context_.sendWebSocketMessage(channel_protocol::switchConversation(conversationId));
    }
    closeConversationsDrawer();
}

QCoro::Task<> ConversationsState::createNewConversationTask() {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    const QPointer<ConversationsState> self(this);
    const auto response = co_await context_.api.createNewConversation(context_.authHeaders());
    if (!self || !context_.mounted)
        co_return;
    if (response.success && response.data && response.data->is_object()) {
        const auto id = response.data->find("id");
        // Only an integer id counts. If it is missing or sent as a string, the list is still
        // refreshed but nothing is switched to.
        const std::optional<qint64> createdId =
            id != response.data->end() && id->is_number_integer()
                ? std::optional<qint64>(id->get<qint64>())
                : std::nullopt;
        // Fetched before the switch, so that the list can already hold the new conversation when
        // it becomes current and its title is looked up.
        co_await fetchConversations();
        if (self && context_.mounted && createdId)
            switchConversation(*createdId);
    } else if (response.isUnauthorized) {
        emit context_.actions.logout();
    } else {
        context_.addErrorMessage(
            response.errorMessage.value_or(QStringLiteral("Error creating conversation")));
    }
}

void ConversationsState::createNewConversation() {
    startDetached(this, "createNewConversation", createNewConversationTask(), [this] { settle(); });
}

void ConversationsState::reloadConversation() {
    // A copy, so the id logged and sent is the one that was current before the state changes.
    const auto id = context_.conversationService.currentConversationId;
    if (context_.conversationService.isLoadingHistory || !id)
        return;
    AppLogger::info(QStringLiteral("Reloading current conversation: ") + QString::number(*id));
    context_.setState(kChannelAreas, [this] {
        context_.conversationService.startReloading();
        clearConversationView();
    });
    if (context_.isChannelOpen())
        context_.sendWebSocketMessage(channel_protocol::reloadConversation(*id));
}

void ConversationsState::openConversationsDrawer() {
    setState([this] { isDrawerOpen_ = true; });
    const auto& store = context_.conversationService;
    // When a fetch is already running, the pending flag is left up, so a later opening can still
    // ask for the refresh.
    if (!store.conversationsRefreshPending || store.isLoadingConversations)
        return;
    // Once the drawer's frame is out, and only once however often it opens meanwhile.
    setState([this] { context_.conversationService.conversationsRefreshPending = false; });
    // Dropped with this object; a fetch once the screen is gone does nothing.
    QMetaObject::invokeMethod(this, &ConversationsState::loadConversations, Qt::QueuedConnection);
}

void ConversationsState::closeConversationsDrawer() {
    // switchConversation calls this whether or not the drawer is open; the test avoids a needless
    // state change.
    if (isDrawerOpen_)
        setState([this] { isDrawerOpen_ = false; });
}

void ConversationsState::renameCurrentConversation() {
    if (const auto info = currentConversationInfo())
        showRenameDialog(info->id, info->name);
}

void ConversationsState::showRenameDialog(qint64 conversationId, const QString& currentName) {
    // The id is captured by value, so the new name goes to the conversation the dialog was opened
    // for, even if another becomes current while it is open.
    context_.dialog.open({QStringLiteral("Rename Conversation"), QStringLiteral("Enter new name"),
                          QStringLiteral("Save"), currentName},
                         [this, conversationId] { submitRename(conversationId); });
    // Selected on the next turn, once the field shows the name, so that typing replaces it; the
    // screen's disposal closes the dialog.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The dialog may have been closed before this queued call runs. The object itself
            // needs no check: Qt drops the call if its context object is destroyed first.
            if (context_.dialog.visible()) {
                TextController& field = *context_.dialog.field();
                field.setSelection(0, static_cast<int>(field.text().size()));
            }
        },
        Qt::QueuedConnection);
}

void ConversationsState::submitRename(qint64 conversationId) {
    const QString name = context_.dialog.field()->text().trimmed();
    // A name of spaces alone is trimmed to nothing and refused. Returning before close() keeps the
    // dialog open for another try.
    if (name.isEmpty()) {
        context_.showError(QStringLiteral("Name cannot be empty"));
        return;
    }
    context_.dialog.close();
    startDetached(this, "renameConversation", renameConversationOnServer(conversationId, name),
                  [this] { settle(); });
}

// The name is taken by value because the coroutine goes on after submitRename has returned and its
// local string is gone.
QCoro::Task<> ConversationsState::renameConversationOnServer(qint64 conversationId, QString name) {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    const QPointer<ConversationsState> self(this);
    const auto response =
        co_await context_.api.renameConversation(conversationId, name, context_.authHeaders());
    if (!self || !context_.mounted)
        co_return;
    if (response.success) {
        // The new name reaches the list through a fresh fetch, not by editing the store. Nothing
        // is touched after this wait, so no further check is needed.
        co_await fetchConversations();
    } else if (response.isUnauthorized) {
        emit context_.actions.logout();
    } else {
        context_.showError(
            response.errorMessage.value_or(QStringLiteral("Error renaming conversation")));
    }
}
