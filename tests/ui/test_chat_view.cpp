// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The signed-in window drawn offscreen against a live screen state and the development service:
// the app bar, the drawer, the banners, every message kind, the input's rules, approvals by
// keyboard and by mouse, and quoting. Each test saves what it checked as a screenshot.

#include "../log_capture.h"
#include "chat/conversation_info.h"
#include "clock/clock.h"
#include "markdown/streaming_split.h"
#include "screen/chat_screen_state.h"
#include "shell/logger.h"
#include "view_support.h"
#include "window_drawn.h"
#include "window_fixture.h"

#include <QAnimationDriver>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

using namespace view_support;

namespace {

constexpr int kWaitMs = 15000;

} // namespace

class TestChatView : public QObject, private WindowFixture {
    Q_OBJECT

public:
    // Before the application starts: the window runs as on a desktop whose keyboard writes
    // Hebrew, with an input method whose direction is right to left. What the window lays out
    // follows its texts, never the keyboard.
    static void initMain() {
        qputenv("QT_IM_MODULE", "compose");
        qputenv("LC_ALL", "he_IL.UTF-8");
    }

private:
    QQuickItem* item(const QString& name) { return visibleItem(window_, name); }
    int texts(const QString& text) { return visibleTexts(window_->contentItem(), text).size(); }
    // Rendered messages whose markdown source is `text`.
    int messages(const QString& text) {
        int count = 0;
        for (QQuickItem* view : visibleNamed(window_->contentItem(), "messageText"))
            count += view->property("markdown").toString() == text ? 1 : 0;
        return count;
    }
    ChatTimeline& timeline() { return *screen_->timeline(); }
    ScreenContext& context() { return screen_->context(); }
    QQuickItem* input() { return item("messageInput"); }
    QQuickItem* inputCursor() {
        for (QQuickItem* child : input()->childItems()) {
            if (child->objectName() == "inputCursor")
                return child;
        }
        return nullptr;
    }

    bool idle() {
        return !context().appState->progressState.isProcessing &&
               !context().messageService.streamingMessageId &&
               !context().conversationService.isLoadingHistory;
    }

    // Types into the message input and presses Enter, as a person would.
    void send(const QString& text) {
        input()->forceActiveFocus();
        typeText(window_, text);
        repliesBefore_ = finishedReplies();
        QTest::keyClick(window_, Qt::Key_Return);
    }

    int finishedReplies() {
        int count = 0;
        for (const auto& entry : context().messageService.messages)
            count += entry->type() == "assistant" ? 1 : 0;
        return count;
    }

