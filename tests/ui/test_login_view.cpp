// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "clock/manual_clock.h"
#include "loopback_server.h"
#include "screen/chat_screen_state.h"
#include "view_support.h"
#include "window_drawn.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <mutex>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

using namespace view_support;

namespace {

// The QML files an engine loads and the icons it asks for, by name, in the order it asks. The
// engine asks for files on its loader thread.
class LoadedFiles : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override {
        const std::lock_guard lock(mutex_);
        if (type == QmlFile)
            names_ << url.fileName();
        else if (url.fileName().endsWith(".svg"))
            icons_ << url.fileName();
        return url;
    }

    QStringList names() const {
        const std::lock_guard lock(mutex_);
        return names_;
    }
    QStringList icons() const {
        const std::lock_guard lock(mutex_);
        return icons_;
    }

private:
    mutable std::mutex mutex_;
    QStringList names_;
    QStringList icons_;
};

} // namespace

class TestLoginView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle("Material"); }

    void init() {
        server_ = std::make_unique<LoopbackServer>();
        QVERIFY(server_->listen());
        clock_ = std::make_unique<ManualClock>();
        screen_ = std::make_unique<ChatScreenState>(AppConfig{server_->baseUrl()}, *clock_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        engine_->setInitialProperties({{"screen", QVariant::fromValue(screen_.get())}});
        engine_->load(QUrl("qrc:/Tarvo/Main.qml"));
        QCOMPARE(engine_->rootObjects().size(), 1);
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    void cleanup() {
        engine_.reset();
        screen_.reset();
        clock_.reset();
        server_.reset();
    }

    void showsCheckingThenTheForm() {
        QCOMPARE(window_->title(), QString("Tarvo"));
        QCOMPARE(visibleTexts(window_->contentItem(), "Checking stored login...").size(), 1);
        screen_->initState();
        QTRY_COMPARE(visibleTexts(window_->contentItem(), "Checking stored login...").size(), 0);
        for (const char* text : {"Tarvo", "Hi! I'm Tarvo.", "Username", "Password", "Login"})
            QVERIFY2(visibleTexts(window_->contentItem(), text).size() == 1, text);

        auto* field = window_->findChild<QQuickItem*>("passwordField");
        QVERIFY(field);
        auto* input = field->property("input").value<QQuickItem*>();
        QCOMPARE(input->property("echoMode").toInt(), 2);
        QCOMPARE(input->property("passwordCharacter").toString(), QString("•"));

        QTRY_VERIFY(drawn(window_));
        const QImage shot = window_->grabWindow();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(SCREENSHOT_DIR "/login_form.png"));
    }

    void enterInTheUserNameFieldSignsInAtOnce() {
        screen_->initState();
        auto* field = window_->findChild<QQuickItem*>("usernameField");
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(window_, "ada");
        QCOMPARE(screen_->signIn()->usernameController()->text(), QString("ada"));
        QTest::keyClick(window_, Qt::Key_Return);

        // The password is still empty: the action refuses in the bar, and focus stays put.
        QVERIFY(field->hasActiveFocus());
        QTRY_COMPARE(
            visibleTexts(window_->contentItem(), "Please enter both username and password").size(),
            1);
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        QVERIFY(window_->grabWindow().save(SCREENSHOT_DIR "/login_form_refused.png"));
    }

    // Tab goes from field to field and on to the button, which shows that it has the keyboard
    // and signs in with Space.
    void theButtonIsReachedAndPressedWithTheKeyboard() {
        screen_->initState();
        auto* button = window_->findChild<QQuickItem*>("loginButton");
        QVERIFY(button);
        QTRY_VERIFY(window_->findChild<QQuickItem*>("usernameField")->hasActiveFocus());
        QTest::keyClick(window_, Qt::Key_Tab);
        QVERIFY(window_->findChild<QQuickItem*>("passwordField")->hasActiveFocus());
        QTest::keyClick(window_, Qt::Key_Tab);
        QVERIFY(button->hasActiveFocus());
        QVERIFY(button->property("visualFocus").toBool());
        QTest::keyClick(window_, Qt::Key_Space);
        QTRY_COMPARE(
            visibleTexts(window_->contentItem(), "Please enter both username and password").size(),
            1);
        QVERIFY(window_->grabWindow().save(SCREENSHOT_DIR "/login_button_focused.png"));
    }

    // Three Enters that reach the window together, as a window system hands over keys that
    // came at once (no turn of the event loop between them), start one sign-in.
    void fastEntersStartOneSignIn() {
        server_->routes["GET /conversations"] = {200, "application/json", "[]", {}, false, true};
        screen_->initState();
        QTRY_VERIFY(window_->findChild<QQuickItem*>("usernameField")->hasActiveFocus());
        typeText(window_, "ada");
        QTest::keyClick(window_, Qt::Key_Tab);
        typeText(window_, "pw");
        for (int press = 0; press < 3; ++press) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
            QGuiApplication::sendEvent(window_, &down);
            QGuiApplication::sendEvent(window_, &up);
        }
        QTRY_VERIFY(server_->heldCount() > 0);
        // Shows that something does not happen: no second sign-in request is sent within this time.
        QTest::qWait(200);
        QCOMPARE(server_->heldCount(), 1);
        QCOMPARE(server_->requests.size(), 1);
        QTRY_VERIFY(!window_->findChild<QQuickItem*>("loginButton")->isEnabled());
        QVERIFY(saveScreenshot(window_, "login_under_way"));
    }

    // The form's first frame waits for the files of what it shows and no others, the style's
    // included: the checking page, the signed-in window and the message bar are loaded when
    // they are needed, and the message bar then shows as before; the icons are asked for once
    // the frame is on screen.
    void theFirstFrameLoadsOnlyTheFormsFiles() {
        screen_->initState();
        LoadedFiles loaded;
        QQmlApplicationEngine engine;
        engine.addUrlInterceptor(&loaded);
        QStringList iconsWhenBuilt = {"not built"};
        connect(&engine, &QQmlApplicationEngine::objectCreated, this,
                [&] { iconsWhenBuilt = loaded.icons(); });
        engine.setInitialProperties({{"screen", QVariant::fromValue(screen_.get())}});
        engine.load(QUrl("qrc:/Tarvo/Main.qml"));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        QVERIFY(swapped.wait());

        QStringList ours;
        for (const QString& name : loaded.names()) {
            if (!ours.contains(name) && name != "qmldir")
                ours << name;
        }
        ours.sort();
        // Calendar.qml is the fallback style's singleton, which Qt loads with every file that
        // imports the style.
        const QStringList form = {
            "ApplicationWindow.qml", "Calendar.qml",  "CursorDelegate.qml", "Label.qml",
            "LoginForm.qml",         "Main.qml",      "OutlinedField.qml",  "Page.qml",
            "RaisedBackground.qml",  "ScrollBar.qml", "TextField.qml",      "Theme.qml"};
        QCOMPARE(ours, form);
        QCOMPARE(iconsWhenBuilt, QStringList());
        const auto icons = [&loaded] {
            const QStringList asked = loaded.icons();
            return QSet<QString>(asked.begin(), asked.end());
        };
        QTRY_COMPARE(icons(), QSet<QString>({"chat.svg", "lock.svg", "person.svg"}));

        screen_->notifications()->showError("Could not open link");
        QTRY_VERIFY(loaded.names().contains("NotificationPopup.qml"));
        QTRY_COMPARE(visibleTexts(window->contentItem(), "Could not open link").size(), 1);
        screen_->notifications()->dismiss();
        QTRY_COMPARE(visibleTexts(window->contentItem(), "Could not open link").size(), 0);
    }

    void clearingTheControllerClearsTheField() {
        screen_->initState();
        typeText(window_, "ada");
        screen_->signIn()->usernameController()->clear();
        auto* field = window_->findChild<QQuickItem*>("usernameField");
        QTRY_COMPARE(field->property("input").value<QQuickItem*>()->property("text").toString(),
                     QString());
    }

private:
    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<ChatScreenState> screen_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
};

QTEST_MAIN(TestLoginView)
#include "test_login_view.moc"
