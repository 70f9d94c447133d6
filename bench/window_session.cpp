// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "window_session.h"

#include "visible_items.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

// Brings up a live chat window for measuring and drives it through nested event loops on the
// calling thread. signIn must succeed before the rest is used: it starts the service, builds the
// screen state on its address, loads the QML with that state, logs in and polls until a
// conversation is ready. From then on frames go straight to the message handler, and the waiting
// methods let the window react and draw.
constexpr int kSignInTimeoutMs = 20000;

using view_support::visibleNamed;

} // namespace

LiveWindow::LiveWindow() = default;

LiveWindow::~LiveWindow() {
    // The engine goes first because its QML objects were given a plain pointer to the screen. It
    // owns the root window too, so window_ dangles from here on. The screen is null if signIn
    // stopped early, hence the check before dispose().
    engine_.reset();
    if (screen_)
        screen_->dispose();
    screen_.reset();
    service_.reset();
}

bool LiveWindow::signIn() {
    if (!data_.isValid())
        return false;
    // The pings of the service would be wake-ups that are not the window's own.
    service_ = std::make_unique<ServiceProcess>(
        data_.path(), QStringList{QStringLiteral("--ping-interval-ms"), QStringLiteral("3600000")});
    if (!service_->start()) {
        std::fprintf(stderr, "bench_window: the development service did not start\n");
        return false;
    }
    screen_ = std::make_unique<ChatScreenState>(AppConfig{service_->baseUrl()}, clock_);
    engine_ = std::make_unique<QQmlApplicationEngine>();
    // Must precede load(), since initial properties reach only the root objects created after
    // them.
    engine_->setInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(screen_.get())}});
    engine_->load(QUrl(QStringLiteral("qrc:/Tarvo/Main.qml")));
    if (engine_->rootObjects().isEmpty())
        return false;
    window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    window_->resize(kWidth, kHeight);
    screen_->initState();
    screen_->signIn()->usernameController()->setText(QStringLiteral("demo"));
    screen_->signIn()->passwordController()->setText(QStringLiteral("demo"));
    screen_->signIn()->login();
    ScreenContext& context = screen_->context();
    const bool ready = waitUntil(
        [&] {
            // A current conversation is required here because clearHistory dereferences its id
            // unchecked.
            return screen_->signIn()->isLoggedIn() && context.channel->isConnected() &&
                   !context.conversationService.isLoadingHistory &&
                   !context.conversationService.isLoadingConversations &&
                   context.conversationService.currentConversationId && item("messageInput");
        },
        kSignInTimeoutMs);
    if (!ready)
        std::fprintf(stderr, "bench_window: signing in as demo did not finish\n");
    return ready;
}

QQuickItem* LiveWindow::messageList() const {
    return item(QStringLiteral("messageList"));
}

QQuickItem* LiveWindow::item(const QString& name) const {
    const auto found = visibleNamed(window_->contentItem(), name);
    return found.isEmpty() ? nullptr : found.first();
}

void LiveWindow::deliver(const QString& frame) {
    screen_->context().channel->messageHandler().handleMessage(frame);
}

void LiveWindow::clearHistory() {
    const Json frame = {
        {"type", "load_history"},
        {"conversation_id", *screen_->context().conversationService.currentConversationId},
        {"history", Json::array()}};
    deliver(QString::fromStdString(frame.dump()));
    waitForFrame();
}

void LiveWindow::wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The condition is tested before the first wait, so one that already holds returns true without
// running the event loop. Later tests come about 10 ms apart, which lets a wait overrun timeoutMs
// slightly.
bool LiveWindow::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        wait(10);
    }
    return true;
}

bool LiveWindow::waitForFrame(int timeoutMs) {
    QEventLoop loop;
    // A threaded render loop emits this signal on its own thread. Queued, the quit is handled
    // inside exec(), so a swap that lands before exec() starts is not lost.
    const auto swapped = QObject::connect(window_, &QQuickWindow::frameSwapped, &loop,
                                          &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
    // An idle window may swap nothing by itself, so a frame is requested. Exit code 0 means a swap
    // came, 1 that the timer won.
    window_->update();
    const bool swappedInTime = loop.exec() == 0;
    QObject::disconnect(swapped);
    return swappedInTime;
}
