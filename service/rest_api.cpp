// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "rest_api.h"

#include "notes_store.h"
#include "user_directory.h"

#include <QRegularExpression>
#include <QStringList>

#include <initializer_list>
#include <variant>

namespace devservice {

namespace {

// Turns a parsed HTTP request into calls on the stores and their outcome into a reply. `handle`
// checks the credentials, then tries the routes in order and passes the user on to one handler.
// Handlers that take input read headers and body through helpers that return either the value or a
// finished error reply, which the handler passes back at once, so a malformed request changes
// nothing. Store outcomes are then mapped to statuses. Changes to conversations are also announced
// through a callback, after the store has accepted them.
const QString kMemoryPath = QStringLiteral("_MEMORY_");

// The charset is named: clients that decode a text without one as ISO-8859-1 would turn a
// non-ASCII note name in a reply into other letters.
RestReply json(int status, const Json& value) {
    return {status, "application/json; charset=utf-8", dumpJson(value)};
}

RestReply detail(int status, const QString& text) {
    return json(status, {{"detail", toStd(text)}});
}

// A write that the store could not make: 507 when the disk is full, else 500.
RestReply storeFailure(const QString& what, const StoreError& error) {
    return detail(error.diskFull ? 507 : 500,
                  what + QStringLiteral(": ") + error.cause() + QLatin1Char('.'));
}

// The request body as a JSON object, or the 422 reply that explains why it is not one.
std::variant<Json, RestReply> bodyObject(const QByteArray& body) {
    ParsedJson parsed = parseJson(body);
    // Tested before the missing value, so that a body refused for its depth gets the more exact of
    // the two messages.
    if (parsed.tooDeep) {
        return detail(422, QStringLiteral("The request body nests arrays and objects deeper "
                                          "than %1 levels")
                               .arg(kMaxJsonNesting));
    }
    if (!parsed.value) {
        return detail(422, QStringLiteral("The request body is not valid JSON"));
    }
    if (!parsed.value->is_object()) {
        return detail(422, QStringLiteral("The request body must be a JSON object"));
    }
    return std::move(*parsed.value);
}

// A text member of the body, or the 422 reply for a missing or non-text member.
std::variant<QString, RestReply> textMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    // Numbers, null and other types are refused rather than converted. An empty string passes, so
    // a caller that needs some text has to test for it.
    if (it == object.end() || !it->is_string()) {
        return detail(422, QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key)));
    }
    return toQt(it->get<std::string>());
}

// The text members `keys` of a body that must be a JSON object, in the order of `keys`, or the
// 422 reply for the first thing wrong with it.
std::variant<QStringList, RestReply> bodyTexts(const QByteArray& body,
                                               std::initializer_list<const char*> keys) {
    const auto object = bodyObject(body);
    if (const auto* error = std::get_if<RestReply>(&object)) {
        return *error;
    }
    QStringList texts;
    for (const char* key : keys) {
        // The loop stops at the first bad member. On success there is exactly one text per key, so
        // callers can index the list by the position of the key without checking its size.
        auto text = textMember(std::get<Json>(object), key);
        if (auto* error = std::get_if<RestReply>(&text)) {
            return std::move(*error);
        }
        texts << std::get<QString>(std::move(text));
    }
    return texts;
}

bool isTagCharacter(char c) {
    // `char` may be signed: the byte 0xC3 would then be negative and fail the first comparison. As
    // unsigned it is 195 and is accepted, like the other bytes above 0x7f.
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != '"' && byte != 0x7f;
}

// A list of quoted entity tags, weak ones led by "W/", separated by commas; none when `list` is
// not one.
std::optional<QByteArrayList> tagList(const QByteArray& list) {
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    QByteArrayList tags;
    qsizetype at = 0;
    while (true) {
        // The first tag needs no comma before it; later ones do, so `"a" "b"` is refused.
        bool comma = tags.isEmpty();
        while (at < list.size() && separator(list[at])) {
            // Several commas in a row count as one, and `"a",` is accepted, since empty elements
            // are passed over.
            comma |= list[at++] == ',';
        }
        if (at == list.size()) {
            break;
        }
        // Kept before "W/" is skipped, so that the prefix stays part of the tag.
        const qsizetype start = at;
        if (list.mid(at, 2) == "W/") {
            at += 2;
        }
        // The end of the list is tested before `list[at]` is read, as a value such as "W/" ends
        // right after the prefix.
        if (!comma || at == list.size() || list[at] != '"') {
            return std::nullopt;
        }
        ++at;
        while (at < list.size() && isTagCharacter(list[at])) {
            ++at;
        }
        // The scan stops at the closing quote, at a character that no tag may hold, or at the end;
        // only the first makes a tag.
        if (at == list.size() || list[at] != '"') {
            return std::nullopt;
        }
        ++at;
        tags << list.mid(start, at - start);
    }
    // Reached by a value of nothing but separators, such as ",". Returning an empty list instead
    // would make an If-Match that no note can pass.
    if (tags.isEmpty()) {
        return std::nullopt;
    }
    return tags;
}

