#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>

using Json = nlohmann::ordered_json;

// The values a ChatMessage is built from; `isUser`, `type` and `text` are always given.
struct ChatMessageFields {
    bool isUser = false;
    QString type;
    std::optional<QString> id;
    std::optional<Json> toolInfo;
    std::optional<Json> approvalData;
    QString text;
    std::optional<QString> timestamp;
    std::optional<Json> tokenUsage;
};

// One entry of the message list: a dialogue message, the streaming reply, a tool call or result,
// an approval request, a notice, an error or the compression marker. Every change goes through a
// setter that bumps `revision`, so views redraw exactly the entries that changed.
class ChatMessage {
public:
    explicit ChatMessage(ChatMessageFields fields);

    bool isUser() const { return isUser_; }
    const QString& type() const { return type_; }
    const std::optional<QString>& id() const { return id_; }
    const std::optional<Json>& toolInfo() const { return toolInfo_; }
    const std::optional<Json>& approvalData() const { return approvalData_; }
    const QString& text() const { return text_; }
    const std::optional<QString>& timestamp() const { return timestamp_; }
    const std::optional<Json>& tokenUsage() const { return tokenUsage_; }
    std::uint64_t revision() const { return revision_; }

    void setType(const QString& type);
    // An id, once set, never changes.
    void setId(const QString& id);
    void setToolInfo(std::optional<Json> toolInfo);
    // Changes the tool data in place, for updates that touch one member of a large value.
    void updateToolInfo(const std::function<void(Json&)>& change);
    void setText(const QString& text);
    void appendText(QStringView piece);
    void setTimestamp(std::optional<QString> timestamp);
    void setTokenUsage(std::optional<Json> tokenUsage);

private:
    void touch() { ++revision_; }

    bool isUser_;
    QString type_;
    std::optional<QString> id_;
    std::optional<Json> toolInfo_;
    std::optional<Json> approvalData_;
    QString text_;
    std::optional<QString> timestamp_;
    std::optional<Json> tokenUsage_;
    std::uint64_t revision_ = 0;
};
