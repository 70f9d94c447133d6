// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/chat_message.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class ConversationService;
class MessageService;

// The rules that the message and conversation stores keep whatever the channel sends. `check`
// compares the stores with what it saw at its previous call; it prints the broken rule and aborts.
class StoreInvariants {
public:
    void check(const MessageService& messages, const ConversationService& conversations);

private:
    // An entry as last seen: views redraw an entry only when its revision moved, so a change of
    // content under the same revision would never reach the screen.
    struct Seen {
        std::shared_ptr<ChatMessage> entry;
        std::uint64_t revision = 0;
        ChatMessageFields fields;
    };

    void checkMessages(const MessageService& messages);
    void checkConversations(const ConversationService& conversations);

    // Holding the entries keeps their addresses from being reused by new ones.
    QList<Seen> seen_;
    // Every id that an entry has carried: ids are never reused.
    QSet<QString> issuedIds_;
    QList<QString> expandedKeys_;
};