    // Whether a text field or view lays its first line out from the right: its first character
    // stands right of its last, whichever way the scripts in between run.
    static bool startsAtRight(QQuickItem* text) {
        const QString shown = text->property("text").toString();
        const qsizetype lineEnd = shown.indexOf(QLatin1Char('\n'));
        const int last = int(lineEnd < 0 ? shown.size() : lineEnd) - 1;
        const auto x = [&](int position) {
            QRectF rect;
            QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, rect),
                                      Q_ARG(int, position));
            return rect.x();
        };
        return x(0) > x(last);
    }

    // The shared tooltip's text item while it shows `text`.
    QQuickItem* toolTip(const QString& text) {
        for (QQuickItem* shown : visibleTexts(window_->contentItem(), text)) {
            const QObject* popup = shown->parentItem()->parent();
            if (popup && popup->inherits("QQuickToolTip"))
                return shown;
        }
        return nullptr;
    }

    void waitForReply() {
        QTRY_VERIFY_WITH_TIMEOUT(finishedReplies() > repliesBefore_ && idle(), kWaitMs);
        repliesBefore_ = finishedReplies();
    }

    QQuickItem* list() { return item("messageList"); }
    double contentY() { return list()->property("contentY").toDouble(); }
    bool atNewest() { return list()->property("atYEnd").toBool(); }

    // `count` entries in one redraw, the user's and the assistant's in turn, "Entry 1" the
    // oldest; the view settled at the newest.
    void addEntries(int count) {
        screen_->setState(ScreenArea::Timeline, [&] {
            for (int k = 1; k <= count; ++k)
                context().messageService.addMessage(std::make_shared<ChatMessage>(
                    ChatMessageFields{.isUser = k % 2 == 1,
                                      .type = k % 2 == 1 ? "user" : "assistant",
                                      .text = QString("Entry %1").arg(k)}));
        });
        QTRY_COMPARE(timeline().model()->rowCount(), count);
        QTRY_VERIFY(textOf(QString("Entry %1").arg(count)) && atNewest() && !item("statusBar"));
    }

    // The rendered text of the entry whose markdown is `markdown`, while its row is built.
    QQuickItem* textOf(const QString& markdown) {
        for (QQuickItem* view : visibleNamed(window_->contentItem(), "messageText")) {
            if (view->property("markdown").toString() == markdown)
                return view;
        }
        return nullptr;
    }

    // Whether some of `shown` lies in what the list shows.
    bool inView(QQuickItem* shown) {
        const QRectF rect = shown->mapRectToItem(list(), shown->boundingRect());
        return rect.bottom() > 0 && rect.top() < list()->height();
    }

    void wheelUp(int notches) {
        const QPoint middle =
            list()->mapToScene({list()->width() / 2, list()->height() / 2}).toPoint();
        for (int notch = 0; notch < notches; ++notch) {
            QWheelEvent wheel(middle, window_->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(window_, &wheel);
        }
        QTRY_VERIFY(!list()->property("moving").toBool());
    }

    // The object name of what has the keyboard, or the markdown of the text that has it.
    QString focused() {
        QQuickItem* focus = window_->activeFocusItem();
        if (!focus)
            return "nothing";
        return focus->objectName() == "messageText" ? focus->property("markdown").toString()
                                                    : focus->objectName();
    }

private slots:
    void initTestCase() { QQuickStyle::setStyle("Material"); }

    void init() {
        QVERIFY(openChatWindow());
        signIn("demo", "demo");
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitMs);
    }

    void cleanup() { closeAll(); }

    void theSignedInWindow() {
        QCOMPARE(item("appBarTitle")->property("text").toString(), QString("Conversation 1"));
        QCOMPARE(window_->title(), QString("Tarvo — Conversation 1"));
        QCOMPARE(texts("Send a message to start chatting!"), 1);
        QCOMPARE(input()->property("placeholderText").toString(), QString("Type a message..."));

        // The body is at most 700 wide and centred; the bar spans the window.
        QQuickItem* body = item("chatBody");
        QCOMPARE(body->width(), 700.0);
        QCOMPARE(body->mapToScene({0, 0}).x(), 150.0);
        QVERIFY(saveScreenshot(window_, "chat_empty"));

        // The title renames the conversation it names.
        click(window_, item("appBarTitle"));
        QTRY_VERIFY(screen_->dialog()->visible());
        QTRY_VERIFY(window_->findChild<QObject*>("inputDialog")->property("opened").toBool());
        QCOMPARE(screen_->dialog()->field()->text(), QString("Conversation 1"));
        QVERIFY(saveScreenshot(window_, "chat_rename_dialog"));
    }

    // The title stands in the middle of the bar, which spans the window, and a long one keeps
    // clear of the buttons on both sides.
    void theTitleIsCentredInTheBar_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("short") << "Conversation 1";
        QTest::newRow("long") << QString("A conversation with a very long name ").repeated(4);
    }
    void theTitleIsCentredInTheBar() {
        QFETCH(QString, name);
        const qint64 id = *context().conversationService.currentConversationId;
        screen_->setState(ScreenArea::Conversations, [&] {
            context().conversationService.updateConversations({ConversationInfo::fromJson(
                Json{{"id", id}, {"name", name.toStdString()}, {"unread", 0}})});
        });
        QQuickItem* title = item("appBarTitle");
        QTRY_COMPARE(title->property("text").toString(), name);
        const QRectF shown = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        QVERIFY2(std::abs(shown.center().x() - window_->width() / 2.0) <= 1,
                 qPrintable(QString::number(shown.center().x())));
        QQuickItem* drawer = item("drawerButton");
        QQuickItem* notes = item("notesButton");
        QVERIFY(shown.left() >= drawer->mapToScene({drawer->width(), 0}).x());
        QVERIFY(shown.right() <= notes->mapToScene({0, 0}).x());
        QVERIFY(saveScreenshot(window_, "chat_title_" + QString(QTest::currentDataTag())));
    }

    // The menu of more options opens under its button and keeps off the window's edge.
    void theMenuKeepsOffTheWindowsEdge() {
        click(window_, item("moreButton"));
        QObject* menu = window_->findChild<QObject*>("moreMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem* button = item("moreButton");
        const QPointF at =
            button->mapToScene({menu->property("x").toReal(), menu->property("y").toReal()});
        const QRectF shown(
            at, QSizeF(menu->property("width").toReal(), menu->property("height").toReal()));
        QVERIFY2(shown.right() <= window_->width() - 8, qPrintable(QString::number(shown.right())));
        QVERIFY(shown.top() >= button->mapToScene({0, button->height()}).y());
        QVERIFY(saveScreenshot(window_, "chat_more_menu"));
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

    // A message's menu opened at the window's bottom right stays 8 px off both edges.
    void aMessagesMenuKeepsOffTheWindowsEdges() {
        screen_->setState(ScreenArea::Timeline, [&] {
            context().messageService.addMessage(std::make_shared<ChatMessage>(
                ChatMessageFields{.type = "assistant", .text = "A reply to open a menu on."}));
        });
        QQuickItem* view = nullptr;
        QTRY_VERIFY((view = item("messageText")));
        const QPointF corner =
            view->mapFromScene({window_->width() - 2.0, window_->height() - 2.0});
        QMetaObject::invokeMethod(view, "openMenu", Q_ARG(QVariant, corner.x()),
                                  Q_ARG(QVariant, corner.y()), Q_ARG(QVariant, 0));
        QObject* menu = view->property("contextMenu").value<QObject*>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        auto* shown = menu->property("contentItem").value<QQuickItem*>()->parentItem();
        const QRectF rect = shown->mapRectToScene(shown->boundingRect());
        QVERIFY2(rect.right() <= window_->width() - 8, qPrintable(QString::number(rect.right())));
        QVERIFY2(rect.bottom() <= window_->height() - 8,
                 qPrintable(QString::number(rect.bottom())));
        QVERIFY(saveScreenshot(window_, "chat_message_menu_at_the_edge"));
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

    // The chat view is built again at each sign-in, with the screen and the keyboard.
    void signingOutAndInAgainRebuildsTheChat() {
        screen_->signIn()->logout();
        QTRY_COMPARE(texts("Hi! I'm Tarvo."), 1);
        QVERIFY(!input());
        signing_in::submit(*screen_, "demo", "demo");
        QTRY_VERIFY_WITH_TIMEOUT(input() && input()->isEnabled(), kWaitMs);
        QTRY_VERIFY(input()->hasActiveFocus());
        QCOMPARE(texts("Hi! I'm Tarvo."), 0);
        QCOMPARE(item("appBarTitle")->property("text").toString(), QString("Conversation 1"));
    }

    // Logout from the menu: the form's user-name field has the keyboard, without a click, also
    // when the password field had it at the last sign-in.
    void afterLogoutTypingGoesToTheUserName() {
        for (int logout = 0; logout < 2; ++logout) {
            click(window_, item("moreButton"));
            QTRY_VERIFY(window_->findChild<QObject*>("moreMenu")->property("opened").toBool());
            click(window_, visibleTexts(window_->contentItem(), "Logout").first());
            QTRY_COMPARE(texts("Hi! I'm Tarvo."), 1);
            QTRY_VERIFY(!window_->findChild<QObject*>("moreMenu"));
            // The form is built anew at each sign-out.
            auto* field = window_->findChild<QQuickItem*>("usernameField");
            QVERIFY(field);
            QTRY_VERIFY(field->hasActiveFocus());
            typeText(window_, "demo");
            QCOMPARE(screen_->signIn()->usernameController()->text(), QString("demo"));
            QVERIFY(saveScreenshot(window_, QString("login_after_logout_%1").arg(logout)));
            QTest::keyClick(window_, Qt::Key_Tab);
            QVERIFY(window_->findChild<QQuickItem*>("passwordField")->hasActiveFocus());
            typeText(window_, "demo");
            QTest::keyClick(window_, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(input() && input()->isEnabled(), kWaitMs);
        }
    }

    // The focused input's cursor is the style's, and it blinks; the text area's own blink, which
    // draws nothing, makes no frames of its own, at the first focus or any later one. Typing
    // goes on as before.
    void theFocusedInputBlinksOnlyTheStyleCursor() {
        for (int focus = 0; focus < 2; ++focus) {
            item("drawerButton")->forceActiveFocus();
            input()->forceActiveFocus();
            QTRY_VERIFY(input()->hasActiveFocus());
            QQuickItem* cursor = inputCursor();
            QVERIFY(cursor && cursor->isVisible());
            QTRY_COMPARE(cursor->opacity(), 0.0);
            QTRY_COMPARE(cursor->opacity(), 1.0);

            // From the frame that shows it, four blinks of the style's cursor in two flash
            // times; the text area's own blink would add four more.
            QTRY_VERIFY(drawn(window_));
            QSignalSpy frames(window_, &QQuickWindow::frameSwapped);
            // Shows that nothing else draws within the time.
            QTest::qWait(2 * QGuiApplication::styleHints()->cursorFlashTime());
            QVERIFY2(frames.count() <= 5, qPrintable(QString::number(frames.count())));
        }
        typeText(window_, "ab");
        QCOMPARE(timeline().messageController()->text(), QString("ab"));
    }

    // Left alone, the input's cursor stops blinking and stays shown, and the window draws
    // nothing; a key, a click or the focus coming back makes it blink again.
    void theCursorRestsWhenTheInputIsLeftAlone_data() {
        QTest::addColumn<QString>("wake");
        QTest::newRow("a key that moves nothing") << "key";
        QTest::newRow("a click") << "click";
        QTest::newRow("the focus leaving and coming back") << "focus";
    }
    void theCursorRestsWhenTheInputIsLeftAlone() {
        QFETCH(QString, wake);
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        input()->forceActiveFocus();
        QTRY_VERIFY(input()->hasActiveFocus());
        QQuickItem* cursor = inputCursor();
        QVERIFY(cursor);
        cursor->setProperty("blinkTimeout", 2 * flash);
        QTest::keyClick(window_, Qt::Key_Shift);
        QTRY_COMPARE(cursor->opacity(), 0.0);

        QTRY_VERIFY_WITH_TIMEOUT(!cursor->property("awake").toBool(), 3 * flash);
        QTRY_VERIFY(drawn(window_));
        QSignalSpy frames(window_, &QQuickWindow::frameSwapped);
        // Shows that the window draws nothing within the time.
        QTest::qWait(2 * flash);
        QCOMPARE(frames.count(), 0);
        QVERIFY(cursor->isVisible());
        QCOMPARE(cursor->opacity(), 1.0);
        QVERIFY(saveScreenshot(window_, "chat_input_cursor_at_rest"));

        if (wake == "key") {
            QTest::keyClick(window_, Qt::Key_Right);
        } else if (wake == "click") {
            click(window_, input());
        } else {
            item("drawerButton")->forceActiveFocus();
            input()->forceActiveFocus();
        }
        QTRY_COMPARE(cursor->opacity(), 0.0);
        QTRY_COMPARE(cursor->opacity(), 1.0);
        QTRY_COMPARE(cursor->opacity(), 0.0);
    }

    void aReplyStreamsIntoABubble() {
        send("Hello there");
        QCOMPARE(timeline().messageController()->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(messages("Hello there"), 1, kWaitMs);
        waitForReply();
        MessageListModel& model = *timeline().model();
        QCOMPARE(model.data(model.index(0), MessageListModel::KindRole).toInt(),
                 int(MessageListModel::Kind::Assistant));
        // The reply's time and token usage under it.
        const QString usage =
            model.data(model.index(0), MessageListModel::TokenUsageRole).toString();
        QVERIFY(!usage.isEmpty());
        QTRY_COMPARE(texts(usage), 1);
        QVERIFY(saveScreenshot(window_, "chat_reply"));
        // The list follows the reply to its end; nothing else takes room or shows up.
        QTRY_VERIFY(item("messageList")->property("atYEnd").toBool());
        QVERIFY(!item("jumpToNewest"));
        QVERIFY(!item("statusBar"));
        QVERIFY(!screen_->textSelection()->visible());
        QVERIFY(!item("quoteButton"));
    }

    void toolsApprovedByKeyboard() {
        send("/tools");
        waitForReply();
        QVERIFY(visibleNamed(window_->contentItem(), "toolPanelHeader").size() >= 2);
        // Closed panels build no contents. Shift+Tab from the input reaches the newest entries,
        // a panel's header among them, and Space opens it; a click opens the others.
        QCOMPARE(visibleNamed(window_->contentItem(), "toolResult").size(), 0);
        input()->forceActiveFocus();
        for (int i = 0; i < 6 && window_->activeFocusItem()->objectName() != "toolPanelHeader";
             ++i) {
            QTest::keyClick(window_, Qt::Key_Backtab, Qt::ShiftModifier);
            QQuickItem* focused = window_->activeFocusItem();
            // A text reached with the keyboard shows that it has the focus.
            if (focused->objectName() == "messageText")
                QVERIFY(focused->property("showsKeyboardFocus").toBool());
        }
        QCOMPARE(window_->activeFocusItem()->objectName(), QString("toolPanelHeader"));
        QTest::keyClick(window_, Qt::Key_Space);
        QTRY_COMPARE(visibleNamed(window_->contentItem(), "toolResult").size(), 1);
        const auto headers = visibleNamed(window_->contentItem(), "toolPanelHeader");
        for (QQuickItem* header : headers)
            click(window_, header);
        QTRY_VERIFY(!visibleNamed(window_->contentItem(), "toolResult").isEmpty());
        QVERIFY(saveScreenshot(window_, "chat_tools"));

        send("/approve");
        QTRY_VERIFY_WITH_TIMEOUT(item("approveButton"), kWaitMs);
        QVERIFY(item("approveButton")->isEnabled());
        QVERIFY(saveScreenshot(window_, "chat_approval"));
        // Tab from the input reaches Reject, then Approve; Enter answers.
        input()->forceActiveFocus();
        for (int i = 0; i < 20 && !item("approveButton")->hasActiveFocus(); ++i)
            QTest::keyClick(window_, Qt::Key_Tab);
        QVERIFY(item("approveButton")->hasActiveFocus());
        repliesBefore_ = finishedReplies();
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY(!item("approveButton"));
        // The keyboard stays in the window: typing goes on in the input.
        QTRY_VERIFY(input()->hasActiveFocus());
        waitForReply();
        QVERIFY(saveScreenshot(window_, "chat_approved"));
    }

    // A tool panel's header under the pointer shades as the style's ripple does, 120 ms in and
    // 333 ms out, and the fade runs on the window's own animation clock: a scroll that sweeps
    // headers under a resting pointer then draws no frames for them beside its own.
    void aHoveredHeaderFadesWithTheWindowsAnimations() {
        send("/tools");
        waitForReply();
        QQuickItem* header = visibleNamed(window_->contentItem(), "toolPanelHeader").value(0);
        QVERIFY(header);
        // As on a desktop whose controls take hover.
        header->setProperty("hoverEnabled", true);
        QTRY_VERIFY(atNewest() && !list()->property("moving").toBool());
        // Beside the title, inside the panel's rounded corners.
        const auto shade = [&] {
            return window_->grabWindow().pixelColor(
                header->mapToScene({4, header->height() / 2}).toPoint());
        };
        const QColor plain = shade();

        // The clock stands still until the test moves it on.
        class SteppedDriver : public QAnimationDriver {
        public:
            void step(int ms) {
                for (int done = 0; done < ms; done += 16) {
                    elapsed_ += 16;
                    advance();
                }
            }
            qint64 elapsed() const override { return elapsed_; }

        private:
            qint64 elapsed_ = 0;
        } clock;
        clock.install();
        const auto restore = qScopeGuard([&] { clock.uninstall(); });

        QTest::mouseMove(window_, header->mapToScene(header->boundingRect().center()).toPoint());
        QTRY_VERIFY(header->property("hovered").toBool());
        // Longer than the fade, by the wall clock: the shade waits for the window's.
        QTest::qWait(300);
        QCOMPARE(shade(), plain);
        clock.step(130);
        const QColor shaded = shade();
        QVERIFY2(shaded != plain, qPrintable(shaded.name()));
        QVERIFY(saveScreenshot(window_, "chat_tool_header_hovered"));

        QTest::mouseMove(window_, item("messageInput")->mapToScene({4, 4}).toPoint());
        QTRY_VERIFY(!header->property("hovered").toBool());
        // Longer than the fade out, by the wall clock: nothing fades until the window's clock
        // moves.
        QTest::qWait(300);
        QCOMPARE(shade(), shaded);
        clock.step(350);
        QCOMPARE(shade(), plain);
    }

    // Tab and Shift+Tab go through the list in the order its rows are seen, whatever the order
    // in which they arrived and were built: here an approval card that comes straight after the
    // user's message, with no tool build before it, and a message typed under a waiting card.
    void tabFollowsTheReadingOrder_data() {
        QTest::addColumn<QString>("arrival");
        QTest::newRow("card after the message") << "apart";
        QTest::newRow("message and card in one redraw") << "together";
        QTest::newRow("message typed under the card") << "typedAhead";
    }
    void tabFollowsTheReadingOrder() {
        QFETCH(QString, arrival);
        const auto message = [&] {
            context().messageService.addMessage(std::make_shared<ChatMessage>(ChatMessageFields{
                .isUser = true, .type = "user", .text = "Send the weekly update"}));
        };
        const auto card = [&] {
            context().messageService.addMessage(std::make_shared<ChatMessage>(ChatMessageFields{
                .type = "tool_approval_request",
                .approvalData = Json{{"tool_call_id", "call-1"},
                                     {"tool_name", "send_email"},
                                     {"arguments", Json{{"to", "team@example.com"}}}}}));
        };
        if (arrival == "apart") {
            screen_->setState(ScreenArea::Timeline, message);
            QTRY_VERIFY(textOf("Send the weekly update"));
            screen_->setState(ScreenArea::Timeline, card);
        } else if (arrival == "together") {
            screen_->setState(ScreenArea::Timeline, [&] {
                message();
                card();
            });
        } else {
            screen_->setState(ScreenArea::Timeline, card);
            QTRY_VERIFY(item("approveButton"));
            screen_->setState(ScreenArea::Timeline, message);
        }
        QTRY_VERIFY(item("approveButton") && textOf("Send the weekly update"));
        QTRY_VERIFY(atNewest());

        // The list's controls as they are seen, top to bottom and then left to right.
        // The card is a stop of its own, before its buttons.
        QList<QQuickItem*> seen = {textOf("Send the weekly update"), item("approvalCard"),
                                   item("rejectButton"), item("approveButton")};
        std::sort(seen.begin(), seen.end(), [](QQuickItem* a, QQuickItem* b) {
            const QPointF pa = a->mapToScene({});
            const QPointF pb = b->mapToScene({});
            return pa.y() + a->height() <= pb.y() ||
                   (pa.y() < pb.y() + b->height() && pa.x() < pb.x());
        });
        QStringList order;
        for (QQuickItem* control : seen)
            order << (control->objectName() == "messageText" ? "Send the weekly update"
                                                             : control->objectName());

        item("moreButton")->forceActiveFocus();
        QStringList down;
        for (int press = 0; press < 5; ++press) {
            QTest::keyClick(window_, Qt::Key_Tab);
            down << focused();
        }
        QCOMPARE(down, order + QStringList{"messageInput"});
        QVERIFY(saveScreenshot(window_, "chat_tab_order_" + arrival));

        input()->forceActiveFocus();
        QStringList up;
        for (int press = 0; press < 5; ++press) {
            QTest::keyClick(window_, Qt::Key_Backtab, Qt::ShiftModifier);
            up << focused();
        }
        std::reverse(order.begin(), order.end());
        QCOMPARE(up, order + QStringList{"moreButton"});
    }

    // Tab and Shift+Tab reach every row of a long history, older rows that are not built yet
    // among them, each scrolled into view as it gets the keyboard. A row the user scrolled away
    // from hands the keyboard on from what the view shows.
    void tabReachesRowsThatAreNotBuilt() {
        constexpr int kCount = 80;
        addEntries(kCount);
        QVERIFY(!textOf("Entry 1"));
        input()->forceActiveFocus();
        for (int k = kCount; k >= 1; --k) {
            QTest::keyClick(window_, Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(focused(), QString("Entry %1").arg(k));
            QVERIFY2(inView(window_->activeFocusItem()), qPrintable(focused()));
        }
        QVERIFY(saveScreenshot(window_, "chat_tab_to_the_oldest"));
        QTest::keyClick(window_, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), QString("moreButton"));

        for (int k = 1; k <= kCount; ++k) {
            QTest::keyClick(window_, Qt::Key_Tab);
            QCOMPARE(focused(), QString("Entry %1").arg(k));
            QVERIFY2(inView(window_->activeFocusItem()), qPrintable(focused()));
        }
        QTRY_VERIFY(atNewest());
        QTest::keyClick(window_, Qt::Key_Tab);
        QCOMPARE(focused(), QString("messageInput"));

        // Away from the row that has the keyboard, Tab goes on at the top of the view.
        QTest::keyClick(window_, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), QString("Entry %1").arg(kCount));
        for (int page = 0; page < 3; ++page)
            QTest::keyClick(window_, Qt::Key_PageUp);
        QString top;
        for (QQuickItem* text : visibleNamed(window_->contentItem(), "messageText")) {
            const double y = text->mapRectToItem(list(), text->boundingRect()).top();
            if (inView(text) && (top.isEmpty() || y < textOf(top)->mapToItem(list(), {}).y()))
                top = text->property("markdown").toString();
        }
        QTest::keyClick(window_, Qt::Key_Tab);
        QCOMPARE(focused(), top);
    }

    void rejectedByMouse() {
        send("/approve");
        QTRY_VERIFY_WITH_TIMEOUT(item("rejectButton"), kWaitMs);
        // While a message's text has the keyboard, the window's shortcuts still work, and the
        // text's own keys too.
        QQuickItem* text = visibleNamed(window_->contentItem(), "messageText").first();
        text->forceActiveFocus();
        QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("/approve"));
        QTest::keyClick(window_, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(input()->hasActiveFocus());
        text->forceActiveFocus();
        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(screen_->conversations()->isDrawerOpen());
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!screen_->conversations()->isDrawerOpen());
        repliesBefore_ = finishedReplies();
        click(window_, item("rejectButton"));
        QTRY_VERIFY(!item("rejectButton"));
        waitForReply();
        QTRY_VERIFY(input()->hasActiveFocus());
        MessageListModel& model = *timeline().model();
        bool failed = false;
        for (int row = 0; row < model.rowCount(); ++row)
            failed = failed || model.data(model.index(row), MessageListModel::IsErrorRole).toBool();
        QVERIFY(failed);
    }

    // The stop icon that replaces the send icon while a reply runs is drawn as large as it.
    void theStopIconIsAsLargeAsTheSendIcon() {
        QQuickItem* button = item("sendButton");
        // The part of the button drawn in something else than the colour at its corner.
        const auto ink = [&] {
            const QImage drawn = window_->grabWindow();
            const QRect area = button->mapRectToScene(button->boundingRect()).toRect();
            const QColor ground = drawn.pixelColor(area.topLeft() + QPoint(1, 1));
            QRect found;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                            std::abs(c.blue() - ground.blue()) >
                        120)
                        found |= QRect(x, y, 1, 1);
                }
            }
            return found;
        };
        // Each icon once it is drawn: an icon loads after its button changes.
        QRect sendIcon;
        QTRY_VERIFY((sendIcon = ink()).isValid());
        send("/long 200000");
        QTRY_VERIFY_WITH_TIMEOUT(timeline().isProcessing(), kWaitMs);
        QTRY_COMPARE(button->property("label").toString(), QString("Stop"));
        QRect stop;
        QTRY_VERIFY((stop = ink()) != sendIcon);
        QVERIFY(saveScreenshot(window_, "chat_stop_icon"));
        QVERIFY2(std::abs(stop.height() - sendIcon.height()) <= 1,
                 qPrintable(QString("stop %1x%2, send %3x%4")
                                .arg(stop.width())
                                .arg(stop.height())
                                .arg(sendIcon.width())
                                .arg(sendIcon.height())));
        QVERIFY(std::abs(stop.center().y() - sendIcon.center().y()) <= 1);
        timeline().stopConversationRun();
        QTRY_VERIFY_WITH_TIMEOUT(idle() && !timeline().isCancelling(), kWaitMs);
    }

    void aLongReplyIsStopped() {
        send("/long 200000");
        QTRY_VERIFY_WITH_TIMEOUT(timeline().isProcessing(), kWaitMs);
        QQuickItem* button = item("sendButton");
        QTRY_COMPARE(button->property("label").toString(), QString("Stop"));
        QVERIFY(button->isEnabled());
        click(window_, button);
        QCOMPARE(input()->property("placeholderText").toString(), QString("Stopping…"));
        QVERIFY(!input()->isEnabled());
        QVERIFY(saveScreenshot(window_, "chat_stopping"));
        QTRY_VERIFY_WITH_TIMEOUT(idle() && !timeline().isCancelling(), kWaitMs);
        QTRY_COMPARE(input()->property("placeholderText").toString(), QString("Type a message..."));
    }

    // The message list's scroll bar stands beside the bubbles, not over their right edge.
    void theScrollBarStandsBesideTheBubbles() {
        send("/history 40");
        QTRY_VERIFY_WITH_TIMEOUT(timeline().model()->rowCount() >= 40 && idle(), kWaitMs);
        QQuickItem* bar = item("messageScrollBar");
        QVERIFY(bar);
        const QRectF barShown = bar->mapRectToScene(bar->boundingRect());
        QVERIFY(barShown.width() > 0);
        const QList<QQuickItem*> frames = visibleNamed(window_->contentItem(), "bubbleFrame");
        QVERIFY(!frames.isEmpty());
        for (QQuickItem* frame : frames) {
            const QRectF shown = frame->mapRectToScene(frame->boundingRect());
            QVERIFY2(shown.right() <= barShown.left(),
                     qPrintable(QString("%1 over %2").arg(shown.right()).arg(barShown.left())));
        }
        // The bar is within the body.
        QQuickItem* body = item("chatBody");
        QVERIFY(barShown.right() <= body->mapToScene({body->width(), 0}).x());
        QVERIFY(saveScreenshot(window_, "chat_scroll_bar"));
    }

    // The scroll bar dragged up while a reply streams: the view stays where the pointer took
    // it while the reply grows, and the button back to the newest entry shows.
    void aDraggedScrollBarHoldsTheView() {
        send("/history 40");
        QTRY_VERIFY_WITH_TIMEOUT(timeline().model()->rowCount() >= 40 && idle(), kWaitMs);
        QQuickItem* list = item("messageList");
        QTRY_VERIFY(list->property("atYEnd").toBool());

        QQuickItem* bar = item("messageScrollBar");
        QVERIFY(bar);
        const double middle =
            bar->property("position").toDouble() + bar->property("size").toDouble() / 2;
        const QPoint handle = bar->mapToScene({bar->width() / 2, bar->height() * middle}).toPoint();
        const QPoint above = handle - QPoint(0, 150);
        QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, handle);
        QTest::mouseMove(window_, above);
        QVERIFY(!list->property("atYEnd").toBool());
        // A long reply comes in while the bar is held.
        const double height = list->property("contentHeight").toDouble();
        screen_->setState(ScreenArea::Timeline, [&] {
            context().messageService.addMessage(std::make_shared<ChatMessage>(
                ChatMessageFields{.type = "assistant",
                                  .text = QString("A paragraph of the reply.\n\n").repeated(30),
                                  .timestamp = "2024-05-02 08:31:00"}));
        });
        QTRY_VERIFY(list->property("contentHeight").toDouble() > height);
        QVERIFY(!list->property("atYEnd").toBool());
        QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, above);
        QTRY_VERIFY(item("jumpToNewest"));
        QVERIFY(!list->property("atYEnd").toBool());
        QVERIFY(saveScreenshot(window_, "chat_scrolled_up"));
    }

    // Scrolled up with the wheel into a reply that is still growing: the text in view stays
    // where it is while the reply grows below it, and the button goes back to its newest line.
    void aGrowingReplyLeavesWhatIsReadInPlace() {
        const QString paragraph = "A paragraph of the reply that goes on growing.\n\n";
        std::shared_ptr<ChatMessage> reply;
        screen_->setState(ScreenArea::Timeline, [&] {
            reply = std::make_shared<ChatMessage>(
                ChatMessageFields{.type = "assistant",
                                  .text = paragraph.repeated(300),
                                  .timestamp = "2024-05-02 08:31:00"});
            context().messageService.addMessage(reply);
        });
        QQuickItem* list = item("messageList");
        QTRY_VERIFY(list->property("contentHeight").toDouble() > 2 * list->height());
        QTRY_VERIFY(list->property("atYEnd").toBool());
        const QPoint middle = list->mapToScene({list->width() / 2, list->height() / 2}).toPoint();
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent wheel(middle, window_->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(window_, &wheel);
        }
        QTRY_VERIFY(!list->property("moving").toBool());
        QTRY_VERIFY(item("jumpToNewest"));

        QQuickItem* view = nullptr;
        for (QQuickItem* text : visibleNamed(window_->contentItem(), "messageText"))
            if (text->property("markdown").toString() == reply->text())
                view = text;
        QVERIFY(view);
        const double top = view->mapToScene({}).y();
        for (int step = 0; step < 3; ++step) {
            const double height = list->property("contentHeight").toDouble();
            screen_->setState(ScreenArea::Timeline,
                              [&] { reply->appendText(paragraph.repeated(10)); });
            QTRY_VERIFY(list->property("contentHeight").toDouble() > height);
            QCOMPARE(view->mapToScene({}).y(), top);
        }
        QVERIFY(!list->property("atYEnd").toBool());
        QVERIFY(saveScreenshot(window_, "chat_reading_while_growing"));

        click(window_, item("jumpToNewest"));
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_VERIFY(!item("jumpToNewest"));
        // Back at the newest line, the view follows the reply again.
        const double height = list->property("contentHeight").toDouble();
        screen_->setState(ScreenArea::Timeline, [&] { reply->appendText(paragraph); });
        QTRY_VERIFY(list->property("contentHeight").toDouble() > height);
        QTRY_VERIFY(list->property("atYEnd").toBool());
    }

    // A send brings the view back to the newest entry from wherever the user had scrolled, so
    // that what came of it shows: Enter, the button and the server error's Retry alike.
    // A wheel scroll builds the rows it brings into view in the frame that shows them, and no row
    // out of view: the list would build those a slice at a time between frames, and each slice
    // would draw the window again without a change in what it shows. Once the list has stopped,
    // the window draws nothing more.
    void aWheelScrollBuildsOnlyTheRowsInView() {
        addEntries(400);
        // The input's cursor would blink meanwhile.
        list()->forceActiveFocus();
        const QPoint middle =
            list()->mapToScene({list()->width() / 2, list()->height() / 2}).toPoint();
        for (int notch = 0; notch < 10; ++notch) {
            QWheelEvent wheel(middle, window_->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // The list reads the pace of the notches from their time stamps.
            wheel.setTimestamp(ulong(30 * (notch + 1)));
            QSignalSpy frame(window_, &QQuickWindow::frameSwapped);
            QGuiApplication::sendEvent(window_, &wheel);
            QVERIFY(frame.wait());
        }
        QTRY_VERIFY(!list()->property("moving").toBool());
        QVERIFY(contentY() < -2000);
        // The list keeps its current row, the newest, and the highlight that goes with it.
        const QList<QQuickItem*> kept = {list()->property("currentItem").value<QQuickItem*>(),
                                         list()->property("highlightItem").value<QQuickItem*>()};
        // A row whose edge only meets the view's edge counts as in view, as the list builds it;
        // the glide can stop there, where the time between its frames has it stop.
        QStringList outOfView;
        for (QQuickItem* row : list()->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (!kept.contains(row) && row->height() > 0 &&
                (row->y() + row->height() < contentY() || row->y() > contentY() + list()->height()))
                outOfView << row->property("text").toString();
        }
        QVERIFY2(outOfView.isEmpty(), qPrintable(outOfView.join(", ")));
        // From the frame of the list's last step.
        QTRY_VERIFY(drawn(window_));
        QSignalSpy frames(window_, &QQuickWindow::frameSwapped);
        // Shows that the window draws nothing within the time.
        QTest::qWait(1000);
        QCOMPARE(frames.count(), 0);
    }

    void aSendGoesToTheNewestEntry_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter") << "enter";
        QTest::newRow("send button") << "button";
        QTest::newRow("Retry") << "retry";
    }
    void aSendGoesToTheNewestEntry() {
        QFETCH(QString, how);
        addEntries(40);
        wheelUp(5);
        QTRY_VERIFY(item("jumpToNewest"));
        timeline().messageController()->setText("Sent from up there");
        if (how == "enter") {
            input()->forceActiveFocus();
            QTest::keyClick(window_, Qt::Key_Return);
        } else if (how == "button") {
            click(window_, item("sendButton"));
        } else {
            screen_->setState(kChannelAreas, [&] {
                context().appState->connectionState.hasServerError = true;
                context().appState->connectionState.serverErrorMessage = "Upstream failed";
            });
            QTRY_VERIFY(item("retry"));
            click(window_, item("retry"));
        }
        QTRY_VERIFY(textOf("Sent from up there"));
        QTRY_VERIFY(atNewest());
        QVERIFY(inView(textOf("Sent from up there")));
        QVERIFY(!item("jumpToNewest"));
        QVERIFY(saveScreenshot(window_, "chat_sent_while_scrolled_up_" + how));
    }

    // PageUp and PageDown scroll the list by a page from anywhere in the chat, the input
    // included. A page up leaves the newest entry: what is read stays in place as entries come
    // in, until the pages down are back at the newest entry, which the view then follows again.
    void pageKeysScrollFromAnywhere_data() {
        QTest::addColumn<QString>("from");
        QTest::newRow("input") << "messageInput";
        QTest::newRow("message") << "Entry 60";
        QTest::newRow("list") << "messageList";
        QTest::newRow("app bar") << "notesButton";
    }
    void pageKeysScrollFromAnywhere() {
        QFETCH(QString, from);
        addEntries(60);
        QQuickItem* focus = textOf(from) ? textOf(from) : item(from);
        QVERIFY(focus);
        focus->forceActiveFocus();
        const double end = contentY();
        const double page = list()->height();
        QTest::keyClick(window_, Qt::Key_PageUp);
        QVERIFY2(end - contentY() > page / 2 && end - contentY() < page,
                 qPrintable(QString::number(end - contentY())));
        QTest::keyClick(window_, Qt::Key_PageUp);
        QVERIFY(end - contentY() > page);
        QVERIFY(focus->hasActiveFocus());
        QTRY_VERIFY(item("jumpToNewest"));
        QVERIFY(saveScreenshot(window_, "chat_page_up_from_" + QString(QTest::currentDataTag())));

        QQuickItem* read = nullptr;
        for (QQuickItem* text : visibleNamed(window_->contentItem(), "messageText"))
            read = !read && inView(text) ? text : read;
        QVERIFY(read);
        const double top = read->mapToScene({}).y();
        screen_->setState(ScreenArea::Timeline, [&] {
            context().messageService.addMessage(std::make_shared<ChatMessage>(
                ChatMessageFields{.type = "assistant", .text = "Entry 61"}));
        });
        QTRY_COMPARE(timeline().model()->rowCount(), 61);
        QTRY_VERIFY(drawn(window_));
        QCOMPARE(read->mapToScene({}).y(), top);

        for (int press = 0; press < 5 && !atNewest(); ++press)
            QTest::keyClick(window_, Qt::Key_PageDown);
        QVERIFY(atNewest());
        QTRY_VERIFY(!item("jumpToNewest"));
        screen_->setState(ScreenArea::Timeline, [&] {
            context().messageService.addMessage(std::make_shared<ChatMessage>(
                ChatMessageFields{.type = "assistant", .text = "Entry 62"}));
        });
        QTRY_VERIFY(textOf("Entry 62") && inView(textOf("Entry 62")));
        QTRY_VERIFY(atNewest());
    }

    // Ctrl+Home goes to the oldest entry loaded and Ctrl+End to the newest while a message or
    // the list itself has the keyboard; Up and Down scroll the list by a step while the list
    // has it. In the message input all of these stay the input's: Up and Down move its cursor.
    void endKeysGoToTheEnds_data() {
        QTest::addColumn<QString>("from");
        QTest::newRow("message") << "Entry 60";
        QTest::newRow("list") << "messageList";
        QTest::newRow("input") << "messageInput";
    }
    void endKeysGoToTheEnds() {
        QFETCH(QString, from);
        addEntries(60);
        QQuickItem* focus = textOf(from) ? textOf(from) : item(from);
        QVERIFY(focus);
        focus->forceActiveFocus();

        if (from == "messageInput") {
            const QString typed = "first line\nsecond line\nthird line";
            const double height = list()->height();
            timeline().messageController()->setText(typed);
            // The input grows by two lines, and the list gives them up.
            QTRY_VERIFY(list()->height() < height);
            QTRY_VERIFY(atNewest());
            const double end = contentY();
            input()->setProperty("cursorPosition", typed.size());
            QTest::keyClick(window_, Qt::Key_Up);
            QVERIFY(input()->property("cursorPosition").toInt() < typed.size());
            QTest::keyClick(window_, Qt::Key_Home, Qt::ControlModifier);
            QCOMPARE(input()->property("cursorPosition").toInt(), 0);
            QTest::keyClick(window_, Qt::Key_Down);
            QVERIFY(input()->property("cursorPosition").toInt() > 0);
            QTest::keyClick(window_, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(input()->property("cursorPosition").toInt(), typed.size());
            QCOMPARE(contentY(), end);
            QCOMPARE(timeline().messageController()->text(), typed);
            return;
        }
        const double end = contentY();
        QTest::keyClick(window_, Qt::Key_Home, Qt::ControlModifier);
        QTRY_VERIFY(list()->property("atYBeginning").toBool());
        QTRY_VERIFY(textOf("Entry 1") && inView(textOf("Entry 1")));
        QTRY_VERIFY(item("jumpToNewest"));
        QVERIFY(saveScreenshot(window_, "chat_oldest_from_" + QString(QTest::currentDataTag())));
        QTest::keyClick(window_, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(atNewest());
        QTRY_VERIFY(!item("jumpToNewest"));
        QVERIFY(textOf("Entry 60") && inView(textOf("Entry 60")));
        if (from == "messageList") {
            QTest::keyClick(window_, Qt::Key_Up);
            const double step = end - contentY();
            QVERIFY2(step > 20 && step < list()->height() / 4, qPrintable(QString::number(step)));
            QTest::keyClick(window_, Qt::Key_Up);
            QCOMPARE(end - contentY(), 2 * step);
            QTest::keyClick(window_, Qt::Key_Down);
            QCOMPARE(end - contentY(), step);
            QVERIFY(list()->hasActiveFocus());
        }
    }

    // A message sent while a reply streams sits under the reply, which goes on growing above it:
    // in no frame that is drawn does the reply's bubble reach over the message.
    void aReplyGrowsAboveAMessageTypedAhead() {
        std::shared_ptr<ChatMessage> reply;
        const QString paragraph =
            "A paragraph of the reply that goes on growing, line by line.\n\n";
        screen_->setState(ScreenArea::Timeline, [&] {
            reply = std::make_shared<ChatMessage>(
                ChatMessageFields{.type = "assistant_streaming", .text = paragraph.repeated(40)});
            context().messageService.addMessage(reply);
            context().messageService.addMessage(std::make_shared<ChatMessage>(
                ChatMessageFields{.isUser = true, .type = "user", .text = "typed ahead"}));
        });
        const auto frameOf = [&](bool user) -> QQuickItem* {
            for (QQuickItem* frame : visibleNamed(window_->contentItem(), "bubbleFrame")) {
                if (frame->parentItem()->property("isUser").toBool() == user)
                    return frame;
            }
            return nullptr;
        };
        QTRY_VERIFY(frameOf(true) && frameOf(false));
        double overlap = 0;
        int frames = 0;
        const auto measure = connect(
            window_, &QQuickWindow::beforeSynchronizing, this,
            [&] {
                QQuickItem* mine = frameOf(true);
                QQuickItem* theirs = frameOf(false);
                if (!mine || !theirs)
                    return;
                ++frames;
                const double bottom = theirs->mapToScene({0, theirs->height()}).y();
                overlap = std::max(overlap, bottom - mine->mapToScene({}).y());
            },
            Qt::DirectConnection);
        for (int step = 0; step < 60; ++step) {
            QSignalSpy frame(window_, &QQuickWindow::frameSwapped);
            screen_->setState(ScreenArea::Timeline,
                              [&] { reply->appendText(u"More of the reply, word after word. "); });
            QVERIFY(frame.wait());
        }
        disconnect(measure);
        QVERIFY(frames > 20);
        QVERIFY2(overlap <= 0, qPrintable(QString::number(overlap)));
        QVERIFY(saveScreenshot(window_, "chat_reply_above_typed_ahead"));
    }

    // A selection inside a long reply changes only what it covers: the paragraphs above it are
    // drawn as before, not a second time over themselves.
    void aSelectionRedrawsNothingAboveIt() {
        QString markdown;
        for (int k = 0; k < 400; ++k)
            markdown += QString("Paragraph %1 of a long reply, with some words that wrap onto a "
                                "second line of the bubble when the window is not wide.\n\n")
                            .arg(k);
        screen_->setState(ScreenArea::Timeline, [&] {
            context().messageService.addMessage(std::make_shared<ChatMessage>(
                ChatMessageFields{.type = "assistant", .text = markdown}));
        });
        QQuickItem* view = nullptr;
        QTRY_VERIFY((view = item("messageText")));
        QQuickItem* list = item("messageList");
        QTRY_VERIFY(list->property("atYEnd").toBool());
        // Up into the reply with the wheel, as a reader does: the text view then draws the
        // blocks that come into view above the ones it drew.
        const QPoint middle = list->mapToScene({list->width() / 2, list->height() / 2}).toPoint();
        for (int notch = 0; notch < 25; ++notch) {
            QWheelEvent wheel(middle, window_->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QSignalSpy frame(window_, &QQuickWindow::frameSwapped);
            QGuiApplication::sendEvent(window_, &wheel);
            QVERIFY(frame.wait());
        }
        QTRY_VERIFY(!list->property("moving").toBool());
        QTRY_VERIFY(drawn(window_));
        const QImage before = window_->grabWindow();
        // A drag across the start of a paragraph in the lower quarter of the list.
        const int y = int(list->mapToScene({0, list->height() * 0.75}).y());
        const int x = int(view->mapToScene({}).x()) + 80;
        QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, {x, y});
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(window_, {x + 20 * step, y + 2}, 10);
        QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, {x + 200, y + 2});
        QTRY_VERIFY(!view->property("selectedText").toString().isEmpty());
        QTRY_VERIFY(drawn(window_));
        const QImage after = window_->grabWindow();
        // Scrolled up with the wheel, the text view may leave a strip at the list's top undrawn
        // until the next change; the comparison starts under it.
        const int listTop = int(list->mapToScene({}).y()) + 40;
        const int selectionTop = y - 40;
        int differing = 0;
        for (int y = listTop; y < selectionTop; ++y)
            for (int x = 0; x < before.width(); ++x)
                differing += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        before.save(QStringLiteral(SCREENSHOT_DIR "/chat_selection_before.png"));
        QVERIFY(saveScreenshot(window_, "chat_selection_after"));
        QCOMPARE(differing, 0);
    }

    // A long reply is drawn in two views while it streams: the part that no append changes any
    // more, and the rest. Once it ends, one view shows all of it, at the same height.
    void aLongStreamingReplyIsShownInTwoParts() {
        QString markdown;
        for (int k = 0; markdown.size() < 30 * 1024; ++k)
            markdown += QString("Paragraph %1 of a long reply, with a [link](https://example.org) "
                                "and `code`.\n\n- an item\n- another item\n\n"
                                "```\nint x = %1;\n```\n\n")
                            .arg(k);
        std::shared_ptr<ChatMessage> reply;
        screen_->setState(ScreenArea::Timeline, [&] {
            reply = std::make_shared<ChatMessage>(
                ChatMessageFields{.type = "assistant_streaming", .text = markdown.first(2000)});
            context().messageService.addMessage(reply);
        });
        const auto shown = [&](const char* name) -> QQuickItem* {
            const QList<QQuickItem*> views = visibleNamed(window_->contentItem(), name);
            return views.size() == 1 ? views.first() : nullptr;
        };
        QTRY_VERIFY(shown("messageText"));
        QVERIFY(!shown("messageTextTail"));
        for (qsizetype end = 10000; end < markdown.size() + 5000; end += 5000) {
            screen_->setState(ScreenArea::Timeline, [&] {
                reply->setText(markdown.first(std::min(end, markdown.size())));
            });
            QTRY_VERIFY(shown("messageTextTail"));
            QTRY_COMPARE(shown("messageText")->property("markdown").toString() +
                             shown("messageTextTail")->property("markdown").toString(),
                         reply->text());
        }
        QQuickItem* head = shown("messageText");
        QQuickItem* tail = shown("messageTextTail");
        QVERIFY(head->property("markdown").toString().size() > StreamingSplit::kTailLimit);
        QVERIFY(tail->property("markdown").toString().size() <= StreamingSplit::kTailLimit);
        // The tail goes on under the head, in the same column; the height they take together is
        // checked against that of the whole below.
        QTRY_VERIFY(tail->mapToScene({}).y() >= head->mapToScene({0, head->height()}).y());
        QCOMPARE(tail->mapToScene({}).x(), head->mapToScene({}).x());
        QVERIFY(saveScreenshot(window_, "chat_streaming_in_two_parts"));

        // Copy Message from the tail copies the whole reply.
        QMetaObject::invokeMethod(tail, "openMenu", Q_ARG(QVariant, 10.0), Q_ARG(QVariant, 10.0),
                                  Q_ARG(QVariant, 0));
        QTRY_VERIFY(visibleTexts(window_->contentItem(), "Copy Message").size() > 0);
        click(window_, visibleTexts(window_->contentItem(), "Copy Message").first());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), reply->text());

        // The head takes the tail's text with the frame after the reply ends, when the tail goes.
        QQuickItem* frame = head;
        while (frame->objectName() != "bubbleFrame")
            frame = frame->parentItem();
        const double height = frame->height();
        QSignalSpy headRendered(head, SIGNAL(rendered()));
        screen_->setState(ScreenArea::Timeline,
                          [&] { context().messageService.finalizeStreamingMessage(); });
        QTRY_VERIFY(!shown("messageTextTail"));
        QCOMPARE(head->property("markdown").toString(), markdown);
        QTRY_VERIFY(headRendered.count() > 0);
        QCOMPARE(frame->height(), height);
    }

    // The tail of a right-to-left reply lines up with its head on the right.
    void aRightToLeftTailLinesUpWithItsHead() {
        QString markdown;
        for (int k = 0; markdown.size() < 12 * 1024; ++k)
            markdown += QString("פסקה %1 של תשובה ארוכה.\n\n").arg(k);
        screen_->setState(ScreenArea::Timeline, [&] {
            context().messageService.addMessage(std::make_shared<ChatMessage>(
                ChatMessageFields{.type = "assistant_streaming", .text = markdown}));
        });
        QTRY_VERIFY(item("messageTextTail"));
        QQuickItem* head = item("messageText");
        QQuickItem* tail = item("messageTextTail");
        QVERIFY(head->property("rtl").toBool() && tail->property("rtl").toBool());
        QTRY_COMPARE(tail->mapToScene({tail->width(), 0}).x(),
                     head->mapToScene({head->width(), 0}).x());
        QVERIFY(saveScreenshot(window_, "chat_streaming_rtl_tail"));
    }

    // Every script of the "/rtl" reply is drawn in every style the renderer has, with the fonts
    // of this process: the reply itself, and each script in each style. A missing glyph is the
    // font's empty box.
    void everyScriptIsDrawnInEveryStyle() {
        const QString fonts = qEnvironmentVariable("TARVO_TEST_FONTS", "installed");
        // Tall enough for the reply and the three texts: the list builds only the rows in view.
        window_->resize(1000, 2400);
        send("/rtl");
        waitForReply();
        QVERIFY(saveScreenshot(window_, "chat_scripts_reply_" + fonts));
        const QStringList samples = {"Tarvo writes", "עברית כתובה", "العربية مكتوبة"};
        screen_->setState(ScreenArea::Timeline, [&] {
            for (const QString& s : samples) {
                context().messageService.addMessage(std::make_shared<ChatMessage>(ChatMessageFields{
                    .type = "assistant",
                    .text = QString("# %1\n\n%1 *%1* **%1** ***%1*** [%1](https://example.org)\n\n"
                                    "`%1` *`%1`* **`%1`** ***`%1`***\n\n"
                                    "1. %1\n- [ ] %1\n\n> %1 *%1*\n\n```\n%1\n```")
                                .arg(s)}));
            }
        });
        QStringList missing;
        const auto drawnGlyphs = [&] {
            missing.clear();
            int drawn = 0;
            for (QQuickItem* view : visibleNamed(window_->contentItem(), "messageText")) {
                const QTextDocument* document =
                    view->property("textDocument").value<QQuickTextDocument*>()->textDocument();
                for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                    const QTextLayout* layout = block.layout();
                    for (int line = 0; line < layout->lineCount(); ++line) {
                        for (const QGlyphRun& run : layout->lineAt(line).glyphRuns()) {
                            const auto glyphs = run.glyphIndexes();
                            drawn += int(glyphs.size());
                            if (glyphs.contains(0))
                                missing << block.text() + " (" + run.rawFont().familyName() + " " +
                                               run.rawFont().styleName() + ")";
                        }
                    }
                }
            }
            return drawn;
        };
        // The reply and the three texts, each drawn.
        QTRY_VERIFY(drawnGlyphs() > 800);
        QVERIFY(saveScreenshot(window_, "chat_scripts_styles_" + fonts));
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join("\n")));
    }

    // The same with only the fonts that the package brings, as on an install without its
    // recommended packages, and with DejaVu's oblique faces too, which lack Arabic and which many
    // desktops have. Each runs in a process of its own, since a process reads its fonts once.
    void everyScriptIsDrawnWithThePackagesFonts_data() {
        QTest::addColumn<QStringList>("packages");
        const QStringList own = QString(TARVO_FONT_PACKAGES).split(' ');
        QTest::newRow("package") << own;
        QTest::newRow("package_and_oblique") << own + QStringList{"fonts-dejavu-extra"};
    }
    void everyScriptIsDrawnWithThePackagesFonts() {
        QFETCH(QStringList, packages);
        QTemporaryDir fonts;
        QVERIFY(fonts.isValid());
        QProcess list;
        list.start("dpkg-query", QStringList{"-L"} + packages);
        QVERIFY(list.waitForFinished());
        QCOMPARE(list.exitCode(), 0);
        int files = 0;
        for (const QString& path : QString::fromUtf8(list.readAllStandardOutput()).split('\n')) {
            if (path.endsWith(".ttf") || path.endsWith(".otf"))
                files += QFile::link(path, fonts.filePath(QFileInfo(path).fileName())) ? 1 : 0;
        }
        QVERIFY(files > 0);
        // Only these fonts, with the system's rules for which family stands for "sans-serif".
        QFile config(fonts.filePath("fonts.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QString("<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>%1</dir>\n"
                             "<cachedir>%1/cache</cachedir>\n"
                             "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                             "</fontconfig>\n")
                         .arg(fonts.path())
                         .toUtf8());
        config.close();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FONTCONFIG_FILE", config.fileName());
        environment.insert("TARVO_TEST_FONTS", QTest::currentDataTag());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"everyScriptIsDrawnInEveryStyle"});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
    }

    // A tooltip's text stands out from its background by at least 4.5 to 1, wherever it is
    // shown; a click on its button, which opens a dialog here, takes it away.
    void toolTipsAreLegibleAndLeaveWithAClick() {
        click(window_, item("notesButton"));
        QTRY_VERIFY(screen_->notes()->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes(), kWaitMs);
        QTRY_VERIFY(item("createNote"));
        QQuickItem* button = item("createNote");
        QTRY_COMPARE(window_->findChild<QObject*>("notesDrawer")->property("position").toReal(),
                     1.0);
        // The pointer rests on the button, as on a desktop whose buttons take hover.
        button->setProperty("hoverEnabled", true);
        const QPoint on = button->mapToScene({button->width() / 2, button->height() / 2}).toPoint();
        QTest::mouseMove(window_, on);
        const QString tip = button->property("tip").toString();
        QTRY_VERIFY(toolTip(tip));
        QQuickItem* shown = toolTip(tip);
        QTRY_COMPARE(shown->parentItem()->opacity(), 1.0);
        QVERIFY(saveScreenshot(window_, "chat_tooltip"));

        // The text's colour against the background as drawn, beside the text.
        const QImage drawn = window_->grabWindow();
        const QRectF box = shown->parentItem()->mapRectToScene(shown->parentItem()->boundingRect());
        const QColor background = drawn.pixelColor(QPoint(box.left() + 3, box.center().y()));
        const QColor text = shown->property("color").value<QColor>();
        const auto luminance = [](const QColor& c) {
            const auto linear = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) +
                   0.0722 * linear(c.blueF());
        };
        const double lighter = std::max(luminance(background), luminance(text));
        const double darker = std::min(luminance(background), luminance(text));
        const double contrast = (lighter + 0.05) / (darker + 0.05);
        QVERIFY2(
            contrast >= 4.5,
            qPrintable(QString("%1 on %2: %3").arg(text.name(), background.name()).arg(contrast)));

        QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, on);
        QTRY_VERIFY(window_->findChild<QObject*>("inputDialog")->property("opened").toBool());
        QTRY_VERIFY(!toolTip(tip));
        QVERIFY(saveScreenshot(window_, "chat_tooltip_after_dialog"));
    }

    void everyKindOfEntry() {
        // Tall enough for every entry: the list builds only the rows in view.
        window_->resize(1000, 1600);
        auto& store = context().messageService;
        const auto add = [&](ChatMessageFields fields) {
            store.addMessage(std::make_shared<ChatMessage>(std::move(fields)));
        };
        screen_->setState(ScreenArea::Timeline, [&] {
            add({.isUser = true,
                 .type = "user",
                 .text = "A question, **bold**",
                 .timestamp = "2024-05-02 08:30:00"});
            add({.type = "compressed_context", .text = "ignored"});
            add({.type = "tool_request", .toolInfo = Json{{"tools", Json::array()}}});
            add({.type = "tool_request",
                 .toolInfo = Json{{"tools",
                                   {Json{{"tool", "read_file"}, {"input", "{\"pa"}},
                                    Json{{"tool", "web_search"}}, Json{{"tool", "x"}}}}}});
            add({.type = "tool_result",
                 .toolInfo = Json{{"tool", "read_file"}, {"is_error", true}},
                 .text = "No such file"});
            add({.type = "tool_approval_request",
                 .approvalData = Json{{"arguments", Json{{"to", "ada@example.com"}}}}});
            add({.type = "error", .text = "Error sending message: closed"});
            add({.type = "info", .text = "Reconnected"});
            add({.type = "assistant",
                 .text = "שלום, זו תשובה",
                 .timestamp = "2024-05-02 08:31:00",
                 .tokenUsage = Json{{"new_tokens", 12}, {"cache_read_tokens", 3}}});
            add({.type = "assistant", .text = "Run:\n\n```\nls\n```"});
            add({.isUser = true, .type = "user", .text = "Above\n\n---\n\nbelow"});
        });
        QTRY_COMPARE(texts("Conversation Compressed"), 1);
        QCOMPARE(texts("Using a tool..."), 1);
        QCOMPARE(texts("(Read File, Web Search, ...)..."), 1);
        QCOMPARE(texts("Read File (Error)"), 1);
        QCOMPARE(texts("Unknown Tool needs approval to execute."), 1);
        QVERIFY(!item("approveButton")->isEnabled());
        QVERIFY(!item("rejectButton")->isEnabled());
        QCOMPARE(texts("Error sending message: closed"), 1);
        QCOMPARE(texts("Reconnected"), 1);
        // A bubble hugs its lines, but takes the whole width where a code box or a rule would
        // paint past its frame.
        const auto view = [&](const QString& markdown) -> QQuickItem* {
            for (QQuickItem* view : visibleNamed(window_->contentItem(), "messageText")) {
                if (view->property("markdown").toString() == markdown)
                    return view;
            }
            return nullptr;
        };
        const auto bubble = [&](const QString& markdown) {
            QQuickItem* frame = view(markdown);
            while (frame && frame->objectName() != "bubbleFrame")
                frame = frame->parentItem();
            return frame;
        };
        const auto frameWidth = [&](const QString& markdown) {
            QQuickItem* frame = bubble(markdown);
            return frame ? frame->width() : -1.0;
        };
        const double listWidth = item("messageList")->width();
        QTRY_COMPARE(frameWidth("Run:\n\n```\nls\n```"), listWidth);
        QCOMPARE(frameWidth("Above\n\n---\n\nbelow"), listWidth - 40);
        const double shortWidth = frameWidth("A question, **bold**");
        QVERIFY2(shortWidth > 0 && shortWidth < listWidth / 2,
                 qPrintable(QString::number(shortWidth)));

        // The other entries (tool panels, the approval card, the error and the notice) take the
        // list's width, each inside its row: a row is as tall as what it holds, so that no entry
        // reaches into the next.
        const auto fillsItsRow = [&](QQuickItem* entry) {
            auto* rows = list()->property("contentItem").value<QQuickItem*>();
            QQuickItem* row = entry;
            while (row && row->parentItem() != rows)
                row = row->parentItem();
            const QRectF shown = entry->mapRectToItem(row, entry->boundingRect());
            return row && shown.width() == listWidth &&
                   QRectF(0, 0, row->width(), row->height()).contains(shown);
        };
        QList<QQuickItem*> entries{item("approvalCard"), item("errorText")->parentItem(),
                                   item("infoText")->parentItem()};
        QQuickItem* resultHeader = nullptr;
        for (QQuickItem* header : visibleNamed(window_->contentItem(), "toolPanelHeader")) {
            entries << header->parentItem();
            if (header->parentItem()->property("title").toString() == "Read File (Error)")
                resultHeader = header;
        }
        QCOMPARE(entries.size(), 6);
        for (QQuickItem* entry : entries)
            QVERIFY2(fillsItsRow(entry), entry->metaObject()->className());
        QVERIFY(resultHeader);
        QVERIFY(saveScreenshot(window_, "chat_every_kind"));

        // A short bubble's text reached with the keyboard shows its frame inside the bubble, on
        // either side.
        for (const QString& markdown :
             {QString("A question, **bold**"), QString("שלום, זו תשובה")}) {
            QQuickItem* text = view(markdown);
            text->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(text->property("showsKeyboardFocus").toBool());
            const auto* focusFrame = text->findChild<QQuickItem*>("keyboardFocusFrame");
            QVERIFY(focusFrame && focusFrame->isVisible());
            const QRectF shown = focusFrame->mapRectToScene(focusFrame->boundingRect());
            const QRectF frame = bubble(markdown)->mapRectToScene(bubble(markdown)->boundingRect());
            QVERIFY2(frame.contains(shown), qPrintable(markdown));
            QVERIFY(shown.width() > frame.width() - 16);
        }
        QVERIFY(saveScreenshot(window_, "chat_keyboard_focus"));

        // An entry that opens grows its row with it.
        QQuickItem* result = resultHeader->parentItem();
        const double closedHeight = result->height();
        QMetaObject::invokeMethod(resultHeader, "clicked");
        QTRY_VERIFY(result->height() > closedHeight);
        QTRY_VERIFY(fillsItsRow(result));
    }

    // The input and the dialog's field write in the direction of their text's first character,
    // which lays the text out, not only aligns it: a digit or a quote mark before Hebrew or Arabic
    // keeps it left to right, and the text that goes out carries no marks of the view's.
    void theFieldsWriteInTheDirectionOfTheirFirstCharacter_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rightToLeft");
        for (const QString field : {"input", "dialog"}) {
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(field + ", " + name)) << field;
            };
            row("a digit, then Arabic") << QString("1 مرحبا") << false;
            row("a quote mark, then Hebrew") << QString("> שלום עולם") << false;
            row("Hebrew, then Latin") << QString("שלום abc") << true;
            row("Arabic, then Latin") << QString("مرحبا abc") << true;
            row("an Arabic digit, then Latin") << QString("١ abc") << true;
        }
        QTest::newRow("input, a quoted Hebrew selection") << "quote"
                                                          << "שלום עולם" << false;
    }
    void theFieldsWriteInTheDirectionOfTheirFirstCharacter() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, rightToLeft);
        QQuickItem* shown = input();
        TextController* controller = timeline().messageController();
        QString expected = text;
        if (field == "dialog") {
            click(window_, item("appBarTitle"));
            QTRY_VERIFY(window_->findChild<QObject*>("inputDialog")->property("opened").toBool());
            shown = item("dialogField");
            QTRY_VERIFY(shown->hasActiveFocus());
            controller = screen_->dialog()->field();
            QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
            typeText(window_, text);
        } else if (field == "quote") {
            timeline().addSelectedTextAsBlockquoteWithText(text);
            expected = "> " + text + "\n\n";
        } else {
            shown->forceActiveFocus();
            typeText(window_, text);
        }
        QCOMPARE(controller->text(), expected);
        QCOMPARE(startsAtRight(shown), rightToLeft);
        const QString name =
            QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "_");
        QVERIFY(saveScreenshot(window_, "chat_direction_" + name));
    }

    // Undo takes the input's direction back with the edit that turned it, and Redo brings both
    // again: the direction is no step of its own.
    void theInputsDirectionIsUndoneWithItsText() {
        input()->forceActiveFocus();
        typeText(window_, "1 abc");
        QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
        typeText(window_, "שלום");
        QVERIFY(startsAtRight(input()));
        TextController* controller = timeline().messageController();
        for (int step = 0; step < 3 && controller->text() != "1 abc"; ++step)
            QTest::keySequence(window_, QKeySequence::Undo);
        QCOMPARE(controller->text(), QString("1 abc"));
        QVERIFY(!startsAtRight(input()));
        for (int step = 0; step < 3 && controller->text() != "שלום"; ++step)
            QTest::keySequence(window_, QKeySequence::Redo);
        QCOMPARE(controller->text(), QString("שלום"));
        QVERIFY(startsAtRight(input()));
    }

    // After a Hebrew message is sent, the empty input's caret waits at the left, where its hint
    // starts.
    void theEmptyInputAfterAHebrewMessageStartsAtTheLeft() {
        send("שלום");
        QTRY_COMPARE_WITH_TIMEOUT(messages("שלום"), 1, kWaitMs);
        QCOMPARE(timeline().messageController()->text(), QString());
        QVERIFY(input()->hasActiveFocus());
        const QRectF caret = input()->property("cursorRectangle").toRectF();
        QVERIFY2(caret.x() < input()->width() / 2, qPrintable(QString::number(caret.x())));
        QVERIFY(saveScreenshot(window_, "chat_direction_empty_after_hebrew"));
    }

    void bannersStandTogether() {
        auto& state = context().appState->connectionState;
        screen_->setState(kChannelAreas, [&] {
            state.isReconnecting = true;
            state.nextReconnectTime = clock_.now().addMSecs(75'900);
            state.isRateLimited = true;
            state.rateLimitRetryTime = clock_.now().addMSecs(75'900);
            state.rateLimitAttempt = 2;
            state.rateLimitMaxAttempts = 5;
            state.rateLimitMessage = "Too many requests.\nSlow down.\nA third line.";
            state.hasServerError = true;
            state.serverErrorMessage = "Upstream failed";
        });
        QTRY_COMPARE(texts("Connection lost. Retrying in 75 seconds..."), 1);
        QCOMPARE(texts("Rate limit exceeded. Retrying in 1m 15s... (Attempt 2/5)"), 1);
        QCOMPARE(texts("Server error occurred."), 1);
        QCOMPARE(texts("Upstream failed"), 1);
        QVERIFY(item("reconnectNow") && item("retry"));
        // Blocked: the input waits.
        QCOMPARE(input()->property("placeholderText").toString(), QString("Loading..."));
        QVERIFY(!input()->isEnabled());
        QVERIFY(saveScreenshot(window_, "chat_banners"));
        // The countdown moves with the screen's timers.
        screen_->setState(kChannelAreas,
                          [&] { state.nextReconnectTime = clock_.now().addMSecs(59'500); });
        QTRY_COMPARE(texts("Connection lost. Retrying in 59 seconds..."), 1);
    }

    // The service's error message reads left to right, whatever script it starts with.
    void aServerErrorReadsLeftToRight_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("Hebrew") << "שגיאה בשרת: upstream failed";
        QTest::newRow("Arabic") << "خطأ في الخادم: upstream failed";
        QTest::newRow("a digit, then Arabic") << "500 خطأ في الخادم";
    }
    void aServerErrorReadsLeftToRight() {
        QFETCH(QString, message);
        screen_->setState(kChannelAreas, [&] {
            context().appState->connectionState.hasServerError = true;
            context().appState->connectionState.serverErrorMessage = message;
        });
        QTRY_VERIFY(item("serverErrorMessage"));
        QQuickItem* shown = item("serverErrorMessage");
        QCOMPARE(shown->property("text").toString(), message);
        QVERIFY(!startsAtRight(shown));
        QVERIFY(saveScreenshot(window_,
                               "chat_server_error_" +
                                   QString(QTest::currentDataTag()).replace(' ', '_').remove(',')));
    }

    // The spinner of a loading history stands in the middle of the chat's column, once the
    // window has laid it out.
    void theHistoryProgressIsCentred() {
        screen_->setState(kChannelAreas,
                          [&] { context().conversationService.isLoadingHistory = true; });
        QTRY_VERIFY(item("historyProgress"));
        QQuickItem* spinner = item("historyProgress");
        QQuickItem* body = item("chatBody");
        QTRY_COMPARE(spinner->mapToScene({spinner->width() / 2, 0}).x(),
                     body->mapToScene({body->width() / 2, 0}).x());
        QVERIFY(saveScreenshot(window_, "chat_history_progress"));
    }

    // The log viewer's content is 400 high; it opens at the newest line, every time, and long
    // lines wrap inside it.
    void theLogViewerOpensAtTheNewestLine() {
        qputenv("XDG_STATE_HOME", (data_.path() + "/state").toUtf8());
        AppLogger::initialize();
        for (int line = 0; line < 300; ++line)
            AppLogger::info(QString("Line %1 of the log").arg(line));
        const QString longLine = "A long line:" + QString(" word").repeated(150) + " end";
        AppLogger::info(longLine);
        AppLogger::info("The newest line");

        QObject* viewer = window_->findChild<QObject*>("logViewer");
        QQuickItem* text = nullptr;
        // Where the text draws the character at `position`, in the window.
        const auto shownAt = [&](qsizetype position) {
            QRectF rect;
            QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, rect),
                                      Q_ARG(int, int(position)));
            return text->mapRectToScene(rect);
        };
        for (int opening = 0; opening < 2; ++opening) {
            screen_->showLogs();
            QTRY_VERIFY(viewer->property("opened").toBool());
            QQuickItem* content = item("logsContent");
            text = item("logsText");
            QVERIFY(content && text);
            QCOMPARE(content->height(), 400.0);
            const QString all = text->property("text").toString();
            const QRectF view = content->mapRectToScene(content->boundingRect());
            const qsizetype newest = all.lastIndexOf("The newest line");
            QTRY_VERIFY(view.contains(shownAt(newest + 15)));
            QVERIFY(!view.contains(shownAt(0)));
            // The long line takes several lines of the view's width.
            const qsizetype start = all.lastIndexOf(longLine);
            QVERIFY(shownAt(start + longLine.size()).top() > shownAt(start).bottom());
            QVERIFY(text->width() <= content->width());
            QVERIFY(text->property("contentWidth").toReal() <= text->width());
            QVERIFY(saveScreenshot(window_, QString("chat_log_viewer_%1").arg(opening)));
            // Scrolled to the top and closed, it opens at the end again.
            text->parentItem()->parentItem()->setProperty("contentY", 0);
            QTRY_VERIFY(!view.contains(shownAt(newest)));
            click(window_, visibleTexts(window_->contentItem(), "Close").first());
            QTRY_VERIFY(!viewer->property("visible").toBool());
        }
    }

    // Enter, the keypad's Enter and Space press the button that has the keyboard, once.
    void keysPressTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        const QList<std::pair<QString, int>> keys = {
            {"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
        for (const QString button :
             {"retry", "reconnectNow", "sendButton", "jumpToNewest", "rejectButton", "dialogSubmit",
              "createNote", "drawerButton", "notesButton", "moreButton"}) {
            for (const auto& [name, key] : keys)
                QTest::newRow(qPrintable(button + ", " + name)) << button << key;
        }
    }
    void keysPressTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        auto& state = context().appState->connectionState;
        if (button == "retry") {
            timeline().messageController()->setText("Once again");
            screen_->setState(kChannelAreas, [&] { state.hasServerError = true; });
        } else if (button == "reconnectNow") {
            screen_->setState(kChannelAreas, [&] {
                state.isReconnecting = true;
                state.nextReconnectTime = clock_.now().addSecs(60);
            });
        } else if (button == "sendButton") {
            timeline().messageController()->setText("Once again");
        } else if (button == "jumpToNewest") {
            addEntries(40);
            wheelUp(5);
        } else if (button == "rejectButton") {
            screen_->setState(ScreenArea::Timeline, [&] {
                context().messageService.addMessage(std::make_shared<ChatMessage>(
                    ChatMessageFields{.type = "tool_approval_request",
                                      .approvalData = Json{{"tool_call_id", "call-1"},
                                                           {"tool_name", "send_email"}}}));
            });
        } else if (button == "dialogSubmit") {
            click(window_, item("appBarTitle"));
            QTRY_VERIFY(window_->findChild<QObject*>("inputDialog")->property("opened").toBool());
        } else if (button == "createNote") {
            QTest::keyClick(window_, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->browser()->showCreateButton(), kWaitMs);
        }
        QTRY_VERIFY(item(button) && item(button)->isEnabled());
        item(button)->forceActiveFocus(Qt::TabFocusReason);
        log_.mark();
        QTest::keyClick(window_, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        const auto sent = [&] {
            int count = 0;
            for (const auto& entry : context().messageService.messages)
                count += entry->isUser() && entry->text() == "Once again" ? 1 : 0;
            return count;
        };
        if (button == "retry") {
            QTRY_COMPARE(sent(), 1);
            QVERIFY(!state.hasServerError);
        } else if (button == "reconnectNow") {
            QTRY_COMPARE(log_.count("[WS] User pressed 'Reconnect Now' button"), 1);
        } else if (button == "sendButton") {
            QTRY_COMPARE(sent(), 1);
        } else if (button == "jumpToNewest") {
            QTRY_VERIFY(atNewest());
        } else if (button == "rejectButton") {
            QTRY_VERIFY(!item("rejectButton"));
            QCOMPARE(log_.count("[WS] Sent WebSocket message: tool_approval_response"), 1);
        } else if (button == "dialogSubmit") {
            QTRY_VERIFY(!screen_->dialog()->visible());
        } else if (button == "createNote") {
            QTRY_VERIFY(screen_->dialog()->visible());
        } else if (button == "drawerButton") {
            QTRY_VERIFY(screen_->conversations()->isDrawerOpen());
        } else if (button == "notesButton") {
            QTRY_VERIFY(screen_->notes()->isOpen());
        } else {
            QTRY_VERIFY(window_->findChild<QObject*>("moreMenu")->property("opened").toBool());
        }
        // Shows that the key sends no second time within the time.
        QTest::qWait(50);
        QVERIFY(sent() <= 1);
    }

    // When a banner with an action comes and takes the input away, the keyboard goes from the
    // input to the action, which shows that it has it; once the banner goes, the keyboard is
    // back in the input.
    void aBannerActionTakesTheKeyboard_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Retry") << "retry";
        QTest::newRow("Reconnect Now") << "reconnectNow";
    }
    void aBannerActionTakesTheKeyboard() {
        QFETCH(QString, action);
        auto& state = context().appState->connectionState;
        timeline().messageController()->setText("Once again");
        QTRY_VERIFY(input()->hasActiveFocus());
        screen_->setState(kChannelAreas, [&] {
            if (action == "retry") {
                state.hasServerError = true;
                state.serverErrorMessage = "Upstream failed";
            } else {
                state.isReconnecting = true;
                state.nextReconnectTime = clock_.now().addSecs(60);
            }
        });
        QTRY_VERIFY(item(action));
        QVERIFY(!input()->isEnabled());
        QTRY_COMPARE(focused(), action);
        QVERIFY(item(action)->property("visualFocus").toBool());
        QVERIFY(saveScreenshot(window_, "chat_banner_keyboard_" + action));

        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!item(action) && input()->isEnabled(), kWaitMs);
        QTRY_COMPARE(focused(), QString("messageInput"));
    }

    void aSelectionIsQuoted() {
        send("Please quote me");
        waitForReply();
        QQuickItem* reply = nullptr;
        for (QQuickItem* view : visibleNamed(window_->contentItem(), "messageText"))
            reply = view->property("markdown").toString().contains("```") ? view : reply;
        QVERIFY(reply);

        // A text builds its menu when the menu first opens, not with the text. Opened on the
        // reply's code block it copies the code without its fences; opened on other text it
        // does not offer to.
        QVERIFY(!reply->findChild<QObject*>("copyCodeBlock"));
        const auto rightClickOn = [&](const QString& text) {
            const QTextDocument* document =
                reply->property("textDocument").value<QQuickTextDocument*>()->textDocument();
            const int position = document->find(text).selectionStart();
            QVERIFY(position >= 0);
            QRectF rect;
            QMetaObject::invokeMethod(reply, "positionToRectangle", Q_RETURN_ARG(QRectF, rect),
                                      Q_ARG(int, position));
            QTest::mouseClick(window_, Qt::RightButton, Qt::NoModifier,
                              reply->mapToScene(rect.center()).toPoint());
        };
        rightClickOn("#include");
        QTRY_VERIFY(item("copyCodeBlock"));
        QQuickItem* copyCode = item("copyCodeBlock");
        QTRY_VERIFY(copyCode->property("menu").value<QObject*>()->property("opened").toBool());
        QVERIFY(saveScreenshot(window_, "chat_code_menu"));
        click(window_, copyCode);
        QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith("#include <iostream>\n\nint"));
        QVERIFY(!QGuiApplication::clipboard()->text().contains("```"));
        QTRY_VERIFY(!copyCode->isVisible());
        rightClickOn("Formatting");
        QTRY_VERIFY(visibleTexts(window_->contentItem(), "Copy Message").size() > 0);
        QVERIFY(!copyCode->isVisible());
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(visibleTexts(window_->contentItem(), "Copy Message").isEmpty());

        // The Menu key opens it at the caret of the text that has the keyboard. Copy and Quote in
        // Chat wait for a selection; Select All gives them one.
        const auto entriesEnabled = [&] {
            QStringList enabled;
            forEachVisible(window_->contentItem(), [&](QQuickItem* entry) {
                if (entry->inherits("QQuickMenuItem") && entry->isEnabled())
                    enabled << entry->property("text").toString();
            });
            return enabled;
        };
        reply->forceActiveFocus();
        QMetaObject::invokeMethod(reply, "deselect");
        reply->setProperty("cursorPosition", 0);
        QTest::keyClick(window_, Qt::Key_Menu);
        QTRY_COMPARE(entriesEnabled(), QStringList({"Select All", "Copy Message"}));
        click(window_, visibleTexts(window_->contentItem(), "Select All").first());
        QTRY_VERIFY(visibleTexts(window_->contentItem(), "Copy Message").isEmpty());
        reply->forceActiveFocus();
        QTest::keyClick(window_, Qt::Key_Menu);
        QTRY_COMPARE(entriesEnabled(),
                     QStringList({"Copy", "Select All", "Copy Message", "Quote in Chat"}));
        click(window_, visibleTexts(window_->contentItem(), "Copy").first());
        QTRY_VERIFY(QGuiApplication::clipboard()->text().contains("#include <iostream>"));
        QVERIFY(!QGuiApplication::clipboard()->text().contains("```"));
        QTRY_VERIFY(visibleTexts(window_->contentItem(), "Copy Message").isEmpty());

        QMetaObject::invokeMethod(reply, "select", Q_ARG(int, 0), Q_ARG(int, 6));
        QTRY_VERIFY(item("quoteButton"));
        QVERIFY(saveScreenshot(window_, "chat_quote_button"));
        click(window_, item("quoteButton"));
        QTRY_VERIFY(!item("quoteButton"));
        QVERIFY(timeline().messageController()->text().startsWith("> "));
        QVERIFY(input()->hasActiveFocus());
        // The input grew by the quote's lines; the list still shows the newest entry's end.
        QTRY_VERIFY(item("messageList")->property("atYEnd").toBool());
        QVERIFY(!item("jumpToNewest"));
        QVERIFY(saveScreenshot(window_, "chat_quoted"));
    }

    // Every text from outside that a label shows is cut and marked, and read as plain text,
    // whichever way it came: a frame of the channel, a store, a notification.
    void outsideTextsAreShownBounded_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("unexpected frame") << "unexpected" << QStringList{"errorText"};
        QTest::newRow("error frame") << "error" << QStringList{"errorText", "serverErrorMessage"};
        QTest::newRow("rate limit") << "rateLimit" << QStringList{"rateLimitMessage"};
        QTest::newRow("info entry") << "info" << QStringList{"infoText"};
        QTest::newRow("tool request")
            << "toolRequest" << QStringList{"toolTitle", "toolRequestText", "toolSectionName"};
        QTest::newRow("tool result") << "toolResult" << QStringList{"toolTitle"};
        QTest::newRow("approval") << "approval" << QStringList{"approvalText"};
        QTest::newRow("notification") << "notification" << QStringList{"notificationText"};
        QTest::newRow("conversation name")
            << "conversationName" << QStringList{"appBarTitle", "conversationName"};
    }
    void outsideTextsAreShownBounded() {
        QFETCH(QString, where);
        QFETCH(QStringList, items);
        const QString hostile = hostileText();
        const auto frame = [&](Json json) {
            context().channel->messageHandler().handleMessage(QString::fromStdString(json.dump()));
        };
        const auto add = [&](ChatMessageFields fields) {
            screen_->setState(ScreenArea::Timeline, [&] {
                context().messageService.addMessage(
                    std::make_shared<ChatMessage>(std::move(fields)));
            });
        };
        const std::string text = hostile.toStdString();
        const qint64 conversation = *context().conversationService.currentConversationId;
        if (where == "unexpected") {
            frame({{"type", "mystery"}, {"data", text}});
        } else if (where == "error") {
            frame({{"type", "error"}, {"error", text}});
        } else if (where == "rateLimit") {
            frame({{"type", "rate_limit_retry"},
                   {"attempt", 1},
                   {"max_attempts", 3},
                   {"retry_delay_seconds", 30},
                   {"error_message", text}});
        } else if (where == "info") {
            add({.type = "info", .text = hostile});
        } else if (where == "toolRequest") {
            add({.type = "tool_request",
                 .id = "request",
                 .toolInfo = Json{{"tools", {Json{{"tool", text}, {"input", Json::object()}}}}},
                 .text = hostile});
            timeline().setExpanded("request", true);
        } else if (where == "toolResult") {
            add({.type = "tool_result", .toolInfo = Json{{"tool", text}}, .text = "done"});
        } else if (where == "approval") {
            add({.type = "tool_approval_request",
                 .approvalData = Json{{"tool_name", text}, {"arguments", Json::object()}}});
        } else if (where == "notification") {
            context().showError("Failed to save note: 500 " + hostile);
        } else if (where == "conversationName") {
            screen_->setState(ScreenArea::Conversations, [&] {
                context().conversationService.updateConversations({ConversationInfo::fromJson(
                    Json{{"id", conversation}, {"name", text}, {"unread", 0}})});
            });
            QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
            QTRY_VERIFY(screen_->conversations()->isDrawerOpen());
        }
        QQuickItem* root = window_->contentItem();
        for (const QString& name : items) {
            QTRY_VERIFY2(item(name), qPrintable(name));
            const QString shown = item(name)->property("text").toString();
            QVERIFY2(shown.size() < kMaxLabelCharacters + 64, qPrintable(name));
            QVERIFY2(shown.contains("<b>bold</b>"), qPrintable(name));
            QCOMPARE(item(name)->property("textFormat").toInt(), int(Qt::PlainText));
        }
        QTRY_COMPARE(unboundedTexts(root), QStringList());
        QVERIFY(window_->title().size() < kMaxLabelCharacters);
        QVERIFY(saveScreenshot(window_, "chat_bounded_" + where));
    }

    // The quote button stands for the selection on screen: a selection of blanks takes it away,
    // and so does a reload that takes the selected message off the screen.
    void theQuoteButtonGoesWithItsSelection() {
        send("Please quote me");
        waitForReply();
        QQuickItem* reply = nullptr;
        for (QQuickItem* view : visibleNamed(window_->contentItem(), "messageText"))
            if (view->property("markdown").toString().contains("Please quote me"))
                reply = view;
        QVERIFY(reply);
        const auto select = [&](const QString& text) {
            const auto* document = reply->property("textDocument").value<QQuickTextDocument*>();
            const QTextCursor found = document->textDocument()->find(text);
            QVERIFY(!found.isNull());
            QMetaObject::invokeMethod(reply, "select", Q_ARG(int, found.selectionStart()),
                                      Q_ARG(int, found.selectionEnd()));
        };
        select("Formatting");
        QTRY_VERIFY(item("quoteButton"));
        select("   ");
        QTRY_VERIFY(!screen_->textSelection()->visible());
        QTRY_VERIFY(!item("quoteButton"));

        select("Formatting");
        QTRY_VERIFY(item("quoteButton"));
        QTest::keyClick(window_, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->textSelection()->visible(), kWaitMs);
        QTRY_VERIFY(!item("quoteButton"));
        QVERIFY(saveScreenshot(window_, "chat_quote_button_gone"));
    }

    void theDrawerFiltersAndCounts() {
        QTest::keyClick(window_, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(context().conversationService.conversations.size(), 2, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitMs);
        const qint64 first = context().conversationService.conversations.back().id;
        screen_->setState(ScreenArea::Conversations,
                          [&] { context().conversationService.unreadCounts[first] = 3; });

        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(screen_->conversations()->isDrawerOpen());
        QTRY_VERIFY(item("conversationFilter") && item("conversationFilter")->hasActiveFocus());
        QTRY_COMPARE(texts("Conversation 1 (3)"), 1);
        QObject* drawer = window_->findChild<QObject*>("conversationsDrawer");
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        QVERIFY(saveScreenshot(window_, "chat_drawer"));
        typeText(window_, "1");
        QTRY_COMPARE(screen_->conversations()->model()->rowCount(), 1);
        // The row that Enter opens shows while the filter has the keyboard.
        auto* toOpen = item("conversationList")->property("currentItem").value<QQuickItem*>();
        QVERIFY(toOpen);
        QTRY_VERIFY(toOpen->property("highlighted").toBool());
        QVERIFY(saveScreenshot(window_, "chat_drawer_filtered"));
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_COMPARE(context().conversationService.currentConversationId, first);
        QTRY_VERIFY(!screen_->conversations()->isDrawerOpen());
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitMs);
        QCOMPARE(context().conversationService.unreadCounts.value(first), 0);
        // Typing goes on in the input of the conversation switched to.
        QTRY_VERIFY(input()->hasActiveFocus());
    }

    // However the keyboard left the list last time, the drawer opens on the current
    // conversation, in view, with one row marked, and Enter keeps it.
    void theDrawerOpensOnTheCurrentConversation() {
        QList<ConversationInfo> many;
        for (int id = 1; id <= 40; ++id)
            many << ConversationInfo::fromJson(
                Json{{"id", id}, {"name", QString("Row %1").arg(id).toStdString()}, {"unread", 0}});
        screen_->setState(ScreenArea::Conversations, [&] {
            context().conversationService.updateConversations(many);
            context().conversationService.currentConversationId = 30;
        });
        QObject* drawer = window_->findChild<QObject*>("conversationsDrawer");
        const auto marked = [&] {
            QStringList rows;
            forEachVisible(item("conversationList"), [&](QQuickItem* row) {
                if (row->property("isCurrent").isValid() &&
                    (row->property("isCurrent").toBool() || row->property("highlighted").toBool()))
                    rows << row->property("displayText").toString();
            });
            return rows;
        };
        const auto opensOnTheCurrentRow = [&] {
            QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
            QQuickItem* list = item("conversationList");
            QCOMPARE(list->property("currentIndex").toInt(), 29);
            QTRY_COMPARE(visibleTexts(list, "Row 30").size(), 1);
            QQuickItem* row = visibleTexts(list, "Row 30").first();
            const QRectF shown = list->mapRectToScene(list->boundingRect());
            QVERIFY(shown.contains(row->mapRectToScene(row->boundingRect())));
        };
        for (int opening = 0; opening < 2; ++opening) {
            QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
            opensOnTheCurrentRow();
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY(item("conversationFilter")->hasActiveFocus());
            QCOMPARE(marked(), QStringList({"Row 30"}));
            QVERIFY(saveScreenshot(window_, QString("chat_drawer_opened_%1").arg(opening)));
            // The keyboard moves the mark away before the drawer closes.
            QTest::keyClick(window_, Qt::Key_Down);
            QCOMPARE(item("conversationList")->property("currentIndex").toInt(), 30);
            QTest::keyClick(window_, Qt::Key_Escape);
            QTRY_VERIFY(!drawer->property("visible").toBool());
        }
        // Opened by its button, the drawer starts on the same row.
        click(window_, item("drawerButton"));
        opensOnTheCurrentRow();
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!drawer->property("visible").toBool());
        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(item("conversationFilter") && item("conversationFilter")->hasActiveFocus());
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY(!screen_->conversations()->isDrawerOpen());
        QCOMPARE(context().conversationService.currentConversationId, 30);
    }

    // A filter that matches nothing says that no conversation matches, not that there is none.
    void aFilterWithoutAMatchSaysSo() {
        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QTRY_COMPARE(
            window_->findChild<QObject*>("conversationsDrawer")->property("position").toReal(),
            1.0);
        QTRY_VERIFY(item("conversationFilter")->hasActiveFocus());
        typeText(window_, "zzz");
        QTRY_COMPARE(texts("No conversations match."), 1);
        QCOMPARE(texts("No conversations yet."), 0);
        QVERIFY(saveScreenshot(window_, "chat_drawer_no_match"));
        QTest::keyClick(window_, Qt::Key_Backspace);
        QTest::keyClick(window_, Qt::Key_Backspace);
        QTest::keyClick(window_, Qt::Key_Backspace);
        QTRY_COMPARE(texts("No conversations match."), 0);
        QCOMPARE(texts("Conversation 1"), 1);
    }

    // The notes panel lives in the trailing drawer: the app bar's button and Ctrl+Shift+N open
    // and close it, the keyboard works in it at once, and the handle widens it to 95 %.
    void theNotesPanelInItsDrawer() {
        click(window_, item("notesButton"));
        QTRY_VERIFY(screen_->notes()->isOpen());
        QObject* drawer = window_->findChild<QObject*>("notesDrawer");
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        QTRY_VERIFY(item("folderList") && item("folderList")->hasActiveFocus());
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes(), kWaitMs);
        QVERIFY(saveScreenshot(window_, "chat_notes_drawer"));
        QTest::keyClick(window_, Qt::Key_Down);
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_COMPARE(screen_->notes()->browser()->currentNotesPath(), QString("projects"));

        QTest::keyClick(window_, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(!screen_->notes()->isOpen());
        QTRY_VERIFY(!drawer->property("visible").toBool());
        QTRY_VERIFY(input()->hasActiveFocus());
        QTest::keyClick(window_, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(screen_->notes()->isOpen());
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        QTRY_VERIFY(item("expandHandle"));
        click(window_, item("expandHandle"));
        QTRY_COMPARE(drawer->property("width").toReal(), window_->width() * 0.95);
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes(), kWaitMs);
        QVERIFY(saveScreenshot(window_, "chat_notes_expanded"));
    }

    // Each drawer covers the window from its top to its bottom and no further: the last row of a
    // long list scrolls into view, and the notes panel ends at the window's edge.
    void bothDrawersFitTheWindow() {
        QList<ConversationInfo> many;
        for (int id = 1; id <= 40; ++id)
            many << ConversationInfo::fromJson(
                Json{{"id", id}, {"name", QString("Row %1").arg(id).toStdString()}, {"unread", 0}});
        screen_->setState(ScreenArea::Conversations,
                          [&] { context().conversationService.updateConversations(many); });
        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QObject* drawer = window_->findChild<QObject*>("conversationsDrawer");
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        QCOMPARE(drawer->property("height").toReal(), double(window_->height()));
        QQuickItem* list = item("conversationList");
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_COMPARE(texts("Row 40"), 1);
        QQuickItem* last = visibleTexts(window_->contentItem(), "Row 40").first();
        QTRY_VERIFY(!list->property("moving").toBool());
        QVERIFY2(last->mapToScene({0, last->height()}).y() <= window_->height(),
                 qPrintable(QString::number(last->mapToScene({0, last->height()}).y())));
        QVERIFY(saveScreenshot(window_, "chat_drawer_last_row"));
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!drawer->property("visible").toBool());

        click(window_, item("notesButton"));
        QObject* notes = window_->findChild<QObject*>("notesDrawer");
        QTRY_COMPARE(notes->property("position").toReal(), 1.0);
        QCOMPARE(notes->property("height").toReal(), double(window_->height()));
        auto* panel = notes->property("contentItem").value<QQuickItem*>();
        QCOMPARE(panel->mapToScene({0, panel->height()}).y(), double(window_->height()));
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes(), kWaitMs);
        QVERIFY(saveScreenshot(window_, "chat_notes_drawer_height"));
    }

    // A message bar is drawn over the drawers and the dialogs in its own colour, undimmed, and
    // leaves the keyboard where it was.
    void barsShowAboveEveryLayer_data() {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        const QColor error("#FFDAD6");
        QTest::newRow("notes panel") << "notes"
                                     << "Note created: fresh.md" << QColor(67, 160, 71);
        QTest::newRow("dialog over the notes panel") << "notesDialog"
                                                     << "Filename cannot be empty" << error;
        QTest::newRow("rename dialog") << "rename"
                                       << "Name cannot be empty" << error;
        QTest::newRow("log viewer") << "logs"
                                    << "Log file path copied to clipboard" << QColor("#EEEEEE");
        QTest::newRow("conversations drawer") << "conversations"
                                              << "Could not open link" << error;
    }
    void barsShowAboveEveryLayer() {
        QFETCH(QString, layer);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QObject* dialog = window_->findChild<QObject*>("inputDialog");
        const auto submitDialog = [&](const QString& name) {
            QTRY_VERIFY(dialog->property("opened").toBool());
            QTRY_VERIFY(item("dialogField")->hasActiveFocus());
            typeText(window_, name);
            QTest::keyClick(window_, Qt::Key_Return);
        };
        if (layer == "notes" || layer == "notesDialog") {
            click(window_, item("notesButton"));
            QTRY_COMPARE(window_->findChild<QObject*>("notesDrawer")->property("position").toReal(),
                         1.0);
            QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes(), kWaitMs);
            screen_->notes()->browser()->showCreateNoteDialog();
            submitDialog(layer == "notes" ? "fresh" : "");
        } else if (layer == "rename") {
            click(window_, item("appBarTitle"));
            QTRY_VERIFY(dialog->property("opened").toBool());
            QTRY_COMPARE(item("dialogField")->property("selectedText").toString(),
                         QString("Conversation 1"));
            QTest::keyClick(window_, Qt::Key_Delete);
            submitDialog("");
        } else if (layer == "logs") {
            qputenv("XDG_STATE_HOME", (data_.path() + "/state").toUtf8());
            AppLogger::initialize();
            screen_->showLogs();
            QObject* viewer = window_->findChild<QObject*>("logViewer");
            QTRY_VERIFY(viewer->property("opened").toBool());
            click(window_, visibleTexts(window_->contentItem(), "Copy Path").first());
        } else if (layer == "conversations") {
            QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
            QTRY_COMPARE(
                window_->findChild<QObject*>("conversationsDrawer")->property("position").toReal(),
                1.0);
            context().showError(text);
        }
        QTRY_VERIFY_WITH_TIMEOUT(item("notificationText"), kWaitMs);
        QCOMPARE(item("notificationText")->property("text").toString(), text);
        // Past the slide of a drawer and the fade of a dialog.
        QTest::qWait(400);
        QQuickItem* bar = item("notificationText")->parentItem();
        const QImage shot = window_->grabWindow();
        QVERIFY(saveScreenshot(window_, "chat_bar_over_" + layer));
        // The bar's padding above its text, at its two ends and past the middle.
        for (const double x : {6.0, bar->width() * 0.6, bar->width() - 6}) {
            const QPoint at = bar->mapToScene({x, 5}).toPoint();
            QCOMPARE(shot.pixelColor(at), colour);
        }

        // A click on the bar closes it and nothing under it; neither it nor the next bar moves
        // the keyboard.
        QList<QObject*> open;
        for (const char* name :
             {"notesDrawer", "conversationsDrawer", "inputDialog", "logViewer"}) {
            QObject* popup = window_->findChild<QObject*>(name);
            if (popup && popup->property("opened").toBool())
                open << popup;
        }
        QVERIFY(!open.isEmpty());
        QQuickItem* focused = window_->activeFocusItem();
        click(window_, bar);
        QTRY_VERIFY(!item("notificationText"));
        context().showError("Once more");
        QTRY_VERIFY(item("notificationText"));
        // Shows that the next bar closes no layer within the time.
        QTest::qWait(100);
        for (QObject* popup : open)
            QVERIFY2(popup->property("opened").toBool(), popup->objectName().toUtf8());
        QCOMPARE(window_->activeFocusItem(), focused);
    }

    // While a bar shows, clicks beside it and the window's shortcuts work as before.
    void aBarLeavesClicksAndKeysBesideIt() {
        context().showError("Could not open link");
        QTRY_VERIFY(item("notificationText"));
        click(window_, item("drawerButton"));
        QObject* drawer = window_->findChild<QObject*>("conversationsDrawer");
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        click(window_, visibleTexts(window_->contentItem(), "Conversation 1").last());
        QTRY_VERIFY(!drawer->property("visible").toBool());
        QTRY_VERIFY(input()->hasActiveFocus());
        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(item("conversationFilter") && item("conversationFilter")->hasActiveFocus());
        typeText(window_, "1");
        QCOMPARE(screen_->conversations()->model()->filterText(), QString("1"));
        QVERIFY(item("notificationText"));
    }

private:
    int repliesBefore_ = 0;
    LogCapture log_;
};

QTEST_MAIN(TestChatView)
#include "test_chat_view.moc"
