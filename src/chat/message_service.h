// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/chat_message.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// The chat view's message list, newest first (index 0 is the newest entry), and the bookkeeping
// of the reply that is streaming in and of the tool calls under way.
class MessageService {
public:
    // Gives the message a fresh random UUID when it has no id, then puts it in front.
    void addMessage(std::shared_ptr<ChatMessage> message);
    // The entry that the open stream fills: the newest entry while it streams, or, when the
    // user has sent messages while the reply streamed, the streaming entry right under them.
    // Null when there is none.
    ChatMessage* streamingEntry() const;
    void finalizeStreamingMessage();
    void clearStreamingState();
    void clearToolState();
    // Leaves the streaming state, the tool state and the expanded panels alone. Dropping a long
    // list gives its memory back to the system on the next turn of the event loop, once the
    // views have let go of its entries too.
    void clearMessages();
    bool hasPendingTools() const { return !pendingToolCallIds.isEmpty(); }

    // Lists shorter than this leave little behind when they go; trimming the heap for them is
    // not worth a walk.
    static constexpr qsizetype kLongList = 10'000;
    // The allocator keeps freed small blocks for reuse, so a million dropped entries would stay
    // in the process's resident size: this hands the free pages back on the next turn of the
    // event loop. For whoever lets go of a long list's entries last.
    static void releaseFreedMemorySoon();

    // Where entries and the list report their changes. The list's own operations report
    // themselves; code that changes `messages` directly leaves the views to notice the change at
    // the next redraw.
    const std::shared_ptr<EntryChanges>& changes() const { return changes_; }

    QList<std::shared_ptr<ChatMessage>> messages;
    std::optional<QString> streamingMessageId;
    QString streamingText;
    QHash<QString, bool> expandedStates;
    QHash<QString, QString> toolMessageIds;
    QSet<QString> pendingToolCallIds;

private:
    std::shared_ptr<EntryChanges> changes_ = std::make_shared<EntryChanges>();
};
