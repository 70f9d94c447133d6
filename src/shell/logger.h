#pragma once

#include <QString>

#include <optional>

// Numeric levels of the log, as they appear in the file by name.
enum class LogLevel : int {
    Finest = 300,
    Finer = 400,
    Fine = 500,
    Config = 700,
    Info = 800,
    Warning = 900,
    Severe = 1000,
};

QString logLevelName(LogLevel level);

// One record as the log receives it; `microsecondsSinceEpoch` is UTC, shown in local time.
struct LogRecord {
    LogLevel level = LogLevel::Info;
    QString message;
    QString loggerName;
    qint64 microsecondsSinceEpoch = 0;
};

// The program's log: one file per calendar day in the program's own logs folder, every record of
// every logger (ours, "Tarvo", and Qt's categories) as one line. No operation throws.
class AppLogger {
public:
    static constexpr const char* kLoggerName = "Tarvo";

    // Sets up the folder, the day's file, the clean-up of old files and the record listener.
    // A second call does nothing.
    static void initialize();

    static void info(const QString& message);
    static void config(const QString& message);
    // An error is written after the message and ": ", as an excerpt (it is often outside text).
    static void warning(const QString& message, const std::optional<QString>& error = {});
    static void severe(const QString& message, const std::optional<QString>& error = {});
    static void websocket(const QString& message);
    static void lifecycle(const QString& message);

    // What of an outside text goes into a line: at most its first 300 characters and, when it is
    // longer, its length; a password given in it as a query parameter is blanked out.
    static QString excerpt(const QString& text);
    // The most that one day's file holds (20 MB unless set); past it, one line says that the
    // day's further records are dropped.
    static void setFileLimit(qint64 bytes);

    static std::optional<QString> getLogFilePath();
    static QString getRecentLogs();

    // The listener: what every logger of the process feeds, Qt's message handler included.
    static void record(const QString& loggerName, LogLevel level, const QString& message);

    static QString formatLogRecord(const LogRecord& record);
    static QString logFileName(int year, int month, int day);
    // The program's logs folder, or none when the platform gives no place for it.
    static std::optional<QString> logsFolder();
    static void cleanupOldLogs(const QString& folder);

    // Records of the message list's own list-view logger below CONFIG are dropped.
    static bool isDropped(const QString& loggerName, LogLevel level);
};
