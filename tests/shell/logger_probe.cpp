// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Runs the log's operations named on the command line, in order, in a fresh process:
//   at YYYY-MM-DDTHH:MM:SS.zzz (the log's clock from then on, local time), init, info TEXT,
//   warning TEXT (with an error), severe TEXT ERROR, records COUNT LENGTH, break, room BYTES,
//   space, path, recent
// "path" and "recent" print their results on standard output; "break" puts a folder where the
// log file is, so that reading it fails. "room" lets the log file grow by only so many bytes, as a
// full disk would: the write that crosses the limit stops short and the next one fails; "space"
// lifts the limit again.
#include "shell/logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

namespace {

qint64 fixedTime = 0;

void limitFileSize(rlim_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& op = args[i];
        if (op == QLatin1String("at")) {
            const QDateTime time = QDateTime::fromString(args.value(++i), Qt::ISODateWithMs);
            fixedTime = time.toMSecsSinceEpoch() * 1000;
            AppLogger::setTimeSource([] { return fixedTime; });
        } else if (op == QLatin1String("init")) {
            AppLogger::initialize();
        } else if (op == QLatin1String("info")) {
            AppLogger::info(args.value(++i));
        } else if (op == QLatin1String("warning")) {
            AppLogger::warning(args.value(++i), QStringLiteral("the error object"));
        } else if (op == QLatin1String("severe")) {
            const QString message = args.value(++i);
            AppLogger::severe(message, args.value(++i));
        } else if (op == QLatin1String("records")) {
            const int count = args.value(++i).toInt();
            const QString text(args.value(++i).toInt(), QLatin1Char('r'));
            for (int n = 0; n < count; ++n)
                AppLogger::info(text);
        } else if (op == QLatin1String("break")) {
            const QString path = AppLogger::getLogFilePath().value_or(QString());
            QFile::remove(path);
            QDir().mkpath(path);
        } else if (op == QLatin1String("room")) {
            // A write past the limit fails with EFBIG instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const QFileInfo file(AppLogger::getLogFilePath().value_or(QString()));
            limitFileSize(static_cast<rlim_t>(file.size() + args.value(++i).toLongLong()));
        } else if (op == QLatin1String("space")) {
            limitFileSize(RLIM_INFINITY);
        } else if (op == QLatin1String("qt")) {
            const QByteArray category = args.value(++i).toUtf8();
            const QString level = args.value(++i);
            const QString text = args.value(++i);
            QLoggingCategory logging(category.constData(), QtDebugMsg);
            if (level == QLatin1String("debug"))
                qCDebug(logging).noquote() << text;
            else
                qCWarning(logging).noquote() << text;
        } else if (op == QLatin1String("path")) {
            const auto path = AppLogger::getLogFilePath();
            std::printf("%s\n", path ? qPrintable(*path) : "none");
        } else if (op == QLatin1String("recent")) {
            std::fputs(AppLogger::getRecentLogs().toUtf8().constData(), stdout);
        }
    }
    return 0;
}
