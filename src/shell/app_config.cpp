// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "shell/app_config.h"

#include <QHostAddress>
#include <QUrl>

namespace {

// Chooses the server URL at start-up and checks that it is a bare origin. resolveStartupOptions
// takes the first source that was given, has validateServiceBaseUrl check its value and, on a
// problem, builds an error line that names the source. A bad value is reported, not replaced by
// the next source's.
bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The value as it may be shown: never with a password in it.
QString shownValue(const QString& value) {
    const QUrl url(value);
    if (url.isValid() && !url.password().isEmpty()) {
        return url.toString(QUrl::RemovePassword);
    }
    return value;
}

} // namespace

QString AppConfig::defaultServiceBaseUrl() {
    return QStringLiteral(TARVO_DEFAULT_SERVER_URL);
}

QString AppConfig::version() {
    return QStringLiteral(TARVO_VERSION);
}

std::optional<QString> AppConfig::validateServiceBaseUrl(const QString& value) {
    if (value.trimmed().isEmpty()) {
        return QStringLiteral("the URL is empty");
    }
    if (value.trimmed() != value) {
        return QStringLiteral("the URL has blanks around it");
    }
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid()) {
        return QStringLiteral("not a valid URL");
    }
    // QUrl returns the scheme in lower case, so HTTPS passes too.
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        return QStringLiteral("the scheme must be https");
    }
    if (url.host().isEmpty()) {
        return QStringLiteral("the URL has no host");
    }
    if (!url.userInfo().isEmpty()) {
        return QStringLiteral("the URL must not carry a user name or password");
    }
    // Comes before the general path rule so that a lone "/" gets the more exact message; "/api/"
    // falls through to the next check.
    if (url.path() == QLatin1String("/")) {
        return QStringLiteral("the URL must not end with a slash");
    }
    if (!url.path().isEmpty()) {
        return QStringLiteral("the URL must not have a path");
    }
    if (url.hasQuery()) {
        return QStringLiteral("the URL must not have a query");
    }
    if (url.hasFragment()) {
        return QStringLiteral("the URL must not have a fragment");
    }
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host())) {
        return QStringLiteral("http is allowed only on a loopback host; use https");
    }
    return std::nullopt;
}

StartupOptions resolveStartupOptions(const QString& commandLineUrl,
                                     const std::optional<QString>& environmentUrl) {
    QString source;
    QString value;
    // Tests for null, not empty: an option given as an empty string still wins over the
    // environment and is then refused.
    if (!commandLineUrl.isNull()) {
        source = QStringLiteral("--server-url");
        value = commandLineUrl;
    } else if (environmentUrl) {
        source = QStringLiteral("TARVO_SERVER_URL");
        value = *environmentUrl;
    } else {
        source = QStringLiteral("the built-in default");
        value = AppConfig::defaultServiceBaseUrl();
    }

    StartupOptions options;
    // Set even when the check fails, so callers must look at error first.
    options.config.serviceBaseUrl = value;
    if (const auto problem = AppConfig::validateServiceBaseUrl(value)) {
        // One arg() call fills all three places, so a "%1" inside the value is not taken for a
        // placeholder.
        options.error = QStringLiteral("tarvo: invalid server URL from %1: %2: \"%3\"")
                            .arg(source, *problem, shownValue(value));
    }
    return options;
}
