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
        QTest::addColumn<QString>("excerpt");
        const QString x300(300, 'x');
        QTest::newRow("short") << "connection refused"
                               << "connection refused";
        QTest::newRow("300 characters") << x300 << x300;
        QTest::newRow("301 characters") << x300 + "y" << x300 + "… (301 characters)";
        QTest::newRow("10 MB") << QString(10'000'000, 'z')
                               << QString(300, 'z') + "… (10000000 characters)";
        // A letter outside the first plane is kept whole or not at all.
        QTest::newRow("surrogate pair at the cut")
            << QString(299, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail"
            << QString(299, 'x') + "… (305 characters)";
        QTest::newRow("password in a query")
            << "ws://h/ws?username=demo&password=s3cret&x=1: closed"
            << "ws://h/ws?username=demo&password=***&x=1: closed";
        QTest::newRow("password cut in its value")
            << QString(290, 'x') + "password=s3cret" + QString(100, 'y')
            << QString(290, 'x') + "password=***… (405 characters)";
    }

    void excerpts() {
        QFETCH(QString, text);
        QTEST(AppLogger::excerpt(text), "excerpt");
    }

    void recordsAndTheDaysFileAreBounded() {
        QTemporaryDir state;
        // A message that carries a whole outside text keeps its start and tells its length.
        const ProbeRun huge = runProbe(state.path(), {"init", "long", "1000000"});
        const QStringList lines = huge.logText.split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[2].endsWith("x… (1000000 characters)"));
        QVERIFY(lines[2].size() < 9000);

        const QString notice =
            "The log file reached its size limit: further records of this day are dropped\n";
        const qint64 before = QFileInfo(huge.logPath).size();
        const ProbeRun full =
            runProbe(state.path(), {"init", "limit", QString::number(before + 2500), "long", "1000",
                                    "long", "1000", "long", "1000", "info", "lost"});
        QCOMPARE(full.logText.count(notice), 1);
        QVERIFY(full.logText.endsWith(notice));
        QCOMPARE(full.logText.count(QString(1000, 'x') + "\n"), 2);
        QVERIFY(!full.logText.contains("lost"));

        // A later run of the same day adds nothing to the full file, not even its first line.
        const ProbeRun later =
            runProbe(state.path(),
                     {"init", "limit", QString::number(before + 2500), "info", "later", "recent"});
        QCOMPARE(later.logText, full.logText);
        QVERIFY(later.out.endsWith(notice));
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
