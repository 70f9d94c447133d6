#pragma once

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

using Json = nlohmann::ordered_json;

class ChatMessage;

// The entries of a list that changed since a view last took them, and whether the list itself
// changed: a view brings itself up to date without walking every entry.
struct EntryChanges {
    // Marks the entry; the callback runs on the first mark after a take.
    void mark(const ChatMessage* entry);
    void markList();
    bool isEmpty() const { return changed.isEmpty() && !listChanged; }

    QSet<const ChatMessage*> changed;
    bool listChanged = false;
    std::function<void()> onFirstChange;
};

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

    // Every later change of the entry is marked in `changes`, for as long as it lives.
    void reportChangesTo(const std::shared_ptr<EntryChanges>& changes) { changes_ = changes; }

private:
    void touch();

    bool isUser_;
    QString type_;
    std::optional<QString> id_;
    std::optional<Json> toolInfo_;
    std::optional<Json> approvalData_;
    QString text_;
    std::optional<QString> timestamp_;
    std::optional<Json> tokenUsage_;
    std::uint64_t revision_ = 0;
    std::weak_ptr<EntryChanges> changes_;
};
