// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "shell/logger.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// The application log of a test run, written into a folder of its own; `lines` gives what was
// logged since the last `mark`.
class LogCapture {
public:
    LogCapture() {
        qputenv("XDG_STATE_HOME", dir_.path().toUtf8());
        AppLogger::initialize();
        mark();
    }

    void mark() { offset_ = read().size(); }

    // The messages of the lines since the mark, without time, level and logger name.
    QStringList lines() const {
        QStringList messages;
        const QStringList raw = QString::fromUtf8(read().mid(offset_)).split(QLatin1Char('\n'));
        for (const QString& line : raw) {
            const qsizetype colon = line.indexOf(QStringLiteral(": "));
            if (colon >= 0) {
                messages << line.mid(colon + 2);
            }
        }
        return messages;
    }

    QString text() const { return QString::fromUtf8(read().mid(offset_)); }

    int count(const QString& message) const { return static_cast<int>(lines().count(message)); }

private:
    QByteArray read() const {
        const auto path = AppLogger::getLogFilePath();
        if (!path) {
            return {};
        }
        QFile file(*path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    qsizetype offset_ = 0;
};
