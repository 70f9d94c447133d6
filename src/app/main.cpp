// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "app/startup.h"
#include "shell/app_config.h"

#include <QCommandLineParser>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

std::optional<QString> environmentValue(const char* name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

} // namespace

int main(int argc, char** argv) {
    nameProgram();

    // The command line is read before the window system is touched, so that a bad setting, --help
    // and --version work without a display.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Desktop client for a hosted AI assistant."));
    // Our own help and version options: Qt's addHelpOption would also offer --help-all, whose Qt
    // options this parser, running before the application object exists, does not take.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays the version of Tarvo and of Qt."));
    parser.addOption(help);
    parser.addOption(version);
    const QCommandLineOption serverUrl(
        QStringLiteral("server-url"),
        QStringLiteral("Origin of the service, https (http only on a loopback host). "
                       "Overrides TARVO_SERVER_URL; the default is %1.")
            .arg(AppConfig::defaultServiceBaseUrl()),
        QStringLiteral("URL"));
    parser.addOption(serverUrl);
    if (!parser.parse(argumentsOf(argc, argv))) {
        std::fprintf(stderr, "tarvo: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help)) {
        // Without an application object Qt cannot name the executable in its usage line.
        std::printf("Usage: tarvo [options]\n%s\nEnvironment:\n"
                    "  TARVO_SERVER_URL    Origin of the service when --server-url is not given.\n",
                    qPrintable(parser.helpText().section(u'\n', 1)));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("Tarvo %s (Qt %s)\n", qPrintable(AppConfig::version()), qVersion());
        return 0;
    }

    const StartupOptions options =
        resolveStartupOptions(parser.isSet(serverUrl) ? parser.value(serverUrl) : QString(),
                              environmentValue("TARVO_SERVER_URL"));
    if (options.error) {
        std::fprintf(stderr, "%s\n", qPrintable(*options.error));
        return 2;
    }

    Application app(argc, argv);
    return runProgram(app, options.config);
}
