// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "api/api_service.h"

#include "api/http_exchange.h"
#include "shell/logger.h"

#include <QStringList>

namespace {

constexpr int kUnauthorized = 401;

struct Endpoint {
    QPointer<QNetworkAccessManager> network;
    QString baseUrl;

    QUrl url(const QString& path) const { return QUrl(baseUrl + path); }
};

template <typename T> ApiResponse<T> succeeded(std::optional<T> data = std::nullopt) {
    return {.success = true, .data = std::move(data)};
}

template <typename T> ApiResponse<T> failed(QString text) {
    return {.errorMessage = std::move(text)};
}

template <typename T> ApiResponse<T> unauthorized() {
    return {.errorMessage = QStringLiteral("Unauthorized"), .isUnauthorized = true};
}

// A failure on the way: logged with the operation's log text, reported as that text, ": " and
// the error.
template <typename T> ApiResponse<T> failedOnTheWay(const QString& logText, const QString& error) {
    AppLogger::severe(logText, error);
    return failed<T>(logText + QStringLiteral(": ") + error);
}

// The note path as it goes into the URL: every segment percent-encoded, so that "?", "#", blanks
// and non-ASCII letters stay part of the path. A path with an empty, "." or ".." segment gives
// none: note paths come from links in the service's replies, and must not reach another endpoint.
std::optional<QString> encodeNotePath(const QString& path) {
    QStringList encoded;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return std::nullopt;
        }
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    }
    return encoded.join(QLatin1Char('/'));
}

std::optional<QString> etagOf(const HttpAnswer& answer) {
    if (answer.etag.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(answer.etag);
}

QString invalidNotePath(const QString& path) {
    return QStringLiteral("Invalid note path: ") + path;
}

QString codeAndBody(int status, const HttpAnswer& answer) {
    return QString::number(status) + QLatin1Char(' ') +
           decodeDeclared(answer.body, answer.contentType);
}

// An answer that must be a JSON object, or null for no data.
std::optional<Json> objectOrNull(const HttpAnswer& answer) {
    Json value = parseJson(decodeDeclared(answer.body, answer.contentType));
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_object()) {
        throw AnswerError(QStringLiteral("the answer is not a JSON object"));
    }
    return value;
}

QCoro::Task<ApiResponse<QList<ConversationInfo>>> fetchConversations(Endpoint endpoint,
                                                                     HttpHeaders headers) {
    using Response = QList<ConversationInfo>;
    const QString logText = QStringLiteral("Error fetching conversations");
    const HttpAnswer answer =
        co_await exchangeHttp(endpoint.network, HttpMethod::Get,
                              endpoint.url(QStringLiteral("/conversations")), headers, {});
    if (!answer.status) {
        co_return failedOnTheWay<Response>(logText, answer.error);
    }
    try {
        if (*answer.status == 200) {
            const Json list = parseJson(decodeUtf8(answer.body));
            if (!list.is_array()) {
                throw AnswerError(QStringLiteral("the answer is not a JSON array"));
            }
            Response conversations;
            conversations.reserve(static_cast<qsizetype>(list.size()));
            for (const Json& element : list) {
                conversations.append(ConversationInfo::fromJson(element));
            }
            co_return succeeded<Response>(std::move(conversations));
        }
        if (*answer.status == kUnauthorized) {
            co_return unauthorized<Response>();
        }
        co_return failed<Response>(QStringLiteral("Failed to load conversations: ") +
                                   QString::number(*answer.status));
    } catch (const std::exception& error) {
        co_return failedOnTheWay<Response>(logText, errorText(error));
    }
}

QCoro::Task<ApiResponse<Json>> createNewConversation(Endpoint endpoint, HttpHeaders headers) {
    const QString logText = QStringLiteral("Error creating conversation");
    const HttpAnswer answer =
        co_await exchangeHttp(endpoint.network, HttpMethod::Post,
                              endpoint.url(QStringLiteral("/conversations")), headers, {});
    if (!answer.status) {
        co_return failedOnTheWay<Json>(logText, answer.error);
    }
    try {
        if (*answer.status == 201) {
            co_return succeeded<Json>(objectOrNull(answer));
        }
        if (*answer.status == kUnauthorized) {
            co_return unauthorized<Json>();
        }
        co_return failed<Json>(QStringLiteral("Failed to create conversation: ") +
                               QString::number(*answer.status));
    } catch (const std::exception& error) {
        co_return failedOnTheWay<Json>(logText, errorText(error));
    }
}

