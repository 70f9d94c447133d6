#include "chat/message_service.h"

#include <QUuid>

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
    messages.clear();
    changes_->markList();
}
