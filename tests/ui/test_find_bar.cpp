// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Find in a conversation and in a note, and saving a conversation, drawn offscreen against a
// live screen state and the development service: the bar's keys and count, a match in an entry
// whose row is not built, in a right-to-left text and in a closed tool panel, the copy of the
// current match, and the save dialog with what it writes. Each test saves what it checked as a
// screenshot.

#include "screen/chat_screen_state.h"
#include "view_support.h"
#include "window_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvoPlugin)

using namespace view_support;

namespace {

constexpr int kWaitMs = 15000;

} // namespace

class TestFindBar : public QObject, private WindowFixture {
    Q_OBJECT

private:
    QQuickItem* item(const QString& name) { return visibleItem(window_, name); }
    ChatTimeline& timeline() { return *screen_->timeline(); }
    ScreenContext& context() { return screen_->context(); }
    TextFinder& finder() { return *timeline().finder(); }
    QQuickItem* list() { return item("messageList"); }
    QString countText() { return item("findCount")->property("text").toString(); }
    QString focused() {
        QQuickItem* focus = window_->activeFocusItem();
        return focus ? focus->objectName() : QString("nothing");
    }

    // Entries in one redraw, `texts` newest first.
    void show(const QList<ChatMessageFields>& entries) {
        screen_->setState(ScreenArea::Timeline, [&] {
            for (auto it = entries.rbegin(); it != entries.rend(); ++it)
                context().messageService.addMessage(std::make_shared<ChatMessage>(*it));
        });
        QTRY_COMPARE(timeline().model()->rowCount(), entries.size());
    }
    static ChatMessageFields reply(const QString& text) {
        return {.type = "assistant", .text = text};
    }
    // `count` filler replies under the given newest ones.
    QList<ChatMessageFields> withFiller(QList<ChatMessageFields> newest, int count) {
        for (int k = 0; k < count; ++k)
            newest.append(reply(QString("Filler reply %1, with nothing to look for").arg(k)));
        return newest;
    }

    void openAndType(const QString& query) {
        QTest::keyClick(window_, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(item("findField"));
        QCOMPARE(focused(), QString("findField"));
        typeText(window_, query);
    }

    // The text view that shows the current match: it has selected it.
    QQuickItem* currentMatchView() {
        return firstVisible(window_->contentItem(), isCurrentMatchView);
    }

    // A text view of markdown whose current match of find is in it.
    static bool isCurrentMatchView(QQuickItem* view) {
        const QVariant current = view->property("findCurrent");
        return view->property("findCount").isValid() && current.toInt() >= 0;
    }

    static QQuickItem* firstVisible(QQuickItem* root,
                                    const std::function<bool(QQuickItem*)>& wanted) {
        QQuickItem* found = nullptr;
        forEachVisible(root, [&](QQuickItem* candidate) {
            if (!found && wanted(candidate))
                found = candidate;
        });
        return found;
    }

    bool inView(QQuickItem* shown, const QRectF& rect) {
        const QRectF inList = shown->mapRectToItem(list(), rect);
        return inList.top() >= 0 && inList.bottom() <= list()->height();
    }

    // The selection of `view` as the list shows it.
    QRectF selectionRect(QQuickItem* view) {
        QRectF start;
        QRectF end;
        QMetaObject::invokeMethod(view, "positionToRectangle", Q_RETURN_ARG(QRectF, start),
                                  Q_ARG(int, view->property("selectionStart").toInt()));
        QMetaObject::invokeMethod(view, "positionToRectangle", Q_RETURN_ARG(QRectF, end),
                                  Q_ARG(int, view->property("selectionEnd").toInt()));
        return start.united(end);
    }

private slots:
    void initTestCase() { QQuickStyle::setStyle("Material"); }

    void init() {
        QVERIFY(openChatWindow());
        signIn("demo", "demo");
    }

    void cleanup() { closeAll(); }

    // The bar's keys: Ctrl+F opens it with the keyboard in its field, typing counts, Enter and
    // F3 go on, Shift with either goes back, Esc closes it and gives the keyboard back to the
    // message input. "More options" opens it too.
    void theKeysOfTheBar() {
        show({reply("The third fox"), reply("A second fox"), reply("The first fox, the fox")});
        QVERIFY(!item("chatFindBar"));
        openAndType("FOX");
        QCOMPARE(countText(), QString("1 of 4"));
        QVERIFY(saveScreenshot(window_, "find_bar_open"));

        const QList<std::pair<QKeyCombination, QString>> keys = {
            {Qt::Key_Return, "2 of 4"},
            {Qt::Key_F3, "3 of 4"},
            {Qt::Key_Enter, "4 of 4"},
            {Qt::Key_Return, "1 of 4"},
            {Qt::ShiftModifier | Qt::Key_Return, "4 of 4"},
            {Qt::ShiftModifier | Qt::Key_F3, "3 of 4"},
        };
        for (const auto& [key, count] : keys) {
            QTest::keyClick(window_, key.key(), key.keyboardModifiers());
            QCOMPARE(countText(), count);
            QCOMPARE(focused(), QString("findField"));
        }
        typeText(window_, "es");
        QCOMPARE(countText(), QString("No results"));

        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!item("chatFindBar"));
        QCOMPARE(focused(), QString("messageInput"));
        QVERIFY(!finder().isOpen());

        click(window_, item("moreButton"));
        QTRY_VERIFY(visibleTexts(window_->contentItem(), "Find…").size() == 1);
        // The menu's entries read whole.
        for (const char* entry : {"Find…", "Save Conversation As…"}) {
            const auto labels = visibleTexts(window_->contentItem(), entry);
            QCOMPARE(labels.size(), 1);
            QVERIFY2(!labels.first()->property("truncated").toBool(), entry);
        }
        click(window_, visibleTexts(window_->contentItem(), "Find…").first());
        QTRY_COMPARE(focused(), QString("findField"));
        // The query is kept and selected, so that typing replaces it.
        QCOMPARE(item("findField")->property("selectedText").toString(), QString("FOXes"));
    }

