// Runs the log's operations named on the command line, in order, in a fresh process:
//   init, info TEXT, long LENGTH, warning TEXT, limit BYTES, qt CATEGORY LEVEL TEXT, path, recent
// "path" and "recent" print their results on standard output.
#include "shell/logger.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& op = args[i];
        if (op == QLatin1String("init")) {
            AppLogger::initialize();
        } else if (op == QLatin1String("info")) {
            AppLogger::info(args.value(++i));
        } else if (op == QLatin1String("long")) {
            AppLogger::info(QString(args.value(++i).toInt(), QLatin1Char('x')));
        } else if (op == QLatin1String("limit")) {
            AppLogger::setFileLimit(args.value(++i).toLongLong());
        } else if (op == QLatin1String("warning")) {
            AppLogger::warning(args.value(++i), QStringLiteral("the error object"));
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
