// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "shell/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>

#include <unistd.h>

namespace {

constexpr int kKeptPieces = 200;
constexpr qint64 kMaxAgeSeconds = 7 * 24 * 60 * 60;
constexpr QFileDevice::Permissions kFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Records that could not be written, one after the other.
struct Gap {
    qint64 count = 0;
    qint64 firstMicroseconds = 0;
    qint64 lastMicroseconds = 0;
    // Why the first of them could not be written.
    QString reason;
};

// Qt may log from its own threads (network, scene graph); one lock keeps each line whole and the
// lines in the order of the calls.
struct LogState {
    std::mutex mutex;
    bool initialized = false;
    std::optional<QString> logFilePath;
    // Set once this run has found the day's file at its limit.
    bool fileFull = false;
    // The records lost since the last line that was written: the next line written is preceded by
    // one that says so, which marks the place where they are missing.
    std::optional<Gap> gap;
};

LogState& state() {
    static LogState instance;
    return instance;
}

qint64 systemMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::atomic<AppLogger::TimeSource> timeSource{&systemMicroseconds};

qint64 nowMicroseconds() {
    return timeSource.load()();
}

QDateTime localTime(qint64 microsecondsSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(microsecondsSinceEpoch / 1000);
}

// Local date and time with milliseconds, plus the microsecond digits only when they are not zero.
QString formatLocalTime(qint64 microsecondsSinceEpoch, const QString& pattern) {
    const qint64 milliseconds = microsecondsSinceEpoch / 1000;
    const int extraMicroseconds = static_cast<int>(microsecondsSinceEpoch % 1000);
    QString text = QDateTime::fromMSecsSinceEpoch(milliseconds).toString(pattern);
    if (extraMicroseconds != 0) {
        text += QStringLiteral("%1").arg(extraMicroseconds, 3, 10, QLatin1Char('0'));
    }
    return text;
}

QString fileFullNotice() {
    return QStringLiteral("This day's log has reached %1 MB; its further records are dropped")
        .arg(AppLogger::kMaxFileBytes / (1024 * 1024));
}

// A record's time as its line shows it.
QString recordTime(qint64 microseconds) {
    return formatLocalTime(microseconds, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QByteArray noticeLine(const QString& message, qint64 microseconds) {
    const LogRecord notice{LogLevel::Warning, message, QLatin1String(AppLogger::kLoggerName),
                           microseconds};
    return (AppLogger::formatLogRecord(notice) + QLatin1Char('\n')).toUtf8();
}

QString gapNotice(const Gap& gap) {
    if (gap.count == 1) {
        return QStringLiteral("1 record of %1 could not be written (%2) and is missing here")
            .arg(recordTime(gap.firstMicroseconds), gap.reason);
    }
    return QStringLiteral("%1 records from %2 to %3 could not be written (%4) and are missing here")
        .arg(QString::number(gap.count), recordTime(gap.firstMicroseconds),
             recordTime(gap.lastMicroseconds), gap.reason);
}

void noteGap(LogState& s, qint64 microseconds, const QString& reason) {
    if (!s.gap) {
        s.gap = Gap{0, microseconds, microseconds, reason};
    }
    ++s.gap->count;
    s.gap->lastMicroseconds = microseconds;
}

QString errorText(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// Appends all of the bytes or none: what a write that stops short (a full disk, the process's
// limit on a file's size) put in the file is cut off again, so that no part of a line stays to
// run into the next one. The error's text when the bytes are not in the file.
std::optional<QString> appendWhole(int fd, qint64 sizeBefore, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n >= 0) {
            written += n;
            continue;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        // Cutting back needs no room, so it works where the write did not.
        if (written > 0 && ::ftruncate(fd, static_cast<off_t>(sizeBefore)) != 0) {
            return errorText(errno);
        }
        return errorText(error);
    }
    return std::nullopt;
}

// Appends the line while the day's file has room for it, after the notice of the records lost
// before it. The first line that does not fit is replaced by one record that says so, and nothing
// follows it. Each write is whole or absent; a line that could not be written counts into the
// gap. False when nothing could be written. Called with the state's lock held.
bool appendBounded(LogState& s, const QString& path, const QString& line, qint64 microseconds,
                   QString* error) {
    if (s.fileFull) {
        return false;
    }
    QFile file(path);
    std::optional<QString> failure;
    // Unbuffered: the bytes reach the file here, where a write that stops short can be undone.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   kFilePermissions)) {
        failure = file.errorString();
    } else {
        const qint64 size = file.size();
        const QByteArray gap = s.gap ? noticeLine(gapNotice(*s.gap), microseconds) : QByteArray();
        QByteArray bytes = gap + (line + QLatin1Char('\n')).toUtf8();
        const bool reachesLimit = size + bytes.size() > AppLogger::kMaxFileBytes;
        if (reachesLimit) {
            bytes = gap + noticeLine(fileFullNotice(), microseconds);
        }
        failure = appendWhole(file.handle(), size, bytes);
        if (!failure) {
            s.gap.reset();
            s.fileFull = reachesLimit;
            return true;
        }
    }
    noteGap(s, microseconds, *failure);
    if (error) {
        *error = *failure;
    }
    return false;
}

// A day's file is full once it reached its limit or ends with the notice of an earlier run.
bool isFull(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    if (size >= AppLogger::kMaxFileBytes) {
        return true;
    }
    const QByteArray tail = (QStringLiteral(": ") + fileFullNotice() + QLatin1Char('\n')).toUtf8();
    return size >= tail.size() && file.seek(size - tail.size()) && file.read(tail.size()) == tail;
}

// How much of a text an excerpt of `length` characters keeps, without splitting a surrogate pair.
qsizetype keptLength(const QString& text, qsizetype length) {
    if (text.size() <= length) {
        return text.size();
    }
    qsizetype keep = length;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    return keep;
}

// What stays of a text after its first `keep` characters: its length, when anything was cut.
QString cutSuffix(const QString& text, qsizetype keep) {
    return keep < text.size() ? QStringLiteral("\u2026 (%1 characters)").arg(text.size())
                              : QString();
}

QString cut(const QString& text, qsizetype length) {
    const qsizetype keep = keptLength(text, length);
    return keep < text.size() ? text.left(keep) + cutSuffix(text, keep) : text;
}

// Blanks the value of every "password=" of a query or form and of every JSON member named
// "password". A password may hold "&", "#" and "=" unencoded, so a query's value runs on to the
// next blank or quote; a quoted value to its closing quote. The text may have been cut inside a
// value, which then runs to its end.
QString blankPasswords(QString text) {
    static const QRegularExpression query(
        QStringLiteral(R"re((password=)(?:"(?:[^"\\]|\\.)*["\\]?|'[^']*'?|[^\s"']*))re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression json(
        QStringLiteral(R"re(("password"\s*:\s*)"(?:[^"\\]|\\.)*["\\]?)re"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(query, QStringLiteral("\\1***"));
    text.replace(json, QStringLiteral("\\1\"***\""));
    return text;
}

LogLevel levelOf(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return LogLevel::Fine;
    case QtInfoMsg:
        return LogLevel::Info;
    case QtWarningMsg:
        return LogLevel::Warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        return LogLevel::Severe;
    }
    return LogLevel::Info;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString category = context.category ? QString::fromUtf8(context.category) : QString();
    AppLogger::record(category.isEmpty() ? QStringLiteral("default") : category, levelOf(type),
                      message);
}

void printToConsole(const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeRecord(const LogRecord& record) {
    if (AppLogger::isDropped(record.loggerName, record.level)) {
        return;
    }
    const QString line = AppLogger::formatLogRecord(record);
    LogState& s = state();
    const std::lock_guard lock(s.mutex);
    if (!s.logFilePath) {
        return;
    }
    appendBounded(s, *s.logFilePath, line, record.microsecondsSinceEpoch, nullptr);
}

QString withError(const QString& message, const std::optional<QString>& error) {
    if (!error || error->isEmpty()) {
        return message;
    }
    return message + QStringLiteral(": ") + AppLogger::excerpt(*error);
}

} // namespace

QString logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Finest:
        return QStringLiteral("FINEST");
    case LogLevel::Finer:
        return QStringLiteral("FINER");
    case LogLevel::Fine:
        return QStringLiteral("FINE");
    case LogLevel::Config:
        return QStringLiteral("CONFIG");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Severe:
        return QStringLiteral("SEVERE");
    }
    return QString::number(static_cast<int>(level));
}

