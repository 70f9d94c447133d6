// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The one setting of the program: the origin of the service it talks to.
struct AppConfig {
    QString serviceBaseUrl;

    static QString defaultServiceBaseUrl();
    static QString version();

    // The problem with `url` as a service origin, or none when it is usable: an https origin,
    // http only on a loopback host, no user info, path, query, fragment or trailing slash.
    static std::optional<QString> validateServiceBaseUrl(const QString& url);
};

// What start-up makes of its command line and environment.
struct StartupOptions {
    AppConfig config;
    // One line for standard error when the setting is unusable; the program then exits with 2.
    std::optional<QString> error;
};

// Picks the setting from --server-url (a null string when the option was not given), else
// TARVO_SERVER_URL, else the build default, and checks it.
StartupOptions resolveStartupOptions(const QString& commandLineUrl,
                                     const std::optional<QString>& environmentUrl);
