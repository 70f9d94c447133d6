// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "chat/conversation_service.h"

#include <algorithm>

// Holds the client's view of the conversations as plain state that callers read directly. A
// refresh replaces the list as a whole but leaves existing unread counts alone, so a local count
// of 3 stays 3 when the service sends 5. Both a new list and an error end the loading and the
// pending refresh.
void ConversationService::updateConversations(QList<ConversationInfo> list) {
    for (const ConversationInfo& conversation : std::as_const(list)) {
        if (!unreadCounts.contains(conversation.id))
            unreadCounts.insert(conversation.id, conversation.unread);
    }
    conversations = std::move(list);
    isLoadingConversations = false;
    conversationsRefreshPending = false;
}

void ConversationService::setConversationsError() {
    isLoadingConversations = false;
    conversationsRefreshPending = false;
}

void ConversationService::incrementUnread(qint64 id) {
    // An id without a count starts from 0.
    unreadCounts[id] += 1;
}

void ConversationService::markConversationRead(qint64 id) {
    // Stores 0 instead of removing the entry, because the next list would seed a missing count
    // again.
    unreadCounts.insert(id, 0);
}

std::optional<ConversationInfo> ConversationService::getConversationById(qint64 id) const {
    const auto found = std::find_if(conversations.cbegin(), conversations.cend(),
                                    [id](const ConversationInfo& c) { return c.id == id; });
    if (found == conversations.cend())
        return std::nullopt;
    return *found;
}

void ConversationService::switchToConversation(qint64 id) {
    currentConversationId = id;
    isLoadingHistory = true;
    markConversationRead(id);
}

void ConversationService::startReloading() {
    // Only raises the flags; the caller does the loading.
    isLoadingHistory = true;
    conversationsRefreshPending = true;
}
