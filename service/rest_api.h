// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "json_util.h"
#include "service_store.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace devservice {

class NotesStore;
class UserDirectory;

struct RestRequest {
    QString method;
    // The decoded path of the URL.
    QString path;
    QByteArray authorization;
    // The If-Match and If-None-Match headers; empty when not sent.
    QByteArray ifMatch;
    QByteArray ifNoneMatch;
    QByteArray body;
};

struct RestReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // The ETag header, when not empty.
    QByteArray etag;
};

// The REST interface. Every request must carry HTTP Basic credentials (401 otherwise). Errors
// are JSON objects with a "detail" text: 4xx for the client's mistakes, 500 for the service's
// own failures.
//
//   GET  /conversations                 200 [conversation]
//   POST /conversations                 201 conversation
//   PUT  /conversations/ID/name         200 conversation    {"name": text}
//   GET  /notes/                        200 notes tree
//   GET  /notes/PATH                    200 the note's text ("_MEMORY_": the memories as JSON)
//   PUT  /notes/PATH                    200 {"path"}         {"content": text}
//   POST /notes/rename                  200 {"new_path"}     {"old_path": path, "new_name": text}
//   PUT  /user/timezone                 200 {"timezone"}     {"timezone": name}
//
// A note's text and the answers that confirm a note's write carry its ETag. PUT takes If-Match
// and If-None-Match, and the rename If-Match for the old note; a note that fails them is
// answered 412 with a plain text that says why, and with its ETag when it exists.
class RestApi {
public:
    using ConversationEvent = std::function<void(const QString& user, const char* action,
                                                 const ConversationRecord& conversation)>;

    RestApi(const UserDirectory& users, ServiceStore& store, NotesStore& notes,
            ConversationEvent onConversationChanged);

    RestReply handle(const RestRequest& request);

private:
    RestReply conversationsList(const QString& user);
    RestReply createConversation(const QString& user);
    RestReply renameConversation(const QString& user, qint64 id, const QByteArray& body);
    RestReply noteContent(const QString& user, const QString& path);
    RestReply saveNote(const QString& user, const QString& path, const RestRequest& request);
    RestReply renameNote(const QString& user, const RestRequest& request);
    RestReply setTimeZone(const QString& user, const QByteArray& body);

    const UserDirectory& users_;
    ServiceStore& store_;
    NotesStore& notes_;
    ConversationEvent onConversationChanged_;
};

} // namespace devservice
