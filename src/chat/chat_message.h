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
    ChatMessage(const ChatMessage& other);
    ChatMessage& operator=(const ChatMessage& other);
    ChatMessage(ChatMessage&&) noexcept = default;
    ChatMessage& operator=(ChatMessage&&) noexcept = default;
    ~ChatMessage();

    bool isUser() const { return isUser_; }
    const QString& type() const { return type_; }
    const std::optional<QString>& id() const { return id_; }
    const std::optional<Json>& toolInfo() const { return extras_ ? extras_->toolInfo : kNone; }
    const std::optional<Json>& approvalData() const {
        return extras_ ? extras_->approvalData : kNone;
    }
    const QString& text() const { return text_; }
    const std::optional<QString>& timestamp() const { return timestamp_; }
    const std::optional<Json>& tokenUsage() const { return extras_ ? extras_->tokenUsage : kNone; }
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
    // The JSON values that only tool entries, approval requests and finished replies have, kept
    // apart so that the many plain entries of a long history stay small.
    struct Extras {
        std::optional<Json> toolInfo;
        std::optional<Json> approvalData;
        std::optional<Json> tokenUsage;
    };

    static inline const std::optional<Json> kNone;

    void touch();
    Extras& extras();

    bool isUser_;
    QString type_;
    std::optional<QString> id_;
    QString text_;
    std::optional<QString> timestamp_;
    std::unique_ptr<Extras> extras_;
    std::uint64_t revision_ = 0;
    std::weak_ptr<EntryChanges> changes_;
};
