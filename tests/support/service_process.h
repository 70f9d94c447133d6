// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// tarvo-devservice as a child process of a test, on a free port of the given loopback address
// with the given data folder. The first line of its output is its base URL.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtDebug>

class ServiceProcess {
public:
    static constexpr int kTimeoutMs = 10000;

    ServiceProcess(QString dataDir, QStringList extraArguments,
                   QString listen = QStringLiteral("127.0.0.1:0"))
        : dataDir_(std::move(dataDir))
        , extraArguments_(std::move(extraArguments))
        , listen_(std::move(listen)) {}

    ~ServiceProcess() { stop(); }

    bool start() {
        process_.setProgram(QStringLiteral(TARVO_DEVSERVICE_PATH));
        process_.setArguments(
            QStringList{QStringLiteral("--listen"), listen_, QStringLiteral("--data"), dataDir_} +
            extraArguments_);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(kTimeoutMs)) {
            return false;
        }
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(kTimeoutMs)) {
                qWarning() << process_.readAllStandardError();
                return false;
            }
        }
        baseUrl_ = QString::fromUtf8(process_.readLine()).trimmed();
        return baseUrl_.startsWith(QLatin1String("http://"));
    }

    void kill() {
        process_.kill();
        process_.waitForFinished(kTimeoutMs);
    }

    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(kTimeoutMs)) {
                kill();
            }
        }
    }

    // What the service has written to standard error since the last call.
    QByteArray takeStandardError() { return process_.readAllStandardError(); }

    const QString& baseUrl() const { return baseUrl_; }
    QString host() const { return QUrl(baseUrl_).host(); }
    quint16 port() const { return static_cast<quint16>(QUrl(baseUrl_).port()); }

private:
    QString dataDir_;
    QStringList extraArguments_;
    QString listen_;
    QProcess process_;
    QString baseUrl_;
};