// The entity tags of an If-Match or If-None-Match header, "*" being the one element "*"; none
// when the header was not sent, or the 400 reply for a value that is neither.
std::variant<std::optional<QByteArrayList>, RestReply> entityTags(const char* header,
                                                                  const QByteArray& value) {
    const QByteArray list = value.trimmed();
    // A header sent with an empty or blank value is treated like one not sent, so it sets no
    // condition.
    if (list.isEmpty()) {
        return std::nullopt;
    }
    // "*" is accepted only on its own: in `*, "a"` it reaches `tagList`, which refuses it for
    // lacking quotes.
    if (list == "*") {
        return QByteArrayList{"*"};
    }
    if (auto tags = tagList(list)) {
        return tags;
    }
    return detail(400, QStringLiteral("The %1 header must be \"*\" or a list of entity tags, "
                                      "each in double quotes")
                           .arg(QLatin1String(header)));
}

// An empty tag, as for a renamed folder, leaves the reply without an ETag header.
RestReply withEtag(RestReply reply, const QByteArray& etag) {
    reply.etag = etag;
    return reply;
}

// A short sentence that a client can show as it is, with the note's current tag when it exists.
RestReply preconditionFailed(const char* text, const QByteArray& etag) {
    return {412, "text/plain; charset=utf-8", text, etag};
}

RestReply nameTooLong(const NotesStore& notes) {
    return detail(
        422,
        QStringLiteral("A name in the path is longer than %1 bytes").arg(notes.maxNameBytes()));
}

RestReply pathTooLong() {
    return detail(422, QStringLiteral("The path is longer than the file system allows"));
}

} // namespace

// Only references are kept, so the directory and both stores must outlive this object. The
// callback is called without a test for an empty function, so it must hold a target.
RestApi::RestApi(const UserDirectory& users, ServiceStore& store, NotesStore& notes,
                 ConversationEvent onConversationChanged)
    : users_(users)
    , store_(store)
    , notes_(notes)
    , onConversationChanged_(std::move(onConversationChanged)) {}

RestReply RestApi::handle(const RestRequest& request) {
    // Comes before any route, so a request without valid credentials gets 401 even for an unknown
    // path and learns nothing about which paths exist.
    const auto user = users_.authenticateBasic(request.authorization);
    if (!user) {
        return detail(401, QStringLiteral("Not authenticated"));
    }
    const QString& method = request.method;
    const QString& path = request.path;
    const auto allow = [&](const char* wanted) { return method == QLatin1String(wanted); };

    if (path == QLatin1String("/conversations")) {
        if (allow("GET")) {
            return conversationsList(*user);
        }
        if (allow("POST")) {
            return createConversation(*user);
        }
        return detail(405, QStringLiteral("Method Not Allowed"));
    }
    // At most 18 digits always fit in a qint64, whose largest value has 19, so `toLongLong` cannot
    // overflow. A longer number does not match and ends in the 404 below.
    static const QRegularExpression renamePath(QStringLiteral("^/conversations/(\\d{1,18})/name$"));
    if (const auto match = renamePath.match(path); match.hasMatch()) {
        if (!allow("PUT")) {
            return detail(405, QStringLiteral("Method Not Allowed"));
        }
        return renameConversation(*user, match.captured(1).toLongLong(), request.body);
    }
    // Must stand before the "/notes/" prefix, which would take "rename" for a note path. Other
    // methods fall through on purpose of the test: a GET or PUT here addresses a note called
    // "rename".
    if (path == QLatin1String("/notes/rename") && allow("POST")) {
        return renameNote(*user, request);
    }
    if (path == QLatin1String("/notes/") || path == QLatin1String("/notes")) {
        if (!allow("GET")) {
            return detail(405, QStringLiteral("Method Not Allowed"));
        }
        return json(200, notes_.tree(*user));
    }
    if (path.startsWith(QLatin1String("/notes/"))) {
        // 7 is the length of "/notes/": "/notes/a/b.md" gives "a/b.md". The rest is passed on
        // unchecked, as the store refuses malformed paths itself.
        const QString notePath = path.mid(7);
        if (allow("GET")) {
            return noteContent(*user, notePath);
        }
        if (allow("PUT")) {
            return saveNote(*user, notePath, request);
        }
        return detail(405, QStringLiteral("Method Not Allowed"));
    }
    if (path == QLatin1String("/user/timezone")) {
        if (!allow("PUT")) {
            return detail(405, QStringLiteral("Method Not Allowed"));
        }
        return setTimeZone(*user, request.body);
    }
    return detail(404, QStringLiteral("Not Found"));
}

