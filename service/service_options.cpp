// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "service_options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QStandardPaths>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace devservice {

namespace {

// Turns the command line into service options, or into an error or help text for the caller to
// show, and builds the base URL for an address. parseServiceOptions checks the parser's own errors
// first, then help, stray arguments, the address, the accounts, the data folder and the numeric
// limits, and returns at the first problem. The options are handed over only once every check has
// passed, so a failed parse never yields a half-filled set. The small helpers signal bad input
// through an empty optional or, for the folder, a message.
std::optional<QHostAddress> parseHost(QString host) {
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    if (host == QLatin1String("localhost")) {
        return QHostAddress(QHostAddress::LocalHost);
    }
    QHostAddress address;
    if (!address.setAddress(host)) {
        return std::nullopt;
    }
    return address;
}

// Both bounds are inclusive. Empty text, trailing letters as in "15ms" and numbers beyond the
// range of int fail in toInt, so they are refused in the same way as a value out of bounds, such
// as port 65536.
std::optional<int> parseBoundedInt(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Whoever can write to the data folder can swap the database or the notes under the service.
// The service makes a missing folder for its owner alone but leaves the mode of one that exists
// as it is (a shared /tmp must stay open to all), so a folder that others can write is refused.
// A folder that is missing or not a folder at all is left to the start, which says so.
QString dataFolderProblem(const QString& folder) {
    struct stat info {};
    // stat follows symbolic links, so a linked folder is judged by the owner and mode of its
    // target.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return {};
    }
    // The effective user is compared because it is the identity under which the process opens and
    // creates files.
    if (info.st_uid != ::geteuid()) {
        return QStringLiteral("The data folder %1 belongs to another user; give a folder of your "
                              "own with --data")
            .arg(folder);
    }
    // Write permission for the group is enough to refuse: 0775 leaves 0020 under the mask, while
    // 0755 leaves nothing and passes. The message prints the permission bits as four octal digits.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral("The data folder %1 can be written by other users (mode %2); give "
                              "--data a folder that only you can write, such as a new one in it")
            .arg(folder)
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    return {};
}

} // namespace

