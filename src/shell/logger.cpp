#include "shell/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kKeptPieces = 200;
constexpr qsizetype kExcerptChars = 300;
// A backstop for a message that carries outside text whole: no record is longer than this.
constexpr qsizetype kMaxMessageChars = 8192;
constexpr qint64 kDefaultFileLimit = 20 * 1024 * 1024;
constexpr const char* kFileFullNotice =
    "The log file reached its size limit: further records of this day are dropped";
constexpr qint64 kMaxAgeSeconds = 7 * 24 * 60 * 60;
constexpr QFileDevice::Permissions kFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Qt may log from its own threads (network, scene graph); one lock keeps each line whole and the
// lines in the order of the calls.
struct LogState {
    std::mutex mutex;
    bool initialized = false;
    std::optional<QString> logFilePath;
    qint64 fileLimit = kDefaultFileLimit;
    qint64 fileBytes = 0;
    bool fileFull = false;
};

LogState& state() {
    static LogState instance;
    return instance;
}

qint64 nowMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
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

bool appendBytes(const QString& path, const QByteArray& bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kFilePermissions)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

// Appends the line while the day's file has room for it; the first line that does not fit is
// replaced by the notice, and nothing follows it. False when nothing could be written. Runs under
// the state's lock.
bool appendBounded(LogState& s, const QString& line, QString* error) {
    if (s.fileFull || !s.logFilePath) {
        return false;
    }
    QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    if (s.fileBytes + bytes.size() > s.fileLimit) {
        s.fileFull = true;
        bytes = QByteArray(kFileFullNotice) + '\n';
    }
    if (!appendBytes(*s.logFilePath, bytes, error)) {
        return false;
    }
    s.fileBytes += bytes.size();
    return true;
}

// A day's file is full once it reached the limit or ends with the notice of an earlier run.
bool isFull(const QString& path, qint64 size, qint64 limit) {
    if (size >= limit) {
        return true;
    }
    QFile file(path);
    const QByteArray notice = QByteArray(kFileFullNotice) + '\n';
    if (size < notice.size() || !file.open(QIODevice::ReadOnly) ||
        !file.seek(size - notice.size())) {
        return false;
    }
    return file.read(notice.size()) == notice;
}

// A message past the backstop keeps its start and tells its length.
QString bounded(const QString& message) {
    if (message.size() <= kMaxMessageChars) {
        return message;
    }
    qsizetype keep = kMaxMessageChars;
    if (message.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    return message.left(keep) + QStringLiteral("… (%1 characters)").arg(message.size());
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
    LogRecord kept = record;
    kept.message = bounded(record.message);
    const QString line = AppLogger::formatLogRecord(kept);
    LogState& s = state();
    const std::lock_guard lock(s.mutex);
    appendBounded(s, line, nullptr);
}

QString withError(const QString& message, const std::optional<QString>& error) {
    return error ? message + QStringLiteral(": ") + AppLogger::excerpt(*error) : message;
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
            const QDate today = QDate::currentDate();
            const QString path =
                *folder + QLatin1Char('/') + logFileName(today.year(), today.month(), today.day());
            const QString firstLine =
                QStringLiteral("Log initialized at ") +
                formatLocalTime(nowMicroseconds(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            const std::lock_guard lock(s.mutex);
            s.logFilePath = path;
            s.fileBytes = QFileInfo(path).size();
            s.fileFull = isFull(path, s.fileBytes, s.fileLimit);
            // A full file was opened by an earlier run today, so it stands.
            if (s.fileFull || appendBounded(s, firstLine, &error)) {
                QFile::setPermissions(path, kFilePermissions);
                filePath = path;
                cleanupOldLogs(*folder);
            } else {
                s.logFilePath.reset();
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

QString AppLogger::excerpt(const QString& text) {
    static const QRegularExpression password(QStringLiteral("(password=)[^&#\\s]*"),
                                             QRegularExpression::CaseInsensitiveOption);
    qsizetype keep = std::min(text.size(), kExcerptChars);
    if (keep < text.size() && text.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    QString shown = text.left(keep);
    // The cut may fall inside the password's value, which the pattern then still finds.
    shown.replace(password, QStringLiteral("\\1***"));
    if (keep < text.size()) {
        shown += QStringLiteral("… (%1 characters)").arg(text.size());
    }
    return shown;
}

void AppLogger::setFileLimit(qint64 bytes) {
    LogState& s = state();
    const std::lock_guard lock(s.mutex);
    s.fileLimit = bytes;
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
    writeRecord(LogRecord{level, message, loggerName, nowMicroseconds()});
}

QString AppLogger::formatLogRecord(const LogRecord& record) {
    return QLatin1Char('[') +
           formatLocalTime(record.microsecondsSinceEpoch,
                           QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("] ") + logLevelName(record.level).leftJustified(7) + QLatin1Char(' ') +
           record.loggerName.leftJustified(10) + QStringLiteral(": ") + record.message;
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
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-kMaxAgeSeconds);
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