RestReply RestApi::conversationsList(const QString& user) {
    Json list = Json::array();
    for (const ConversationRecord& conversation : store_.conversations(user)) {
        list.push_back(toJson(conversation));
    }
    return json(200, list);
}

RestReply RestApi::createConversation(const QString& user) {
    const auto created = store_.createConversation(user);
    if (const auto* error = std::get_if<StoreError>(&created)) {
        return storeFailure(QStringLiteral("Could not create the conversation"), *error);
    }
    const ConversationRecord& conversation = std::get<ConversationRecord>(created);
    // Announced only once the store has the conversation, so listeners do not hear of one that
    // failed to be created.
    onConversationChanged_(user, "created", conversation);
    return json(201, toJson(conversation));
}

RestReply RestApi::renameConversation(const QString& user, qint64 id, const QByteArray& body) {
    // Looked up before the body is read, so an unknown id gives 404 even when the body is
    // malformed too.
    if (!store_.conversation(user, id)) {
        return detail(404, QStringLiteral("Conversation not found"));
    }
    const auto texts = bodyTexts(body, {"name"});
    if (const auto* error = std::get_if<RestReply>(&texts)) {
        return *error;
    }
    // The trimmed name is the one tested and stored, so a name of spaces alone is refused.
    const QString trimmed = std::get<QStringList>(texts)[0].trimmed();
    if (trimmed.isEmpty()) {
        return detail(422, QStringLiteral("The name must not be empty"));
    }
    const auto renamed = store_.renameConversation(user, id, trimmed);
    if (const auto* error = std::get_if<StoreError>(&renamed)) {
        return storeFailure(QStringLiteral("Could not rename the conversation"), *error);
    }
    const ConversationRecord& conversation = std::get<ConversationRecord>(renamed);
    onConversationChanged_(user, "renamed", conversation);
    return json(200, toJson(conversation));
}

RestReply RestApi::noteContent(const QString& user, const QString& path) {
    // Caught before the notes store is asked, so a file of this name at the top of the user's
    // folder is not served. Only the whole path counts: "a/_MEMORY_" is an ordinary note path.
    if (path == kMemoryPath) {
        Json list = Json::array();
        for (const MemoryRecord& memory : store_.memories(user)) {
            list.push_back(toJson(memory));
        }
        return json(200, list);
    }
    const auto content = notes_.read(user, path);
    if (!content) {
        return detail(404, QStringLiteral("Note not found"));
    }
    // The tag is computed from the very bytes that are sent, so text and tag belong together even
    // if the file changes in the meantime.
    return {200, "text/markdown; charset=utf-8", *content, NotesStore::etagOf(*content)};
}

