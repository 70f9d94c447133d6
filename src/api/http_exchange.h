// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "api/api_response.h"
#include "clock/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

#include <chrono>
#include <optional>
#include <stdexcept>

// The one request/answer exchange that every REST call of the program makes, and the decoding
// rules for what comes back. Internal to the api library.

enum class HttpMethod { Get, Post, Put };

// A wait after which a pending request is abandoned, with the text that reports it.
struct HttpDeadline {
    Clock* clock = nullptr;
    std::chrono::milliseconds wait{0};
    QString text;
};

struct HttpAnswer {
    // The status code, or none when no complete answer arrived.
    std::optional<int> status;
    QByteArray body;
    QByteArray contentType;
    QByteArray etag;
    // Why no complete answer arrived: the network's error text, a TLS failure, the deadline.
    QString error;
};

// Sends one request. No retries, no time-out unless a deadline is given, certificate errors are
// never ignored, and redirects are followed only within the same origin so that the caller's
// Authorization header never reaches another host. Never throws.
QCoro::Task<HttpAnswer> exchangeHttp(QPointer<QNetworkAccessManager> network, HttpMethod method,
                                     QUrl url, HttpHeaders headers, std::optional<Json> body,
                                     std::optional<HttpDeadline> deadline = std::nullopt);

// A failure on the way to a usable answer: bytes that do not decode, JSON of the wrong kind.
class AnswerError : public std::runtime_error {
public:
    explicit AnswerError(const QString& what)
        : std::runtime_error(what.toStdString()) {}
};

// The error text of a caught exception, without the library's bracketed prefix.
QString errorText(const std::exception& error);

// The body as UTF-8 whatever the answer declares. Throws AnswerError on invalid bytes.
QString decodeUtf8(const QByteArray& body);

// The body in the character set that `contentType` declares, ISO-8859-1 when it declares none or
// one that is not known. Throws AnswerError on bytes that are invalid in that character set.
QString decodeDeclared(const QByteArray& body, const QByteArray& contentType);

// Parses JSON text. Throws on anything that is not one JSON value.
Json parseJson(const QString& text);
