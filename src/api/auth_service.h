// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "api/api_response.h"
#include "clock/clock.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

// The result of a sign-in check.
struct AuthResult {
    bool success = false;
    // On success, the user name and password that the service accepted.
    std::optional<QString> username;
    std::optional<QString> password;
    // On failure, the text to show.
    std::optional<QString> errorMessage;
};

// Checks credentials with one request to the service. Holds no state besides where requests go.
class AuthService {
public:
    static constexpr std::chrono::seconds kLoginWait{10};

    // The clock times the wait for the answer; it must outlive the checks that use it.
    AuthService(QNetworkAccessManager* network, QString baseUrl, Clock* clock);

    // GET "/conversations" with the credentials, waiting at most kLoginWait. Never throws; no
    // text of the result or of the log carries the password.
    QCoro::Task<AuthResult> attemptLogin(QString username, QString password) const;

    // "Basic " and the Base64 of the UTF-8 bytes of user name, ":" and password.
    static QString basicAuthorization(const QString& username, const QString& password);
    // The two headers of every REST call: "Authorization" and "Content-Type: application/json".
    static HttpHeaders authHeaders(const QString& username, const QString& password);

private:
    QPointer<QNetworkAccessManager> network_;
    QString baseUrl_;
    Clock* clock_;
};
