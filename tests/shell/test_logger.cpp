// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "shell/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct ProbeRun {
    QString out;
    QString logText;
    QString logPath;
};

// Runs the probe with its own XDG_STATE_HOME (or none and no HOME, when `state` is empty).
ProbeRun runProbe(const QString& state, const QStringList& ops, const QString& home = {}) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_STATE_HOME");
    env.remove("HOME");
    if (!state.isEmpty())
        env.insert("XDG_STATE_HOME", state);
    if (!home.isEmpty())
        env.insert("HOME", home);
    probe.setProcessEnvironment(env);
    probe.start(LOGGER_PROBE, ops);
    probe.waitForFinished();
    ProbeRun run;
    run.out = QString::fromUtf8(probe.readAllStandardOutput());
    run.logPath = state + "/tarvo/logs/" +
                  AppLogger::logFileName(QDate::currentDate().year(), QDate::currentDate().month(),
                                         QDate::currentDate().day());
    QFile file(run.logPath);
    if (file.open(QIODevice::ReadOnly))
        run.logText = QString::fromUtf8(file.readAll());
    return run;
}

// The log file of the given day under `state`, as text.
QString dayLog(const QString& state, QDate day) {
    QFile file(state + "/tarvo/logs/" + AppLogger::logFileName(day.year(), day.month(), day.day()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

qint64 localMicroseconds(int h, int m, int s, int ms, int us) {
    const QDateTime t(QDate(2024, 3, 7), QTime(h, m, s, ms));
    return t.toMSecsSinceEpoch() * 1000 + us;
}

} // namespace

class TestLogger : public QObject {
    Q_OBJECT

private slots:
    void recordLine_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("logger");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("line");
        QTest::newRow("own logger")
            << int(LogLevel::Info) << "Tarvo" << localMicroseconds(14, 5, 9, 250, 0)
            << "[2024-03-07T14:05:09.250] INFO    Tarvo     : hello";
        QTest::newRow("microseconds")
            << int(LogLevel::Warning) << "qml" << localMicroseconds(9, 0, 0, 7, 42)
            << "[2024-03-07T09:00:00.007042] WARNING qml       : hello";
        QTest::newRow("long logger name")
            << int(LogLevel::Fine) << "qt.network.ssl" << localMicroseconds(0, 0, 0, 0, 0)
            << "[2024-03-07T00:00:00.000] FINE    qt.network.ssl: hello";
        QTest::newRow("seven letters")
            << int(LogLevel::Finest) << "x" << localMicroseconds(23, 59, 59, 999, 999)
            << "[2024-03-07T23:59:59.999999] FINEST  x         : hello";
    }

    void recordLine() {
        QFETCH(int, level);
        QFETCH(QString, logger);
        QFETCH(qint64, time);
        QFETCH(QString, line);
        QCOMPARE(AppLogger::formatLogRecord({static_cast<LogLevel>(level), "hello", logger, time}),
                 line);
    }

    void fileNames() {
        QCOMPARE(AppLogger::logFileName(2024, 3, 7), QString("tarvo_2024-03-07.log"));
        QCOMPARE(AppLogger::logFileName(12345, 12, 31), QString("tarvo_12345-12-31.log"));
    }

    void droppedRecords_data() {
        QTest::addColumn<QString>("logger");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("list view fine") << "qt.quick.listview" << int(LogLevel::Fine) << true;
        QTest::newRow("list view finest")
            << "qt.quick.listview.lifecycle" << int(LogLevel::Finest) << true;
        QTest::newRow("item view finer") << "qt.quick.itemview" << int(LogLevel::Finer) << true;
        QTest::newRow("list view config") << "qt.quick.listview" << int(LogLevel::Config) << false;
        QTest::newRow("list view warning")
            << "qt.quick.listview" << int(LogLevel::Warning) << false;
        QTest::newRow("other fine") << "qt.network" << int(LogLevel::Fine) << false;
    }

    void droppedRecords() {
        QFETCH(QString, logger);
        QFETCH(int, level);
        QTEST(AppLogger::isDropped(logger, static_cast<LogLevel>(level)), "dropped");
    }

    void cleanupDeletesOnlyOldLogFiles() {
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTime();
        const auto make = [&](const QString& name, int ageDays) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            file.flush();
            QVERIFY(file.setFileTime(now.addDays(-ageDays), QFileDevice::FileModificationTime));
        };
        make("other_program.log", 8);
        make("tarvo_2024-01-01.log", 8);
        make("tarvo_recent.log", 6);
        make("notes.txt", 30);
        QVERIFY(QDir(dir.path()).mkdir("old.log"));
        QFile::link(dir.filePath("tarvo_recent.log"), dir.filePath("link.log"));

        AppLogger::cleanupOldLogs(dir.path());
        QStringList left =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        left.sort();
        QCOMPARE(left, QStringList({"link.log", "notes.txt", "old.log", "tarvo_recent.log"}));
        AppLogger::cleanupOldLogs(dir.filePath("missing"));
    }

    void runsShareTheDaysFileInOrder() {
        QTemporaryDir state;
        runProbe(state.path(), {"init", "init", "info", "first run", "warning", "careful"});
        const ProbeRun second = runProbe(state.path(), {"init", "info", "second run", "path"});
        QCOMPARE(second.out.trimmed(), second.logPath);

        const QStringList lines = second.logText.split('\n');
        QCOMPARE(lines.size(), 8);
        QVERIFY(lines.last().isEmpty());
        const QRegularExpression first(
            R"(^Log initialized at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(\d{3})?$)");
        QVERIFY2(first.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY(lines[1].endsWith("] INFO    Tarvo     : Logger initialized successfully"));
        QVERIFY(lines[2].endsWith("] INFO    Tarvo     : first run"));
        QVERIFY(lines[3].endsWith("] WARNING Tarvo     : careful: the error object"));
        QVERIFY(lines[4].startsWith("Log initialized at "));
        QVERIFY(lines[6].endsWith(": second run"));

        const QFileInfo file(second.logPath);
        QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());
        const QFileInfo folder(file.path());
        QCOMPARE(folder.permissions() & 0x0077, QFileDevice::Permissions());
    }

    void excerpts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("excerpt");
        QTest::newRow("short") << "boom" << 300 << "boom";
        QTest::newRow("at the limit") << QString(300, 'a') << 300 << QString(300, 'a');
        QTest::newRow("one more") << QString(301, 'a') << 300
                                  << QString(300, 'a') + "\u2026 (301 characters)";
        QTest::newRow("a pair is not split")
            << QString(4, 'a') + "\U0001F600" << 5 << "aaaa\u2026 (6 characters)";
        QTest::newRow("a pair that fits")
            << "aaa\U0001F600b" << 5 << "aaa\U0001F600\u2026 (6 characters)";
        QTest::newRow("10 MB") << QString(10'000'000, 'z') << 300
                               << QString(300, 'z') + "\u2026 (10000000 characters)";
    }

    void excerpts() {
        QFETCH(QString, text);
        QFETCH(int, length);
        QTEST(AppLogger::excerpt(text, length), "excerpt");
    }

    // The test account's password "p&ss#w+rd é=?" holds every delimiter of a query.
    void passwordsAreBlankedWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("excerpt");
        QTest::newRow("query, plain value") << "ws://h/ws?username=demo&password=s3cret&x=1: closed"
                                            << 300 << "ws://h/ws?username=demo&password=*** closed";
        QTest::newRow("query, decoded delimiters")
            << "ws://h/ws?username=demo&password=p&ss#w+rd=?&x=1 closed" << 300
            << "ws://h/ws?username=demo&password=*** closed";
        QTest::newRow("query, percent-encoded")
            << "ws://h/ws?username=demo&password=p%26ss%23w%2Brd%20%C3%A9%3D%3F: closed" << 300
            << "ws://h/ws?username=demo&password=*** closed";
        QTest::newRow("form, any case")
            << "body username=demo&PassWord=p%26ss%23w%2Brd+%C3%A9%3D%3F&remember=1" << 300
            << "body username=demo&PassWord=***";
        QTest::newRow("query in quotes") << "QUrl(\"ws://h/ws?password=p&ss#w+rd\") failed" << 300
                                         << "QUrl(\"ws://h/ws?password=***\") failed";
        QTest::newRow("quoted value")
            << "password=\"p&ss#w+rd \\\" \u00e9=?\" rest; password='a b' end" << 300
            << "password=*** rest; password=*** end";
        QTest::newRow("cut in a query's value")
            << QString(290, 'x') + "password=s3cret" + QString(100, 'y') << 300
            << QString(290, 'x') + "password=***\u2026 (405 characters)";
        QTest::newRow("json member")
            << "{\"username\":\"demo\",\"password\":\"p&ss#w+rd \\u00e9=?\",\"remember\":true}"
            << 300 << "{\"username\":\"demo\",\"password\":\"***\",\"remember\":true}";
        QTest::newRow("json member, any case and blanks")
            << "{\"Password\" : \"a b\", \"PASSWORD\":\t\"c\",\n  \"password\":\n\"d\"}" << 300
            << "{\"Password\" : \"***\", \"PASSWORD\":\t\"***\",\n  \"password\":\n\"***\"}";
        QTest::newRow("json member, escaped quotes")
            << "{\"password\":\"p\\\"ss\\\\\",\"next\":\"\\\"shown\\\"\"}" << 300
            << "{\"password\":\"***\",\"next\":\"\\\"shown\\\"\"}";
        QTest::newRow("json member cut in its value")
            << "{\"password\":\"p\\\"ss" + QString(300, 'y') + "\"}" << 20
            << "{\"password\":\"***\"" + QString("\u2026 (320 characters)");
        QTest::newRow("json member cut after an escape")
            << "{\"password\":\"p\\\"ss" << 15
            << "{\"password\":\"***\"" + QString("\u2026 (18 characters)");
        QTest::newRow("ordinary text")
            << "password reset for demo; {\"passwordHint\":\"dog\",\"password\":null} \"password\""
            << 300
            << "password reset for demo; {\"passwordHint\":\"dog\",\"password\":null} \"password\"";
    }

    void passwordsAreBlankedWhole() {
        QFETCH(QString, text);
        QFETCH(int, length);
        QTEST(AppLogger::excerpt(text, length), "excerpt");
    }

    void errorsAndOutsideTextStayOnTheLineInBrief() {
        QTemporaryDir state;
        const QString longError(1000, 'e');
        const ProbeRun run = runProbe(state.path(), {"init", "severe", "Error sending message",
                                                     "the channel is not open", "severe",
                                                     "Error updating timezone", longError, "severe",
                                                     "No error", "", "records", "1", "10000000"});
        const QStringList lines = run.logText.split('\n');
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[2].endsWith(
            "] SEVERE  Tarvo     : Error sending message: the channel is not open"));
        QVERIFY(lines[3].endsWith("] SEVERE  Tarvo     : Error updating timezone: " +
                                  QString(300, 'e') + "\u2026 (1000 characters)"));
        QVERIFY(lines[4].endsWith("] SEVERE  Tarvo     : No error"));
        QVERIFY(lines[5].endsWith(": " + QString(2000, 'r') + "\u2026 (10000000 characters)"));
    }

    // A day's file: the one of the run's first day, whatever the clock says later; the next
    // day's run starts its own.
    void oneFilePerDayOfTheRunsStart() {
        QTemporaryDir state;
        const ProbeRun late = runProbe(
            state.path(), {"at", "2024-03-07T23:59:59.500", "init", "info", "before midnight", "at",
                           "2024-03-08T00:00:00.250", "info", "after midnight", "path"});
        QVERIFY(late.out.trimmed().endsWith("/tarvo_2024-03-07.log"));
        const QStringList first = dayLog(state.path(), QDate(2024, 3, 7)).split('\n');
        QCOMPARE(first.size(), 5);
        QCOMPARE(first[0], QString("Log initialized at 2024-03-07 23:59:59.500"));
        QVERIFY(first[2].startsWith("[2024-03-07T23:59:59.500] INFO    Tarvo     : before"));
        QCOMPARE(first[3], QString("[2024-03-08T00:00:00.250] INFO    Tarvo     : after midnight"));
        QVERIFY(dayLog(state.path(), QDate(2024, 3, 8)).isEmpty());

        const ProbeRun next = runProbe(
            state.path(), {"at", "2024-03-08T09:00:00.000", "init", "info", "next day", "path"});
        QVERIFY(next.out.trimmed().endsWith("/tarvo_2024-03-08.log"));
        const QString second = dayLog(state.path(), QDate(2024, 3, 8));
        QVERIFY(second.startsWith("Log initialized at 2024-03-08 09:00:00.000\n"));
        QVERIFY(second.endsWith("] INFO    Tarvo     : next day\n"));
        QCOMPARE(dayLog(state.path(), QDate(2024, 3, 7)).split('\n'), first);
    }

    void aFullDayDropsItsFurtherRecords() {
        QTemporaryDir state;
        const QStringList atDay{"at", "2024-03-07T10:00:00.000"};
        runProbe(state.path(), atDay + QStringList{"init", "records", "21000", "1000"});
        const QString full = dayLog(state.path(), QDate(2024, 3, 7));
        const QString notice =
            "] WARNING Tarvo     : This day's log has reached 20 MB; its further records are "
            "dropped\n";
        QVERIFY(full.endsWith(notice));
        QCOMPARE(full.count(notice), 1);
        const qint64 bytes = full.toUtf8().size();
        QVERIFY2(bytes <= AppLogger::kMaxFileBytes + 200, qPrintable(QString::number(bytes)));
        QVERIFY(bytes > AppLogger::kMaxFileBytes - 2000);

        // A later run of the same day adds nothing to the full file, not even its first line.
        const ProbeRun later =
            runProbe(state.path(), atDay + QStringList{"init", "records", "3", "1000", "recent"});
        QCOMPARE(dayLog(state.path(), QDate(2024, 3, 7)), full);
        QVERIFY(later.out.endsWith(notice));

        runProbe(state.path(), {"at", "2024-03-08T10:00:00.000", "init", "info", "kept"});
        QVERIFY(dayLog(state.path(), QDate(2024, 3, 8)).endsWith(": kept\n"));
    }

    // A write that fails part-way (a size limit stands in for a full disk) leaves nothing of its
    // record; once a record can be written again, one line before it tells what is missing there.
    void recordsThatCannotBeWrittenAreWholeOrMissing_data() {
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QStringList>("tail");
        const QString t1 = "2024-03-07T10:00:01.000";
        const QString t2 = "2024-03-07T10:00:02.000";
        const QString t3 = "2024-03-07T10:00:03.000";
        const QString after = "[" + t3 + "] INFO    Tarvo     : after";
        const QString notice = "[" + t3 + "] WARNING Tarvo     : ";
        QTest::newRow("one record")
            << QStringList{"room",   "60",    "at", t1, "records", "1",    "200",
                           "recent", "space", "at", t3, "info",    "after"}
            << QStringList{notice + "1 record of " + t1 +
                               " could not be written (File too large) and is missing here",
                           after};
        QTest::newRow("several records, one line")
            << QStringList{"room", "60",     "at", t1, "records", "1",
                           "200",  "recent", "at", t2, "records", "2",
                           "200",  "space",  "at", t3, "info",    "after"}
            << QStringList{notice + "3 records from " + t1 + " to " + t2 +
                               " could not be written (File too large) and are missing here",
                           after};
        QTest::newRow("a record that fits waits behind the line")
            << QStringList{"room", "100",  "at", t1,      "records", "1", "200",  "recent", "at",
                           t2,     "info", "s",  "space", "at",      t3,  "info", "after"}
            << QStringList{notice + "2 records from " + t1 + " to " + t2 +
                               " could not be written (File too large) and are missing here",
                           after};
        QTest::newRow("no room again")
            << QStringList{"room",   "60", "at", t1,        "records", "1",  "200",
                           "recent", "at", t3,   "records", "3",       "200"}
            << QStringList{};
    }

    void recordsThatCannotBeWrittenAreWholeOrMissing() {
        QFETCH(QStringList, ops);
        QFETCH(QStringList, tail);
        QTemporaryDir state;
        const QStringList start{"at", "2024-03-07T10:00:00.000", "init", "info", "first"};
        const ProbeRun run = runProbe(state.path(), start + ops);
        const QString first = "[2024-03-07T10:00:00.000] INFO    Tarvo     : first\n";
        QVERIFY2(run.out.endsWith(first), qPrintable(run.out.right(300)));

        const QString text = dayLog(state.path(), QDate(2024, 3, 7));
        QVERIFY2(text.endsWith('\n'), qPrintable(text.right(300)));
        const QStringList lines = text.left(text.size() - 1).split('\n');
        QCOMPARE(lines.mid(3), tail);
        QCOMPARE(lines[2] + '\n', first);
    }

    void aLogThatCannotBeReadSaysWhy() {
        QTemporaryDir state;
        const QString out = runProbe(state.path(), {"init", "break", "recent"}).out;
        QVERIFY2(out.startsWith("Error reading logs: ") && out.size() > 20, qPrintable(out));
    }

    void qtMessagesBecomeRecordsOfTheirCategory() {
        QTemporaryDir state;
        const ProbeRun run =
            runProbe(state.path(),
                     {"init", "qt", "qt.quick.listview", "debug", "delegate made", "qt", "tarvo.ui",
                      "debug", "shown", "qt", "qt.quick.listview", "warning", "list warning"});
        QVERIFY(!run.logText.contains("delegate made"));
        QVERIFY(run.logText.contains("] FINE    tarvo.ui  : shown\n"));
        QVERIFY(run.logText.contains("] WARNING qt.quick.listview: list warning\n"));
    }

    void recentLogsKeepTheLast200Pieces() {
        QTemporaryDir state;
        runProbe(state.path(), {"init"});
        const QString path = runProbe(state.path(), {"path"}).logPath;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 1; i <= 1000; ++i)
            file.write(QByteArray("line ") + QByteArray::number(i) + '\n');
        file.close();

        // The probe's own two lines make it 1002 lines, the last two its own.
        const QString recent = runProbe(state.path(), {"init", "recent"}).out;
        QStringList pieces = recent.split('\n');
        QCOMPARE(pieces.size(), 200);
        QVERIFY(pieces.last().isEmpty());
        QCOMPARE(pieces.first(), QString("line 804"));
        QVERIFY(pieces[196] == "line 1000");

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QString shortText;
        for (int i = 1; i <= 150; ++i)
            shortText += QString("line %1\n").arg(i);
        file.write(shortText.toUtf8());
        file.close();
        QVERIFY(runProbe(state.path(), {"init", "recent"}).out.startsWith(shortText));
    }

    void setupFailures() {
        // No place for the folder at all: nothing printed, no file.
        const ProbeRun none = runProbe({}, {"init", "info", "x", "path", "recent"});
        QCOMPARE(none.out, QString("none\nLog file not available"));

        // A file where the folder should be: the failure is printed, the run goes on.
        QTemporaryDir state;
        QFile blocker(state.filePath("tarvo"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const ProbeRun blocked = runProbe(state.path(), {"init", "path", "recent"});
        QVERIFY2(blocked.out.startsWith("Failed to initialize file logging: "),
                 qPrintable(blocked.out));
        QVERIFY(blocked.out.endsWith("none\nLog file not available"));

        // Before set-up there is no file to give.
        QCOMPARE(runProbe(state.path(), {"path"}).out, QString("none\n"));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "test_logger.moc"
