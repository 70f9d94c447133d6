// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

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
// every logger (ours, "Tarvo", and Qt's categories) as one line. A line is in the file whole or
// not at all; records that could not be written (a full disk) are told of, with their number and
// times, by one line written where they are missing once writing works again. No operation throws.
class AppLogger {
public:
    static constexpr const char* kLoggerName = "Tarvo";
    // What the log keeps of a text from outside (a frame, an answer's body, an error text).
    static constexpr qsizetype kExcerptLength = 300;
    // No record's message is longer, whoever made it.
    static constexpr qsizetype kMaxMessageLength = 2000;
    // A day's file stops growing here: one line says so, and that day's further records are
    // dropped. A run that passes midnight keeps writing to the file of its first day.
    static constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;

    // The log's clock: microseconds since the epoch. The system clock unless a test sets another
    // before `initialize`.
    using TimeSource = qint64 (*)();
    static void setTimeSource(TimeSource now);

    // Sets up the folder, the day's file, the clean-up of old files and the record listener.
    // A second call does nothing.
    static void initialize();

    static void info(const QString& message);
    static void config(const QString& message);
    // The line carries the message, then ": " and an excerpt of the error when there is one.
    static void warning(const QString& message, const std::optional<QString>& error = {});
    static void severe(const QString& message, const std::optional<QString>& error = {});
    static void websocket(const QString& message);
    static void lifecycle(const QString& message);

    static std::optional<QString> getLogFilePath();
    static QString getRecentLogs();

    // The listener: what every logger of the process feeds, Qt's message handler included.
    static void record(const QString& loggerName, LogLevel level, const QString& message);

    static QString formatLogRecord(const LogRecord& record);
    // The text itself when it has at most `length` characters; otherwise its first `length`
    // (without splitting a surrogate pair), an ellipsis and its length. A password in it, the
    // value of a query's or form's "password=" or of a JSON member "password", is blanked out.
    static QString excerpt(const QString& text, qsizetype length = kExcerptLength);
    static QString logFileName(int year, int month, int day);
    // The program's logs folder, or none when the platform gives no place for it.
    static std::optional<QString> logsFolder();
    static void cleanupOldLogs(const QString& folder);

    // Records of the message list's own list-view logger below CONFIG are dropped.
    static bool isDropped(const QString& loggerName, LogLevel level);
};
