// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The window as a screen reader meets it, through the accessible objects that the platform's
// bridge hands on: what each state of the window reads, what a reader can press, and what is
// left out of the tree behind a layer.

#include "accessible_tree.h"
#include "chat/chat_message.h"
#include "screen/chat_screen_state.h"
#include "ui/modal_window_accessible.h"
#include "view_support.h"
#include "window_fixture.h"

#include <QFile>
#include <QQuickStyle>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

using namespace view_support;
using namespace accessible_tree;

namespace {

constexpr int kWaitMs = 15000;

} // namespace

class TestAccessibility : public QObject, private WindowFixture {
    Q_OBJECT

private:
    ScreenContext& context() { return screen_->context(); }
    QQuickItem* item(const QString& name) { return visibleItem(window_, name); }
    QAccessibleInterface* of(QObject* object) {
        return QAccessible::queryAccessibleInterface(object);
    }

    void signIn() { WindowFixture::signIn("demo", "demo"); }

    // The objects a reader finds in the window outside the subtree of `layer`.
    int outside(QAccessibleInterface* layer) {
        int count = -1;
        const std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* node) {
            if (!node || !node->isValid() || node == layer)
                return;
            ++count;
            for (int k = 0; k < node->childCount(); ++k)
                visit(node->child(k));
        };
        visit(ofWindow(window_));
        return count;
    }

    // The one object a reader meets as the dialog named `name`, once it is shown; null if none
    // shows.
    QAccessibleInterface* dialogNamed(const QString& name) {
        QList<QAccessibleInterface*> found;
        const bool shown = QTest::qWaitFor(
            [&] { return (found = named(window_, QAccessible::Dialog, name)).size() == 1; },
            kWaitMs);
        return shown ? found.first() : nullptr;
    }

    void openNote(const QString& path) {
        screen_->notes()->toggleNotesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes(), kWaitMs);
        screen_->notes()->handleLinkTap(path);
        QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->reader()->hasSelectedNoteContent() &&
                                     !screen_->notes()->reader()->isLoadingNoteContent(),
                                 kWaitMs);
    }

    // Raw editing of an open note with a change made: what the two note dialogs ask about.
    void editNote() {
        openNote("welcome.md");
        screen_->notes()->editor()->toggleEditRawNote();
        QTRY_VERIFY(item("rawEditor"));
        screen_->notes()->editor()->rawNoteController()->setText("Draft");
    }

    int finishedReplies() {
        int count = 0;
        for (const auto& entry : context().messageService.messages)
            count += entry->type() == "assistant" ? 1 : 0;
        return count;
    }

    // Sends a message by Enter in the input and, unless told otherwise, waits for the whole
    // reply.
    void send(const QString& text, bool waitForReply = true) {
        const int before = finishedReplies();
        item("messageInput")->forceActiveFocus();
        screen_->timeline()->messageController()->setText(text);
        QTest::keyClick(window_, Qt::Key_Return);
        if (waitForReply)
            QTRY_VERIFY_WITH_TIMEOUT(finishedReplies() > before &&
                                         !context().appState->progressState.isProcessing &&
                                         !context().messageService.streamingMessageId,
                                     kWaitMs);
    }

