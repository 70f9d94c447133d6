// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "app/startup.h"

#include "clock/clock.h"
#include "resilience/desktop_lifecycle_notifier.h"
#include "screen/chat_screen_state.h"
#include "shell/logger.h"
#include "ui/desktop_notifier.h"
#include "ui/modal_window_accessible.h"
#include "ui/window_geometry.h"

#include <QClipboard>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>

#include <cstdio>
#include <utility>

bool Application::event(QEvent* event) {
    if (event->type() == QEvent::Quit && quitting)
        quitting();
    return QGuiApplication::event(event);
}

void nameProgram() {
    // On X11 the application name is the window's class, which the desktop entry's StartupWMClass
    // names; on Wayland the desktop file name is the window's app id. Both let the dock match the
    // window to the entry and its icon.
    QCoreApplication::setApplicationName(QStringLiteral("Tarvo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvo"));
    QCoreApplication::setApplicationVersion(AppConfig::version());
    QGuiApplication::setDesktopFileName(QStringLiteral(TARVO_APP_ID));
}

int runProgram(Application& app, const AppConfig& config,
               const std::function<void(QQuickWindow&, ChatScreenState&)>& shown) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarvo"));
    // Dates and numbers read the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    AppLogger::initialize();
    AppLogger::config(QStringLiteral("Using Server URL: ") + config.serviceBaseUrl);

    QQuickStyle::setStyle(QStringLiteral("Material"));
    SystemClock clock;
    DesktopLifecycleNotifier lifecycle;
    ChatScreenState screen(config, clock, &lifecycle);
    app.quitting = [&screen] { screen.quitWithoutAsking(); };
    const auto forget = qScopeGuard([&app] { app.quitting = nullptr; });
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
    // What waits for the system bus waits until the window is on screen, and so does the window's
    // icon, whose lookup in the icon theme takes about 4 ms on X11 (the desktop entry names the
    // icon meanwhile). An icon theme may replace the compiled-in icon, as it does the entry's.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &lifecycle,
        [&lifecycle] {
            lifecycle.watchSleep();
            QGuiApplication::setWindowIcon(QIcon::fromTheme(
                QStringLiteral(TARVO_APP_ID), QIcon(QStringLiteral(":/icons/tarvo.svg"))));
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    if (shown)
        shown(*window, screen);
    const int status = QGuiApplication::exec();
    screen.dispose();
    return status;
}
