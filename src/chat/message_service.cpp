#include "chat/message_service.h"

#include <QTimer>
#include <QUuid>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

void MessageService::finalizeStreamingMessage() {
    if (!messages.isEmpty() && messages.front()->type() == QLatin1String("assistant_streaming"))
        messages.front()->setType(QStringLiteral("assistant"));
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
    const bool longList = messages.size() >= kLongList;
    messages = {};
    if (longList)
        releaseFreedMemorySoon();
    changes_->markList();
}