private slots:
    void initTestCase() {
        QQuickStyle::setStyle("Material");
        // As the platform's bridge does when a screen reader runs: every item built from now on
        // sees accessibility active.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QVERIFY(QAccessible::isActive());
        installModalWindowAccessible();
    }

    void init() { QVERIFY(openChatWindow()); }

    void cleanup() { closeAll(); }

    // The form reads its fields and its button, and Press on Login signs in as a click does.
    // Once signed in, nothing on the bus reads the password: the field is empty and the form
    // is out of the tree.
    void theSignInForm() {
        QTRY_COMPARE(named(window_, QAccessible::Button, "Login").size(), 1);
        QCOMPARE(named(window_, QAccessible::EditableText, "Username").size(), 1);
        const auto passwordFields = [&] {
            int count = 0;
            walk(ofWindow(window_),
                 [&](QAccessibleInterface* node) { count += node->state().passwordEdit ? 1 : 0; });
            return count;
        };
        QCOMPARE(passwordFields(), 1);

        screen_->signIn()->usernameController()->setText("demo");
        screen_->signIn()->passwordController()->setText("demo");
        press(named(window_, QAccessible::Button, "Login").first());
        QTRY_VERIFY_WITH_TIMEOUT(screen_->signIn()->isLoggedIn(), kWaitMs);
        QTRY_VERIFY(item("messageInput"));

        QCOMPARE(screen_->signIn()->passwordController()->text(), QString());
        QStringList readable;
        walk(ofWindow(window_), [&](QAccessibleInterface* node) {
            if (node->state().passwordEdit || readText(node) == "demo" ||
                node->text(QAccessible::Value) == "demo")
                readable << node->text(QAccessible::Name);
        });
        QCOMPARE(readable, QStringList());
        QCOMPARE(named(window_, QAccessible::Button, "Login").size(), 0);
    }

    // A message reads as the text it shows, without the markdown's marks or the document's
    // separators; its row says who wrote it.
    void messagesReadAsTheyAreShown_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("heading and emphasis") << "# Title\n\nSome **bold**, *italic* and `code`."
                                              << "Title\nSome bold, italic and code.";
        QTest::newRow("list") << "- one\n- two"
                              << "• one\n• two";
        QTest::newRow("quote") << "> quoted\n\nafter"
                               << "quoted\nafter";
        QTest::newRow("code block") << "Run:\n\n```\nls -l\n```"
                                    << "Run:\nls -l";
        QTest::newRow("link") << "See [the docs](https://example.com)."
                              << "See the docs.";
        QTest::newRow("tasks") << "- [x] done\n- [ ] open"
                               << "checked, done\nnot checked, open";
    }

    void messagesReadAsTheyAreShown() {
        QFETCH(QString, markdown);
        QFETCH(QString, spoken);
        signIn();
        screen_->setState(ScreenArea::Timeline, [&] {
            for (const bool isUser : {true, false})
                context().messageService.addMessage(std::make_shared<ChatMessage>(ChatMessageFields{
                    .isUser = isUser, .type = isUser ? "user" : "assistant", .text = markdown}));
        });
        QTRY_COMPARE(visibleNamed(window_->contentItem(), "messageText").size(), 2);
        QStringList rows;
        for (QQuickItem* view : visibleNamed(window_->contentItem(), "messageText")) {
            QAccessibleInterface* text = of(view);
            QTRY_COMPARE(text->text(QAccessible::Name), spoken);
            QCOMPARE(text->text(QAccessible::Description), QString());
            QAccessibleInterface* row = text->parent();
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(row->text(QAccessible::Description), QString());
            rows << row->text(QAccessible::Name);
        }
        rows.sort();
        QCOMPARE(rows, (QStringList{"Assistant", "You"}));
    }

    // A tool call reads its arguments as shown, and its result too; the approval card says what
    // it asks, arguments included, as a stop of its own before Reject and Approve, and Press on
    // Approve approves.
    void toolsAndApprovalsReadWhatTheyShow() {
        signIn();
        send("/tools");
        // Press opens a closed panel, whose header says so.
        QAccessibleInterface* header = nullptr;
        for (QQuickItem* shown : visibleNamed(window_->contentItem(), "toolPanelHeader")) {
            if (of(shown)->text(QAccessible::Name) == "(Search Notes, Get Weather)...")
                header = of(shown);
        }
        QVERIFY(header);
        QCOMPARE(header->text(QAccessible::Description), QString("collapsed"));
        press(header);
        QTRY_COMPARE(header->text(QAccessible::Description), QString("expanded"));
        QStringList arguments;
        QTRY_VERIFY(!visibleNamed(window_->contentItem(), "toolResult").isEmpty());
        for (QQuickItem* shown : visibleNamed(window_->contentItem(), "toolResult"))
            arguments << of(shown)->text(QAccessible::Name);
        QCOMPARE(arguments,
                 (QStringList{"Query: launch plan\nLimit: 3", "City: Helsinki\nUnits: metric"}));

        send("/approve", false);
        QTRY_VERIFY_WITH_TIMEOUT(item("approveButton"), kWaitMs);
        QAccessibleInterface* card = of(item("approvalCard"));
        QTRY_VERIFY(card->text(QAccessible::Name).contains("Arguments:"));
        QVERIFY2(card->text(QAccessible::Name)
                     .startsWith("Tool Approval Required, send_email needs approval to execute. "
                                 "Arguments: To: team@example.com\nSubject: Weekly update\nBody: "),
                 qPrintable(card->text(QAccessible::Name)));
        QVERIFY(card->state().focusable);
        // Tab from the input: the card, then its buttons.
        item("messageInput")->forceActiveFocus();
        QStringList stops;
        for (int i = 0; i < 30 && !item("approveButton")->hasActiveFocus(); ++i) {
            QTest::keyClick(window_, Qt::Key_Tab);
            const QString name = window_->activeFocusItem()->objectName();
            if (name == "approvalCard" || name == "rejectButton" || name == "approveButton")
                stops << name;
        }
        QCOMPARE(stops, (QStringList{"approvalCard", "rejectButton", "approveButton"}));

        press(of(item("approveButton")));
        QTRY_VERIFY(!item("approveButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!context().appState->progressState.isProcessing, kWaitMs);
    }

    // Press does what a click does, on every kind of control the window has.
    void pressDoesWhatAClickDoes_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("Send") << "Send";
        QTest::newRow("Reject") << "Reject";
        QTest::newRow("Toggle Notes Panel") << "Toggle Notes Panel";
        QTest::newRow("Open navigation menu") << "Open navigation menu";
        QTest::newRow("New Conversation") << "New Conversation";
        QTest::newRow("the title") << "Rename conversation Conversation 1";
        QTest::newRow("Logout in the menu") << "Logout";
    }

    void pressDoesWhatAClickDoes() {
        QFETCH(QString, control);
        signIn();
        const auto pressNamed = [&](const QString& name) {
            QList<QAccessibleInterface*> found;
            QTRY_VERIFY2(!(found = named(window_, name)).isEmpty(), qPrintable(name));

            press(found.first());
        };
        if (control == "Send") {
            screen_->timeline()->messageController()->setText("Pressed");
            const int before = int(context().messageService.messages.size());
            pressNamed(control);
            QTRY_VERIFY(int(context().messageService.messages.size()) > before);
        } else if (control == "Reject") {
            send("/approve", false);
            QTRY_VERIFY_WITH_TIMEOUT(item("rejectButton"), kWaitMs);
            pressNamed(control);
            QTRY_VERIFY(!item("rejectButton"));
        } else if (control == "Toggle Notes Panel") {
            pressNamed(control);
            QTRY_VERIFY(screen_->notes()->isOpen());
        } else if (control == "Open navigation menu") {
            pressNamed(control);
            QTRY_VERIFY(screen_->conversations()->isDrawerOpen());
        } else if (control == "New Conversation") {
            pressNamed("Open navigation menu");
            QTRY_VERIFY(screen_->conversations()->isDrawerOpen());

            const qsizetype before = context().conversationService.conversations.size();
            pressNamed(control);
            QTRY_VERIFY_WITH_TIMEOUT(context().conversationService.conversations.size() > before,
                                     kWaitMs);
        } else if (control == "Rename conversation Conversation 1") {
            pressNamed(control);
            QTRY_VERIFY(screen_->dialog()->visible());
        } else if (control == "Logout") {
            pressNamed("More options");
            pressNamed(control);
            QTRY_VERIFY(!screen_->signIn()->isLoggedIn());
        }
    }

    // What a control is in now: unavailable while the channel reconnects, a tool panel open or
    // not, the current conversation selected.
    void statesAReaderHears() {
        signIn();
        auto& state = context().appState->connectionState;
        screen_->setState(kChannelAreas, [&] {
            state.isReconnecting = true;
            state.nextReconnectTime = clock_.now().addSecs(60);
        });
        QTRY_VERIFY(!item("messageInput")->isEnabled());
        QCOMPARE(of(item("sendButton"))->text(QAccessible::Description), QString("unavailable"));
        QVERIFY(of(item("messageInput"))->text(QAccessible::Description).endsWith(", unavailable"));
        QCOMPARE(named(window_, QAccessible::Pane, "Message input").size(), 1);
        screen_->setState(kChannelAreas, [&] { state.isReconnecting = false; });
        QTRY_VERIFY(item("messageInput")->isEnabled());
        QCOMPARE(of(item("sendButton"))->text(QAccessible::Description), QString());

        screen_->conversations()->openConversationsDrawer();
        QList<QAccessibleInterface*> current;
        QTRY_VERIFY(!(current = named(window_, "Conversation 1, current")).isEmpty());
        QVERIFY(current.first()->state().selected);
    }

    // Where the keyboard lands has a name: the chat after sign-in, the drawer and the dialog;
    // "New Conversation" and the renaming title are stops of Tab.
    void everyContainerALandingHasAName() {
        signIn();
        QTRY_COMPARE(named(window_, QAccessible::PageTab, "Chat").size(), 1);
        QCOMPARE(named(window_, QAccessible::PageTab, QString()).size(), 0);

        QVERIFY(item("appBarTitle")->activeFocusOnTab());
        item("drawerButton")->forceActiveFocus();
        QTest::keyClick(window_, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(window_->activeFocusItem(), item("appBarTitle"));
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY(screen_->dialog()->visible());
        QTRY_COMPARE(named(window_, QAccessible::Dialog, "Rename Conversation").size(), 1);
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!screen_->dialog()->visible());

        screen_->conversations()->openConversationsDrawer();
        QTRY_COMPARE(named(window_, QAccessible::Dialog, "Conversations").size(), 1);
        QTRY_VERIFY(item("newConversation"));
        QVERIFY(item("newConversation")->activeFocusOnTab());
    }

    // What arrives is spoken once: a screen reader speaks a notification as it shows, so each
    // arrival shows one, and a countdown that renames a banner shows nothing again. A request
    // for approval that comes while the keyboard waits in the empty input takes the keyboard.
    void arrivalsAreSpokenOnce() {
        signIn();
        shown_.clear();
        QAccessible::installUpdateHandler(&TestAccessibility::recordShown);
        const auto cleanup = qScopeGuard([] { QAccessible::installUpdateHandler(nullptr); });

        item("messageInput")->forceActiveFocus();
        send("hello");
        QTRY_VERIFY(shown_.contains("Reply: Reply"));

        send("/approve", false);
        QTRY_VERIFY_WITH_TIMEOUT(item("approvalCard"), kWaitMs);
        QTRY_COMPARE(window_->activeFocusItem(), item("approvalCard"));
        press(of(item("rejectButton")));
        QTRY_VERIFY(!item("approvalCard"));
        QTRY_VERIFY_WITH_TIMEOUT(!context().appState->progressState.isProcessing, kWaitMs);

        item("messageInput")->forceActiveFocus();
        send("/approve", false);
        screen_->timeline()->messageController()->setText("typing");
        QTRY_VERIFY_WITH_TIMEOUT(shown_.contains("send_email needs approval"), kWaitMs);
        QVERIFY(item("messageInput")->hasActiveFocus());

        auto& state = context().appState->connectionState;
        context().showError("Invalid username or password");
        // Every step of the countdown from one start shows a smaller count than the one before.
        const QDateTime start = clock_.now();
        screen_->setState(kChannelAreas, [&] {
            state.isReconnecting = true;
            state.nextReconnectTime = start.addSecs(60);
            state.hasServerError = true;
            state.serverErrorMessage = "Upstream failed";
        });
        QTRY_VERIFY(item("reconnectNow"));
        for (int second = 59; second > 55; --second) {
            QSignalSpy countdown(screen_->connection(), &ConnectionStatus::reconnectTextChanged);
            screen_->setState(kChannelAreas,
                              [&] { state.nextReconnectTime = start.addSecs(second); });
            QVERIFY(countdown.wait());
        }
        QTRY_VERIFY(shown_.contains("Invalid username or password"));
        QCOMPARE(shown_.filter("Connection lost.").size(), 1);
        QCOMPARE(shown_.filter("Server error occurred.").size(), 1);
    }

    // The notes panel tells folders from notes, and a note reads as it is shown, its tasks as
    // checked or not.
    void aNoteReadsAsItIsShown() {
        signIn();
        screen_->notes()->toggleNotesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes(), kWaitMs);
        QTRY_COMPARE(named(window_, "projects, folder").size(), 1);
        QTRY_COMPARE(named(window_, QAccessible::Dialog, "Notes").size(), 1);

        screen_->notes()->handleLinkTap("projects/launch-plan.md");
        QString note;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                note.clear();
                forEachVisible(item("notePieces"), [&](QQuickItem* piece) {
                    if (piece->property("checkboxOffset").isValid())
                        note += of(piece)->text(QAccessible::Name) + "\n";
                });
                return note.contains("On the day");
            }(),
            kWaitMs);
        QVERIFY2(note.startsWith("Launch Plan\nBefore the launch\nchecked, Write the announcement\n"
                                 "checked, Book the meeting room\n"
                                 "not checked, Review the release notes\n"),
                 qPrintable(note));
        QVERIFY(note.contains("not checked, Open the doors at 9:00\n"));
        QVERIFY(!note.contains(u'#') && !note.contains("**") && !note.contains(u'\u2610'));
    }

    // While a modal layer is open a reader finds nothing behind it, neither the page nor the
    // drawer that a dialog opened over, and all of it is back once the layer closes.
    void nothingBehindAModalLayer_data() {
        QTest::addColumn<QString>("layer");
        QTest::newRow("conversations drawer") << "Conversations";
        QTest::newRow("notes panel") << "Notes";
        QTest::newRow("rename dialog") << "Rename Conversation";
        QTest::newRow("discard changes") << "Discard changes?";
        QTest::newRow("note conflict") << "This note was changed elsewhere.";
        QTest::newRow("log viewer") << "Application Logs";
    }

    void nothingBehindAModalLayer() {
        QFETCH(QString, layer);
        signIn();
        const QString tag = QTest::currentDataTag();
        if (tag == "discard changes" || tag == "note conflict")
            editNote();
        QTRY_VERIFY(named(window_, QAccessible::Dialog, layer).isEmpty());
        const int before = outside(nullptr);

        if (tag == "conversations drawer") {
            QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        } else if (tag == "notes panel") {
            screen_->notes()->toggleNotesPanel();
        } else if (tag == "rename dialog") {
            press(named(window_, "Rename conversation Conversation 1").first());
        } else if (tag == "discard changes") {
            screen_->notes()->editor()->cancelRawEdit();
        } else if (tag == "note conflict") {
            QFile note(testFolder() + "/notes/demo/welcome.md");
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.write("# Changed in another window\n");
            note.close();
            screen_->notes()->editor()->handleSaveAction();
        } else if (tag == "log viewer") {
            screen_->showLogs();
        }
        QAccessibleInterface* open = dialogNamed(layer);
        QVERIFY(open);
        QTRY_COMPARE(outside(open), 0);

        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(named(window_, QAccessible::Dialog, layer).isEmpty());
        QTRY_COMPARE(outside(nullptr), before);
    }

    // A layer that is not modal, the message bar, stays in the tree over a modal dialog, and
    // leaves the page beside it in the tree.
    void aLayerThatIsNotModalHidesNothing() {
        signIn();
        const QString error = "Invalid username or password";
        screen_->showLogs();
        QAccessibleInterface* logs = dialogNamed("Application Logs");
        QVERIFY(logs);
        QTRY_COMPARE(outside(logs), 0);
        context().showError(error);
        QTRY_COMPARE(named(window_, QAccessible::Notification, error).size(), 1);
        QCOMPARE(ofWindow(window_)->childCount(), 2);
        QCOMPARE(ofWindow(window_)->indexOfChild(logs), 0);

        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_COMPARE(named(window_, QAccessible::PageTab, "Chat").size(), 1);
        QCOMPARE(named(window_, QAccessible::Notification, error).size(), 1);
    }

    // A task box of a note is a check box named by its task, over its glyph: Toggle and Press
    // tick it as a click there does, and its state follows the note.
    void aTaskBoxIsTickedAsAClickTicksIt_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Toggle") << QAccessibleActionInterface::toggleAction();
        QTest::newRow("Press") << QAccessibleActionInterface::pressAction();
        QTest::newRow("a click where it is") << QString();
    }

    void aTaskBoxIsTickedAsAClickTicksIt() {
        QFETCH(QString, action);
        signIn();
        openNote("projects/launch-plan.md");
        const QString task = "Review the release notes";
        const auto box = [&] {
            const QList<QAccessibleInterface*> found = named(window_, QAccessible::CheckBox, task);
            return found.size() == 1 ? found.first() : nullptr;
        };
        QTRY_VERIFY(box());
        QVERIFY(box()->state().checkable);
        QVERIFY(!box()->state().checked);
        QCOMPARE(named(window_, QAccessible::CheckBox, "Write the announcement").size(), 1);
        QVERIFY(named(window_, QAccessible::CheckBox, "Write the announcement")
                    .first()
                    ->state()
                    .checked);
        const QStringList actions = box()->actionInterface()->actionNames();
        // Each once: a reader lists them all to the user.
        QVERIFY2(actions.count(QAccessibleActionInterface::toggleAction()) == 1 &&
                     actions.count(QAccessibleActionInterface::pressAction()) == 1,
                 qPrintable(actions.join(',')));
        const QString before = screen_->notes()->reader()->selectedNoteContentForView();
        QVERIFY(before.contains("- [ ] " + task));

        const auto tick = [&] {
            if (action.isEmpty())
                QTest::mouseClick(window_, Qt::LeftButton, {},
                                  window_->mapFromGlobal(box()->rect().center()));
            else
                box()->actionInterface()->doAction(action);
        };
        tick();
        QTRY_COMPARE(screen_->notes()->reader()->selectedNoteContentForView(),
                     QString(before).replace("- [ ] " + task, "- [x] " + task));
        QTRY_VERIFY(box() && box()->state().checked);

        tick();
        QTRY_COMPARE(screen_->notes()->reader()->selectedNoteContentForView(), before);
        QTRY_VERIFY(box() && !box()->state().checked);
    }

private:
    // The names of the notifications shown while a test records them.
    static inline QStringList shown_;

    static void recordShown(QAccessibleEvent* event) {
        if (event->type() != QAccessible::ObjectShow)
            return;
        QAccessibleInterface* node = event->accessibleInterface();
        if (node && node->role() == QAccessible::Notification)
            shown_ << node->text(QAccessible::Name);
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