    // The current match is built, scrolled to, selected in its text (Ctrl+C in the field copies
    // it) and marked; wherever the entry is and whichever way its text runs.
    void theCurrentMatchIsShownAndSelected_data() {
        QTest::addColumn<QList<ChatMessageFields>>("entries");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("view");
        QTest::newRow("in the oldest of many entries")
            << withFiller({}, 150) + QList<ChatMessageFields>{reply("The *needle* at the start")}
            << "needle"
            << "messageText";
        QTest::newRow("in a right-to-left text")
            << withFiller({reply("שלום עולם, זו תשובה ארוכה")}, 40) << "עולם"
            << "messageText";
        QTest::newRow("in a closed tool panel")
            << withFiller({{.type = "tool_result",
                            .freshId = true,
                            .toolInfo = Json{{"tool", "read_file"}, {"is_error", false}},
                            .text = "{\"found\": \"a haystack with one needle\"}"}},
                          40)
            << "needle"
            << "toolResult";
        QTest::newRow("far up a long reply")
            << QList<ChatMessageFields>{reply(
                   "The first line has the needle.\n\n" +
                   QString("Line of words that repeat.\n\n").repeated(400))}
            << "needle"
            << "messageText";
    }
    void theCurrentMatchIsShownAndSelected() {
        QFETCH(QList<ChatMessageFields>, entries);
        QFETCH(QString, query);
        QFETCH(QString, view);
        show(entries);
        openAndType(query);
        QCOMPARE(countText(), QString("1 of 1"));
        QQuickItem* shown = nullptr;
        QTRY_VERIFY((shown = currentMatchView()));
        QCOMPARE(shown->objectName(), view);
        QTRY_COMPARE(shown->property("selectedText").toString(), query);
        QTRY_VERIFY(inView(shown, selectionRect(shown)));
        QVERIFY(saveScreenshot(window_, QString("find_current_") + QTest::currentDataTag()));

        // The keyboard stayed in the field, where Ctrl+C copies the match.
        QCOMPARE(focused(), QString("findField"));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), query);
        // Finding is no selection of the user's: it offers no quote.
        QVERIFY(!context().textSelection.currentOverlay());
    }

    // The other matches in view are marked lightly, in a code block too; the current one is not
    // among them, and the marks go with the bar.
    void otherMatchesAreMarked() {
        show({reply("one mark, two mark\n\n```\nthree   mark\n```")});
        openAndType("mark");
        QCOMPARE(countText(), QString("1 of 3"));
        QQuickItem* view = nullptr;
        QTRY_VERIFY((view = currentMatchView()));
        QTRY_COMPARE(view->property("findMarks").toList().size(), 2);
        const QRectF current = selectionRect(view);
        for (const QVariant& mark : view->property("findMarks").toList())
            QVERIFY(!mark.toRectF().intersects(current));
        QVERIFY(saveScreenshot(window_, "find_marks"));
        // The mark in the code block shows over the block's background: the top of its line,
        // above the letters, is not the code box's grey.
        const QRectF inCode = view->property("findMarks").toList().last().toRectF();
        const QPointF top = view->mapToScene(inCode.topLeft() + QPointF(inCode.width() / 2, 1));
        const QColor painted =
            window_->grabWindow().pixelColor((top * window_->devicePixelRatio()).toPoint());
        QVERIFY2(painted != QColor(0xF5, 0xF5, 0xF5), qPrintable(painted.name()));

        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_COMPARE(view->property("findMarks").toList().size(), 0);
        QCOMPARE(view->property("selectedText").toString(), QString());
    }

    // The count follows a reply that streams in while the bar is open, and the current match
    // stays on its text.
    void theCountFollowsAGrowingReply() {
        show({reply("The first word")});
        openAndType("word");
        QCOMPARE(countText(), QString("1 of 1"));
        auto streaming = std::make_shared<ChatMessage>(
            ChatMessageFields{.type = "assistant_streaming", .text = "A word"});
        screen_->setState(ScreenArea::Timeline,
                          [&] { context().messageService.messages.prepend(streaming); });
        // The current match stays where it is, now the older of two.
        QTRY_COMPARE(countText(), QString("2 of 2"));
        for (int k = 3; k <= 5; ++k) {
            screen_->setState(ScreenArea::Timeline,
                              [&] { streaming->setText(streaming->text() + ", one more word"); });
            QTRY_COMPARE(countText(), QString("%1 of %1").arg(k));
        }
        QCOMPARE(focused(), QString("findField"));
    }

    // With the notes panel open on a long note, the bar finds in the note: a match in a piece
    // that is not built yet is built, scrolled to and selected; Esc gives the keyboard back to
    // the note.
    void findsInTheNoteShown() {
        const QString folder = data_.path() + "/" + QTest::currentTestFunction() + "//notes/demo";
        QVERIFY(QDir(folder).mkpath("."));
        QFile file(folder + "/long.md");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString("A paragraph of the note that goes on and on.\n\n")
                       .repeated(2000)
                       .append("The end holds the needle.\n")
                       .toUtf8());
        file.close();
        screen_->notes()->toggleNotesPanel();
        QTRY_COMPARE(window_->findChild<QObject*>("notesDrawer")->property("position").toReal(),
                     1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes() &&
                                     screen_->notes()->browser()->body() ==
                                         NotesBrowser::Body::List,
                                 kWaitMs);
        const auto noteRow = [](QQuickItem* candidate) {
            return candidate->property("name").toString() == "long.md" &&
                   candidate->property("isFolder").isValid();
        };
        QTRY_VERIFY(firstVisible(window_->contentItem(), noteRow));
        click(window_, firstVisible(window_->contentItem(), noteRow));
        QTRY_VERIFY_WITH_TIMEOUT(
            screen_->notes()->reader()->noteView() == NoteReader::NoteView::Markdown, kWaitMs);
        QVERIFY(screen_->notes()->reader()->chunks()->rowCount() > 1);

        QTest::keyClick(window_, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(focused(), QString("findField"));
        QVERIFY(!timeline().finder()->isOpen());
        typeText(window_, "needle");
        QTRY_COMPARE(item("noteFindBar")->findChild<QQuickItem*>("findCount")->property("text"),
                     QVariant("1 of 1"));
        QTRY_VERIFY(firstVisible(item("notePieces"), isCurrentMatchView));
        QQuickItem* piece = firstVisible(item("notePieces"), isCurrentMatchView);
        QTRY_COMPARE(piece->property("selectedText").toString(), QString("needle"));
        QQuickItem* pieces = item("notePieces");
        QTRY_VERIFY([&] {
            const QRectF at = piece->mapRectToItem(pieces, selectionRect(piece));
            return at.top() >= 0 && at.bottom() <= pieces->height();
        }());
        QVERIFY(saveScreenshot(window_, "find_in_note"));

        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!item("noteFindBar"));
        QVERIFY(screen_->notes()->isOpen());
        QTRY_COMPARE(focused(), QString("notePieces"));
    }

    // Ctrl+Shift+S offers the conversation's name in the documents folder; the file picked gets
    // the conversation, and a notification says where it went, or why it could not.
    void theConversationIsSaved() {
        show({reply("A reply with **markdown**"),
              {.isUser = true, .type = "user", .text = "A question"}});
        QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QObject* dialog = window_->findChild<QObject*>("saveDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QVERIFY2(
            dialog->property("currentFile").toUrl().toLocalFile().endsWith("/Conversation 1.md"),
            qPrintable(dialog->property("currentFile").toUrl().toString()));
        QVERIFY(saveScreenshot(window_, "save_dialog"));
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // What the dialog hands over once a file is picked.
        const QString path = data_.filePath("saved.md");
        timeline().saveConversationTo(QUrl::fromLocalFile(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()),
                 QString("# Conversation 1\n\n## You\n\nA question\n\n## Assistant\n\n"
                         "A reply with **markdown**\n"));
        QTRY_COMPARE(context().notifications.text(), "Conversation saved to " + path);

        const QString missing = data_.filePath("gone/saved.md");
        timeline().saveConversationTo(QUrl::fromLocalFile(missing));
        QTRY_VERIFY2(context().notifications.text().startsWith(
                         "Could not save the conversation to " + missing + ": "),
                     qPrintable(context().notifications.text()));
        QCOMPARE(context().notifications.kind(), QString("error"));
    }
};

QTEST_MAIN(TestFindBar)
#include "test_find_bar.moc"
