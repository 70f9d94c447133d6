// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "shell/app_config.h"
#include "shell/logger.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run runTarvo(const QStringList& args, const std::optional<QString>& environmentUrl = {},
             const QMap<QString, QString>& extraEnvironment = {}) {
    QProcess tarvo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TARVO_SERVER_URL");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (environmentUrl)
        env.insert("TARVO_SERVER_URL", *environmentUrl);
    for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
        env.insert(it.key(), it.value());
    tarvo.setProcessEnvironment(env);
    tarvo.start(TARVO_EXECUTABLE, args);
    if (!tarvo.waitForFinished(10000))
        tarvo.kill();
    return {tarvo.exitCode(), QString::fromUtf8(tarvo.readAllStandardOutput()),
            QString::fromUtf8(tarvo.readAllStandardError())};
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void serviceOrigins_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("problem");
        QTest::newRow("https") << "https://assistant.example.com"
                               << "";
        QTest::newRow("https with port") << "https://assistant.example.com:8443"
                                         << "";
        QTest::newRow("http loopback") << "http://127.0.0.1:8765"
                                       << "";
        QTest::newRow("http localhost") << "http://localhost:8765"
                                        << "";
        QTest::newRow("http ipv6 loopback") << "http://[::1]:8765"
                                            << "";
        QTest::newRow("http remote") << "http://assistant.example.com"
                                     << "http is allowed only on a loopback host; use https";
        QTest::newRow("trailing slash") << "https://a.example.com/"
                                        << "the URL must not end with a slash";
        QTest::newRow("path") << "https://a.example.com/api"
                              << "the URL must not have a path";
        QTest::newRow("query") << "https://a.example.com?x=1"
                               << "the URL must not have a query";
        QTest::newRow("fragment") << "https://a.example.com#x"
                                  << "the URL must not have a fragment";
        QTest::newRow("user info") << "https://me:secret@a.example.com"
                                   << "the URL must not carry a user name or password";
        QTest::newRow("other scheme") << "ftp://a.example.com"
                                      << "the scheme must be https";
        QTest::newRow("no scheme") << "a.example.com"
                                   << "the scheme must be https";
        QTest::newRow("no host") << "https://"
                                 << "the URL has no host";
        QTest::newRow("empty") << ""
                               << "the URL is empty";
        QTest::newRow("blanks") << " https://a.example.com"
                                << "the URL has blanks around it";
    }

    void serviceOrigins() {
        QFETCH(QString, url);
        QFETCH(QString, problem);
        QCOMPARE(AppConfig::validateServiceBaseUrl(url).value_or(QString()), problem);
    }

    void settingPrecedence() {
        QCOMPARE(
            resolveStartupOptions("https://cli.example.com", QString("https://env.example.com"))
                .config.serviceBaseUrl,
            QString("https://cli.example.com"));
        QCOMPARE(
            resolveStartupOptions({}, QString("https://env.example.com")).config.serviceBaseUrl,
            QString("https://env.example.com"));
        const StartupOptions fallback = resolveStartupOptions({}, std::nullopt);
        QCOMPARE(fallback.config.serviceBaseUrl, AppConfig::defaultServiceBaseUrl());
        QVERIFY(!fallback.error);
        // An empty option is a given value, not an absent one.
        QVERIFY(resolveStartupOptions("", std::nullopt).error);
    }

    void badSettingExitsWithStatus2() {
        const Run cli = runTarvo({"--server-url", "http://example.com"});
        QCOMPARE(cli.status, 2);
        QCOMPARE(cli.err, QString("tarvo: invalid server URL from --server-url: http is allowed "
                                  "only on a loopback host; use https: \"http://example.com\"\n"));

        const Run env = runTarvo({}, QString("https://me:hunter2@a.example.com"));
        QCOMPARE(env.status, 2);
        QVERIFY(env.err.startsWith("tarvo: invalid server URL from TARVO_SERVER_URL: "));
        QVERIFY(!env.err.contains("hunter2"));
        QCOMPARE(env.err.count('\n'), 1);

        QCOMPARE(runTarvo({"--no-such-option"}).status, 2);
    }

    // A QML module the window needs that cannot be loaded (here the style's, shadowed by one
    // without its plugin, as a broken or partial install leaves it) ends the start with status 1;
    // the reasons reach standard error, not only the log that nobody who started it from a
    // terminal would open.
    void windowThatCannotLoadSaysWhyOnStandardError() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("qml/QtQuick/Controls/Material"));
        QFile qmldir(dir.filePath("qml/QtQuick/Controls/Material/qmldir"));
        QVERIFY(qmldir.open(QIODevice::WriteOnly));
        qmldir.write("module QtQuick.Controls.Material\nplugin tarvo_test_no_such_plugin\n");
        qmldir.close();

        const Run run = runTarvo({}, {},
                                 {{"QML_IMPORT_PATH", dir.filePath("qml")},
                                  {"XDG_STATE_HOME", dir.filePath("state")},
                                  {"QT_QPA_PLATFORM", "offscreen"}});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("tarvo: the window could not be loaded"), qPrintable(run.err));
        // The QML engine's own reason, with the file and line it stopped at.
        QVERIFY2(run.err.contains(QRegularExpression("tarvo: qrc:/Tarvo/\\w+\\.qml:\\d+:\\d+: ")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains("tarvo: the log is " + dir.filePath("state/tarvo/logs/")),
                 qPrintable(run.err));
    }

    void helpAndVersionNeedNoDisplay() {
        const Run version = runTarvo({"--version"});
        QCOMPARE(version.status, 0);
        QCOMPARE(version.out,
                 QString("Tarvo %1 (Qt %2)\n").arg(AppConfig::version(), QString(qVersion())));
        const Run help = runTarvo({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY2(help.out.startsWith("Usage: tarvo [options]\n"), qPrintable(help.out));
        for (const char* item : {"--help", "--version", "--server-url <URL>", "TARVO_SERVER_URL"})
            QVERIFY2(help.out.contains(item), item);
        // Qt's --help-all would list Qt options that this command line does not take.
        QCOMPARE(runTarvo({"--help-all"}).status, 2);
    }

    void logStartsWithTheServiceUrl() {
        QTemporaryDir state;
        QProcess tarvo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_STATE_HOME", state.path());
        env.insert("TARVO_SERVER_URL", "http://127.0.0.1:9");
        tarvo.setProcessEnvironment(env);
        tarvo.start(TARVO_EXECUTABLE);
        const QDate today = QDate::currentDate();
        QFile log(state.path() + "/tarvo/logs/" +
                  AppLogger::logFileName(today.year(), today.month(), today.day()));
        // The lines of the log once it names the server URL.
        QStringList lines;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (!log.open(QIODevice::ReadOnly))
                    return false;
                lines = QString::fromUtf8(log.readAll()).split('\n');
                log.close();
                return lines.filter("Using Server URL").size() > 0;
            }(),
            10000);
        QCOMPARE(tarvo.state(), QProcess::Running);
        tarvo.kill();
        tarvo.waitForFinished();
        QVERIFY(lines.size() >= 4);
        QVERIFY(lines[0].startsWith("Log initialized at "));
        QVERIFY(lines[1].endsWith("] INFO    Tarvo     : Logger initialized successfully"));
        QVERIFY2(lines[2].endsWith("] CONFIG  Tarvo     : Using Server URL: http://127.0.0.1:9"),
                 qPrintable(lines[2]));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
