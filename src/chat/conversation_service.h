// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/conversation_info.h"

#include <QHash>
#include <QList>

#include <optional>

// The conversation list as the service last sent it, the conversation on screen and the unread
// counts. The counts are the client's own: the service's "unread" only seeds a missing count.
class ConversationService {
public:
    void setLoadingConversations() { isLoadingConversations = true; }
    void updateConversations(QList<ConversationInfo> list);
    void setConversationsError();
    void incrementUnread(qint64 id);
    void markConversationRead(qint64 id);
    std::optional<ConversationInfo> getConversationById(qint64 id) const;
    void switchToConversation(qint64 id);
    void startReloading();

    std::optional<qint64> currentConversationId;
    QList<ConversationInfo> conversations;
    QHash<qint64, qint64> unreadCounts;
    bool isLoadingConversations = true;
    bool conversationsRefreshPending = false;
    bool isLoadingHistory = true;
};
