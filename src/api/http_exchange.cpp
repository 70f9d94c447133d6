// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "api/http_exchange.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QStringDecoder>

#include <memory>

namespace {

// Sends one HTTP request and turns its reply into an HttpAnswer, then offers helpers that decode
// and parse the body. exchangeHttp reports failures on the way through the answer's error and
// leaves the status unset, while the decoding and parsing helpers throw. Callers therefore check
// the status first and decode inside a try block. The reply is released through deleteLater, since
// the coroutine may be resumed from one of the reply's own signals, where deleting it directly
// would be unsafe.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// The caller's Content-Type with its charset set to utf-8, as a body of JSON text is sent.
QByteArray withUtf8Charset(const QString& contentType) {
    QByteArrayList kept;
    const QByteArrayList parts = contentType.toUtf8().split(';');
    for (const QByteArray& part : parts) {
        const QByteArray trimmed = part.trimmed();
        // An existing charset is dropped so that only one remains: "text/plain; charset=latin1"
        // becomes "text/plain; charset=utf-8".
        if (!trimmed.isEmpty() && !trimmed.toLower().startsWith("charset=")) {
            kept.append(trimmed);
        }
    }
    if (kept.isEmpty()) {
        kept.append("application/json");
    }
    kept.append("charset=utf-8");
    return kept.join("; ");
}

std::optional<QByteArray> declaredCharset(const QByteArray& contentType) {
    const QByteArrayList parts = contentType.split(';');
    // Starts at 1 because the first part is the media type. The first charset parameter wins, and
    // enclosing quotes are removed from its value.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") {
            continue;
        }
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        return value;
    }
    return std::nullopt;
}

QString decodeStrictly(QStringDecoder& decoder, const QByteArray& body) {
    QString text = decoder.decode(body);
    // The decoder substitutes malformed input rather than stopping, so the error flag has to be
    // read after decoding.
    if (decoder.hasError()) {
        throw AnswerError(
            QStringLiteral("the answer is not valid %1").arg(QString::fromLatin1(decoder.name())));
    }
    return text;
}

// Connection, TLS and redirect problems leave no usable answer even when a status line came in;
// errors from 200 upwards are the HTTP statuses themselves.
bool isTransportError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QString headerValue(const HttpHeaders& headers, QLatin1String name) {
    // The map's keys are case-sensitive but header names are not, hence a scan instead of a
    // lookup.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            return it.value();
        }
    }
    return {};
}

} // namespace

QCoro::Task<HttpAnswer> exchangeHttp(QPointer<QNetworkAccessManager> network, HttpMethod method,
                                     QUrl url, HttpHeaders headers, std::optional<Json> body,
                                     std::optional<HttpDeadline> deadline) {
    HttpAnswer answer;
    if (!network) {
        answer.error = QStringLiteral("the network is not available");
        co_return answer;
    }

    QNetworkRequest request(url);
    // A redirect to another scheme, host or port fails instead of being followed, so the caller's
    // headers, credentials included, stay with the origin they were meant for.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    QByteArray payload;
    if (body) {
        // Invalid UTF-8 in a string is replaced; the default handler would throw out of this
        // coroutine.
        payload =
            QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
        // Must follow the header loop, because it overwrites the Content-Type set there. Without a
        // caller's value it becomes "application/json; charset=utf-8".
        request.setRawHeader("Content-Type",
                             withUtf8Charset(headerValue(headers, QLatin1String("Content-Type"))));
    }

    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    switch (method) {
    case HttpMethod::Get:
        reply.reset(network->get(request));
        break;
    case HttpMethod::Post:
        reply.reset(network->post(request, payload));
        break;
    case HttpMethod::Put:
        reply.reset(network->put(request, payload));
        break;
    }

    // Shared with the timer's callback, so the flag stays valid for whichever of the two lives
    // longer.
    auto timedOut = std::make_shared<bool>(false);
    std::shared_ptr<Timer> timer;
    if (deadline && deadline->clock) {
        timer = deadline->clock->singleShot(
            deadline->wait, [pending = QPointer<QNetworkReply>(reply.get()), timedOut] {
                *timedOut = true;
                // The flag is set before abort(), which emits finished at once and may resume the
                // waiting coroutine before it returns. The QPointer guards against a reply that is
                // already gone.
                if (pending) {
                    pending->abort();
                }
            });
    }

    co_await reply.get();
    timer.reset();

    // Checked ahead of the reply's own state, since an aborted reply would otherwise be reported
    // as a cancelled operation instead of with the deadline's text.
    if (*timedOut) {
        answer.error = deadline->text;
        co_return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(reply->error())) {
        answer.error = reply->errorString();
        co_return answer;
    }
    // HTTP failures such as 404 or 412 get here too, with their body and ETag, and it is for the
    // caller to judge them.
    answer.status = status.toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.etag = reply->rawHeader("ETag");
    co_return answer;
}

QString errorText(const std::exception& error) {
    QString text = QString::fromUtf8(error.what());
    // nlohmann's messages start with "[json.exception.parse_error.101] ".
    if (text.startsWith(QLatin1String("[json.exception."))) {
        const qsizetype end = text.indexOf(QLatin1String("] "));
        // Without a closing "] " the message is kept whole.
        if (end > 0) {
            text = text.mid(end + 2);
        }
    }
    return text;
}

QString decodeUtf8(const QByteArray& body) {
    // Stateless makes a sequence cut off at the end of the body an error, instead of being held
    // back for a next chunk.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return decodeStrictly(decoder, body);
}

QString decodeDeclared(const QByteArray& body, const QByteArray& contentType) {
    if (const auto charset = declaredCharset(contentType)) {
        QStringDecoder decoder(charset->constData(), QStringConverter::Flag::Stateless);
        if (decoder.isValid()) {
            return decodeStrictly(decoder, body);
        }
    }
    // Reached when no charset is declared or Qt does not know it. Latin-1 maps each byte to one
    // character, so this path cannot fail.
    return QString::fromLatin1(body);
}

Json parseJson(const QString& text) {
    // Throws on malformed or empty text; the REST calls catch that and report it through
    // errorText.
    return Json::parse(text.toStdString());
}
