// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "user_directory.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace devservice {

// What one peer may send and hold open. Tests lower them; the defaults are generous for one user.
struct ConnectionLimits {
    // A request's line and headers.
    qint64 maxHeaderBytes = 64 * 1024;
    // A REST request's body, and so a note.
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    // One message on the channel.
    qint64 maxMessageBytes = 1024 * 1024;
    // How long a connection may take to send its request whole.
    int requestTimeoutMs = 30000;
    // Connections open at once, channels among them; kept below the open-file limit.
    int maxConnections = 512;
};

struct ServiceOptions {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8765;
    QList<UserAccount> users;
    // True when no --user was given and the built-in demo account is in use.
    bool demoUser = false;
    QString dataDir;
    int streamDelayMs = 15;
    int pingIntervalMs = 30000;
    ConnectionLimits limits;
};

struct ParsedOptions {
    std::optional<ServiceOptions> options;
    // Set when the options cannot be used; main prints it and exits with status 2.
    QString error;
    // Set for --help; main prints it and exits with status 0.
    QString help;
};

// Reads the command line (arguments[0] is the program). The data folder defaults to
// "tarvo-devservice" under the user's data directory; one that exists must be the user's own
// and closed to writing by others.
ParsedOptions parseServiceOptions(const QStringList& arguments);

// The origin that clients use for an address and port: loopback stands in for "any address".
QString baseUrlFor(const QHostAddress& address, quint16 port);

} // namespace devservice
