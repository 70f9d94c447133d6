// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "dev_service.h"

#include "channel_hub.h"
#include "demo_content.h"
#include "dev_server.h"
#include "guarded_tcp_server.h"
#include "notes_store.h"
#include "rest_api.h"
#include "scripted_assistant.h"
#include "service_store.h"
#include "service_time.h"
#include "user_directory.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <sys/stat.h>

namespace devservice {

namespace {

// File descriptors kept for the database, the notes and the event loop.
constexpr qint64 kReservedFiles = 32;

// Each connection holds a file descriptor, and when none is left Qt retries the accept at once,
// in a loop that takes a whole core and leaves every new connection waiting. The cap on
// connections stays below the open-file limit, so that the connections over it are refused.
ConnectionLimits withinFileLimit(ConnectionLimits limits) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return limits;
    }
    const qint64 ceiling =
        std::max<qint64>(1, static_cast<qint64>(files.rlim_cur) - kReservedFiles);
    if (limits.maxConnections > ceiling) {
        limits.maxConnections = static_cast<int>(ceiling);
        std::fprintf(stderr,
                     "tarvo-devservice: at most %d connections at once, as the open-file limit "
                     "is %lld\n",
                     limits.maxConnections, static_cast<long long>(files.rlim_cur));
    }
    return limits;
}

} // namespace

DevService::DevService(QObject* parent)
    : QObject(parent) {}

DevService::~DevService() = default;

bool DevService::start(const ServiceOptions& options, QString* error) {
    // The data holds every user's conversations and notes: whatever the service creates is its
    // owner's alone, the data folder itself when it is missing, the database's journal files and
    // the notes folders. A folder that exists keeps its mode; the options refuse one that others
    // can write.
    ::umask(S_IRWXG | S_IRWXO);
    if (!QDir().mkpath(options.dataDir)) {
        *error = QStringLiteral("Cannot create the data folder %1").arg(options.dataDir);
        return false;
    }
    users_ = std::make_unique<UserDirectory>(options.users);
    store_ = std::make_unique<ServiceStore>();
    if (!store_->open(options.dataDir + QStringLiteral("/devservice.sqlite"), error)) {
        *error = QStringLiteral("Cannot open the database: ") + *error;
        return false;
    }
    notes_ = std::make_unique<NotesStore>(options.dataDir + QStringLiteral("/notes"));
    for (const UserAccount& account : options.users) {
        notes_->prepareUser(account.name);
        if (store_->addUser(account.name)) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            qint64 daysAgo = static_cast<qint64>(demoMemories().size());
            for (const QString& memory : demoMemories()) {
                store_->addMemory(account.name, memory, isoTimestamp(now.addDays(-daysAgo--)));
            }
        }
    }
    assistant_ = std::make_unique<ScriptedAssistant>(*store_, *notes_, options.streamDelayMs);
    hub_ = std::make_unique<ChannelHub>(*users_, *store_, *assistant_, options.pingIntervalMs,
                                        options.limits.maxMessageBytes);
    rest_ =
        std::make_unique<RestApi>(*users_, *store_, *notes_,
                                  [hub = hub_.get()](const QString& user, const char* action,
                                                     const ConversationRecord& conversation) {
                                      hub->broadcastConversationUpdate(user, action, conversation);
                                  });
    auto tcp = std::make_unique<GuardedTcpServer>(withinFileLimit(options.limits));
    if (!tcp->listen(options.address, options.port)) {
        *error = QStringLiteral("Cannot listen on %1 port %2: %3")
                     .arg(options.address.toString())
                     .arg(options.port)
                     .arg(tcp->errorString());
        return false;
    }
    baseUrl_ = baseUrlFor(options.address, tcp->serverPort());
    server_ = std::make_unique<DevServer>(*rest_, *hub_, tcp.release());
    return true;
}

} // namespace devservice
