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
    , text_(std::move(fields.text))
    , timestamp_(std::move(fields.timestamp)) {
    if (fields.toolInfo || fields.approvalData || fields.tokenUsage) {
        extras_ = std::make_unique<Extras>(Extras{std::move(fields.toolInfo),
                                                  std::move(fields.approvalData),
                                                  std::move(fields.tokenUsage)});
    }
}

ChatMessage::ChatMessage(const ChatMessage& other)
    : isUser_(other.isUser_)
    , type_(other.type_)
    , id_(other.id_)
    , text_(other.text_)
    , timestamp_(other.timestamp_)
    , extras_(other.extras_ ? std::make_unique<Extras>(*other.extras_) : nullptr)
    , revision_(other.revision_)
    , changes_(other.changes_) {}

ChatMessage& ChatMessage::operator=(const ChatMessage& other) {
    if (this != &other) {
        ChatMessage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ChatMessage::~ChatMessage() = default;

ChatMessage::Extras& ChatMessage::extras() {
    if (!extras_) {
        extras_ = std::make_unique<Extras>();
    }
    return *extras_;
}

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
    if (toolInfo || extras_) {
        extras().toolInfo = std::move(toolInfo);
    }
    touch();
}

void ChatMessage::updateToolInfo(const std::function<void(Json&)>& change) {
    std::optional<Json>& toolInfo = extras().toolInfo;
    if (!toolInfo) {
        toolInfo = Json::object();
    }
    change(*toolInfo);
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
    if (tokenUsage || extras_) {
        extras().tokenUsage = std::move(tokenUsage);
    }
    touch();
}

void ChatMessage::touch() {
    ++revision_;
    if (const auto changes = changes_.lock())
        changes->mark(this);
}