void AppLogger::initialize() {
    LogState& s = state();
    {
        const std::lock_guard lock(s.mutex);
        if (s.initialized) {
            return;
        }
    }

    std::optional<QString> filePath;
    if (const auto folder = logsFolder()) {
        QString error;
        QDir dir;
        if (!dir.mkpath(*folder)) {
            error = QStringLiteral("cannot create the folder %1").arg(*folder);
        } else if (!QFile::setPermissions(*folder, kFolderPermissions)) {
            error = QStringLiteral("cannot restrict the folder %1 to its owner").arg(*folder);
        } else {
            const qint64 now = nowMicroseconds();
            const QDate today = localTime(now).date();
            const QString path =
                *folder + QLatin1Char('/') + logFileName(today.year(), today.month(), today.day());
            const QString firstLine =
                QStringLiteral("Log initialized at ") +
                formatLocalTime(now, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            bool opened = false;
            {
                const std::lock_guard lock(s.mutex);
                s.fileFull = isFull(path);
                // A full file was opened by an earlier run today, so it stands as it is.
                opened = s.fileFull || appendBounded(s, path, firstLine, now, &error);
            }
            if (opened) {
                QFile::setPermissions(path, kFilePermissions);
                filePath = path;
                cleanupOldLogs(*folder);
            }
        }
        if (!filePath) {
            printToConsole(QStringLiteral("Failed to initialize file logging: ") + error);
        }
    }

    {
        const std::lock_guard lock(s.mutex);
        s.logFilePath = filePath;
        s.initialized = true;
    }
    qInstallMessageHandler(qtMessageHandler);
    info(QStringLiteral("Logger initialized successfully"));
}

void AppLogger::setTimeSource(TimeSource now) {
    timeSource.store(now ? now : &systemMicroseconds);
}

void AppLogger::info(const QString& message) {
    record(QLatin1String(kLoggerName), LogLevel::Info, message);
}

void AppLogger::config(const QString& message) {
    record(QLatin1String(kLoggerName), LogLevel::Config, message);
}

void AppLogger::warning(const QString& message, const std::optional<QString>& error) {
    record(QLatin1String(kLoggerName), LogLevel::Warning, withError(message, error));
}

void AppLogger::severe(const QString& message, const std::optional<QString>& error) {
    record(QLatin1String(kLoggerName), LogLevel::Severe, withError(message, error));
}

void AppLogger::websocket(const QString& message) {
    info(QStringLiteral("[WS] ") + message);
}

void AppLogger::lifecycle(const QString& message) {
    info(QStringLiteral("[LIFECYCLE] ") + message);
}

std::optional<QString> AppLogger::getLogFilePath() {
    LogState& s = state();
    const std::lock_guard lock(s.mutex);
    if (!s.initialized) {
        return std::nullopt;
    }
    return s.logFilePath;
}

QString AppLogger::getRecentLogs() {
    const auto path = getLogFilePath();
    if (!path) {
        return QStringLiteral("Log file not available");
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("Error reading logs: ") + file.errorString();
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        return QStringLiteral("Error reading logs: ") + file.errorString();
    }
    QStringList pieces = text.split(QLatin1Char('\n'));
    if (pieces.size() > kKeptPieces) {
        pieces = pieces.mid(pieces.size() - kKeptPieces);
    }
    return pieces.join(QLatin1Char('\n'));
}

void AppLogger::record(const QString& loggerName, LogLevel level, const QString& message) {
    writeRecord(LogRecord{level, cut(message, kMaxMessageLength), loggerName, nowMicroseconds()});
}

QString AppLogger::formatLogRecord(const LogRecord& record) {
    return QLatin1Char('[') + recordTime(record.microsecondsSinceEpoch) + QStringLiteral("] ") +
           logLevelName(record.level).leftJustified(7) + QLatin1Char(' ') +
           record.loggerName.leftJustified(10) + QStringLiteral(": ") + record.message;
}

QString AppLogger::excerpt(const QString& text, qsizetype length) {
    const qsizetype keep = keptLength(text, length);
    return blankPasswords(text.left(keep)) + cutSuffix(text, keep);
}

QString AppLogger::logFileName(int year, int month, int day) {
    return QStringLiteral("tarvo_%1-%2-%3.log")
        .arg(year)
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

std::optional<QString> AppLogger::logsFolder() {
    const QString home = qEnvironmentVariable("HOME");
#ifdef Q_OS_MACOS
    if (home.isEmpty()) {
        return std::nullopt;
    }
    return home + QStringLiteral("/Library/Logs/Tarvo");
#else
    const QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (!stateHome.isEmpty() && QDir::isAbsolutePath(stateHome)) {
        return QDir::cleanPath(stateHome) + QStringLiteral("/tarvo/logs");
    }
    if (home.isEmpty()) {
        return std::nullopt;
    }
    return QDir::cleanPath(home) + QStringLiteral("/.local/state/tarvo/logs");
#endif
}

void AppLogger::cleanupOldLogs(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) {
        return;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    const QDateTime cutoff = localTime(nowMicroseconds()).addSecs(-kMaxAgeSeconds);
    for (const QFileInfo& entry : entries) {
        if (!entry.filePath().endsWith(QLatin1String(".log"))) {
            continue;
        }
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid()) {
            return;
        }
        if (modified < cutoff && !QFile::remove(entry.filePath())) {
            return;
        }
    }
}

bool AppLogger::isDropped(const QString& loggerName, LogLevel level) {
    if (level != LogLevel::Finest && level != LogLevel::Finer && level != LogLevel::Fine) {
        return false;
    }
    // Qt Quick's list and item views log every delegate's life at debug level when enabled.
    return loggerName.startsWith(QLatin1String("qt.quick.listview")) ||
           loggerName.startsWith(QLatin1String("qt.quick.itemview"));
}