// The first element of the arguments must be the program's name, which the parser skips. parse is
// used and not process, since process would print errors and exit by itself, while here the caller
// gets them in the result.
ParsedOptions parseServiceOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local development service for Tarvo: REST, the live channel on /ws and a scripted "
        "assistant. The first line on standard output is the base URL it serves."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    // The defaults named in these descriptions are only text; none is set on the parser. An option
    // that is not given leaves the value in ServiceOptions as it is, so a changed default has to
    // be updated in both places.
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Address and port to listen on; port 0 picks a free port (default "
                       "127.0.0.1:8765)."),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption user(
        QStringLiteral("user"),
        QStringLiteral("An account, repeatable. Without one the service has the single "
                       "development account demo with the password demo."),
        QStringLiteral("NAME:PASSWORD"));
    const QCommandLineOption data(
        QStringLiteral("data"),
        QStringLiteral("Folder for the database and the notes (default: tarvo-devservice under "
                       "the user's data directory)."),
        QStringLiteral("DIR"));
    const QCommandLineOption streamDelay(
        QStringLiteral("stream-delay-ms"),
        QStringLiteral("Pause between the pieces of a streamed reply (default 15)."),
        QStringLiteral("MS"));
    const QCommandLineOption pingInterval(
        QStringLiteral("ping-interval-ms"),
        QStringLiteral("Interval of the channel's ping (default 30000)."), QStringLiteral("MS"));
    const QCommandLineOption maxHeader(
        QStringLiteral("max-header-bytes"),
        QStringLiteral("Largest request line and headers; more is answered 431 (default 65536)."),
        QStringLiteral("BYTES"));
    const QCommandLineOption maxBody(
        QStringLiteral("max-body-bytes"),
        QStringLiteral("Largest request body, and so note; more is answered 413 (default "
                       "16777216)."),
        QStringLiteral("BYTES"));
    const QCommandLineOption maxMessage(
        QStringLiteral("max-message-bytes"),
        QStringLiteral("Largest message on the channel; more closes the channel with code 1009 "
                       "(default 1048576)."),
        QStringLiteral("BYTES"));
    const QCommandLineOption requestTimeout(
        QStringLiteral("request-timeout-ms"),
        QStringLiteral("Time a connection has to send its request whole before it is closed "
                       "(default 30000)."),
        QStringLiteral("MS"));
    const QCommandLineOption maxConnections(
        QStringLiteral("max-connections"),
        QStringLiteral("Connections open at once, channels included; more are answered 503 "
                       "(default 512)."),
        QStringLiteral("N"));
    parser.addOptions({help, listen, user, data, streamDelay, pingInterval, maxHeader, maxBody,
                       maxMessage, requestTimeout, maxConnections});

    ParsedOptions result;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Help wins over bad values, which are checked further down, but not over an unknown option,
    // which has already failed in parse.
    if (parser.isSet(help)) {
        result.help = parser.helpText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error =
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments()[0]);
        return result;
    }

    ServiceOptions options;
    if (parser.isSet(listen)) {
        const QString value = parser.value(listen);
        // The last colon separates the port, because an IPv6 address has colons of its own:
        // "[::1]:8765" splits into "[::1]" and "8765". A value with no colon, or with nothing
        // before it, fails the test for a position above 0.
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        const auto host = colon > 0 ? parseHost(value.left(colon)) : std::nullopt;
        const auto port =
            colon > 0 ? parseBoundedInt(value.mid(colon + 1), 0, 65535) : std::nullopt;
        if (!host || !port) {
            result.error = QStringLiteral("--listen wants ADDR:PORT with an IP address (or "
                                          "localhost) and a port from 0 to 65535, not \"%1\"")
                               .arg(value);
            return result;
        }
        options.address = *host;
        options.port = static_cast<quint16>(*port);
    }

    for (const QString& value : parser.values(user)) {
        // The first colon ends the name, so a password may contain colons: "ann:a:b" is the
        // account ann with the password "a:b". The error below does not repeat the value, since it
        // can hold a password.
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? value : value.left(colon);
        if (colon < 0 || !UserDirectory::isValidName(name) || colon + 1 == value.size()) {
            result.error = QStringLiteral(
                "--user wants NAME:PASSWORD, a name of letters, digits, \".\", \"_\" or \"-\" "
                "(not starting with \".\" or \"-\") and a password that is not empty");
            return result;
        }
        for (const UserAccount& account : options.users) {
            // The comparison is case-sensitive, so "Ann" and "ann" count as two accounts.
            if (account.name == name) {
                result.error = QStringLiteral("--user %1 is given twice").arg(name);
                return result;
            }
        }
        options.users.append({name, value.mid(colon + 1)});
    }
    // Bad values have already returned, so an empty list means that --user was not given at all.
    // One --user is enough to leave the demo account out.
    if (options.users.isEmpty()) {
        options.users.append({QStringLiteral("demo"), QStringLiteral("demo")});
        options.demoUser = true;
    }

    options.dataDir = parser.isSet(data)
                          ? parser.value(data)
                          : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                QStringLiteral("/tarvo-devservice");
    // The default path always has its fixed ending, so only an empty value for --data gets here.
    if (options.dataDir.isEmpty()) {
        result.error = QStringLiteral("--data wants a folder");
        return result;
    }
    if (const QString problem = dataFolderProblem(options.dataDir); !problem.isEmpty()) {
        result.error = problem;
        return result;
    }

    // Holds a reference to an option declared above, so the table must not outlive this function.
    // The setter writes an accepted value straight into the options.
    struct Bound {
        const QCommandLineOption& option;
        int low;
        int high;
        std::function<void(int)> set;
    };
    ConnectionLimits& limits = options.limits;
    // The upper bounds must fit an int, as parseBoundedInt works in int; 1 << 30 is 1073741824 and
    // does.
    constexpr int kGiB = 1 << 30;
    // A new numeric option needs a row here as well as its entry in addOptions. Only the stream
    // delay may be 0; the others start at 1.
    const std::vector<Bound> bounds = {
        {streamDelay, 0, 10000, [&](int value) { options.streamDelayMs = value; }},
        {pingInterval, 1, 3600000, [&](int value) { options.pingIntervalMs = value; }},
        {maxHeader, 1, kGiB, [&](int value) { limits.maxHeaderBytes = value; }},
        {maxBody, 1, kGiB, [&](int value) { limits.maxBodyBytes = value; }},
        {maxMessage, 1, kGiB, [&](int value) { limits.maxMessageBytes = value; }},
        {requestTimeout, 1, 3600000, [&](int value) { limits.requestTimeoutMs = value; }},
        {maxConnections, 1, 1000000, [&](int value) { limits.maxConnections = value; }},
    };
    for (const Bound& bound : bounds) {
        if (!parser.isSet(bound.option)) {
            continue;
        }
        const auto value = parseBoundedInt(parser.value(bound.option), bound.low, bound.high);
        if (!value) {
            result.error = QStringLiteral("--%1 wants a number from %2 to %3")
                               .arg(bound.option.names().constFirst())
                               .arg(bound.low)
                               .arg(bound.high);
            return result;
        }
        bound.set(*value);
    }
    // The setters have changed the local options through references, so this copy has to come
    // after the loop.
    result.options = options;
    return result;
}

QString baseUrlFor(const QHostAddress& address, quint16 port) {
    QString host;
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4) {
        host = QStringLiteral("127.0.0.1");
    } else if (address == QHostAddress::AnyIPv6) {
        host = QStringLiteral("[::1]");
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        host = QLatin1Char('[') + address.toString() + QLatin1Char(']');
    } else {
        host = address.toString();
    }
    return QStringLiteral("http://%1:%2").arg(host).arg(port);
}

} // namespace devservice
