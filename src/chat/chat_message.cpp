#include "chat/chat_message.h"

void EntryChanges::mark(const ChatMessage* entry) {
    const bool first = isEmpty();
    changed.insert(entry);
    if (first && onFirstChange)
        onFirstChange();
}

void EntryChanges::markList() {
    const bool first = isEmpty();
    listChanged = true;
    if (first && onFirstChange)
        onFirstChange();
}

ChatMessage::ChatMessage(ChatMessageFields fields)
    : isUser_(fields.isUser)
    , type_(std::move(fields.type))
    , id_(std::move(fields.id))
    , toolInfo_(std::move(fields.toolInfo))
    , approvalData_(std::move(fields.approvalData))
    , text_(std::move(fields.text))
    , timestamp_(std::move(fields.timestamp))
    , tokenUsage_(std::move(fields.tokenUsage)) {}

void ChatMessage::setType(const QString& type) {
    if (type_ != type) {
        type_ = type;
        touch();
    }
}

void ChatMessage::setId(const QString& id) {
    if (!id_) {
        id_ = id;
        touch();
    }
}

void ChatMessage::setToolInfo(std::optional<Json> toolInfo) {
    toolInfo_ = std::move(toolInfo);
    touch();
}

void ChatMessage::updateToolInfo(const std::function<void(Json&)>& change) {
    if (!toolInfo_) {
        toolInfo_ = Json::object();
    }
    change(*toolInfo_);
    touch();
}

void ChatMessage::setText(const QString& text) {
    if (text_ != text) {
        text_ = text;
        touch();
    }
}

void ChatMessage::appendText(QStringView piece) {
    if (!piece.isEmpty()) {
        text_.append(piece);
        touch();
    }
}

void ChatMessage::setTimestamp(std::optional<QString> timestamp) {
    timestamp_ = std::move(timestamp);
    touch();
}

void ChatMessage::setTokenUsage(std::optional<Json> tokenUsage) {
    tokenUsage_ = std::move(tokenUsage);
    touch();
}

void ChatMessage::touch() {
    ++revision_;
    if (const auto changes = changes_.lock())
        changes->mark(this);
}
