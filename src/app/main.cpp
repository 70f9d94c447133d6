// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "clock/clock.h"
#include "resilience/desktop_lifecycle_notifier.h"
#include "screen/chat_screen_state.h"
#include "shell/app_config.h"
#include "shell/logger.h"
#include "ui/desktop_notifier.h"
#include "ui/modal_window_accessible.h"
#include "ui/window_geometry.h"

#include <QClipboard>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <functional>
#include <utility>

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

// Quitting the application, which is also what the desktop's session manager asks at the end of
// the session, closes the window without the question that unsaved note changes ask at a plain
// close: a window that refuses to close holds the quit back, and nobody may be there to answer.
class Application : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    std::function<void()> quitting;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Quit && quitting)
            quitting();
        return QGuiApplication::event(event);
    }
};

} // namespace

int main(int argc, char** argv) {
    // On X11 the application name is the window's class, which the desktop entry's StartupWMClass
    // names; on Wayland the desktop file name is the window's app id. Both let the dock match the
    // window to the entry and its icon.
    QCoreApplication::setApplicationName(QStringLiteral("Tarvo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvo"));
    QCoreApplication::setApplicationVersion(AppConfig::version());
    QGuiApplication::setDesktopFileName(QStringLiteral(TARVO_APP_ID));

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
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarvo"));
    // An icon theme may replace the compiled-in icon, as it does the desktop entry's.
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral(TARVO_APP_ID), QIcon(QStringLiteral(":/icons/tarvo.svg"))));
    // Dates and numbers read the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    AppLogger::initialize();
    AppLogger::config(QStringLiteral("Using Server URL: ") + options.config.serviceBaseUrl);

    QQuickStyle::setStyle(QStringLiteral("Material"));
    SystemClock clock;
    DesktopLifecycleNotifier lifecycle;
    ChatScreenState screen(options.config, clock, &lifecycle);
    app.quitting = [&screen] { screen.quitWithoutAsking(); };
    screen.notifications()->copyToClipboard = [](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
    };

    // The start-up check runs before the window is built, so that its first frame is the view
    // that the check chose rather than the page that waits for it.
    screen.initState();

    installModalWindowAccessible();
    // The window shows once it is placed: shown at its default size, it would be placed by the
    // window manager, and drawn, at a size that may not fit the screen.
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&screen)},
                                 {QStringLiteral("visible"), false}});
    // The engine's reasons go to the log with every other message of Qt's; a window that never
    // comes also says why on standard error, where whoever started it looks first.
    QList<QQmlError> loadErrors;
    const QMetaObject::Connection collecting =
        QObject::connect(&engine, &QQmlEngine::warnings,
                         [&loadErrors](const QList<QQmlError>& errors) { loadErrors << errors; });
    engine.load(QUrl(QStringLiteral("qrc:/Tarvo/Main.qml")));
    QObject::disconnect(collecting);
    if (engine.rootObjects().isEmpty()) {
        AppLogger::severe(QStringLiteral("The main window could not be loaded"));
        std::fprintf(stderr, "tarvo: the window could not be loaded\n");
        for (const QQmlError& error : std::as_const(loadErrors))
            std::fprintf(stderr, "tarvo: %s\n", qPrintable(error.toString()));
        if (const auto log = AppLogger::getLogFilePath())
            std::fprintf(stderr, "tarvo: the log is %s\n", qPrintable(*log));
        screen.dispose();
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    const WindowGeometry geometry(window);
    window->setVisible(true);
    const DesktopNotifier notifier(window, screen.timeline());
    // What waits for the system bus waits until the window is on screen.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &lifecycle, [&lifecycle] { lifecycle.watchSleep(); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    const int status = QGuiApplication::exec();
    screen.dispose();
    return status;
}
