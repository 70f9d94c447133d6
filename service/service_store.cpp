// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "service_store.h"

#include "service_time.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <cstdio>

namespace devservice {

namespace {

// Stores conversations, messages, memories and user settings in SQLite through one named Qt
// connection. open() has to succeed first: it registers the connection, creates the tables and
// upgrades an older one, and the other methods look the connection up by name. Statements with
// values go through run(), which logs a failure to stderr; writes that matter to the caller then
// turn the same query into a StoreError, while reads fall back to an empty or zero result. Message
// rows and the conversation's running character total change together, so the total can be read
// without touching the messages.
void report(const QSqlQuery& query) {
    std::fprintf(stderr, "tarvo-devservice: database error: %s\n",
                 qPrintable(query.lastError().text()));
}

// Prepares and runs a statement with its values bound in order.
bool run(QSqlQuery& query, const QString& statement, const QVariantList& values = {}) {
    // Preparing drops the previous statement and its bound values, so one QSqlQuery can be passed
    // here repeatedly, as appendEntries does.
    if (!query.prepare(statement)) {
        report(query);
        return false;
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        report(query);
        return false;
    }
    return true;
}

// SQLite's result code for "database or disk is full".
const QLatin1String kSqliteFull("13");

// Reads the query's last error, so call it before that query runs anything else. Qt gives the
// native code as a string, hence the comparison with text.
StoreError errorOf(const QSqlQuery& query) {
    const QSqlError error = query.lastError();
    return {error.nativeErrorCode() == kSqliteFull, error.databaseText()};
}

// Ends the open transaction after a failed statement; SQLite may have rolled it back already.
void rollBack(const QSqlDatabase& db) {
    QSqlQuery query(db);
    // The result is not checked: if SQLite has already ended the transaction, this statement fails
    // and nothing is left to undo. Using a separate query leaves the failed one's error intact.
    query.exec(QStringLiteral("ROLLBACK"));
}

// Columns are read by position, so the order must match kConversationColumns: 0 is id, 4 is
// unread.
ConversationRecord readConversation(const QSqlQuery& query) {
    return {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
            query.value(3).toString(), query.value(4).toLongLong()};
}

const char* const kConversationColumns = "id, owner, name, created_at, unread";

} // namespace

// A full disk hides SQLite's text; anything else quotes it, so "database is locked" becomes "the
// database refused it (database is locked)".
QString StoreError::cause() const {
    if (diskFull) {
        return QStringLiteral("the service's disk is full");
    }
    return QStringLiteral("the database refused it (%1)").arg(text);
}

// The owner is left out of the object on purpose of its shape: only id, name, creation time and
// unread count are sent.
Json toJson(const ConversationRecord& conversation) {
    return {{"id", conversation.id},
            {"name", toStd(conversation.name)},
            {"created_at", toStd(conversation.createdAt)},
            {"unread", conversation.unread}};
}

// An entry without tool info still carries the "toolInfo" key, holding a default-constructed Json.
Json toJson(const HistoryEntry& entry) {
    return {{"text", toStd(entry.text)},
            {"isUser", entry.isUser},
            {"type", toStd(entry.type)},
            {"toolInfo", entry.toolInfo.value_or(Json())},
            {"timestamp", toStd(entry.timestamp)}};
}

Json toJson(const MemoryRecord& memory) {
    return {{"text", toStd(memory.text)},
            {"added_at", toStd(memory.addedAt)},
            {"id", toStd(memory.id)}};
}

// Qt registers connections by name for the whole process, so a random suffix keeps two stores from
// replacing each other's connection.
ServiceStore::ServiceStore()
    : connectionName_(QStringLiteral("tarvo-devservice-") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

ServiceStore::~ServiceStore() {
    {
        // This handle lives in its own block so that it is gone before removeDatabase, which warns
        // about connections still in use. It is invalid when open() was never called.
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isValid()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

// Passing false keeps the lookup from opening the connection itself; before open() the result is
// an invalid handle.
QSqlDatabase ServiceStore::database() const {
    return QSqlDatabase::database(connectionName_, false);
}

bool ServiceStore::open(const QString& databasePath, QString* error) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(databasePath);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    // These run at each open. SQLite keeps foreign_keys per connection, so it must be set again
    // every time, while IF NOT EXISTS leaves existing tables as they are, without adding new
    // columns to them.
    const QStringList statements = {
        QStringLiteral("PRAGMA journal_mode=WAL"),
        QStringLiteral("PRAGMA foreign_keys=ON"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS users (name TEXT PRIMARY KEY, "
                       "time_zone TEXT NOT NULL DEFAULT '', last_conversation_id INTEGER)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS conversations (id INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, owner TEXT NOT NULL, name TEXT NOT NULL, created_at TEXT "
                       "NOT NULL, unread INTEGER NOT NULL DEFAULT 0, history_characters INTEGER "
                       "NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS conversations_owner ON conversations(owner)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, conversation_id INTEGER NOT NULL REFERENCES "
                       "conversations(id), is_user INTEGER NOT NULL, type TEXT NOT NULL, text "
                       "TEXT NOT NULL, tool_info TEXT, timestamp TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS messages_conversation ON "
                       "messages(conversation_id, id)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS memories (seq INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, id TEXT NOT NULL UNIQUE, owner TEXT NOT NULL, text TEXT "
                       "NOT NULL, added_at TEXT NOT NULL)"),
    };
    for (const QString& statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            *error = query.lastError().text();
            return false;
        }
    }
    // The upgrade comes before the page limit, so adding the column to an older database is not
    // itself capped. A failed upgrade skips the limit.
    return addHistoryCharacters(error) && applyTestPageLimit(error);
}

bool ServiceStore::applyTestPageLimit(QString* error) {
    const QByteArray setting = qgetenv("TARVO_DEVSERVICE_TEST_MAX_PAGES");
    if (setting.isEmpty()) {
        return true;
    }
    bool ok = false;
    const qint64 pages = setting.toLongLong(&ok);
    // Text that is no number, zero and negative values all make open() fail instead of being
    // ignored.
    if (!ok || pages < 1) {
        *error = QStringLiteral("TARVO_DEVSERVICE_TEST_MAX_PAGES wants a number of pages");
        return false;
    }
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)) || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    std::fprintf(stderr, "tarvo-devservice: test setting: the database holds at most %lld pages\n",
                 query.value(0).toLongLong());
    return true;
}

// A database from before the running total gets it, counted once from the messages.
bool ServiceStore::addHistoryCharacters(QString* error) {
    QSqlDatabase db = database();
    QSqlQuery columns(db);
    if (!columns.exec(QStringLiteral("SELECT 1 FROM pragma_table_info('conversations') WHERE "
                                     "name = 'history_characters'"))) {
        *error = columns.lastError().text();
        return false;
    }
    // A row means the column exists, as it does in a table that open() has just created, so the
    // totals are left alone.
    if (columns.next()) {
        return true;
    }
    // SUM over no messages is NULL, which the NOT NULL column would reject, so COALESCE makes it
    // 0. Messages of 5 and 7 characters give 12.
    const QStringList statements = {
        QStringLiteral("ALTER TABLE conversations ADD COLUMN history_characters INTEGER NOT NULL "
                       "DEFAULT 0"),
        QStringLiteral("UPDATE conversations SET history_characters = (SELECT "
                       "COALESCE(SUM(LENGTH(text)), 0) FROM messages WHERE conversation_id = "
                       "conversations.id)"),
    };
    // Both statements must take effect together: if the column stayed without its totals, the next
    // open would find it and keep the zeros.
    db.transaction();
    for (const QString& statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            *error = query.lastError().text();
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

bool ServiceStore::addUser(const QString& name) {
    QSqlQuery query(database());
    if (!run(query, QStringLiteral("INSERT OR IGNORE INTO users (name) VALUES (?)"), {name})) {
        return false;
    }
    // A name already present is ignored and changes no rows, so the result is false, just as it is
    // when the statement fails.
    return query.numRowsAffected() == 1;
}

std::vector<ConversationRecord> ServiceStore::conversations(const QString& owner) {
    std::vector<ConversationRecord> result;
    QSqlQuery query(database());
    if (run(query,
            QStringLiteral("SELECT %1 FROM conversations WHERE owner = ? ORDER BY id DESC")
                .arg(QLatin1String(kConversationColumns)),
            {owner})) {
        while (query.next()) {
            result.push_back(readConversation(query));
        }
    }
    return result;
}

// The owner is part of the condition, so another user's conversation looks the same as one that
// does not exist.
std::optional<ConversationRecord> ServiceStore::conversation(const QString& owner, qint64 id) {
    QSqlQuery query(database());
    if (run(query,
            QStringLiteral("SELECT %1 FROM conversations WHERE owner = ? AND id = ?")
                .arg(QLatin1String(kConversationColumns)),
            {owner, id}) &&
        query.next()) {
        return readConversation(query);
    }
    return std::nullopt;
}

std::variant<ConversationRecord, StoreError>
ServiceStore::createConversation(const QString& owner) {
    QStringList names;
    for (const ConversationRecord& existing : conversations(owner)) {
        names << existing.name;
    }
    // With "Conversation 1" and "Conversation 3" in use, the count gives 3, which is taken, so the
    // new name is "Conversation 4".
    qsizetype number = names.size() + 1;
    while (names.contains(QStringLiteral("Conversation %1").arg(number))) {
        ++number;
    }
    const QString name = QStringLiteral("Conversation %1").arg(number);
    const QString createdAt = now(owner);
    QSqlQuery query(database());
    if (!run(query,
             QStringLiteral("INSERT INTO conversations (owner, name, created_at) VALUES (?, ?, ?)"),
             {owner, name, createdAt})) {
        return errorOf(query);
    }
    // Built from the inserted values without reading the row back; the final 0 must agree with the
    // default of the unread column.
    return ConversationRecord{query.lastInsertId().toLongLong(), owner, name, createdAt, 0};
}

std::variant<ConversationRecord, StoreError>
ServiceStore::renameConversation(const QString& owner, qint64 id, const QString& name) {
    QSqlQuery query(database());
    if (!run(query, QStringLiteral("UPDATE conversations SET name = ? WHERE owner = ? AND id = ?"),
             {name, owner, id})) {
        return errorOf(query);
    }
    // An UPDATE that matches no row is not an SQL error, so reading the conversation back is what
    // reveals a wrong id or owner.
    if (const auto renamed = conversation(owner, id)) {
        return *renamed;
    }
    return StoreError{false, QStringLiteral("the conversation is not there")};
}

// The remembered id counts only if it still names a conversation of this owner; an unset or
// foreign id matches no row and falls through to the newest.
std::optional<qint64> ServiceStore::lastUsedConversation(const QString& owner) {
    QSqlQuery query(database());
    if (run(query,
            QStringLiteral("SELECT c.id FROM conversations c JOIN users u ON u.name = c.owner "
                           "WHERE c.owner = ? AND c.id = u.last_conversation_id"),
            {owner}) &&
        query.next()) {
        return query.value(0).toLongLong();
    }
    QSqlQuery newest(database());
    // MAX over no rows still returns one row, holding NULL, so next() alone would not show that
    // the owner has no conversations.
    if (run(newest, QStringLiteral("SELECT MAX(id) FROM conversations WHERE owner = ?"), {owner}) &&
        newest.next() && !newest.value(0).isNull()) {
        return newest.value(0).toLongLong();
    }
    return std::nullopt;
}

void ServiceStore::setLastUsedConversation(const QString& owner, qint64 id) {
    QSqlQuery query(database());
    run(query, QStringLiteral("UPDATE users SET last_conversation_id = ? WHERE name = ?"),
        {id, owner});
}

void ServiceStore::markRead(qint64 conversationId) {
    QSqlQuery query(database());
    run(query, QStringLiteral("UPDATE conversations SET unread = 0 WHERE id = ?"),
        {conversationId});
}

// Adding inside the statement avoids a separate read of the old count. The id is used as given,
// with no owner check here.
void ServiceStore::incrementUnread(qint64 conversationId) {
    QSqlQuery query(database());
    run(query, QStringLiteral("UPDATE conversations SET unread = unread + 1 WHERE id = ?"),
        {conversationId});
}

std::vector<HistoryEntry> ServiceStore::history(qint64 conversationId) {
    std::vector<HistoryEntry> result;
    QSqlQuery query(database());
    if (run(query,
            QStringLiteral("SELECT is_user, type, text, tool_info, timestamp FROM messages WHERE "
                           "conversation_id = ? ORDER BY id"),
            {conversationId})) {
        while (query.next()) {
            HistoryEntry entry{query.value(0).toBool(), query.value(1).toString(),
                               query.value(2).toString(), std::nullopt, query.value(4).toString()};
            // NULL is how appendEntries stores an entry without tool info, so toolInfo stays unset
            // for it.
            if (!query.value(3).isNull()) {
                entry.toolInfo = parseJson(query.value(3).toByteArray()).value;
            }
            result.push_back(std::move(entry));
        }
    }
    return result;
}

// Each message adds its length to the conversation's running total in the same transaction, which
// counts as SQLite's LENGTH does: in characters, not UTF-16 units. On a full disk the commit may
// be what fails, as the journal grows only then.
std::optional<StoreError> ServiceStore::appendEntries(qint64 conversationId,
                                                      const std::vector<HistoryEntry>& entries) {
    const QSqlDatabase db = database();
    QSqlQuery query(db);
    // BEGIN goes through the query, so errorOf can report its failure. No rollback is needed at
    // this point, since no transaction was started.
    if (!run(query, QStringLiteral("BEGIN"))) {
        return errorOf(query);
    }
    for (const HistoryEntry& entry : entries) {
        // A failed insert skips the total's update. For a text of "h" and one emoji outside the
        // basic plane, LENGTH adds 2, where QString::size() would say 3.
        if (!run(query,
                 QStringLiteral("INSERT INTO messages (conversation_id, is_user, type, text, "
                                "tool_info, timestamp) VALUES (?, ?, ?, ?, ?, ?)"),
                 {conversationId, entry.isUser ? 1 : 0, entry.type, entry.text,
                  entry.toolInfo ? QVariant(QString::fromUtf8(dumpJson(*entry.toolInfo)))
                                 : QVariant(),
                  entry.timestamp}) ||
            !run(query,
                 QStringLiteral("UPDATE conversations SET history_characters = "
                                "history_characters + LENGTH(?) WHERE id = ?"),
                 {entry.text, conversationId})) {
            const StoreError error = errorOf(query);
            rollBack(db);
            return error;
        }
    }
    // A failed COMMIT can leave the transaction open, and the next BEGIN on this connection would
    // then be refused, so it is rolled back too.
    if (!run(query, QStringLiteral("COMMIT"))) {
        const StoreError error = errorOf(query);
        rollBack(db);
        return error;
    }
    return std::nullopt;
}

// Zero also stands for an unknown conversation or a failed read.
qint64 ServiceStore::historyCharacters(qint64 conversationId) {
    QSqlQuery query(database());
    if (run(query, QStringLiteral("SELECT history_characters FROM conversations WHERE id = ?"),
            {conversationId}) &&
        query.next()) {
        return query.value(0).toLongLong();
    }
    return 0;
}

std::vector<MemoryRecord> ServiceStore::memories(const QString& owner) {
    std::vector<MemoryRecord> result;
    QSqlQuery query(database());
    if (run(query,
            QStringLiteral("SELECT id, text, added_at FROM memories WHERE owner = ? ORDER BY seq"),
            {owner})) {
        while (query.next()) {
            result.push_back(
                {query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
        }
    }
    return result;
}

// The random id identifies the memory to clients, while the table's own seq column gives the order
// in which memories() lists them.
std::variant<MemoryRecord, StoreError>
ServiceStore::addMemory(const QString& owner, const QString& text, const QString& addedAt) {
    const MemoryRecord memory{QUuid::createUuid().toString(QUuid::WithoutBraces), text, addedAt};
    QSqlQuery query(database());
    if (!run(query,
             QStringLiteral("INSERT INTO memories (id, owner, text, added_at) VALUES (?, ?, ?, ?)"),
             {memory.id, owner, memory.text, memory.addedAt})) {
        return errorOf(query);
    }
    return memory;
}

QString ServiceStore::now(const QString& owner) {
    return serviceTimestamp(timeZone(owner));
}

// Empty when the user is unknown, has no zone stored or the read fails; now() then gets a stamp in
// the system's zone.
QString ServiceStore::timeZone(const QString& owner) {
    QSqlQuery query(database());
    if (run(query, QStringLiteral("SELECT time_zone FROM users WHERE name = ?"), {owner}) &&
        query.next()) {
        return query.value(0).toString();
    }
    return {};
}

// The name is stored unchecked; one that QTimeZone does not know is dealt with in
// serviceTimestamp, which uses the system's zone instead.
std::optional<StoreError> ServiceStore::setTimeZone(const QString& owner, const QString& timeZone) {
    QSqlQuery query(database());
    if (!run(query, QStringLiteral("UPDATE users SET time_zone = ? WHERE name = ?"),
             {timeZone, owner})) {
        return errorOf(query);
    }
    return std::nullopt;
}

} // namespace devservice
