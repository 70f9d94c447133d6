// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "api/api_service.h"

#include "api/http_exchange.h"
#include "shell/logger.h"

#include <QStringList>

#include <functional>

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

// What a call sends, and what it answers when no usable answer came back.
struct Request {
    HttpMethod method;
    QString path;
    std::optional<Json> body;
    // The status that counts as success; every other one but 401 goes to the call's failure.
    int successStatus;
    // Logged with, and heads the report of, a failure on the way or an answer that cannot be read.
    QString logText;
    // Set when the request must not be sent: the call fails on the way with this error.
    std::optional<QString> refusal = std::nullopt;
};

template <typename T> using OnSuccess = std::function<ApiResponse<T>(const HttpAnswer&)>;
template <typename T> using OnFailure = std::function<ApiResponse<T>(int, const HttpAnswer&)>;

// The answer handling that every REST call shares: a failure on the way, a 401 and an answer that
// cannot be read are reported alike for all of them; the call itself reads only its success and
// its other failures, and may throw on an answer that does not decode or parse.
template <typename T>
QCoro::Task<ApiResponse<T>> call(Endpoint endpoint, Request request, HttpHeaders headers,
                                 OnSuccess<T> onSuccess, OnFailure<T> onFailure) {
    if (request.refusal) {
        co_return failedOnTheWay<T>(request.logText, *request.refusal);
    }
    QUrl url = endpoint.url(request.path);
    const HttpAnswer answer =
        co_await exchangeHttp(endpoint.network, request.method, std::move(url), std::move(headers),
                              std::move(request.body));
    if (!answer.status) {
        co_return failedOnTheWay<T>(request.logText, answer.error);
    }
    try {
        if (*answer.status == request.successStatus) {
            co_return onSuccess(answer);
        }
        if (*answer.status == kUnauthorized) {
            co_return unauthorized<T>();
        }
        co_return onFailure(*answer.status, answer);
    } catch (const std::exception& error) {
        co_return failedOnTheWay<T>(request.logText, errorText(error));
    }
}

