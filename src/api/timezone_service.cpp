// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "api/timezone_service.h"

#include "api/http_exchange.h"
#include "shell/logger.h"

#include <QHash>
#include <QTimeZone>

namespace {

// Reports a user's time zone to the service with a PUT and remembers the zone last accepted for
// each user name. Both public ways to send end in the same coroutine, which returns early when no
// server URL is set or the zone equals the remembered one, and otherwise waits for the exchange
// and turns the answer into nothing or a failure text. The URL and the remembered zones sit in one
// process-wide object, so setServerUrl has to run before a report can send anything.
struct TimezoneState {
    std::optional<QString> serverUrl;
    QHash<QString, QString> lastReported;
};

TimezoneState& state() {
    static TimezoneState instance;
    return instance;
}

// Sends the report unless it is not needed; the failure's text, or none. `authenticationExpired`
// tells whether a 401 is its own failure or one status among others.
QCoro::Task<std::optional<QString>> report(QPointer<QNetworkAccessManager> network,
                                           QString username, QString timezone, HttpHeaders headers,
                                           bool authenticationExpired) {
    const auto serverUrl = state().serverUrl;
    if (!serverUrl) {
        AppLogger::warning(QStringLiteral("TimezoneService not initialized with server URL"));
        co_return std::nullopt;
    }
    // The key is the user, the value the zone: once "Europe/Berlin" was accepted for a user, the
    // same pair returns here, while "Europe/Paris" or another user name goes on to the PUT.
    const auto last = state().lastReported.constFind(username);
    if (last != state().lastReported.cend() && *last == timezone) {
        co_return std::nullopt;
    }

    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    Json body = {{"timezone", timezone.toStdString()}};
    const HttpAnswer answer = co_await exchangeHttp(
        network, HttpMethod::Put, QUrl(*serverUrl + QStringLiteral("/user/timezone")), headers,
        std::move(body));

    std::optional<QString> failure;
    // Tested first because the branches below dereference the status.
    if (!answer.status) {
        failure = answer.error;
    } else if (*answer.status == 200) {
        // Remembered on a 200 alone, so after another status or a failed exchange the next call
        // with the same zone sends again.
        state().lastReported.insert(username, timezone);
        AppLogger::config(QStringLiteral("Timezone updated on server: ") + timezone);
        // Leaves before the shared warning at the end, which every failure branch reaches.
        co_return std::nullopt;
    } else if (authenticationExpired && *answer.status == 401) {
        failure = QStringLiteral("Authentication expired");
    } else {
        // Decoding the body can throw; caught here, its text becomes the failure and no exception
        // leaves the coroutine through this branch.
        try {
            failure = QStringLiteral("Failed to update timezone: ") +
                      QString::number(*answer.status) + QLatin1Char(' ') +
                      decodeDeclared(answer.body, answer.contentType);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
    }
    AppLogger::warning(QStringLiteral("Error updating timezone"), failure);
    co_return failure;
}

} // namespace

std::optional<QString> TimezoneService::serverUrl() {
    return state().serverUrl;
}

void TimezoneService::setServerUrl(std::optional<QString> url) {
    state().serverUrl = std::move(url);
}

std::optional<QString> TimezoneService::lastReportedTimezone(const QString& username) {
    const auto it = state().lastReported.constFind(username);
    if (it == state().lastReported.cend()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<QString> TimezoneService::localTimezoneName() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromUtf8(id);
}

QCoro::Task<> TimezoneService::initializeTimezone(QNetworkAccessManager* network, QString username,
                                                  HttpHeaders headers) {
    const auto timezone = localTimezoneName();
    if (!timezone) {
        AppLogger::severe(QStringLiteral("Error initializing timezone"),
                          QStringLiteral("the system names no time zone"));
        co_return;
    }
    co_await updateTimezoneOnServer(network, std::move(username), *timezone, std::move(headers));
}

QCoro::Task<> TimezoneService::updateTimezoneOnServer(QNetworkAccessManager* network,
                                                      QString username, QString timezone,
                                                      HttpHeaders headers) {
    // The failure text is dropped because report has already logged it; with false, a 401 is
    // worded like other refused statuses.
    co_await report(network, std::move(username), std::move(timezone), std::move(headers), false);
}

QCoro::Task<std::optional<QString>>
TimezoneService::updateTimezoneOnServerWithAuth(QNetworkAccessManager* network, QString username,
                                                QString timezone, HttpHeaders headers) {
    return report(network, std::move(username), std::move(timezone), std::move(headers), true);
}
