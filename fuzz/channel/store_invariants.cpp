// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "store_invariants.h"

#include "chat/conversation_service.h"
#include "chat/message_service.h"

#include <QHash>

#include <cstdio>
#include <cstdlib>

namespace {

// Checks the message and conversation stores against fixed rules and, for messages, against a
// snapshot from the previous call. checkMessages() first compares the current list with that
// snapshot, then adds the new ids to those already issued, tests the maps that refer to ids, and
// replaces the snapshot last. checkConversations() looks only at the present state. The first rule
// that fails goes through broken(), which prints it and aborts, so later rules are not reached.
[[noreturn]] void broken(const char* rule, const QString& detail = QString()) {
    std::fprintf(stderr, "store rule broken: %s %s\n", rule, qPrintable(detail));
    std::abort();
}

// Copies the content out of the entry, so that a later change made in place can be told from the
// snapshot.
ChatMessageFields fieldsOf(const ChatMessage& m) {
    return {.isUser = m.isUser(),
            .type = m.type(),
            .id = m.id(),
            .toolInfo = m.toolInfo(),
            .approvalData = m.approvalData(),
            .text = m.text(),
            .timestamp = m.timestamp(),
            .tokenUsage = m.tokenUsage()};
}

// A field added to ChatMessageFields has to be added here and in fieldsOf(), or its changes under
// an unchanged revision go unnoticed.
bool sameFields(const ChatMessageFields& a, const ChatMessageFields& b) {
    return a.isUser == b.isUser && a.type == b.type && a.id == b.id && a.toolInfo == b.toolInfo &&
           a.approvalData == b.approvalData && a.text == b.text && a.timestamp == b.timestamp &&
           a.tokenUsage == b.tokenUsage;
}

} // namespace

void StoreInvariants::check(const MessageService& messages,
                            const ConversationService& conversations) {
    checkMessages(messages);
    checkConversations(conversations);
}

void StoreInvariants::checkMessages(const MessageService& store) {
    const auto& list = store.messages;

    // The open stream's entry at index 0 shows exactly the stream's text. A stream is open while
    // its id is set, or, for a reply that came without an id, once text has streamed in.
    if (!list.isEmpty() && list.front()->type() == QLatin1String("assistant_streaming") &&
        (store.streamingMessageId || !store.streamingText.isEmpty()) &&
        list.front()->text() != store.streamingText) {
        broken("the streaming entry's text differs from streamingText");
    }

    // Finds last time's record by the entry's address. The values point into seen_, so seen_ must
    // stay untouched until the loop below is done.
    QHash<const ChatMessage*, const Seen*> before;
    for (const Seen& seen : seen_) {
        before.insert(seen.entry.get(), &seen);
    }
    QSet<QString> idsInList;
    QList<QString> newIds;
    for (const auto& entry : list) {
        if (!entry) {
            broken("the list holds an empty entry");
        }
        const std::optional<QString>& id = entry->id();
        // Only the streaming entry, put in place by the dispatcher, comes without an id, and
        // finishing it keeps it so.
        if (!id && (entry->isUser() || (entry->type() != QLatin1String("assistant_streaming") &&
                                        entry->type() != QLatin1String("assistant")))) {
            broken("an added entry has no id, kind:", entry->type());
        }
        if (id) {
            // 36 is the length of a UUID without braces: 32 hex digits and 4 hyphens. Only the
            // length is tested.
            if (id->size() != 36) {
                broken("an id is not a 36-character UUID:", *id);
            }
            if (idsInList.contains(*id)) {
                broken("two entries share the id", *id);
            }
            idsInList.insert(*id);
        }
        if (const auto found = before.constFind(entry.get()); found != before.cend()) {
            const Seen& seen = **found;
            // An entry seen without an id may gain one later, but an id once seen may neither
            // change nor disappear.
            if (seen.fields.id && seen.fields.id != id) {
                broken("an entry's id changed");
            }
            if (entry->revision() < seen.revision) {
                broken("an entry's revision went back");
            }
            // An equal revision is fine as long as the content is equal too. Text going from "Hel"
            // to "Hello" at revision 4 aborts; with a step to revision 5 it passes.
            if (entry->revision() == seen.revision && !sameFields(seen.fields, fieldsOf(*entry))) {
                broken("an entry changed without a new revision, kind:", entry->type());
            }
        }
        // An issued id is accepted only on an entry that was in the list at the previous check.
        // One that left the list and returns after a check in between counts as new, and so breaks
        // the rule.
        if (id && !issuedIds_.contains(*id)) {
            newIds.push_back(*id);
        } else if (id && before.constFind(entry.get()) == before.cend()) {
            broken("a new entry reuses the id", *id);
        }
    }
    // Has to come before the toolMessageIds check, because a tool entry that first appears in this
    // call may already be mapped there.
    for (const QString& id : std::as_const(newIds)) {
        issuedIds_.insert(id);
    }

    // Compared with the ids ever issued, not with those in the list, so a mapping may outlive its
    // entry.
    for (auto it = store.toolMessageIds.cbegin(); it != store.toolMessageIds.cend(); ++it) {
        if (!issuedIds_.contains(it.value())) {
            broken("toolMessageIds leads to an id no entry had:", it.value());
        }
    }
    if (store.pendingToolCallIds.contains(QString())) {
        broken("pendingToolCallIds holds an empty id");
    }
    // Keys may be added and their values may change, but none may go. The harness inserts
    // "opened-panel" before its first check, so that key is guarded from the first frame on.
    for (const QString& key : std::as_const(expandedKeys_)) {
        if (!store.expandedStates.contains(key)) {
            broken("a key left expandedStates:", key);
        }
    }
    expandedKeys_ = store.expandedStates.keys();

    // Comes last, since clearing seen_ leaves the pointers in before dangling. It also releases
    // entries that have left the list.
    seen_.clear();
    seen_.reserve(list.size());
    for (const auto& entry : list) {
        seen_.push_back(
            {.entry = entry, .revision = entry->revision(), .fields = fieldsOf(*entry)});
    }
}

void StoreInvariants::checkConversations(const ConversationService& store) {
    QSet<qint64> ids;
    for (const ConversationInfo& c : store.conversations) {
        if (ids.contains(c.id)) {
            broken("two conversations share the id", QString::number(c.id));
        }
        ids.insert(c.id);
    }
    // Goes through the counts themselves, so a count whose conversation is not in the list is
    // tested too.
    for (auto it = store.unreadCounts.cbegin(); it != store.unreadCounts.cend(); ++it) {
        if (it.value() < 0) {
            broken("a negative unread count for", QString::number(it.key()));
        }
    }
    // Loading a history marks it read, and activity in the conversation on screen counts nothing.
    if (store.currentConversationId &&
        store.unreadCounts.value(*store.currentConversationId) != 0) {
        // A conversation without an entry in unreadCounts passes, since value() then gives 0.
        broken("the conversation on screen has unread messages");
    }
}
