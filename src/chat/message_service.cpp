// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "chat/message_service.h"

#include <QTimer>
#include <QUuid>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Keeps the message list and the state of the reply being streamed, and returns heap memory after
// a long list goes. New entries are tied to the shared change tracker before they join the list,
// so their later changes are reported. The open stream is found by entry type, not by the stored
// id. Trim requests made before the event loop runs collapse into one.
void MessageService::releaseFreedMemorySoon() {
#if defined(__GLIBC__)
    static bool pending = false;
    if (pending) {
        return;
    }
    pending = true;
    QTimer::singleShot(0, [] {
        pending = false;
        malloc_trim(0);
    });
#endif
}

void MessageService::addMessage(std::shared_ptr<ChatMessage> message) {
    if (!message->id())
        message->setId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    message->reportChangesTo(changes_);
    messages.prepend(std::move(message));
    changes_->markList();
}

ChatMessage* MessageService::streamingEntry() const {
    for (const auto& entry : messages) {
        // Only the user's own messages are skipped; the first other entry decides.
        if (entry->isUser() && entry->type() == QLatin1String("user"))
            continue;
        return entry->type() == QLatin1String("assistant_streaming") ? entry.get() : nullptr;
    }
    return nullptr;
}

void MessageService::finalizeStreamingMessage() {
    if (ChatMessage* entry = streamingEntry())
        entry->setType(QStringLiteral("assistant"));
    clearStreamingState();
}

void MessageService::clearStreamingState() {
    streamingMessageId.reset();
    streamingText.clear();
}

void MessageService::clearToolState() {
    pendingToolCallIds.clear();
    toolMessageIds.clear();
}

void MessageService::clearMessages() {
    // The size must be read before the list is emptied.
    const bool longList = messages.size() >= kLongList;
    messages = {};
    if (longList)
        releaseFreedMemorySoon();
    changes_->markList();
}
