// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "json_util.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace devservice {

struct ConversationRecord {
    qint64 id = 0;
    QString owner;
    QString name;
    QString createdAt;
    qint64 unread = 0;
};

// {"id", "name", "created_at", "unread"}: the conversation object the client reads.
Json toJson(const ConversationRecord& conversation);

// One entry of a conversation's history, as "load_history" carries it.
struct HistoryEntry {
    bool isUser = false;
    QString type;
    QString text;
    std::optional<Json> toolInfo;
    QString timestamp;
};

// {"text", "isUser", "type", "toolInfo", "timestamp"}.
Json toJson(const HistoryEntry& entry);

struct MemoryRecord {
    QString id;
    QString text;
    QString addedAt;
};

// {"text", "added_at", "id"}.
Json toJson(const MemoryRecord& memory);

// Why a write was not made.
struct StoreError {
    // SQLite's "database or disk is full": the disk has no room left, or the database is at the
    // page limit that tests set.
    bool diskFull = false;
    // SQLite's own words.
    QString text;

    // The cause as a user reads it after "Could not store the message: ".
    QString cause() const;
};

// Users' conversations, their histories, memories and reported time zones in one SQLite
// database. Every change is committed at once, so a killed service keeps all but the reply it
// was streaming. Every statement binds its values. A write that cannot be made changes nothing
// and says why; the bookkeeping of unread counts and of the conversation used last only logs its
// failures, since they cost no one's words.
//
// The environment variable TARVO_DEVSERVICE_TEST_MAX_PAGES, for tests, caps the database at that
// many pages (never fewer than it has when opened): writes that need more fail as they fail on a
// full disk.
class ServiceStore {
public:
    ServiceStore();
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    bool open(const QString& databasePath, QString* error);

    // Records the user; true when the user was not known before (the caller then seeds demo data).
    bool addUser(const QString& name);

    // Newest first.
    std::vector<ConversationRecord> conversations(const QString& owner);
    std::optional<ConversationRecord> conversation(const QString& owner, qint64 id);
    // Named "Conversation N", N one more than the owner's count, skipping names in use.
    [[nodiscard]] std::variant<ConversationRecord, StoreError>
    createConversation(const QString& owner);
    [[nodiscard]] std::variant<ConversationRecord, StoreError>
    renameConversation(const QString& owner, qint64 id, const QString& name);

    // The conversation the owner used last, or the newest one; none when there is none.
    std::optional<qint64> lastUsedConversation(const QString& owner);
    void setLastUsedConversation(const QString& owner, qint64 id);
    void markRead(qint64 conversationId);
    void incrementUnread(qint64 conversationId);

    std::vector<HistoryEntry> history(qint64 conversationId);
    // All of them or none.
    [[nodiscard]] std::optional<StoreError> appendEntries(qint64 conversationId,
                                                          const std::vector<HistoryEntry>& entries);
    // The characters of every message in the conversation, kept as a running total.
    qint64 historyCharacters(qint64 conversationId);

    // In the order they were added.
    std::vector<MemoryRecord> memories(const QString& owner);
    std::variant<MemoryRecord, StoreError> addMemory(const QString& owner, const QString& text,
                                                     const QString& addedAt);

    QString timeZone(const QString& owner);
    // The service's time stamp of now in the owner's reported time zone.
    QString now(const QString& owner);
    [[nodiscard]] std::optional<StoreError> setTimeZone(const QString& owner,
                                                        const QString& timeZone);

private:
    QSqlDatabase database() const;
    bool addHistoryCharacters(QString* error);
    bool applyTestPageLimit(QString* error);
    QString connectionName_;
};

} // namespace devservice
