// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The whole window at its minimum size, offscreen, at the scale that the run is given
// (QT_SCALE_FACTOR): the sign-in form, the chat with its menu, drawers and dialogs, and the
// notes panel, each with the controls a user needs lying wholly inside the window. Each test
// saves what it checked as a screenshot named after the scale.

#include "chat/chat_message.h"
#include "screen/chat_screen_state.h"
#include "view_support.h"
#include "window_fixture.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

using namespace view_support;

namespace {

constexpr int kWaitMs = 15000;

const QStringList kUsers = {"chat", "approval", "drawers", "dialogs", "notes"};

} // namespace

class TestWindowFit : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        QQuickStyle::setStyle("Material");
        QStringList arguments{"--stream-delay-ms", "0", "--ping-interval-ms", "60000"};
        for (const QString& user : kUsers)
            arguments << "--user" << user + ":secret-" + user;
        QVERIFY(startService(data_.path(), arguments));
    }

    void init() {
        const QSize minimum(480, 320);
        QVERIFY(openWindow(minimum));
        QCOMPARE(window_->minimumSize(), minimum);
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_));
        screen_->initState();
    }

    void cleanup() { closeWindow(); }

    // What does not fit scrolls, and each control comes into view as Tab reaches it.
    void theSignInForm() {
        QTRY_VERIFY(item("usernameField") && item("usernameField")->hasActiveFocus());
        checkInside({"usernameField"});
        screenshot("sign_in");
        for (const char* next : {"passwordField", "loginButton"}) {
            QTest::keyClick(window_, Qt::Key_Tab);
            QVERIFY2(item(next)->hasActiveFocus(), next);
            QTRY_VERIFY2(insideWindow(item(next)), next);
        }
        screenshot("sign_in_button");

        // Made taller, the window shows the whole form again, however far it had scrolled.
        window_->resize(480, 720);
        QTRY_COMPARE(window_->height(), 720);
        QTRY_VERIFY(insideWindow(item("usernameField")));
        checkInside({"usernameField", "passwordField", "loginButton"});
        window_->resize(window_->minimumSize());
        QTRY_COMPARE(window_->height(), 320);

        QTest::keyClick(window_, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(window_, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(item("usernameField")->hasActiveFocus());
        QTRY_VERIFY(insideWindow(item("usernameField")));
    }

    // A long title gives way to the buttons; the menu, the banners and the input stay in the
    // window.
    void theChat() {
        signIn("chat");
        screen_->conversations()->renameCurrentConversation();
        QTRY_VERIFY(item("dialogSubmit"));
        screen_->dialog()->field()->setText(
            QString("A conversation with a long name ").repeated(4));
        click(window_, item("dialogSubmit"));
        QTRY_VERIFY_WITH_TIMEOUT(
            item("appBarTitle")->property("text").toString().startsWith("A conversation"), kWaitMs);
        QTRY_VERIFY(!item("dialogField"));
        checkInside({"drawerButton", "notesButton", "moreButton", "appBarTitle", "messageInput",
                     "sendButton"});
        const QRectF title = sceneRect(item("appBarTitle"));
        for (const char* button : {"drawerButton", "notesButton", "moreButton"})
            QVERIFY2(!title.intersects(sceneRect(item(button))), button);
        screenshot("chat");

        click(window_, item("moreButton"));
        QTRY_VERIFY(window_->findChild<QObject*>("moreMenu")->property("opened").toBool());
        checkPopupInside("moreMenu", 8);
        screenshot("chat_menu");
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!window_->findChild<QObject*>("moreMenu")->property("visible").toBool());

        auto& state = screen_->context().appState->connectionState;
        screen_->setState(kChannelAreas, [&] {
            state.isReconnecting = true;
            state.nextReconnectTime = clock_.now().addSecs(75);
            state.isRateLimited = true;
            state.rateLimitRetryTime = clock_.now().addSecs(75);
            state.rateLimitAttempt = 2;
            state.rateLimitMaxAttempts = 5;
            state.rateLimitMessage = "Too many requests.";
            state.hasServerError = true;
            state.serverErrorMessage = "Upstream failed";
        });
        QTRY_VERIFY(item("reconnectNow") && item("retry"));
        checkInside({"reconnectNow", "retry", "messageInput", "sendButton"});
        screenshot("chat_banners");
    }

    // A tool that asks for approval, with long arguments, in the narrowest window.
    void theApprovalCard() {
        signIn("approval");
        screen_->setState(ScreenArea::Timeline, [&] {
            screen_->context().messageService.addMessage(
                std::make_shared<ChatMessage>(ChatMessageFields{
                    .type = "tool_approval_request",
                    .approvalData = Json{{"tool_call_id", "call-1"},
                                         {"tool_name", "send_email_to_everyone"},
                                         {"arguments", Json{{"to", "all@example.org"},
                                                            {"body", std::string(300, 'x')}}}}}));
        });
        QTRY_VERIFY(item("approveButton") && item("rejectButton"));
        QTRY_VERIFY(insideWindow(item("approveButton")));
        checkInside({"rejectButton", "approveButton", "messageInput"});
        screenshot("approval");
    }

    void theDrawers() {
        signIn("drawers");
        screen_->conversations()->openConversationsDrawer();
        QObject* conversations = window_->findChild<QObject*>("conversationsDrawer");
        QTRY_COMPARE(conversations->property("position").toReal(), 1.0);
        checkPopupInside("conversationsDrawer");
        checkInside({"newConversation", "conversationFilter"});
        screenshot("conversations_drawer");
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!conversations->property("visible").toBool());
    }

    // The panel, a note in it and its raw editor, with every button of the header, and the
    // question that leaving an edit asks.
    void theNotesPanel() {
        signIn("notes");
        screen_->notes()->toggleNotesPanel();
        QObject* drawer = window_->findChild<QObject*>("notesDrawer");
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen_->notes()->browser()->isLoadingNotes() && item("folderList"), kWaitMs);
        checkPopupInside("notesDrawer");
        checkInside({"notesLeading", "notesTitle", "createNote", "showMemory", "refreshNotes",
                     "folderList"});
        screenshot("notes_panel");

        screen_->notes()->browser()->openEntry(2);
        QTRY_VERIFY_WITH_TIMEOUT(item("editRaw"), kWaitMs);
        QCOMPARE(screen_->notes()->reader()->selectedNotePathForView(), "welcome.md");
        checkInside({"notesLeading", "notesTitle", "editRaw", "refreshNotes"});
        screenshot("notes_note");
        click(window_, item("editRaw"));
        QTRY_VERIFY(item("saveNote"));
        checkInside({"notesLeading", "notesTitle", "saveNote", "refreshNotes"});
        screenshot("notes_raw_editor");

        QTRY_VERIFY(item("rawEditor") && item("rawEditor")->hasActiveFocus());
        typeText(window_, "Draft ");
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(item("keepEditing") && item("discardChanges"));
        QTRY_VERIFY2_WITH_TIMEOUT(settled(item("keepEditing")),
                                  qPrintable(unsettled(item("keepEditing"))), kWaitMs);
        checkInside({"keepEditing", "discardChanges"});
        screenshot("notes_discard_dialog");
    }

    // A dialog fits inside the window with its field and buttons.
    void theDialogs() {
        signIn("dialogs");
        screen_->conversations()->renameCurrentConversation();
        QTRY_VERIFY(item("dialogSubmit"));
        QTRY_VERIFY(window_->findChild<QObject*>("inputDialog")->property("opened").toBool());
        checkPopupInside("inputDialog", 8);
        checkInside({"dialogField", "dialogSubmit"});
        screenshot("rename_dialog");
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!item("dialogField"));

        screen_->showLogs();
        QTRY_VERIFY(window_->findChild<QObject*>("logViewer")->property("opened").toBool());
        checkPopupInside("logViewer", 8);
        checkInside({"logsContent", "closeLogs"});
        screenshot("log_viewer");
    }