RestReply RestApi::saveNote(const QString& user, const QString& path, const RestRequest& request) {
    // Keeps PUT in line with GET: a note saved under this path could not be read back through
    // `noteContent`.
    if (path == kMemoryPath) {
        return detail(422, QStringLiteral("The memory list cannot be written as a note"));
    }
    const auto ifMatch = entityTags("If-Match", request.ifMatch);
    if (const auto* error = std::get_if<RestReply>(&ifMatch)) {
        return *error;
    }
    const auto ifNoneMatch = entityTags("If-None-Match", request.ifNoneMatch);
    if (const auto* error = std::get_if<RestReply>(&ifNoneMatch)) {
        return *error;
    }
    const auto texts = bodyTexts(request.body, {"content"});
    if (const auto* error = std::get_if<RestReply>(&texts)) {
        return *error;
    }
    QByteArray etag;
    // The first alternative of both variants is certain here, since the error replies have
    // returned above. The content is neither trimmed nor tested for being empty, so a note can be
    // saved with no text.
    switch (notes_.write(user, path, std::get<QStringList>(texts)[0],
                         {std::get<0>(ifMatch), std::get<0>(ifNoneMatch)}, &etag)) {
    case NotesStore::WriteResult::Written:
        // A client has to take the new tag from this reply: the store may have kept front matter
        // that the sent content lacks, so a digest of the content alone could differ.
        return withEtag(json(200, {{"path", toStd(path)}}), etag);
    // A missing note is created, not refused, so this answers a path that the store does not
    // resolve.
    case NotesStore::WriteResult::NotFound:
        return detail(404, QStringLiteral("Note not found"));
    case NotesStore::WriteResult::IsFolder:
        return detail(409, QStringLiteral("A folder has that path"));
    case NotesStore::WriteResult::ThroughFile:
        return detail(409, QStringLiteral("A note stands where the path needs a folder"));
    case NotesStore::WriteResult::NameTooLong:
        return nameTooLong(notes_);
    case NotesStore::WriteResult::PathTooLong:
        return pathTooLong();
    case NotesStore::WriteResult::Changed:
        return preconditionFailed("The note was changed elsewhere.", etag);
    case NotesStore::WriteResult::Exists:
        return preconditionFailed("A note with this name already exists.", etag);
    // Leaves the switch for the 500 reply below it.
    case NotesStore::WriteResult::Failed:
        break;
    }
    return detail(500, QStringLiteral("The note could not be written"));
}

RestReply RestApi::renameNote(const QString& user, const RestRequest& request) {
    const auto ifMatch = entityTags("If-Match", request.ifMatch);
    if (const auto* error = std::get_if<RestReply>(&ifMatch)) {
        return *error;
    }
    const auto texts = bodyTexts(request.body, {"old_path", "new_name"});
    if (const auto* error = std::get_if<RestReply>(&texts)) {
        return *error;
    }
    const QString& oldPath = std::get<QStringList>(texts)[0];
    // Only the new name is trimmed. The old path must match the stored name exactly, including
    // spaces at its ends.
    const QString name = std::get<QStringList>(texts)[1].trimmed();
    if (name.isEmpty()) {
        return detail(422, QStringLiteral("The new name must not be empty"));
    }
    // The result carries the new path because the store may have added ".md": "Plan" for "a/b.md"
    // comes back as "a/Plan.md".
    const auto result = notes_.rename(user, oldPath, name, std::get<0>(ifMatch));
    switch (result.status) {
    case NotesStore::RenameStatus::Renamed:
        return withEtag(json(200, {{"new_path", toStd(result.newPath)}}), result.etag);
    case NotesStore::RenameStatus::NotFound:
        return detail(404, QStringLiteral("Note not found"));
    case NotesStore::RenameStatus::InvalidName:
        return detail(422, QStringLiteral("The new name must be one file or folder name, without "
                                          "\"/\" and not starting with \".\""));
    case NotesStore::RenameStatus::NameTooLong:
        return nameTooLong(notes_);
    case NotesStore::RenameStatus::PathTooLong:
        return pathTooLong();
    case NotesStore::RenameStatus::Changed:
        return preconditionFailed("The note was changed elsewhere.", result.etag);
    // 409 and not 412 as in `saveNote`: there the client's own If-None-Match failed, while here
    // the name is taken whatever the headers say.
    case NotesStore::RenameStatus::Exists:
        return detail(409, QStringLiteral("Something with that name exists already"));
    case NotesStore::RenameStatus::Failed:
        break;
    }
    return detail(500, QStringLiteral("The note could not be renamed"));
}

RestReply RestApi::setTimeZone(const QString& user, const QByteArray& body) {
    const auto texts = bodyTexts(body, {"timezone"});
    if (const auto* error = std::get_if<RestReply>(&texts)) {
        return *error;
    }
    const QString name = std::get<QStringList>(texts)[0].trimmed();
    if (name.isEmpty()) {
        return detail(422, QStringLiteral("The time zone must not be empty"));
    }
    // The store returns an error only on failure, so an empty result means success. The reply then
    // repeats the trimmed name, which is the one stored.
    if (const auto error = store_.setTimeZone(user, name)) {
        return storeFailure(QStringLiteral("Could not store the time zone"), *error);
    }
    return json(200, {{"timezone", toStd(name)}});
}

} // namespace devservice