// The service's "detail" of a failed rename, or the whole answer when the object has none.
QString renameFailureDetail(const HttpAnswer& answer) {
    const QString text = decodeDeclared(answer.body, answer.contentType);
    const Json value = parseJson(text);
    if (!value.is_object()) {
        throw AnswerError(QStringLiteral("the answer is not a JSON object"));
    }
    const auto detail = value.find("detail");
    if (detail == value.end() || detail->is_null()) {
        return text;
    }
    if (detail->is_string()) {
        return QString::fromStdString(detail->get<std::string>());
    }
    return QString::fromStdString(detail->dump(-1, ' ', false, Json::error_handler_t::replace));
}

QCoro::Task<ApiResponse<>> renameConversation(Endpoint endpoint, qint64 conversationId,
                                              QString name, HttpHeaders headers) {
    const QString logText = QStringLiteral("Error renaming conversation");
    const QString path = QStringLiteral("/conversations/") + QString::number(conversationId) +
                         QStringLiteral("/name");
    Json body = {{"name", name.toStdString()}};
    const HttpAnswer answer = co_await exchangeHttp(endpoint.network, HttpMethod::Put,
                                                    endpoint.url(path), headers, std::move(body));
    if (!answer.status) {
        co_return failedOnTheWay<std::monostate>(logText, answer.error);
    }
    try {
        if (*answer.status == 200) {
            co_return succeeded<std::monostate>();
        }
        if (*answer.status == kUnauthorized) {
            co_return unauthorized<std::monostate>();
        }
        co_return failed<std::monostate>(QStringLiteral("Failed to rename conversation: ") +
                                         QString::number(*answer.status) + QLatin1Char(' ') +
                                         renameFailureDetail(answer));
    } catch (const std::exception& error) {
        co_return failedOnTheWay<std::monostate>(logText, errorText(error));
    }
}

QCoro::Task<ApiResponse<Json>> fetchNotesTree(Endpoint endpoint, HttpHeaders headers) {
    const QString logText = QStringLiteral("Error fetching notes tree");
    const HttpAnswer answer = co_await exchangeHttp(
        endpoint.network, HttpMethod::Get, endpoint.url(QStringLiteral("/notes/")), headers, {});
    if (!answer.status) {
        co_return failedOnTheWay<Json>(logText, answer.error);
    }
    try {
        if (*answer.status == 200) {
            Json tree = parseJson(decodeUtf8(answer.body));
            if (!tree.is_array()) {
                throw AnswerError(QStringLiteral("the answer is not a JSON array"));
            }
            co_return succeeded<Json>(std::move(tree));
        }
        if (*answer.status == kUnauthorized) {
            co_return unauthorized<Json>();
        }
        co_return failed<Json>(QStringLiteral("Failed to load notes: ") +
                               QString::number(*answer.status));
    } catch (const std::exception& error) {
        co_return failedOnTheWay<Json>(logText, errorText(error));
    }
}

QCoro::Task<ApiResponse<QString>> fetchNoteContent(Endpoint endpoint, QString path,
                                                   HttpHeaders headers) {
    const QString logText = QStringLiteral("Error fetching note content");
    const auto encoded = encodeNotePath(path);
    if (!encoded) {
        co_return failedOnTheWay<QString>(logText, invalidNotePath(path));
    }
    const HttpAnswer answer =
        co_await exchangeHttp(endpoint.network, HttpMethod::Get,
                              endpoint.url(QStringLiteral("/notes/") + *encoded), headers, {});
    if (!answer.status) {
        co_return failedOnTheWay<QString>(logText, answer.error);
    }
    try {
        if (*answer.status == 200) {
            ApiResponse<QString> response = succeeded<QString>(decodeUtf8(answer.body));
            response.etag = etagOf(answer);
            co_return response;
        }
        // A missing note is reported as such even when the service meant an authorization problem.
        if (*answer.status == 404) {
            co_return failed<QString>(QStringLiteral("Note not found: ") + path);
        }
        if (*answer.status == kUnauthorized) {
            co_return unauthorized<QString>();
        }
        co_return failed<QString>(QStringLiteral("Failed to load note ") + path +
                                  QStringLiteral(": ") + codeAndBody(*answer.status, answer));
    } catch (const std::exception& error) {
        co_return failedOnTheWay<QString>(logText, errorText(error));
    }
}

constexpr int kPreconditionFailed = 412;

