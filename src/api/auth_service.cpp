// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "api/auth_service.h"

#include "api/http_exchange.h"

namespace {

// Signs a user in by requesting the conversation list with the offered credentials and reading the
// HTTP status. attemptLogin hands copies of the endpoint and credentials to this free coroutine,
// so a pending check does not refer to the AuthService object, though it still uses the clock. The
// Authorization header is built by authHeaders through basicAuthorization.
QCoro::Task<AuthResult> checkCredentials(QPointer<QNetworkAccessManager> network, QString baseUrl,
                                         Clock* clock, QString username, QString password) {
    const HttpDeadline deadline{.clock = clock,
                                .wait = AuthService::kLoginWait,
                                .text =
                                    QStringLiteral("the service did not answer within %1 seconds")
                                        .arg(AuthService::kLoginWait.count())};
    const HttpAnswer answer = co_await exchangeHttp(
        network, HttpMethod::Get, QUrl(baseUrl + QStringLiteral("/conversations")),
        AuthService::authHeaders(username, password), {}, deadline);
    // No status means the exchange itself failed, for instance through a missing network manager
    // or the deadline; its error text is passed on.
    if (!answer.status) {
        co_return AuthResult{.errorMessage = QStringLiteral("Login failed: ") + answer.error};
    }
    if (*answer.status == 200) {
        co_return AuthResult{.success = true, .username = username, .password = password};
    }
    if (*answer.status == 401) {
        co_return AuthResult{.errorMessage = QStringLiteral("Invalid username or password")};
    }
    // Any status but 200 and 401 ends here, so a 503 reads "Login failed: 503".
    co_return AuthResult{.errorMessage =
                             QStringLiteral("Login failed: ") + QString::number(*answer.status)};
}

} // namespace

AuthService::AuthService(QNetworkAccessManager* network, QString baseUrl, Clock* clock)
    : network_(network)
    , baseUrl_(std::move(baseUrl))
    , clock_(clock) {}

QCoro::Task<AuthResult> AuthService::attemptLogin(QString username, QString password) const {
    return checkCredentials(network_, baseUrl_, clock_, std::move(username), std::move(password));
}

QString AuthService::basicAuthorization(const QString& username, const QString& password) {
    // The receiver splits at the first colon, so a user name containing one would be cut short
    // there. For "ann" and "pw" the bytes "ann:pw" become "YW5uOnB3".
    const QByteArray credentials = (username + QLatin1Char(':') + password).toUtf8();
    return QStringLiteral("Basic ") + QString::fromLatin1(credentials.toBase64());
}

HttpHeaders AuthService::authHeaders(const QString& username, const QString& password) {
    return {
        {QStringLiteral("Authorization"), basicAuthorization(username, password)},
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
    };
}