private:
    QQuickItem* item(const QString& name) { return visibleItem(window_, name); }

    static QRectF sceneRect(const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // Whether the popup that holds the item has finished its entrance: at its full opacity and
    // size, where it is measured and drawn as the user sees it.
    static bool settled(const QQuickItem* item) {
        for (; item; item = item->parentItem()) {
            if (!atRest(item))
                return false;
        }
        return true;
    }

    // An entrance may end a hair short of its last value, which is the same to the eye.
    static bool atRest(const QQuickItem* item) {
        return qFuzzyCompare(item->opacity(), 1.0) && qFuzzyCompare(item->scale(), 1.0);
    }

    static QString unsettled(const QQuickItem* item) {
        QStringList chain;
        for (; item; item = item->parentItem()) {
            if (!atRest(item))
                chain << QStringLiteral("%1 (opacity %2, scale %3)")
                             .arg(QString::fromLatin1(item->metaObject()->className()))
                             .arg(item->opacity(), 0, 'g', 10)
                             .arg(item->scale(), 0, 'g', 10);
        }
        return chain.join(QStringLiteral(" in "));
    }

    bool insideWindow(const QQuickItem* item) const {
        return QRectF(QPointF(), window_->size()).contains(sceneRect(item));
    }

    void checkInside(const QStringList& names) {
        for (const QString& name : names) {
            QQuickItem* found = item(name);
            QVERIFY2(found, qPrintable(name + " is not shown"));
            const QRectF rect = sceneRect(found);
            QVERIFY2(insideWindow(found), qPrintable(beyondTheWindow(name, rect)));
        }
    }

    static QString beyondTheWindow(const QString& name, const QRectF& rect) {
        return QStringLiteral("%1 lies at %2,%3 %4x%5, beyond the window")
            .arg(name)
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height());
    }

    // A popup is no item: its frame, which holds its background and content, is. Menus and
    // dialogs keep `margin` off the window's edges; drawers span the window.
    void checkPopupInside(const char* name, qreal margin = 0) {
        QObject* popup = window_->findChild<QObject*>(name);
        QVERIFY2(popup, name);
        const QRectF frame(popup->property("x").toReal(), popup->property("y").toReal(),
                           popup->property("width").toReal(), popup->property("height").toReal());
        auto* parent = popup->property("parent").value<QQuickItem*>();
        const QRectF rect = parent ? parent->mapRectToScene(frame) : frame;
        const QRectF window =
            QRectF(QPointF(), window_->size()).adjusted(margin, margin, -margin, -margin);
        QVERIFY2(window.contains(rect), qPrintable(beyondTheWindow(name, rect)));
    }

    void signIn(const QString& user) { WindowFixture::signIn(user, "secret-" + user); }

    void screenshot(const QString& name) {
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
        QVERIFY(saveScreenshot(window_, "fit_" + name + "_x" + scale));
    }
};

QTEST_MAIN(TestWindowFit)
#include "test_window_fit.moc"
