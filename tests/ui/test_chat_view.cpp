// The signed-in window drawn offscreen against a live screen state and the development service:
// the app bar, the drawer, the banners, every message kind, the input's rules, approvals by
// keyboard and by mouse, and quoting. Each test saves what it checked as a screenshot.

#include "../log_capture.h"
#include "chat/conversation_info.h"
#include "clock/clock.h"
#include "markdown/streaming_split.h"
#include "screen/chat_screen_state.h"
#include "service_process.h"
#include "view_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

using namespace view_support;

namespace {

constexpr int kWaitMs = 15000;

} // namespace

class TestChatView : public QObject {
    Q_OBJECT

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
        QVERIFY(data_.isValid());
        service_ = std::make_unique<ServiceProcess>(
            data_.path() + "/" + QTest::currentTestFunction() + "/" + QTest::currentDataTag(),
            QStringList{"--stream-delay-ms", "2", "--ping-interval-ms", "60000"});
        QVERIFY(service_->start());
        screen_ = std::make_unique<ChatScreenState>(AppConfig{service_->baseUrl()}, clock_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        engine_->setInitialProperties({{"screen", QVariant::fromValue(screen_.get())}});
        engine_->load(QUrl("qrc:/Tarvo/Main.qml"));
        QCOMPARE(engine_->rootObjects().size(), 1);
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(window_);
        window_->resize(1000, 760);
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        screen_->initState();
        screen_->signIn()->usernameController()->setText("demo");
        screen_->signIn()->passwordController()->setText("demo");
        screen_->signIn()->login();
        QTRY_VERIFY_WITH_TIMEOUT(screen_->signIn()->isLoggedIn(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(context().channel->isConnected() && idle() &&
                                     !context().conversationService.isLoadingConversations,
                                 kWaitMs);
        QTRY_VERIFY(input() && input()->isEnabled());
    }

    void cleanup() {
        engine_.reset();
        screen_.reset();
        service_.reset();
    }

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

    // The chat view is built again at each sign-in, with the screen and the keyboard.
    void signingOutAndInAgainRebuildsTheChat() {
        screen_->signIn()->logout();
        QTRY_COMPARE(texts("Hi! I'm Tarvo."), 1);
        QVERIFY(!input());
        screen_->signIn()->usernameController()->setText("demo");
        screen_->signIn()->passwordController()->setText("demo");
        screen_->signIn()->login();
        QTRY_VERIFY_WITH_TIMEOUT(input() && input()->isEnabled(), kWaitMs);
        QTRY_VERIFY(input()->hasActiveFocus());
        QCOMPARE(texts("Hi! I'm Tarvo."), 0);
        QCOMPARE(item("appBarTitle")->property("text").toString(), QString("Conversation 1"));
    }

    // The focused input's cursor is the style's, and it blinks; the text area's own blink, which
    // draws nothing, makes no frames of its own, at the first focus or any later one. Typing
    // goes on as before.
    void theFocusedInputBlinksOnlyTheStyleCursor() {
        const auto styleCursor = [this]() -> QQuickItem* {
            for (QQuickItem* child : input()->childItems()) {
                if (QByteArray(child->metaObject()->className()).startsWith("CursorDelegate"))
                    return child;
            }
            return nullptr;
        };
        for (int focus = 0; focus < 2; ++focus) {
            item("drawerButton")->forceActiveFocus();
            input()->forceActiveFocus();
            QTRY_VERIFY(input()->hasActiveFocus());
            QQuickItem* cursor = styleCursor();
            QVERIFY(cursor && cursor->isVisible());
            QTRY_COMPARE(cursor->opacity(), 0.0);
            QTRY_COMPARE(cursor->opacity(), 1.0);

            // Four blinks of the style's cursor in two flash times; the text area's own blink
            // would add four more.
            QTest::qWait(100);
            QSignalSpy frames(window_, &QQuickWindow::frameSwapped);
            QTest::qWait(2 * QGuiApplication::styleHints()->cursorFlashTime());
            QVERIFY2(frames.count() <= 5, qPrintable(QString::number(frames.count())));
        }
        typeText(window_, "ab");
        QCOMPARE(timeline().messageController()->text(), QString("ab"));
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
        QList<QQuickItem*> seen = {textOf("Send the weekly update"), item("rejectButton"),
                                   item("approveButton")};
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
        for (int press = 0; press < 4; ++press) {
            QTest::keyClick(window_, Qt::Key_Tab);
            down << focused();
        }
        QCOMPARE(down, order + QStringList{"messageInput"});
        QVERIFY(saveScreenshot(window_, "chat_tab_order_" + arrival));

        input()->forceActiveFocus();
        QStringList up;
        for (int press = 0; press < 4; ++press) {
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
        QTest::qWait(50);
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
            screen_->setState(ScreenArea::Timeline,
                              [&] { reply->appendText(u"More of the reply, word after word. "); });
            QTest::qWait(20);
        }
        disconnect(measure);
        QVERIFY(frames > 20);
        QVERIFY2(overlap <= 0, qPrintable(QString::number(overlap)));
        QVERIFY(saveScreenshot(window_, "chat_reply_above_typed_ahead"));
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

    void everyKindOfEntry() {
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

    // Enter, the keypad's Enter and Space press the button that has the keyboard, once.
    void keysPressTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        const QList<std::pair<QString, int>> keys = {
            {"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
        for (const QString button : {"retry", "reconnectNow", "sendButton", "jumpToNewest",
                                     "rejectButton", "dialogSubmit", "createNote"}) {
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
        } else {
            QTest::keyClick(window_, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->showCreateButton(), kWaitMs);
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
        } else {
            QTRY_VERIFY(screen_->dialog()->visible());
        }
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

    // The notes panel lives in the trailing drawer: the app bar's button and Ctrl+Shift+N open
    // and close it, the keyboard works in it at once, and the handle widens it to 95 %.
    void theNotesPanelInItsDrawer() {
        click(window_, item("notesButton"));
        QTRY_VERIFY(screen_->notes()->isOpen());
        QObject* drawer = window_->findChild<QObject*>("notesDrawer");
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        QTRY_VERIFY(item("folderList") && item("folderList")->hasActiveFocus());
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->isLoadingNotes(), kWaitMs);
        QVERIFY(saveScreenshot(window_, "chat_notes_drawer"));
        QTest::keyClick(window_, Qt::Key_Down);
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_COMPARE(screen_->notes()->currentNotesPath(), QString("projects"));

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
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->isLoadingNotes(), kWaitMs);
        QVERIFY(saveScreenshot(window_, "chat_notes_expanded"));
    }

private:
    QTemporaryDir data_;
    SystemClock clock_;
    std::unique_ptr<ServiceProcess> service_;
    std::unique_ptr<ChatScreenState> screen_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    int repliesBefore_ = 0;
    LogCapture log_;
};

QTEST_MAIN(TestChatView)
#include "test_chat_view.moc"