// A failure reported as `text` and the status code.
template <typename T> OnFailure<T> failedWithStatus(QString text) {
    return [text = std::move(text)](int status, const HttpAnswer&) {
        return failed<T>(text + QString::number(status));
    };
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

Json arrayAnswer(const HttpAnswer& answer) {
    Json value = parseJson(decodeUtf8(answer.body));
    if (!value.is_array()) {
        throw AnswerError(QStringLiteral("the answer is not a JSON array"));
    }
    return value;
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

QCoro::Task<ApiResponse<QList<ConversationInfo>>> fetchConversations(Endpoint endpoint,
                                                                     HttpHeaders headers) {
    using Response = QList<ConversationInfo>;
    return call<Response>(
        std::move(endpoint),
        {HttpMethod::Get, QStringLiteral("/conversations"), std::nullopt, 200,
         QStringLiteral("Error fetching conversations")},
        std::move(headers),
        [](const HttpAnswer& answer) {
            const Json list = arrayAnswer(answer);
            Response conversations;
            conversations.reserve(static_cast<qsizetype>(list.size()));
            for (const Json& element : list) {
                conversations.append(ConversationInfo::fromJson(element));
            }
            return succeeded<Response>(std::move(conversations));
        },
        failedWithStatus<Response>(QStringLiteral("Failed to load conversations: ")));
}

QCoro::Task<ApiResponse<Json>> createNewConversation(Endpoint endpoint, HttpHeaders headers) {
    return call<Json>(
        std::move(endpoint),
        {HttpMethod::Post, QStringLiteral("/conversations"), std::nullopt, 201,
         QStringLiteral("Error creating conversation")},
        std::move(headers),
        [](const HttpAnswer& answer) { return succeeded<Json>(objectOrNull(answer)); },
        failedWithStatus<Json>(QStringLiteral("Failed to create conversation: ")));
}

QCoro::Task<ApiResponse<>> renameConversation(Endpoint endpoint, qint64 conversationId,
                                              QString name, HttpHeaders headers) {
    const QString path = QStringLiteral("/conversations/") + QString::number(conversationId) +
                         QStringLiteral("/name");
    return call<std::monostate>(
        std::move(endpoint),
        {HttpMethod::Put, path, Json{{"name", name.toStdString()}}, 200,
         QStringLiteral("Error renaming conversation")},
        std::move(headers), [](const HttpAnswer&) { return succeeded<std::monostate>(); },
        [](int status, const HttpAnswer& answer) {
            return failed<std::monostate>(QStringLiteral("Failed to rename conversation: ") +
                                          QString::number(status) + QLatin1Char(' ') +
                                          renameFailureDetail(answer));
        });
}

QCoro::Task<ApiResponse<Json>> fetchNotesTree(Endpoint endpoint, HttpHeaders headers) {
    return call<Json>(
        std::move(endpoint),
        {HttpMethod::Get, QStringLiteral("/notes/"), std::nullopt, 200,
         QStringLiteral("Error fetching notes tree")},
        std::move(headers),
        [](const HttpAnswer& answer) { return succeeded<Json>(arrayAnswer(answer)); },
        failedWithStatus<Json>(QStringLiteral("Failed to load notes: ")));
}

QCoro::Task<ApiResponse<QString>> fetchNoteContent(Endpoint endpoint, QString path,
                                                   HttpHeaders headers) {
    const auto encoded = encodeNotePath(path);
    Request request{HttpMethod::Get, QStringLiteral("/notes/") + encoded.value_or(QString()),
                    std::nullopt, 200, QStringLiteral("Error fetching note content")};
    if (!encoded) {
        request.refusal = invalidNotePath(path);
    }
    return call<QString>(
        std::move(endpoint), std::move(request), std::move(headers),
        [](const HttpAnswer& answer) {
            ApiResponse<QString> response = succeeded<QString>(decodeUtf8(answer.body));
            response.etag = etagOf(answer);
            return response;
        },
        [path](int status, const HttpAnswer& answer) {
            // A missing note is reported as such even when the service meant an authorization
            // problem.
            if (status == 404) {
                return failed<QString>(QStringLiteral("Note not found: ") + path);
            }
            return failed<QString>(QStringLiteral("Failed to load note ") + path +
                                   QStringLiteral(": ") + codeAndBody(status, answer));
        });
}

constexpr int kPreconditionFailed = 412;

// Saving and creating a note are the same request; they differ in their texts and in the
// condition each puts on the note already there.
QCoro::Task<ApiResponse<>> putNote(Endpoint endpoint, QString path, QString content,
                                   HttpHeaders headers, QString failureText, QString logText) {
    const auto encoded = encodeNotePath(path);
    Request request{HttpMethod::Put, QStringLiteral("/notes/") + encoded.value_or(QString()),
                    Json{{"content", content.toStdString()}}, 200, std::move(logText)};
    if (!encoded) {
        request.refusal = invalidNotePath(path);
    }
    return call<std::monostate>(
        std::move(endpoint), std::move(request), std::move(headers),
        [](const HttpAnswer& answer) {
            ApiResponse<> response = succeeded<std::monostate>();
            response.etag = etagOf(answer);
            return response;
        },
        [failureText](int status, const HttpAnswer& answer) {
            ApiResponse<> response =
                failed<std::monostate>(failureText + codeAndBody(status, answer));
            response.isConflict = status == kPreconditionFailed;
            if (response.isConflict)
                response.etag = etagOf(answer);
            return response;
        });
}

QCoro::Task<ApiResponse<Json>> renameNote(Endpoint endpoint, QString oldPath, QString newName,
                                          HttpHeaders headers) {
    return call<Json>(
        std::move(endpoint),
        {HttpMethod::Post, QStringLiteral("/notes/rename"),
         Json{{"old_path", oldPath.toStdString()}, {"new_name", newName.toStdString()}}, 200,
         QStringLiteral("Error renaming note")},
        std::move(headers),
        [](const HttpAnswer& answer) { return succeeded<Json>(objectOrNull(answer)); },
        [](int status, const HttpAnswer& answer) {
            return failed<Json>(QStringLiteral("Failed to rename note: ") +
                                codeAndBody(status, answer));
        });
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
