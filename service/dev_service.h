// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "service_options.h"

#include <QObject>
#include <QString>

#include <memory>

namespace devservice {

class ChannelHub;
class DevServer;
class NotesStore;
class RestApi;
class ScriptedAssistant;
class ServiceStore;
class UserDirectory;

// The whole service, put together from its options.
class DevService : public QObject {
    Q_OBJECT

public:
    explicit DevService(QObject* parent = nullptr);
    ~DevService() override;

    // Opens the data folder, prepares the users (demo notes and memories for new ones) and
    // listens. On failure, `error` says why.
    bool start(const ServiceOptions& options, QString* error);
    QString baseUrl() const { return baseUrl_; }

private:
    std::unique_ptr<UserDirectory> users_;
    std::unique_ptr<ServiceStore> store_;
    std::unique_ptr<NotesStore> notes_;
    std::unique_ptr<ScriptedAssistant> assistant_;
    std::unique_ptr<ChannelHub> hub_;
    std::unique_ptr<RestApi> rest_;
    std::unique_ptr<DevServer> server_;
    QString baseUrl_;
};

} // namespace devservice