// Saving and creating a note are the same request; they differ in their texts and in the
// condition each puts on the note already there.
QCoro::Task<ApiResponse<>> putNote(Endpoint endpoint, QString path, QString content,
                                   HttpHeaders headers, QString failureText, QString logText) {
    const auto encoded = encodeNotePath(path);
    if (!encoded) {
        co_return failedOnTheWay<std::monostate>(logText, invalidNotePath(path));
    }
    Json body = {{"content", content.toStdString()}};
    const HttpAnswer answer = co_await exchangeHttp(
        endpoint.network, HttpMethod::Put, endpoint.url(QStringLiteral("/notes/") + *encoded),
        headers, std::move(body));
    if (!answer.status) {
        co_return failedOnTheWay<std::monostate>(logText, answer.error);
    }
    try {
        if (*answer.status == 200) {
            ApiResponse<> response = succeeded<std::monostate>();
            response.etag = etagOf(answer);
            co_return response;
        }
        if (*answer.status == kUnauthorized) {
            co_return unauthorized<std::monostate>();
        }
        ApiResponse<> response =
            failed<std::monostate>(failureText + codeAndBody(*answer.status, answer));
        response.isConflict = *answer.status == kPreconditionFailed;
        if (response.isConflict)
            response.etag = etagOf(answer);
        co_return response;
    } catch (const std::exception& error) {
        co_return failedOnTheWay<std::monostate>(logText, errorText(error));
    }
}

QCoro::Task<ApiResponse<Json>> renameNote(Endpoint endpoint, QString oldPath, QString newName,
                                          HttpHeaders headers) {
    const QString logText = QStringLiteral("Error renaming note");
    Json body = {{"old_path", oldPath.toStdString()}, {"new_name", newName.toStdString()}};
    const HttpAnswer answer = co_await exchangeHttp(endpoint.network, HttpMethod::Post,
                                                    endpoint.url(QStringLiteral("/notes/rename")),
                                                    headers, std::move(body));
    if (!answer.status) {
        co_return failedOnTheWay<Json>(logText, answer.error);
    }
    try {
        if (*answer.status == 200) {
            co_return succeeded<Json>(objectOrNull(answer));
        }
        if (*answer.status == kUnauthorized) {
            co_return unauthorized<Json>();
        }
        co_return failed<Json>(QStringLiteral("Failed to rename note: ") +
                               codeAndBody(*answer.status, answer));
    } catch (const std::exception& error) {
        co_return failedOnTheWay<Json>(logText, errorText(error));
    }
}

} // namespace

ApiService::ApiService(QNetworkAccessManager* network, QString baseUrl)
    : network_(network)
    , baseUrl_(std::move(baseUrl)) {}

// The members are not coroutines themselves: each hands a copy of the endpoint to one, so no
// pending call refers to this object.

QCoro::Task<ApiResponse<QList<ConversationInfo>>>
ApiService::fetchConversations(HttpHeaders headers) const {
    return ::fetchConversations({network_, baseUrl_}, std::move(headers));
}

QCoro::Task<ApiResponse<Json>> ApiService::createNewConversation(HttpHeaders headers) const {
    return ::createNewConversation({network_, baseUrl_}, std::move(headers));
}

QCoro::Task<ApiResponse<>> ApiService::renameConversation(qint64 conversationId, QString name,
                                                          HttpHeaders headers) const {
    return ::renameConversation({network_, baseUrl_}, conversationId, std::move(name),
                                std::move(headers));
}

QCoro::Task<ApiResponse<Json>> ApiService::fetchNotesTree(HttpHeaders headers) const {
    return ::fetchNotesTree({network_, baseUrl_}, std::move(headers));
}

QCoro::Task<ApiResponse<QString>> ApiService::fetchNoteContent(QString path,
                                                               HttpHeaders headers) const {
    return ::fetchNoteContent({network_, baseUrl_}, std::move(path), std::move(headers));
}

QCoro::Task<ApiResponse<>> ApiService::saveNoteFile(QString path, QString content,
                                                    HttpHeaders headers,
                                                    std::optional<QString> ifMatch) const {
    if (ifMatch)
        headers.insert(QStringLiteral("If-Match"), *ifMatch);
    return putNote({network_, baseUrl_}, std::move(path), std::move(content), std::move(headers),
                   QStringLiteral("Failed to save note: "), QStringLiteral("Error saving note"));
}

QCoro::Task<ApiResponse<>> ApiService::createNewNote(QString path, QString content,
                                                     HttpHeaders headers) const {
    headers.insert(QStringLiteral("If-None-Match"), QStringLiteral("*"));
    return putNote({network_, baseUrl_}, std::move(path), std::move(content), std::move(headers),
                   QStringLiteral("Failed to create note: "),
                   QStringLiteral("Error creating note"));
}

QCoro::Task<ApiResponse<Json>> ApiService::renameNote(QString oldPath, QString newName,
                                                      HttpHeaders headers) const {
    return ::renameNote({network_, baseUrl_}, std::move(oldPath), std::move(newName),
                        std::move(headers));
}
