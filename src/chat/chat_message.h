// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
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
    // Without `id`: the entry gets a fresh random UUID, made when it is first read.
    bool freshId = false;
    std::optional<Json> toolInfo;
    std::optional<Json> approvalData;
    QString text;
    std::optional<QString> timestamp;
    std::optional<Json> tokenUsage;
};

// One entry of the message list: a dialogue message, the streaming reply, a tool call or result,
// an approval request, a notice, an error or the compression marker. Every change goes through a
// setter that bumps `revision`, so views redraw exactly the entries that changed.
//
// A long history holds a million of these, so a plain entry is kept small: its kind is a number
// naming one of the known types, a time stamp in the usual ISO form or in the service's own is
// packed into the entry, and a fresh id is only made once something reads it. Everything else
// lives apart, in extras that only few entries have.
class ChatMessage {
public:
    explicit ChatMessage(ChatMessageFields fields);
    ChatMessage(const ChatMessage& other);
    ChatMessage& operator=(const ChatMessage& other);
    ChatMessage(ChatMessage&&) noexcept = default;
    ChatMessage& operator=(ChatMessage&&) noexcept = default;
    ~ChatMessage();

    bool isUser() const { return isUser_; }
    const QString& type() const;
    // Makes a fresh id that is due, so that every reader sees the same one.
    std::optional<QString> id() const;
    // Whether the entry's id is `id`, without making a fresh one: an id that nobody has read
    // cannot be the one asked for.
    bool hasId(const QString& id) const;
    // The id as far as anyone can know it already: none while a fresh one waits to be made.
    std::optional<QString> knownId() const;
    const std::optional<Json>& toolInfo() const { return extras_ ? extras_->toolInfo : kNone; }
    const std::optional<Json>& approvalData() const {
        return extras_ ? extras_->approvalData : kNone;
    }
    const QString& text() const { return text_; }
    std::optional<QString> timestamp() const;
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
    // What few entries have: JSON values of tool entries, approval requests and finished
    // replies, an id, a type outside the known ones, a time stamp that does not pack.
    struct Extras {
        std::optional<Json> toolInfo;
        std::optional<Json> approvalData;
        std::optional<Json> tokenUsage;
        std::optional<QString> id;
        QString type;
        std::optional<QString> timestamp;
    };

    static inline const std::optional<Json> kNone;

    void touch();
    Extras& extras() const;
    void storeType(const QString& type);
    void storeTimestamp(std::optional<QString> timestamp);

    // The time stamp's length when it is packed into `timestampNibbles_`, four bits a character,
    // with kSpacesForT set when the code of 'T' stands for a space: the service writes its own
    // time stamps as "2024-05-02 10:00:00.123456", and sixteen codes leave no room for both.
    static constexpr std::uint8_t kNoTimestamp = 0xFF;
    static constexpr std::uint8_t kTimestampInExtras = 0xFE;
    static constexpr std::uint8_t kSpacesForT = 0x40;

    QString text_;
    std::weak_ptr<EntryChanges> changes_;
    // Mutable for the fresh id that a read makes.
    mutable std::unique_ptr<Extras> extras_;
    // Changes of one entry never come near four billion; the view compares for equality only.
    std::uint32_t revision_ = 0;
    std::array<std::uint8_t, 16> timestampNibbles_{};
    std::uint8_t timestampLength_ = kNoTimestamp;
    // An index of the known types; the last one means that the type is in the extras.
    std::uint8_t type_ = 0;
    bool isUser_;
    mutable bool freshIdDue_ = false;
};
