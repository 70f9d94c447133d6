// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "api/api_response.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QString>

#include <optional>

// Reports the local time zone to the service when it differs from the last zone that the service
// accepted for the user. Its state is process-wide and survives sign-out: the service URL, and the
// last accepted zone per user name, so that another user signing in on the same run still
// reports theirs.
class TimezoneService {
public:
    TimezoneService() = delete;

    static std::optional<QString> serverUrl();
    static void setServerUrl(std::optional<QString> url);
    static std::optional<QString> lastReportedTimezone(const QString& username);

    // The system's IANA zone id; none when the platform names no zone. Does not wait.
    static std::optional<QString> localTimezoneName();

    // Looks up the local zone and reports it with updateTimezoneOnServer. Never fails.
    static QCoro::Task<> initializeTimezone(QNetworkAccessManager* network, QString username,
                                            HttpHeaders headers);
    // The sign-in report: never fails, problems are logged.
    static QCoro::Task<> updateTimezoneOnServer(QNetworkAccessManager* network, QString username,
                                                QString timezone, HttpHeaders headers);
    // The send path's report: the failure's text, or none when the zone was accepted or nothing
    // had to be sent. A 401 gives "Authentication expired", on which the caller signs out.
    static QCoro::Task<std::optional<QString>>
    updateTimezoneOnServerWithAuth(QNetworkAccessManager* network, QString username,
                                   QString timezone, HttpHeaders headers);
};
