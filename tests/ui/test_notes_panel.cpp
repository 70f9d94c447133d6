// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The notes panel's views in a window of their own, offscreen, over a live screen state. Most
// tests sign in to tarvo-devservice on a free port with its demo notes (one user each, so each
// starts from the seeded notes); the ones that need data the service cannot give (memories made
// by hand, a reply held back, huge notes) sign in to a loopback server instead. Every test saves
// screenshots next to itself for a person to look at.

#include "clock/clock.h"
#include "loopback_server.h"
#include "main_window.h"
#include "screen/chat_screen_state.h"
#include "service_process.h"
#include "signing_in.h"
#include "view_support.h"
#include "visible_items.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// Pulls the statically linked QML module into the program; without it the import of Tarvo in the
// window's QML would not find its types.
Q_IMPORT_QML_PLUGIN(TarvoPlugin)

namespace {

// For waits that depend on the service or on signing in; twice the five seconds that the plain
// QTRY macros allow.
constexpr int kTimeoutMs = 10000;

// One account a test, so that notes written, renamed or deleted by one test are not seen by the
// next. A test that signs in to the service needs its name in this list, because initTestCase
// creates the accounts from it.
const QStringList kUsers = {"header",   "keys",    "raw",     "discard", "dialogs",
                            "ticks",    "links",   "memo",    "quote",   "handle",
                            "conflict", "missing", "times",   "refetch", "unsaved",
                            "closing",  "select",  "quoting", "beside",  "dragged"};

// The drawer's content at about a drawer's width; `rtl` mirrors it as a right-to-left window.
const QByteArray kWindowQml = R"(
import QtQuick
import QtQuick.Controls.Material
import Tarvo

ApplicationWindow {
    id: window
    required property ChatScreenState screen
    property bool rtl: false
    width: 400
    height: 720
    visible: true
    font.pixelSize: Theme.bodySize
    color: Theme.background
    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary

    // A window is no item: the mirroring starts at the item under it.
    FocusScope {
        anchors.fill: parent
        focus: true
        LayoutMirroring.enabled: window.rtl
        LayoutMirroring.childrenInherit: true

        NotesPanel {
            anchors.fill: parent
            focus: true
            notes: window.screen.notes
            selection: window.screen.textSelection
        }
    }
    InputDialog {
        state: window.screen.dialog
    }
    NotificationBar {
        notifications: window.screen.notifications
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        z: 10
    }
}
)";

// A file that cannot be opened gives a marker with its path instead of an empty text, so a failed
// comparison shows which file was missing and cannot be mistaken for an empty note.
QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

// Walks up to the root because opacity is not inherited as a property: an item in a popup that has
// faded out still reports its own opacity as 1. A null item counts as not shown, so the result of
// item() can be passed straight in.
bool isShown(const QQuickItem* item) {
    if (!item)
        return false;
    for (; item; item = item->parentItem()) {
        if (!item->isVisible() || item->opacity() == 0)
            return false;
    }
    return true;
}

// The texts that the window shows, in the order of its items.
QStringList shownTexts(QQuickItem* root) {
    // Only Text items with something in them count. What a text editor holds is not listed, and
    // neither is an empty label, which theFolderListsTexts has to count by itself.
    QStringList texts;
    view_support::forEachVisible(root, [&](QQuickItem* item) {
        if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
            texts << item->property("text").toString();
    });
    return texts;
}

// What the texts of the memory rows shown read, one line a row.
QStringList shownMemories(QQuickItem* list) {
    QStringList rows;
    // A list view keeps its delegates under its content item, in an order that need not be the
    // order of the rows, so they are sorted by their place on the screen.
    const auto content = list->property("contentItem").value<QQuickItem*>();
    QList<QQuickItem*> delegates = content->childItems();
    std::sort(delegates.begin(), delegates.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    for (QQuickItem* delegate : delegates) {
        // The content item can have other children than rows, and hidden delegates too; a row is
        // known by its dateLabel property.
        if (!delegate->isVisible() || !delegate->property("dateLabel").isValid())
            continue;
        rows << delegate->property("dateLabel").toString() + " | " +
                    delegate->property("idLabel").toString() + " | " +
                    delegate->property("text").toString();
    }
    return rows;
}

} // namespace

// The tests share one service process, started once, while each test has its own screen state,
// engine and window. A typical test signs in, opens the panel, drives it with real mouse and key
// events, and checks both the screen state and the files on disk. The helpers in the private part
// also assert, but a failed assertion there leaves only the helper, so the test itself runs on
// until its own next failing check.
class TestNotesPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The style has to be chosen before the first QML that imports the controls is loaded, so
        // it is set here and not in logIn.
        QQuickStyle::setStyle("Material");
        QVERIFY(data_.isValid());
        QStringList arguments{"--stream-delay-ms", "0"};
        for (const QString& user : kUsers)
            arguments << "--user" << user + ":secret-" + user;
        // Each name becomes an account with the password "secret-" and the name, for example
        // "raw:secret-raw"; signIn and signInToMainWindow build the same password.
        service_ = std::make_unique<ServiceProcess>(data_.path(), arguments);
        QVERIFY(service_->start());
    }

    // Runs after every test, and after every row of a data-driven one. The engine goes first
    // because its window is bound to the screen state, and the screen goes before the server it
    // talks to. The service stays up for the next test; window_ must not be used again until the
    // next sign-in sets it.
    void cleanup() {
        engine_.reset();
        screen_.reset();
        server_.reset();
    }

    // The header's title, leading button, buttons and title tap at every kind of place.
    void theHeaderAtEveryPlace() {
        const QString folder = notesFolder("header");
        // Notes are files on the service's disk; the panel sees them at its first fetch.
        QVERIFY(QDir(folder).mkpath("projects/q3"));
        // A folder without notes, for the "Empty folder" text below.
        QVERIFY(QDir(folder).mkpath("projects/empty"));
        writeFile(folder + "/projects/q3/plan.md", "# Q3 plan\n");
        signIn("header");
        openPanel();

        checkHeader("Notes", "Back", {"Create New Note", "Show Memory", "Refresh Notes List"},
                    false);
        // The root has no name to change, so the same tap that opens the rename dialog in a folder
        // must do nothing here.
        tapTitle();
        QVERIFY(!screen_->dialog()->visible());
        screenshot("root");

        openRow("projects");
        checkHeader("projects", "Back", {"Create New Note", "Refresh Notes List"}, true);
        openRow("empty");
        checkHeader("empty", "Back", {"Create New Note", "Refresh Notes List"}, true);
        QVERIFY(shownTexts(window_->contentItem()).contains("Empty folder"));
        screenshot("empty_folder");
        // Back to "projects", since q3 is a sibling of the empty folder and openRow only finds
        // rows of the list shown.
        goBack();

        openRow("q3");
        checkHeader("q3", "Back", {"Create New Note", "Refresh Notes List"}, true);
        // The dialog starts with the folder's last path part, "q3", and not with the whole path
        // "projects/q3".
        tapTitle();
        QTRY_VERIFY(screen_->dialog()->visible());
        QCOMPARE(screen_->dialog()->title(), "Rename Folder");
        QCOMPARE(screen_->dialog()->field()->text(), "q3");
        screenshot("rename_folder_dialog");
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!screen_->dialog()->visible());
        // The modal dialog takes clicks until it has faded out.
        QTRY_VERIFY(!item("dialogField"));
        // Escape dropped the rename, so the browser is still in the folder under its old name.
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "projects/q3");

        openRow("plan.md");
        checkHeader("plan.md", "Back", {"Edit Raw Markdown", "Refresh Notes List"}, true);
        screenshot("note");
        click("editRaw");
        checkHeader("Edit: plan.md", "Cancel Edit", {"Save Note", "Refresh Notes List"}, false);
        screenshot("raw_editor");
        // While editing, the leading button cancels the edit instead of leaving the note. Nothing
        // was typed, so no question comes up and the header returns to that of the note.
        click("notesLeading");
        QTRY_VERIFY(!screen_->notes()->editor()->isEditingRawNote());
        checkHeader("plan.md", "Back", {"Edit Raw Markdown", "Refresh Notes List"}, true);

        // Three steps lead from the note to q3, then to "projects", then to the root, whose path
        // is ".".
        for (int k = 0; k < 3; ++k)
            goBack();
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), ".");
        click("showMemory");
        QTRY_VERIFY(screen_->notes()->reader()->noteView() == NoteReader::NoteView::MemoryList);
        // The memory list is not a folder: it offers no new note, no second memory button and no
        // rename.
        checkHeader("Memory", "Back", {"Refresh Notes List"}, false);
    }

    void theKeyboardOpensAndGoesBack() {
        signIn("keys");
        openPanel();
        auto* list = item("folderList");
        QTRY_VERIFY(list->hasActiveFocus());
        // A folder row shows one text and a note row two, its name and its age. The age depends on
        // when the service wrote the demo notes, so it is read from row 2 of the model instead of
        // being written out here.
        QCOMPARE(shownTexts(list),
                 QStringList({"journal", "projects", "welcome.md",
                              screen_->notes()
                                  ->browser()
                                  ->entries()
                                  ->data(screen_->notes()->browser()->entries()->index(2),
                                         NoteListModel::RelativeTimeRole)
                                  .toString()}));
        // The list starts on row 0, "journal", so one step down reaches "projects", which Return
        // then opens.
        QTest::keyClick(window_, Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        screenshot("folder_list_keyboard");
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_COMPARE(screen_->notes()->browser()->currentNotesPath(), "projects");
        // The same list item serves the next folder and must have the keyboard again before more
        // keys are sent.
        QTRY_VERIFY(list->hasActiveFocus());
        // Down and Up end on the first row again, which shows that both keys work in the new
        // folder. Key_Enter is the keypad's key, where Key_Return was used above; both have to
        // open a row.
        QTest::keyClick(window_, Qt::Key_Down);
        QTest::keyClick(window_, Qt::Key_Up);
        QTest::keyClick(window_, Qt::Key_Enter);
        QTRY_VERIFY(screen_->notes()->reader()->noteView() == NoteReader::NoteView::Markdown);
        QCOMPARE(screen_->notes()->reader()->selectedNotePathForView(), "projects/launch-plan.md");
        QTRY_VERIFY(hasActiveFocus("notePieces"));

        // The first Backspace leaves the note but not its folder; the list of "projects" gets the
        // keyboard back.
        QTest::keyClick(window_, Qt::Key_Backspace);
        QTRY_VERIFY(!screen_->notes()->reader()->hasSelectedNote());
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "projects");
        QTRY_VERIFY(list->hasActiveFocus());
        // Alt+Left is the second way back, here from a folder to the root.
        QTest::keyClick(window_, Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(screen_->notes()->browser()->currentNotesPath(), ".");
        // A tap opens as Enter does.
        openRow("welcome.md");
        QTest::keyClick(window_, Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY(!screen_->notes()->reader()->hasSelectedNote());
        // At the root there is nowhere further to go back to, so the same key closes the panel.
        QTest::keyClick(window_, Qt::Key_Backspace);
        QTRY_VERIFY(!screen_->notes()->isOpen());
    }

    // The front matter never reaches the editor, so the save has to put it back in front of the
    // edited text. The check at the end compares the whole file, which would catch it being lost,
    // doubled or reformatted.
    void aRawEditIsSavedWithItsFrontMatter() {
        signIn("raw");
        const QString path = notesFolder("raw") + "/journal/2024-05-02.md";
        const QString frontMatter =
            "---\ntitle: A day of testing\ntags: [journal, testing]\nmood: good\n---\n";
        openPanel();
        openRow("journal");
        openRow("2024-05-02.md");
        // The metadata is no text of the note: none of the labels in the window may contain its
        // "title:" line.
        QVERIFY(!shownTexts(window_->contentItem()).join('\n').contains("title:"));
        screenshot("journal_note");
        click("editRaw");
        auto* editor = item("rawEditor");
        QTRY_VERIFY(editor->hasActiveFocus());
        // The editor starts from the content that the reader holds, which is the note without its
        // front matter.
        QCOMPARE(editor->property("text").toString(),
                 *screen_->notes()->reader()->selectedNoteContent());
        QCOMPARE(editor->property("placeholderText").toString(), "Enter content...");
        // Moves the caret to the very end, so that the typed sentence is appended instead of
        // landing before the first heading.
        QTest::keyClick(window_, Qt::Key_End, Qt::ControlModifier);
        type("Saved from the panel.");
        const QString edited = screen_->notes()->editor()->rawNoteController()->text();
        // The demo note ends with a closed code block and a line break, so the typed text starts
        // on a line of its own.
        QVERIFY(edited.endsWith("```\nSaved from the panel."));
        screenshot("raw_editor_typed");
        QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier);
        // The save is over only when the editor has closed and the reader has finished loading the
        // note again; looking at the screen between the two could show the old text.
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->editor()->isEditingRawNote() &&
                                     !screen_->notes()->reader()->isLoadingNoteContent(),
                                 kTimeoutMs);
        QCOMPARE(readFile(path), frontMatter + edited);
        QTRY_VERIFY(shownTexts(window_->contentItem()).contains("Note saved: 2024-05-02.md"));
        screenshot("raw_saved");
    }

    void escapeAsksBeforeChangesAreDropped() {
        signIn("discard");
        const QString path = notesFolder("discard") + "/welcome.md";
        // Kept to prove at the end that neither the kept nor the discarded draft reached the disk.
        const QString stored = readFile(path);
        openPanel();
        openRow("welcome.md");
        click("editRaw");
        QTRY_VERIFY(hasActiveFocus("rawEditor"));
        // Nothing changed: Escape leaves at once.
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!screen_->notes()->editor()->isEditingRawNote());
        QVERIFY(!screen_->notes()->editor()->isAskingToDiscard());

        click("editRaw");
        QTRY_VERIFY(hasActiveFocus("rawEditor"));
        // The caret of a newly opened editor is at the start, so the text becomes "Draft #
        // Welcome" and so on, which the later checks look for.
        type("Draft ");
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(screen_->notes()->editor()->isAskingToDiscard());
        // Asking is not leaving: the editor and its text stay in place while the question is open.
        QVERIFY(screen_->notes()->editor()->isEditingRawNote());
        QTRY_VERIFY(isShown(item("keepEditing")));
        screenshot("discard_dialog");
        click("keepEditing");
        QTRY_VERIFY(!screen_->notes()->editor()->isAskingToDiscard());
        QVERIFY(screen_->notes()->editor()->isEditingRawNote());
        QVERIFY(
            screen_->notes()->editor()->rawNoteController()->text().startsWith("Draft # Welcome"));
        // The question has to be gone from the screen, and the keyboard back in the editor, before
        // the next key is sent; otherwise Alt+Left would go to the dialog that is still fading.
        QTRY_VERIFY(!item("keepEditing"));
        QTRY_VERIFY(hasActiveFocus("rawEditor"));

        // The second way back asks as well, this time answered with Discard.
        QTest::keyClick(window_, Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY(screen_->notes()->editor()->isAskingToDiscard());
        QTRY_VERIFY(isShown(item("discardChanges")));
        click("discardChanges");
        QTRY_VERIFY(!screen_->notes()->editor()->isEditingRawNote());
        // Discard returns to the same note with its stored text, not to the folder and not with
        // the draft.
        QVERIFY(screen_->notes()->reader()->selectedNoteContent()->startsWith("# Welcome"));
        QCOMPARE(screen_->notes()->reader()->selectedNotePathForView(), "welcome.md");
        QCOMPARE(readFile(path), stored);
    }

    // The header's Cancel Edit and Back from the keyboard ask before changed text goes, as
    // Escape does; an unchanged editor leaves at once.
    void cancelEditAndBackAskBeforeChangesAreDropped() {
        signIn("unsaved");
        const QString path = notesFolder("unsaved") + "/welcome.md";
        const QString stored = readFile(path);
        openPanel();
        openRow("welcome.md");
        // The helper also waits for the header's layout, which matters because the leading button
        // is clicked right afterwards.
        editRaw();
        click("notesLeading");
        QTRY_VERIFY(!screen_->notes()->editor()->isEditingRawNote());
        QVERIFY(!screen_->notes()->editor()->isAskingToDiscard());

        // Back in the editor for the second half, this time with a change, so the same button must
        // ask instead of leaving.
        editRaw();
        type("Draft ");
        click("notesLeading");
        QTRY_VERIFY(isShown(item("keepEditing")));
        QVERIFY(screen_->notes()->editor()->isEditingRawNote());
        screenshot("cancel_edit_asks");
        click("keepEditing");
        QTRY_VERIFY(!item("keepEditing"));
        QVERIFY(screen_->notes()->editor()->isEditingRawNote());
        QVERIFY(
            screen_->notes()->editor()->rawNoteController()->text().startsWith("Draft # Welcome"));

        // Back from the header, where the editor's own keys do not reach.
        item("saveNote")->forceActiveFocus();
        // In the editor Backspace deletes a character. With the focus on a header button it is the
        // panel's key for going back, which must ask as the button did.
        QTest::keyClick(window_, Qt::Key_Backspace);
        QTRY_VERIFY(isShown(item("discardChanges")));
        QVERIFY(screen_->notes()->editor()->isEditingRawNote());
        screenshot("back_asks");
        click("discardChanges");
        QTRY_VERIFY(!screen_->notes()->editor()->isEditingRawNote());
        QTRY_VERIFY(!item("discardChanges"));
        QCOMPARE(screen_->notes()->reader()->selectedNotePathForView(), "welcome.md");
        QVERIFY(screen_->notes()->reader()->selectedNoteContent()->startsWith("# Welcome"));
        // The note's view is built after the state has changed, so the screenshot waits for the
        // first piece to be there.
        QTRY_VERIFY(notePiece() != nullptr);
        screenshot("back_discarded");
        QCOMPARE(readFile(path), stored);
    }

    // Closing the program's window with changed text in the note editor asks first: Keep
    // Editing keeps the window, Discard closes it. A quit, as at the end of the desktop's
    // session, closes it without asking.
    void closingTheWindowAsksBeforeChangesAreDropped() {
        signInToMainWindow("closing");
        editWelcomeInWindow();
        // A drawer is a popup and no item in the window's tree, so item() cannot find it. It is
        // looked up as a plain object and read through its properties.
        const QObject* drawer = window_->findChild<QObject*>("notesDrawer");

        // close() returns false when the window refuses the close event, which is how the question
        // keeps the window open.
        QVERIFY(!window_->close());
        QTRY_VERIFY(isShown(item("keepEditing")));
        QVERIFY(window_->isVisible());
        screenshot("window_close_asks");
        click("keepEditing");
        QTRY_VERIFY(!item("keepEditing"));
        QVERIFY(window_->isVisible());
        QVERIFY(screen_->notes()->isOpen());
        QVERIFY(
            screen_->notes()->editor()->rawNoteController()->text().startsWith("Draft # Welcome"));

        // Keep Editing must not count as an answer for later: the second attempt has to be refused
        // and asked about again.
        QVERIFY(!window_->close());
        QTRY_VERIFY(isShown(item("discardChanges")));
        click("discardChanges");
        // The Discard button finishes the close that was refused before; the test does not call
        // close() a second time.
        QTRY_VERIFY(!window_->isVisible());
        QVERIFY(!screen_->notes()->editor()->isEditingRawNote());

        // The window was only hidden and its objects live on, so it can be shown again to test the
        // quit in the same session.
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_));
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        // The question fades out once the window is shown again.
        QTRY_VERIFY(!item("discardChanges"));
        // Puts a changed draft back into the editor, because the quit below is only worth testing
        // when an ordinary close would ask.
        click("editRaw");
        QTRY_VERIFY(isShown(item("rawEditor")));
        click("rawEditor");
        QTRY_VERIFY(hasActiveFocus("rawEditor"));
        type("Draft ");
        // Sets the screen up for a quit: the close that follows succeeds at once, with the changed
        // draft still in the editor and no question.
        screen_->quitWithoutAsking();
        QVERIFY(window_->close());
        QVERIFY(!window_->isVisible());
        QVERIFY(!screen_->notes()->editor()->isAskingToDiscard());
    }

    // A click beside the panel closes its drawer; with changed text in the editor the drawer
    // comes back with the question, and only Discard lets it go.
    void aClickBesideThePanelAsksBeforeChangesAreDropped() {
        signInToMainWindow("beside");
        editWelcomeInWindow();
        const QObject* drawer = window_->findChild<QObject*>("notesDrawer");
        // The drawer covers the window's trailing part, on the right here, so a point 20 from the
        // left edge at half height lies beside it.
        const QPoint beside(20, window_->height() / 2);

        QTest::mouseClick(window_, Qt::LeftButton, {}, beside);
        QTRY_VERIFY(isShown(item("keepEditing")));
        // Position 1 means that the drawer is all the way in again, and not merely on its way out
        // while the question is shown.
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        QVERIFY(drawer->property("visible").toBool());
        screenshot("click_beside_asks");
        click("keepEditing");
        QTRY_VERIFY(!item("keepEditing"));
        QVERIFY(drawer->property("visible").toBool());
        QVERIFY(
            screen_->notes()->editor()->rawNoteController()->text().startsWith("Draft # Welcome"));

        // The same click with the other answer: now the drawer closes, and the panel's own state
        // has to say so too.
        QTest::mouseClick(window_, Qt::LeftButton, {}, beside);
        QTRY_VERIFY(isShown(item("discardChanges")));
        click("discardChanges");
        QTRY_VERIFY(!drawer->property("visible").toBool());
        QVERIFY(!screen_->notes()->isOpen());
        QVERIFY(!screen_->notes()->editor()->isEditingRawNote());
    }

    // A drag from the window's right edge opens the drawer as the notes button does: the panel
    // knows it is open, shows the notes, and stays open through its next redraw.
    void aDragFromTheEdgeOpensThePanel() {
        signInToMainWindow("dragged");
        const QObject* drawer = window_->findChild<QObject*>("notesDrawer");
        const int y = window_->height() / 2;
        int x = window_->width() - 2;
        QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(x, y));
        // Eighteen moves of 20 follow the press at 2 from the right edge, and the release comes at
        // 362 from it. The small steps with 10 ms between them let the drawer follow the mouse;
        // one jump need not be taken for a drag.
        for (; x > window_->width() - 360; x -= 20)
            QTest::mouseMove(window_, QPoint(x, y), 10);
        QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(x, y), 10);

        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        // The drawer moved by itself, so this checks that its opening was passed on to the panel's
        // state. If it were not, the next redraw would close the drawer again.
        QVERIFY(screen_->notes()->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes() &&
                                     isShown(item("folderList")),
                                 kTimeoutMs);
        // Any change of the notes state brings a redraw; widening is an easy one to see. The
        // drawer must still be open after it.
        screen_->notes()->toggleNotesPanelExpand();
        QTRY_VERIFY(screen_->notes()->isExpanded());
        QVERIFY(drawer->property("visible").toBool());
        screenshot("dragged_open");
    }

    // A note changed elsewhere while it was edited here: the save asks first, and Escape goes
    // back to the edit.
    void aSaveOverAChangedNoteAsks() {
        signIn("conflict");
        const QString path = notesFolder("conflict") + "/welcome.md";
        openPanel();
        openRow("welcome.md");
        click("editRaw");
        QTRY_VERIFY(hasActiveFocus("rawEditor"));
        type("Draft ");
        // Written straight to the service's disk after the editor has loaded the note, so the
        // version the edit started from is no longer the stored one.
        writeFile(path, "# Changed in another window\n");
        click("saveNote");
        QTRY_VERIFY(screen_->notes()->editor()->isAskingAboutConflict());
        QTRY_VERIFY(isShown(item("overwriteChangedNote")));
        QVERIFY(isShown(item("reloadChangedNote")));
        screenshot("conflict_dialog");
        // Escape chooses neither version: the draft stays in the editor and the other window's
        // text stays in the file.
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!screen_->notes()->editor()->isAskingAboutConflict());
        QVERIFY(
            screen_->notes()->editor()->rawNoteController()->text().startsWith("Draft # Welcome"));
        QCOMPARE(readFile(path), "# Changed in another window\n");
        QTRY_VERIFY(!item("overwriteChangedNote"));

        // Saving again meets the same conflict, since Escape settled nothing, and this time the
        // draft wins.
        click("saveNote");
        QTRY_VERIFY(isShown(item("overwriteChangedNote")));
        click("overwriteChangedNote");
        QTRY_VERIFY(!screen_->notes()->editor()->isEditingRawNote());
        QVERIFY(readFile(path).startsWith("Draft # Welcome"));
    }

    void notesAreCreatedAndRenamedThroughTheDialogs() {
        signIn("dialogs");
        const QString folder = notesFolder("dialogs");
        openPanel();
        // New notes go into the folder shown, so the file is expected under "projects" further
        // down.
        openRow("projects");

        // Escape cancels, an empty name is refused with the dialog left open.
        click("createNote");
        // The pointer is kept for the whole test, through closing and opening the dialog. That
        // works only as long as the dialog keeps its field instead of building a new one each
        // time.
        auto* field = item("dialogField");
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!screen_->dialog()->visible());
        // The dialog is hidden in the state before it has faded from the window; a click on the
        // header before then would still land on the dialog.
        QTRY_VERIFY(!item("dialogField"));
        click("createNote");
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(screen_->dialog()->title(), "Create New Note");
        QCOMPARE(field->property("placeholderText").toString(), "Enter filename (without .md)");
        // Return on the empty field has to leave the dialog open, so that the name can be typed
        // right after the refusal.
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY(shownTexts(window_->contentItem()).contains("Filename cannot be empty"));
        QVERIFY(screen_->dialog()->visible());

        type("ideas");
        screenshot("create_dialog");
        QTest::keyClick(window_, Qt::Key_Return);
        // The new note is opened as soon as it is created. Waiting for its content as well makes
        // sure that the file exists before it is read.
        QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->reader()->selectedNotePathForView() ==
                                         "projects/ideas.md" &&
                                     screen_->notes()->reader()->hasSelectedNoteContent(),
                                 kTimeoutMs);
        // A new note starts with its name as a heading and an empty line; the extension is added
        // to the file name only.
        QCOMPARE(readFile(folder + "/projects/ideas.md"), "# ideas\n\n");
        checkHeader("ideas.md", "Back", {"Edit Raw Markdown", "Refresh Notes List"}, true);

        // A Hebrew name turns the field right to left as it is typed.
        QTRY_VERIFY(!item("dialogField"));
        tapTitle();
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(screen_->dialog()->title(), "Rename Note");
        QCOMPARE(field->property("text").toString(), "ideas.md");
        QVERIFY(!screen_->dialog()->fieldRightToLeft());
        // Selects the old name, so that the typed one replaces it instead of being added to
        // "ideas.md".
        QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
        type("רעיונות");
        QCOMPARE(screen_->dialog()->field()->text(), "רעיונות");
        QVERIFY(screen_->dialog()->fieldRightToLeft());
        // The alignment in effect is read, not the one asked for, because only that one shows what
        // the user sees.
        QCOMPARE(field->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
        screenshot("rename_dialog_rtl");
        QTest::keyClick(window_, Qt::Key_Return);
        // The name was typed without an extension and the file still gets ".md". The list must be
        // loaded too, or the checks below could meet the state before the rename.
        QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->reader()->selectedNotePathForView() ==
                                         "projects/רעיונות.md" &&
                                     screen_->notes()->reader()->hasSelectedNoteContent() &&
                                     !screen_->notes()->browser()->isLoadingNotes(),
                                 kTimeoutMs);
        QVERIFY(!QFile::exists(folder + "/projects/ideas.md"));
        // The heading still says "ideas": a rename moves the file and leaves its text alone.
        QCOMPARE(readFile(folder + "/projects/רעיונות.md"), "# ideas\n\n");
        checkHeader("רעיונות.md", "Back", {"Edit Raw Markdown", "Refresh Notes List"}, true);
        screenshot("renamed_note");
    }

    void aTickedCheckboxIsSavedToTheFile() {
        signIn("ticks");
        const QString path = notesFolder("ticks") + "/projects/launch-plan.md";
        openPanel();
        openRow("projects");
        openRow("launch-plan.md");
        // The demo plan has six boxes with the first two ticked; the lists below differ from this
        // one by one box at a time.
        QCOMPARE(screen_->notes()->reader()->checkboxStates(),
                 QList<bool>({true, true, false, false, false, false}));
        // Boxes are numbered from 0 through the note, so "checkbox:2" is the third, the first one
        // that is not ticked.
        clickAnchor("checkbox:2");
        QTRY_COMPARE(screen_->notes()->reader()->checkboxStates(),
                     QList<bool>({true, true, true, false, false, false}));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(path).contains("- [x] Review the release notes\n"),
                                 kTimeoutMs);
        // A click on a ticked box clears it, so the box goes from "[x]" back to "[ ]" in the file.
        clickAnchor("checkbox:0");
        QTRY_VERIFY_WITH_TIMEOUT(readFile(path).contains("- [ ] Write the announcement\n"),
                                 kTimeoutMs);
        // The state of the reader is ahead of the view. The piece has to show both changes before
        // the next key goes into it, since the boxes are found in the piece's own text.
        QTRY_COMPARE(notePiece()->property("checkboxStates").value<QList<bool>>(),
                     QList<bool>({false, true, true, false, false, false}));
        screenshot("ticked");
        // Space ticks the box at the caret.
        pressAtAnchor(
            [](const QTextFragment& f) { return f.charFormat().anchorHref() == "checkbox:3"; },
            Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(path).contains("- [x] Send the invitations\n"),
                                 kTimeoutMs);
    }

    void aRelativeAndAWikiLinkAreFollowed() {
        signIn("links");
        openPanel();
        openRow("projects");
        openRow("meeting-notes.md");
        screenshot("links");
        // The reader takes the note that a link names at once, and the panel shows it at its
        // next redraw: the links and the header are read from the note shown.
        const auto shows = [this](const QString& path) {
            // All three have to agree. The title is only the last part of the path, so
            // "projects/launch-plan.md" is compared as "launch-plan.md".
            return screen_->notes()->reader()->selectedNotePathForView() == path &&
                   screen_->notes()->reader()->hasSelectedNoteContent() &&
                   item("notesTitle")->property("text").toString() == path.section('/', -1);
        };
        clickLink("the welcome note");
        QTRY_VERIFY_WITH_TIMEOUT(shows("welcome.md"), kTimeoutMs);
        QCOMPARE(screen_->notes()->title(), "welcome.md");
        // Back returns to the note that held the link, not to the folder that lists the new one.
        goBack();
        QTRY_VERIFY_WITH_TIMEOUT(shows("projects/meeting-notes.md"), kTimeoutMs);
        // The wiki link has no path in it, yet must lead to the file "launch-plan.md" in the same
        // folder.
        clickLink("Launch Plan");
        QTRY_VERIFY_WITH_TIMEOUT(shows("projects/launch-plan.md"), kTimeoutMs);
        QVERIFY(shownTexts(window_->contentItem()).contains("launch-plan.md"));

        // Enter follows the link at the caret.
        goBack();
        QTRY_VERIFY_WITH_TIMEOUT(shows("projects/meeting-notes.md"), kTimeoutMs);
        // A link is found by its visible text here, where the checkbox test looks for the anchor.
        pressAtAnchor([](const QTextFragment& f) { return f.text() == "the journal"; },
                      Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shows("journal/2024-05-02.md"), kTimeoutMs);
    }

    // A wiki link and a relative link to notes that are not there: the reader stays on the
    // note, is told which note, and back goes where it went before the taps.
    void aLinkToAMissingNoteStaysOnTheNote() {
        signIn("missing");
        // Written after the sign-in, which creates the user's "projects" folder, and before the
        // panel opens, so that the first fetch already lists the file.
        writeFile(notesFolder("missing") + "/projects/reading.md",
                  "# Reading\n\nNext: [[Ideas]]\n\nAlso [the budget](../budget.md).\n");
        openPanel();
        openRow("projects");
        openRow("reading.md");
        // The checks that hold after each failed link. A failure inside the lambda returns only
        // from the lambda, so each call is followed by a look at currentTestFailed to stop the
        // test as well.
        const auto stillOnTheNote = [this] {
            QCOMPARE(screen_->notes()->reader()->selectedNotePathForView(), "projects/reading.md");
            QVERIFY(screen_->notes()->reader()->noteView() == NoteReader::NoteView::Markdown);
            checkHeader("reading.md", "Back", {"Edit Raw Markdown", "Refresh Notes List"}, true);
            QVERIFY(notePiece());
            QVERIFY(notePiece()
                        ->property("textDocument")
                        .value<QQuickTextDocument*>()
                        ->textDocument()
                        ->toPlainText()
                        .startsWith("Reading\n"));
        };

        clickLink("Ideas");
        // The wiki link "Ideas" is reported as the file it was looked up as, in small letters and
        // with the extension.
        QTRY_VERIFY(shownTexts(window_->contentItem()).contains("Note not found: ideas.md"));
        stillOnTheNote();
        if (QTest::currentTestFailed())
            return;
        screenshot("missing_wiki_link");

        // Takes the first message away, so that the second link is judged by its own message.
        screen_->notifications()->clear();
        clickLink("the budget");
        // A relative link is reported as it is written in the note, with its "../".
        QTRY_VERIFY(shownTexts(window_->contentItem()).contains("Note not found: ../budget.md"));
        stillOnTheNote();
        if (QTest::currentTestFailed())
            return;
        screenshot("missing_relative_link");

        // One step back leads to the folder, which shows that neither failed link left a step of
        // its own behind.
        goBack();
        QTRY_VERIFY(isShown(item("folderList")));
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "projects");
        QVERIFY(!screen_->notes()->reader()->hasSelectedNote());
    }

    // A tick and a raw save show in the folder list as changed just now, not at the time the
    // list had before.
    void theFolderListShowsTheTimeOfATickAndASave() {
        signIn("times");
        const QString folder = notesFolder("times") + "/projects/";
        // 12 times 60 seconds back, far enough from now that "just now" and the old time cannot be
        // confused.
        const QDateTime earlier = QDateTime::currentDateTime().addSecs(-12 * 60);
        for (const char* name : {"launch-plan.md", "meeting-notes.md"}) {
            // The file must be open for its time to be set. ReadWrite keeps the content, where
            // WriteOnly alone would empty the note.
            QFile file(folder + name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(earlier, QFileDevice::FileModificationTime));
        }
        openPanel();
        openRow("projects");
        QCOMPARE(rowTime("launch-plan.md"), "12 minutes ago");
        QCOMPARE(rowTime("meeting-notes.md"), "12 minutes ago");
        screenshot("times_before");

        openRow("launch-plan.md");
        clickAnchor("checkbox:2");
        // Waits for the tick to be on disk before leaving the note, because the new time in the
        // list comes from that write.
        QTRY_VERIFY_WITH_TIMEOUT(
            readFile(folder + "launch-plan.md").contains("- [x] Review the release notes\n"),
            kTimeoutMs);
        goBack();
        QTRY_VERIFY(isShown(item("folderList")));
        // The list may first come back with the old age, so the new one is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(rowTime("launch-plan.md"), "just now", kTimeoutMs);
        // The note that was not touched keeps its age, so the row that changed was not simply part
        // of a list marked as new.
        QCOMPARE(rowTime("meeting-notes.md"), "12 minutes ago");
        QVERIFY(!screen_->notes()->browser()->isLoadingNotes());
        screenshot("times_after_tick");

        openRow("meeting-notes.md");
        click("editRaw");
        QTRY_VERIFY(hasActiveFocus("rawEditor"));
        type("Saved ");
        QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier);
        // Only the editor's closing is waited for; the age in the list is waited for separately
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->editor()->isEditingRawNote(), kTimeoutMs);
        goBack();
        QTRY_VERIFY(isShown(item("folderList")));
        QTRY_COMPARE_WITH_TIMEOUT(rowTime("meeting-notes.md"), "just now", kTimeoutMs);
        screenshot("times_after_save");
    }

    // The note shown was deleted on the service: after a refresh the body says so, where it
    // said "Empty folder" before.
    void aNoteGoneAtARefreshSaysSoInTheBody() {
        signIn("refetch");
        openPanel();
        openRow("welcome.md");
        // Deleted on disk behind the panel, which still shows the note until the refresh asks for
        // it.
        QVERIFY(QFile::remove(notesFolder("refetch") + "/welcome.md"));
        click("refreshNotes");
        // Both the list and the note are fetched by a refresh, so the test waits until neither is
        // loading and the body shows the message.
        QTRY_VERIFY_WITH_TIMEOUT(isShown(item("bodyMessage")) &&
                                     !screen_->notes()->browser()->isLoadingNotes() &&
                                     !screen_->notes()->reader()->isLoadingNoteContent(),
                                 kTimeoutMs);
        QCOMPARE(item("bodyMessage")->property("text").toString(), "Note not found: welcome.md");
        // The message carries a file name from outside, so it must not be read as markup.
        QCOMPARE(item("bodyMessage")->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(!shownTexts(window_->contentItem()).contains("Empty folder"));
        QCOMPARE(screen_->notifications()->text(), "Note not found: welcome.md");
        // With the note gone the header is that of the root again, with nothing left to rename or
        // edit.
        checkHeader("Notes", "Back", {"Create New Note", "Show Memory", "Refresh Notes List"},
                    false);
        screenshot("note_gone_at_refresh");

        // Back from there is the list of the folder.
        goBack();
        QTRY_VERIFY(isShown(item("folderList")));
        QVERIFY(!isShown(item("bodyMessage")));
    }

    // A failure from outside is long: the body's message wraps inside the panel, bounded.
    void aLongLoadFailureWrapsInTheBody() {
        signInToLoopback();
        openPanel();
        openRow("a.md");
        // Replaced only after the note was opened, so the first load succeeds and the refresh
        // fails. The sentence has 37 characters, which makes 7400 with its 200 repeats.
        server_->routes["GET /notes/a.md"] = {
            500, "text/plain", QByteArray("The service could not read the note. ").repeated(200),
            {},  false,        false};
        click("refreshNotes");
        QTRY_VERIFY(isShown(item("bodyMessage")) &&
                    !screen_->notes()->browser()->isLoadingNotes() &&
                    !screen_->notes()->reader()->isLoadingNoteContent());
        QQuickItem* message = item("bodyMessage");
        QVERIFY(message->property("text").toString().startsWith(
            "Failed to load note a.md: 500 The service could not read the note."));
        // The cut text ends by naming the full length, so the reader can tell that something is
        // missing.
        QVERIFY(message->property("text").toString().endsWith(" characters in all)"));
        QVERIFY(message->property("lineCount").toInt() > 1);
        // The handle runs along the body at its left edge, so its box gives the body's top and
        // bottom, and its right edge is where the message may start.
        const QQuickItem* handle = item("expandHandle");
        const QRectF body = handle->mapRectToScene(QRectF(0, 0, handle->width(), handle->height()));
        const QRectF box =
            message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
        QVERIFY(box.left() >= body.right());
        QVERIFY(box.right() <= window_->width());
        QVERIFY(box.top() >= body.top());
        // Together with the checks above this keeps the message inside the panel on all four
        // sides, which 7400 characters would leave if they were not cut.
        QVERIFY(box.bottom() <= body.bottom());
        QCOMPARE(view_support::unboundedTexts(window_->contentItem()), QStringList());
        screenshot("long_load_failure");
    }

    void theSeededMemories() {
        signIn("memo");
        openPanel();
        click("showMemory");
        QTRY_VERIFY_WITH_TIMEOUT(
            screen_->notes()->reader()->noteView() == NoteReader::NoteView::MemoryList, kTimeoutMs);
        // The view changes before its rows are built, so the number of rows is waited for and the
        // texts are read afterwards.
        QTRY_COMPARE(shownMemories(item("memoryList")).size(), 2);
        const QStringList rows = shownMemories(item("memoryList"));
        QVERIFY(rows.join('\n').contains("Prefers short answers with an example."));
        // The ids and dates differ from run to run, so only their form is checked: a date, then
        // the first eight hexadecimal digits of the id, then the text.
        for (const QString& row : rows)
            QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\| ID: [0-9a-f]{8} \\| ")
                         .match(row)
                         .hasMatch(),
                     qPrintable(row));
        screenshot("memories_seeded");
        goBack();
        QTRY_COMPARE(screen_->notes()->browser()->currentNotesPath(), ".");
    }

    void aSelectionInTheNoteOffersTheQuoteButton() {
        signIn("quote");
        openPanel();
        openRow("welcome.md");
        auto* piece = notePiece();
        QTRY_VERIFY(piece);
        // Selects positions 0 to 7, the word "Welcome", which comes back as the quoted line below.
        QMetaObject::invokeMethod(piece, "select", Q_ARG(int, 0), Q_ARG(int, 7));
        QTRY_VERIFY(screen_->textSelection()->visible());
        QVERIFY(screen_->textSelection()->inNotes());
        auto* button = item("quoteButton");
        QTRY_VERIFY(isShown(button));
        // The card that has the margins is two levels above the button, which sits in the card's
        // content.
        const QQuickItem* pane = button->parentItem()->parentItem();
        const QRectF card = pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()));
        QCOMPARE(window_->width() - card.right(), 10.0);
        QCOMPARE(window_->height() - card.bottom(), 10.0);
        screenshot("quote_button");
        click("quoteButton");
        // The quote is followed by an empty line, so that what is typed next does not become part
        // of it.
        QCOMPARE(screen_->timeline()->messageController()->text(), "> Welcome\n\n");
        QTRY_VERIFY(!isShown(button));
    }

    // In the program's window, where the panel is the trailing drawer, the note's text selects
    // with the mouse and with the keyboard, copies as plain text with its link texts, and has
    // the menu of a message; the quote button stands 10 from the panel's bottom right.
    void aNoteSelectsAndCopiesLikeAMessage() {
        signInToMainWindow("select");
        openPanelInWindow();
        openRow("welcome.md");
        QQuickItem* piece = notePiece();
        // The drag ends where " in the" begins, so the selection is "These notes live" without the
        // blank after it.
        drag(piece, textPosition(piece, "These"), textPosition(piece, " in the"));
        QTRY_COMPARE(piece->property("selectedPlainText").toString(), "These notes live");
        QCOMPARE(screen_->textSelection()->currentOverlay()->selectedText, "These notes live");
        QVERIFY(screen_->textSelection()->inNotes());
        QQuickItem* button = item("quoteButton");
        QTRY_VERIFY(isShown(button));
        const QQuickItem* pane = button->parentItem()->parentItem();
        const QRectF card = pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()));
        QCOMPARE(window_->width() - card.right(), 10.0);
        QCOMPARE(window_->height() - card.bottom(), 10.0);
        screenshot("window_quote_button");

        // The click lands inside the selection and must leave it as it is, since Copy and Quote in
        // Chat work on it.
        rightClick(piece, textPosition(piece, "notes"));
        QTRY_COMPARE(menuEntries(),
                     QStringList({"Copy", "Select All", "Copy Message", "Quote in Chat"}));
        QCOMPARE(enabledMenuEntries(), menuEntries());
        screenshot("window_note_menu");
        // The first Escape belongs to the menu. It must not reach the panel, which the same key
        // would close.
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(menuEntries().isEmpty());
        QVERIFY(screen_->notes()->isOpen());
        QTRY_VERIFY(piece->hasActiveFocus());
        QCOMPARE(piece->property("selectedPlainText").toString(), "These notes live");
        // Emptied before each copy, so that a text left over from an earlier step cannot pass the
        // check.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), "These notes live");

        // The keyboard: from the caret at the list's first item, Shift and the arrows select
        // over a link, Ctrl+C copies its text and the Menu key opens the menu at the caret.
        piece->setProperty("cursorPosition", textPosition(piece, "The tasks"));
        const QString line = "The tasks of the launch: Launch Plan";
        // One press for each character of the line. The count only comes out right if the link
        // takes up its visible text and nothing more.
        for (int k = 0; k < line.size(); ++k)
            QTest::keyClick(window_, Qt::Key_Right, Qt::ShiftModifier);
        QTRY_COMPARE(screen_->textSelection()->currentOverlay()->selectedText, line);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window_, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), line);
        // The menu opened by key has to offer the same entries as the one opened by mouse, all of
        // them enabled.
        QTest::keyClick(window_, Qt::Key_Menu);
        QTRY_COMPARE(enabledMenuEntries(),
                     QStringList({"Copy", "Select All", "Copy Message", "Quote in Chat"}));
        screenshot("window_note_menu_keyboard");
        // Down walks the entries shown, and Enter quotes.
        QStringList walked;
        // The first Down marks the first entry, so four steps end on the fourth, "Quote in Chat",
        // which Return then takes.
        for (int k = 0; k < 4; ++k) {
            QTest::keyClick(window_, Qt::Key_Down);
            walked << highlightedMenuEntry();
        }
        QCOMPARE(walked, QStringList({"Copy", "Select All", "Copy Message", "Quote in Chat"}));
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_COMPARE(screen_->timeline()->messageController()->text(), "> " + line + "\n\n");
        QTRY_VERIFY(!screen_->notes()->isOpen());
        // The panel has closed, and the keyboard has to be in the chat's input for the answer to
        // be typed.
        QTRY_VERIFY(item("messageInput") && item("messageInput")->hasActiveFocus());
    }

    // Quoting from the note puts the quote into the input and shows it: a panel of the usual
    // width closes and the keyboard goes to the input; a widened panel, which hides the input,
    // stays, with the keyboard in it, and Escape closes it.
    void quotingFromTheNoteShowsTheQuote_data() {
        // Both widths are combined with both ways to quote. The four rows share one account, which
        // works because quoting does not change any note.
        QTest::addColumn<bool>("widened");
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("usual width, quote button") << false << false;
        QTest::newRow("usual width, menu") << false << true;
        QTest::newRow("widened, quote button") << true << false;
        QTest::newRow("widened, menu") << true << true;
    }

    void quotingFromTheNoteShowsTheQuote() {
        QFETCH(bool, widened);
        QFETCH(bool, fromMenu);
        signInToMainWindow("quoting");
        openPanelInWindow();
        QObject* drawer = window_->findChild<QObject*>("notesDrawer");
        if (widened) {
            click("expandHandle");
            // The widened drawer takes 95 percent of the window, 950 of 1000 for example. Waiting
            // for the full width keeps the clicks below from missing rows that still move.
            QTRY_COMPARE(drawer->property("width").toReal(), window_->width() * 0.95);
        }
        openRow("welcome.md");
        QQuickItem* piece = notePiece();
        // Ends before " live", so the quote is "These notes", a different text from the one in
        // aNoteSelectsAndCopiesLikeAMessage.
        drag(piece, textPosition(piece, "These"), textPosition(piece, " live"));
        QTRY_VERIFY(isShown(item("quoteButton")));
        if (fromMenu) {
            rightClick(piece, textPosition(piece, "notes"));
            QTRY_VERIFY(menuEntries().contains("Quote in Chat"));
            clickMenuEntry("Quote in Chat");
        } else {
            click("quoteButton");
        }
        QQuickItem* input = item("messageInput");
        // The quoted text is the same for all four rows; only what happens to the panel and the
        // keyboard differs.
        QTRY_COMPARE(screen_->timeline()->messageController()->text(), "> These notes\n\n");
        // The menu and the selection both have to go, or they would lie over the input or keep the
        // quote button up.
        QTRY_VERIFY(menuEntries().isEmpty());
        QTRY_VERIFY(!screen_->textSelection()->visible());
        if (widened) {
            // The keyboard is back in the text whose selection was quoted.
            QTRY_VERIFY(piece->hasActiveFocus());
            QVERIFY(screen_->notes()->isOpen());
            QVERIFY(drawer->property("visible").toBool());
            screenshot("window_quoted_widened");
            // Closed by hand here, since a widened panel stays open after quoting. From this point
            // both widths must end in the same state.
            QTest::keyClick(window_, Qt::Key_Escape);
            QTRY_VERIFY(!screen_->notes()->isOpen());
        } else {
            QTRY_VERIFY(!screen_->notes()->isOpen());
        }
        QTRY_VERIFY(!drawer->property("visible").toBool());
        QTRY_VERIFY(input->hasActiveFocus());
        // The caret stands behind the whole quote: 2 characters for "> ", 11 for "These notes" and
        // 2 line breaks make 15.
        QCOMPARE(input->property("cursorPosition").toInt(), 15);
        screenshot(widened ? "window_quoted_widened_closed" : "window_quoted");
    }

    void theHandleWidensThePanel() {
        signIn("handle");
        openPanel();
        auto* chevron = item("chevron");
        QVERIFY(!screen_->notes()->isExpanded());
        // The chevron points the way the handle will move the edge. It is mirrored when just one
        // of widened and right-to-left holds, and the four checks of this test go through all the
        // combinations.
        QVERIFY(!chevron->property("mirror").toBool());
        click("expandHandle");
        QTRY_VERIFY(screen_->notes()->isExpanded());
        QVERIFY(chevron->property("mirror").toBool());
        screenshot("expanded_ltr");

        // Changes the direction of the open window, so that the bindings have to follow without
        // the panel being built again.
        window_->setProperty("rtl", true);
        QTRY_VERIFY(!chevron->property("mirror").toBool());
        // The handle lies along the inner edge, now the right one.
        QTRY_COMPARE(item("expandHandle")->mapToScene(QPointF(24, 0)).x(), window_->width());
        screenshot("expanded_rtl");
        click("expandHandle");
        QTRY_VERIFY(!screen_->notes()->isExpanded());
        QVERIFY(chevron->property("mirror").toBool());
        screenshot("narrow_rtl");
    }

    void handMadeMemories_data() {
        // Each row gives the body of the memory file with either the rows it must show or the
        // message that stands in their place; an empty message means that rows are expected.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("message");
        // The dated entries come newest first and the one without a date last; "soon", which is no
        // date, is shown as it is and comes before them. The long ids are cut to 8 characters,
        // while "short" stays whole. A missing text reads "No content" and a missing id leaves its
        // place empty.
        QTest::newRow("sorted, dated, cut")
            << QByteArray(R"([
            {"text": "Older", "added_at": "2024-03-01T10:00:00Z", "id": "0f8fad5b-d9cb-469f-a165-70867728950e"},
            {"text": "Undated", "id": "short"},
            {"text": "Newer", "added_at": "2024-05-02T08:30:00Z", "id": "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
            {"added_at": "soon"}])")
            << QStringList{"soon | ID:  | No content", "2024-05-02 | ID: 7c9e6679 | Newer",
                           "2024-03-01 | ID: 0f8fad5b | Older",
                           "Unknown date | ID: short | Undated"}
            << QString();
        QTest::newRow("none") << QByteArray("[]") << QStringList() << "No memories found.";
        // Everything after the first colon is the JSON library's own wording, so a new version of
        // the library that words it differently needs a new expectation here.
        QTest::newRow("not JSON") << QByteArray("{oops") << QStringList()
                                  << "Error parsing memory data: [json.exception.parse_error.101] "
                                     "parse error at line 1, column 2: syntax error while parsing "
                                     "object key - invalid literal; last read: '{o'; expected "
                                     "string literal";
        // Valid JSON whose entries have the wrong type gets a message of its own, which counts the
        // entries from 1.
        QTest::newRow("not objects") << QByteArray(R"(["a"])") << QStringList()
                                     << "Error parsing memory data: entry 1 is string, not an "
                                        "object";
    }

    void handMadeMemories() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        signInToLoopback();
        // The memories are fetched like a note with a fixed name. The route is set before the
        // panel opens, so no earlier answer can be shown instead.
        server_->routes["GET /notes/_MEMORY_"] = {200, "text/markdown; charset=utf-8", json};
        openPanel();
        click("showMemory");
        QTRY_VERIFY(screen_->notes()->reader()->noteView() == NoteReader::NoteView::MemoryList);
        if (message.isEmpty()) {
            QTRY_COMPARE(shownMemories(item("memoryList")), rows);
        } else {
            QTRY_VERIFY(shownTexts(window_->contentItem()).contains(message));
            // A message takes the place of the list; the two are not shown together.
            QVERIFY(!isShown(item("memoryList")));
        }
        // The row's name becomes part of the file name, with its blanks replaced, as in
        // "memories_not_JSON".
        screenshot(QStringLiteral("memories_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    }

    // A folder emptied by a refresh under way, and file entries with and without a time.
    void theFolderListsTexts() {
        signInToLoopback();
        // One folder and three files, given in an order that differs from the one shown: an old
        // file, one without a name and one without a time.
        server_->routes["GET /notes/"] = {200, "application/json", R"([
            {"name": "old.md", "type": "file", "path": "old.md",
             "last_modified": "2020-01-01T00:00:00Z"},
            {"type": "file", "path": "nameless.md"},
            {"name": "untimed.md", "type": "file", "path": "untimed.md"},
            {"name": "box", "type": "folder", "path": "box"}])"};
        openPanel();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Worked out from today's date, so that the expected text stays right as the years go by.
        const int years = static_cast<int>(
            QDateTime::fromString("2020-01-01T00:00:00Z", Qt::ISODate).daysTo(now) / 365);
        // The folder comes first although it is last in the answer, and the file without a name is
        // listed as "Unnamed". Only old.md has a time; empty labels are left out by shownTexts.
        QCOMPARE(shownTexts(item("folderList")),
                 QStringList({"box", "Unnamed", "old.md", QStringLiteral("%1 years ago").arg(years),
                              "untimed.md"}));
        // Every file has its second line, empty without a time.
        int secondLines = 0;
        // The second line is known by its font size of 14. An empty one still has to be there, so
        // that the rows of files are all equally high.
        view_support::forEachVisible(item("folderList"), [&](QQuickItem* text) {
            if (text->inherits("QQuickText") &&
                text->property("font").value<QFont>().pixelSize() == 14 &&
                text->property("text").toString().isEmpty())
                ++secondLines;
        });
        // The two are those of "Unnamed" and "untimed.md"; the folder has no such line.
        QCOMPARE(secondLines, 2);
        screenshot("folder_texts");

        // The server now keeps its answer back, which leaves the panel in its loading state for as
        // long as the checks need.
        server_->routes["GET /notes/"].held = true;
        click("refreshNotes");
        QTRY_VERIFY(shownTexts(window_->contentItem()).contains("Loading..."));
        screenshot("loading");
        // The request must have arrived before it is released; otherwise there would be nothing to
        // let go, and the check of releaseHeld would fail.
        QTRY_COMPARE(server_->heldCount(), 1);
        // Turned off first, so that any later request is answered at once.
        server_->routes["GET /notes/"].held = false;
        QVERIFY(server_->releaseHeld());
        QTRY_VERIFY(isShown(item("folderList")));
    }

    // Names, titles and memories from outside are cut and marked, and read as plain text.
    void outsideTextsAreShownBounded() {
        const QString hostile = view_support::hostileText();
        const std::string text = hostile.toStdString();
        signInToLoopback();
        // The nested braces make arrays of one object each: a folder holding one file, with the
        // same outside text as their names, in their paths and as the file's time.
        const Json tree = {{{"name", text},
                            {"type", "folder"},
                            {"path", text},
                            {"children",
                             {{{"name", text},
                               {"type", "file"},
                               {"path", text + "/n.md"},
                               {"last_modified", text}}}}}};
        server_->routes["GET /notes/"] = {200, "application/json",
                                          QByteArray::fromStdString(tree.dump())};
        // The same text serves as a memory's text, date and id, so that each label of a memory row
        // meets it.
        server_->routes["GET /notes/_MEMORY_"] = {
            200, "text/markdown; charset=utf-8",
            QByteArray::fromStdString(
                Json{{{"text", text}, {"added_at", text}, {"id", text}}}.dump())};
        openPanel();
        QTRY_VERIFY(item("entryName"));
        // A label may be longer than the limit by the mark that says it was cut; 64 characters
        // leave room for that mark.
        QVERIFY(item("entryName")->property("text").toString().size() < kMaxLabelCharacters + 64);
        // unboundedTexts looks through the whole window, so a label that this test does not name
        // is covered as well.
        QCOMPARE(view_support::unboundedTexts(window_->contentItem()), QStringList());
        screenshot("bounded_folder_list");

        screen_->notes()->browser()->openEntry(0);
        QTRY_VERIFY(screen_->notes()->location() == NotesPanelState::Location::Folder);
        QTRY_VERIFY(item("entryName"));
        const QString title = item("notesTitle")->property("text").toString();
        QVERIFY(title.size() < kMaxLabelCharacters + 64);
        // Plain text keeps any markup in a name from outside from being drawn as markup.
        QCOMPARE(item("notesTitle")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(view_support::unboundedTexts(window_->contentItem()), QStringList());
        screenshot("bounded_folder");

        goBack();
        QTRY_VERIFY(screen_->notes()->location() == NotesPanelState::Location::Root);
        click("showMemory");
        QTRY_VERIFY(item("memoryText"));
        // A memory is a longer text than a label, so its cut says how long the whole was.
        QVERIFY(item("memoryText")->property("text").toString().endsWith(" characters in all)"));
        QCOMPARE(view_support::unboundedTexts(window_->contentItem()), QStringList());
        screenshot("bounded_memories");
    }

    // A long note comes in pieces, laid out as they scroll into view; a block too long to draw
    // quickly is shown as plain text and says so.
    void aHugeNoteIsDrawnInPieces() {
        QString list;
        // At least 100000 characters without an empty line between them, which makes the list a
        // single block that cannot be split at a paragraph.
        for (int k = 0; list.size() < 100000; ++k)
            list += QStringLiteral("- [ ] item %1 of a very long list\n").arg(k);
        QString note = "# Huge\n\n";
        // A further million characters in short parts, each small enough to be drawn as rich text.
        // They come first, so the long block lies at the end of the note.
        for (int k = 0; note.size() < 1000000; ++k)
            note +=
                QStringLiteral("## Part %1\n\nSome words of part %1, then more words.\n\n").arg(k);
        note += list;
        signInToLoopback();
        server_->routes["GET /notes/"] = {200, "application/json",
                                          R"([{"name": "huge.md", "type": "file",
                                               "path": "huge.md"}])"};
        server_->routes["GET /notes/huge.md"] = {200, "text/markdown; charset=utf-8",
                                                 note.toUtf8()};
        openPanel();
        openRow("huge.md");
        auto* pieces = item("notePieces");
        // The pieces are counted in the list's model, not in what is on the screen: most of them
        // are not built until they scroll into view.
        QTRY_VERIFY(pieces->property("count").toInt() > 100);
        QTRY_VERIFY(notePiece());
        // The first piece starts with the heading's text, without the "# ", so it was drawn as
        // markdown.
        QVERIFY(notePiece()
                    ->property("textDocument")
                    .value<QQuickTextDocument*>()
                    ->textDocument()
                    ->toPlainText()
                    .startsWith("Huge\n"));
        screenshot("huge_top");
        // The list at the end is one block too long to draw as rich text: plain rows, the first
        // of them saying so.
        const NoteChunkModel* model = screen_->notes()->reader()->chunks();
        // Finds the row where the plain part begins; -1 stays if there is none, and then the check
        // below fails.
        int plainStart = -1;
        for (int row = 0; row < model->rowCount() && plainStart < 0; ++row) {
            if (model->data(model->index(row), NoteChunkModel::PlainStartRole).toBool())
                plainStart = row;
        }
        // Not the first row, because the rich parts come before it, and not the last, because the
        // long block is itself spread over several rows.
        QVERIFY(plainStart > 0 && plainStart < model->rowCount() - 1);
        const QString notice =
            "This part of the note is too long to draw quickly and is shown as plain text.";
        // The 0 is the view's mode for putting the row at the top. Only rows near the visible part
        // exist as items, so the view has to be moved before the text can be looked for.
        QMetaObject::invokeMethod(pieces, "positionViewAtIndex", Q_ARG(int, plainStart),
                                  Q_ARG(int, 0));
        QTRY_VERIFY(shownTexts(pieces).contains(notice));
        screenshot("huge_plain_start");
        QMetaObject::invokeMethod(pieces, "positionViewAtEnd");
        // The notice belongs to the first plain row alone and must not be repeated by the later
        // ones.
        QTRY_VERIFY(!shownTexts(pieces).contains(notice));
        screenshot("huge_plain_end");
    }

    // Names of 20 characters show whole in the header of the narrow panel, and every control of
    // the header stays there to be clicked and tabbed to, in either writing direction.
    void aTitleOfTwentyCharactersShowsWhole_data() {
        // Both names have 20 characters, "quarterly-reviews-q3" and "quarterly-reviews.md"; the
        // editor's title is longer by its "Edit: ". 304 is the narrow width and 1216, four times
        // as much, the widened one.
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        const QStringList folderButtons{"Create New Note", "Refresh Notes List"};
        const QStringList noteButtons{"Edit Raw Markdown", "Refresh Notes List"};
        const QStringList editButtons{"Save Note", "Refresh Notes List"};
        QTest::newRow("folder") << "folder" << 304 << false << "quarterly-reviews-q3"
                                << folderButtons;
        QTest::newRow("note") << "note" << 304 << false << "quarterly-reviews.md" << noteButtons;
        QTest::newRow("raw editor")
            << "editor" << 304 << false << "Edit: quarterly-reviews.md" << editButtons;
        QTest::newRow("root") << "root" << 304 << false << "Notes"
                              << QStringList{"Create New Note", "Show Memory",
                                             "Refresh Notes List"};
        QTest::newRow("note, right to left")
            << "note" << 304 << true << "quarterly-reviews.md" << noteButtons;
        QTest::newRow("raw editor, right to left")
            << "editor" << 304 << true << "Edit: quarterly-reviews.md" << editButtons;
        QTest::newRow("note, widened")
            << "note" << 1216 << false << "quarterly-reviews.md" << noteButtons;
        QTest::newRow("folder, widened, right to left")
            << "folder" << 1216 << true << "quarterly-reviews-q3" << folderButtons;
    }

    void aTitleOfTwentyCharactersShowsWhole() {
        QFETCH(QString, place);
        QFETCH(int, width);
        QFETCH(bool, rtl);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        signInToLoopback();
        server_->routes["GET /notes/"] = {200, "application/json", R"([
            {"name": "quarterly-reviews-q3", "type": "folder", "path": "quarterly-reviews-q3",
             "children": [{"name": "quarterly-reviews.md", "type": "file",
                           "path": "quarterly-reviews-q3/quarterly-reviews.md"}]}])"};
        server_->routes["GET /notes/quarterly-reviews-q3/quarterly-reviews.md"] = {
            200, "text/markdown; charset=utf-8", "# Reviews\n"};
        // Width and direction are set before the panel opens, so the header is laid out in them
        // from the start.
        window_->setWidth(width);
        window_->setProperty("rtl", rtl);
        openPanel();
        // The places lie behind one another: the editor is reached through the note, and the note
        // through the folder.
        if (place != "root")
            openRow("quarterly-reviews-q3");
        if (place == "note" || place == "editor")
            openRow("quarterly-reviews.md");
        if (place == "editor") {
            // The button is new in the header's row, which places it at its next layout; until
            // then it stands in the row's corner, where a click can land on the button there.
            QTRY_COMPARE(item("editRaw")->y(), item("notesLeading")->y());
            click("editRaw");
            QTRY_VERIFY(hasActiveFocus("rawEditor"));
        }
        // Only a folder or a note can be renamed from its title, not the root and not a note being
        // edited.
        checkHeader(title, place == "editor" ? "Cancel Edit" : "Back", buttons,
                    place == "folder" || place == "note");

        QQuickItem* label = item("notesTitle");
        // Waited for, because the title can still be cut short until the header has its final
        // layout.
        QTRY_COMPARE(label->property("truncated").toBool(), false);
        // The natural width of the text has to fit into the label. The half unit allows for
        // rounding in the layout; the message on failure gives both widths.
        QVERIFY2(label->property("implicitWidth").toReal() <= label->width() + 0.5,
                 qPrintable(QStringLiteral("%1 of %2")
                                .arg(label->width())
                                .arg(label->property("implicitWidth").toReal())));
        const QRectF titleBox = sceneBox(label);
        QVERIFY(titleBox.left() >= 0 && titleBox.right() <= width);
        // The title starts at the window's start edge, under the leading button.
        const QRectF leadingBox = sceneBox(item("notesLeading"));
        // From right to left the same distances are measured from the other edge: at a width of
        // 304 the leading button must end at 296 or later and the title beyond 272.
        QVERIFY(rtl ? leadingBox.right() >= width - 8 && titleBox.right() > width - 32
                    : leadingBox.left() <= 8 && titleBox.left() < 32);

        // Each control whole in the window, clear of the title, and named as its tooltip says.
        QList<QQuickItem*> controls;
        // The header is two levels above the title. Its controls are known by their tip property,
        // which the leading button has as well.
        view_support::forEachVisible(label->parentItem()->parentItem(), [&](QQuickItem* control) {
            if (control->property("tip").isValid())
                controls << control;
        });
        // One more than the listed buttons, for the leading button.
        QCOMPARE(controls.size(), buttons.size() + 1);
        QSet<QString> names;
        for (QQuickItem* control : controls) {
            const QRectF box = sceneBox(control);
            // A control that lies partly outside the window or over the title could not be clicked
            // reliably.
            QVERIFY2(box.left() >= 0 && box.right() <= width && !box.intersects(titleBox),
                     qPrintable(control->property("tip").toString()));
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            // The name read to a screen reader user has to be the text that the tooltip shows to
            // others.
            QCOMPARE(accessible->text(QAccessible::Name), control->property("tip").toString());
            QCOMPARE(accessible->role(), QAccessible::Button);
            names << control->property("tip").toString();
        }
        QAccessibleInterface* titleAccessible = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(titleAccessible->text(QAccessible::Name), title);
        screenshot(QStringLiteral("title_%1")
                       .arg(QTest::currentDataTag())
                       .replace(", ", "_")
                       .replace(' ', '_'));

        // Tab from the leading button reaches every control, and the title when it renames.
        if (screen_->notes()->canRenameFromTitle())
            names << title;
        QSet<QString> reached;
        item("notesLeading")->forceActiveFocus(Qt::TabFocusReason);
        // The focus is read before each Tab, so the loop sees one stop more than there are names.
        // For a folder these are the leading button, two buttons and the title, so five readings
        // for four names.
        for (int k = 0; k <= names.size(); ++k) {
            const QQuickItem* focused = window_->activeFocusItem();
            // The title has no tip, so it is recorded by its text, as it was added to the names
            // above.
            reached << (focused == label ? title : focused->property("tip").toString());
            QTest::keyClick(window_, Qt::Key_Tab);
        }
        // Other stops may be among those reached; what counts is that none of the expected ones is
        // missing.
        QVERIFY2(reached.contains(names), qPrintable(QStringList(reached.values()).join(", ")));

        // The title renames where it did, from the mouse and from the keyboard.
        if (!screen_->notes()->canRenameFromTitle())
            return;
        tapTitle();
        QTRY_VERIFY(screen_->dialog()->visible());
        QCOMPARE(screen_->dialog()->title(), place == "folder" ? "Rename Folder" : "Rename Note");
        // Closed again and waited for, so that the dialog opened next is known to come from the
        // keyboard.
        QTest::keyClick(window_, Qt::Key_Escape);
        QTRY_VERIFY(!screen_->dialog()->visible());
        QTRY_VERIFY(!item("dialogField"));
        // The title takes the focus and Return opens the dialog, as a tap does.
        label->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window_, Qt::Key_Return);
        QTRY_VERIFY(screen_->dialog()->visible());
    }

    // Markdown is edited in the font that its code blocks are drawn in.
    void theRawEditorWritesInTheCodeFont() {
        signInToLoopback();
        server_->routes["GET /notes/"] = {200, "application/json",
                                          R"([{"name": "code.md", "type": "file",
                                               "path": "code.md"}])"};
        server_->routes["GET /notes/code.md"] = {200, "text/markdown; charset=utf-8",
                                                 "# Code\n\n```\nint width = 1;\n```\n"};
        openPanel();
        openRow("code.md");
        QQuickItem* piece = nullptr;
        QTRY_VERIFY((piece = notePiece()));
        const QTextDocument* document =
            piece->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        QFont code;
        // Looks for the fragment with the code's word in the rendered note. Its format holds only
        // what differs from the document's font, so the two are combined to get the font in use.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().text().contains("width"))
                    code = it.fragment().charFormat().font().resolve(document->defaultFont());
            }
        }
        // Also fails if the word was not found, as long as the default font is not itself one of
        // fixed width.
        QVERIFY(QFontInfo(code).fixedPitch());
        screenshot("code_note");

        click("editRaw");
        QTRY_VERIFY(hasActiveFocus("rawEditor"));
        // QFontInfo tells which font the system really uses. Two different requests can end in the
        // same font, and one request can fall back to another, so the fonts found are compared.
        const QFontInfo editor(item("rawEditor")->property("font").value<QFont>());
        QCOMPARE(editor.family(), QFontInfo(code).family());
        QVERIFY(editor.fixedPitch());
        QCOMPARE(editor.pixelSize(), QFontInfo(code).pixelSize());
        screenshot("code_raw_editor");
    }

    // A folder row shows the folder icon and says "folder" to the screen reader; a note row
    // shows the document icon and says its name and how long ago it changed.
    void foldersAndNotesAreToldApart() {
        signInToLoopback();
        // One minute more than two days, so that the age is past the two-day mark by a margin and
        // reads "2 days ago" however the fetch is timed.
        const QString changed =
            QDateTime::currentDateTimeUtc().addDays(-2).addSecs(-60).toString(Qt::ISODate);
        server_->routes["GET /notes/"] = {200, "application/json",
                                          QStringLiteral(R"([
                {"name": "projects", "type": "folder", "path": "projects", "children": []},
                {"name": "plan.md", "type": "file", "path": "plan.md", "last_modified": "%1"},
                {"name": "untimed.md", "type": "file", "path": "untimed.md"}])")
                                              .arg(changed)
                                              .toUtf8()};
        openPanel();
        QStringList rows;
        // A row is known by its isFolder property; the other items of the list, its labels and
        // icons, are passed over.
        view_support::forEachVisible(item("folderList"), [&](QQuickItem* row) {
            if (!row->property("isFolder").isValid())
                return;
            QString icon;
            // The icon is read from the image inside the row, by the file name of its source.
            view_support::forEachVisible(row, [&](QQuickItem* image) {
                if (image->inherits("QQuickImage"))
                    icon = image->property("source").toUrl().fileName();
            });
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
            rows << icon + " | " + accessible->text(QAccessible::Name) + " | " +
                        QString::number(accessible->role());
        });
        const QString role = QString::number(QAccessible::ListItem);
        // The folder adds its kind to its name and the note adds its age, so a screen reader user
        // gets what the icon and the second line show. A note without a time has only its name.
        QCOMPARE(rows, QStringList({"folder.svg | projects, folder | " + role,
                                    "document.svg | plan.md, 2 days ago | " + role,
                                    "document.svg | untimed.md | " + role}));
        screenshot("folders_and_notes");
    }

private:
    // Where the service keeps the notes of `user`; the tests read and write there to act as
    // another program would.
    QString notesFolder(const QString& user) const { return data_.path() + "/notes/" + user; }

    // Replaces the whole file. The file is closed when the function returns, so the service sees
    // all of the text. The folder has to exist already.
    static void writeFile(const QString& path, const QByteArray& text) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    void signIn(const QString& user) {
        // The service writes a user's demo notes when the user first signs in.
        screen_ = std::make_unique<ChatScreenState>(AppConfig{service_->baseUrl()}, clock_);
        // The password follows the rule that initTestCase used when it made the accounts.
        logIn(user, "secret-" + user);
    }

    // Sets up the smallest service that the panel can work with: no conversations and one note in
    // the list. A test changes or adds routes after this call and before it opens the panel, or
    // later to have a refresh meet something else.
    void signInToLoopback() {
        server_ = std::make_unique<LoopbackServer>();
        // The server must be listening before the screen state is made, since its address is
        // handed over there.
        QVERIFY(server_->listen());
        server_->routes["GET /conversations"] = {200, "application/json", "[]"};
        server_->routes["GET /notes/"] = {200, "application/json",
                                          R"([{"name": "a.md", "type": "file", "path": "a.md"}])"};
        server_->answer = {200, "application/json", "{}"};
        screen_ = std::make_unique<ChatScreenState>(AppConfig{server_->baseUrl()}, clock_);
        logIn("ada", "pw");
    }

    // Signs in first and loads the window afterwards, so the panel never stands over a state
    // without a user. The caller must have made screen_ beforehand; window_ is valid once this
    // returns without a failure.
    void logIn(const QString& user, const QString& password) {
        screen_->initState();
        signing_in::submit(*screen_, user, password);
        QTRY_VERIFY_WITH_TIMEOUT(screen_->signIn()->isLoggedIn(), kTimeoutMs);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        engine_->addImportPath("qrc:/");
        // The window declares `screen` as required, so it has to be given before loading; set
        // later, the window would not be created at all.
        engine_->setInitialProperties({{"screen", QVariant::fromValue(screen_.get())}});
        engine_->loadData(kWindowQml);
        // An error in the QML shows up here, as a missing root object.
        QCOMPARE(engine_->rootObjects().size(), 1);
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        // Key events and focus checks need an active window, and an exposed one need not be active
        // yet.
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_));
    }

    // Signs `user` in to the program's whole window, where the panel is the trailing drawer.
    void signInToMainWindow(const QString& user) {
        screen_ = std::make_unique<ChatScreenState>(AppConfig{service_->baseUrl()}, clock_);
        screen_->initState();
        signing_in::submit(*screen_, user, "secret-" + user);
        QTRY_VERIFY_WITH_TIMEOUT(screen_->signIn()->isLoggedIn(), kTimeoutMs);
        window_ = view_support::openWindow(engine_, screen_.get());
        QVERIFY(window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_));
        // The input becomes usable a while after the sign-in. Waiting for it here lets the tests
        // click and check the focus without a race at the start.
        QTRY_VERIFY_WITH_TIMEOUT(item("messageInput") && item("messageInput")->isEnabled(),
                                 kTimeoutMs);
    }

    // Opens the drawer of the program's window and starts "Draft " at the top of welcome.md in
    // the raw editor, which has the keyboard.
    void editWelcomeInWindow() {
        screen_->notes()->toggleNotesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes() &&
                                     screen_->notes()->browser()->body() ==
                                         NotesBrowser::Body::List,
                                 kTimeoutMs);
        // Clicks land once the drawer is all in.
        QTRY_COMPARE(window_->findChild<QObject*>("notesDrawer")->property("position").toReal(),
                     1.0);
        openRow("welcome.md");
        click("editRaw");
        QTRY_VERIFY(isShown(item("rawEditor")));
        // The click gives the editor the keyboard but puts the caret wherever it lands, so
        // Ctrl+Home moves it to the start before anything is typed.
        click("rawEditor");
        QTRY_VERIFY(hasActiveFocus("rawEditor"));
        QTest::keyClick(window_, Qt::Key_Home, Qt::ControlModifier);
        type("Draft ");
    }

    // Opens the drawer of the program's window and waits for the root list in it.
    void openPanelInWindow() {
        screen_->notes()->toggleNotesPanel();
        QObject* drawer = window_->findChild<QObject*>("notesDrawer");
        // While the drawer slides in, its rows move, and a click worked out from their present
        // place would miss them.
        QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes() &&
                                     isShown(item("folderList")),
                                 kTimeoutMs);
    }

    // Where `text` starts in the text of `piece`.
    static int textPosition(QQuickItem* piece, const QString& text) {
        // Takes the first match and does not mind upper or lower case. A text that is not there
        // gives -1, which drag checks for before it uses the positions.
        const auto* document = piece->property("textDocument").value<QQuickTextDocument*>();
        return document->textDocument()->find(text).selectionStart();
    }

    // Asks the text item for the caret's rectangle at `position` and maps its middle to the
    // window, where the mouse events are sent.
    QPoint scenePosition(QQuickItem* piece, int position) {
        QRectF at;
        QMetaObject::invokeMethod(piece, "positionToRectangle", Q_RETURN_ARG(QRectF, at),
                                  Q_ARG(int, position));
        return piece->mapToScene(at.center()).toPoint();
    }

    // Drags the mouse over `piece` from one text position to another, as a person selects.
    void drag(QQuickItem* piece, int from, int to) {
        QVERIFY(from >= 0 && to >= 0);
        const QPoint start = scenePosition(piece, from);
        const QPoint end = scenePosition(piece, to);
        QTest::mousePress(window_, Qt::LeftButton, {}, start);
        // Ten moves of equal length, the fifth one halfway. The moves between press and release
        // are what makes it a drag and lets the selection grow with the mouse.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(window_, start + (end - start) * step / 10, 10);
        QTest::mouseRelease(window_, Qt::LeftButton, {}, end, 10);
    }

    // Clicks at the caret's place, so a position inside a selection opens the menu over that
    // selection.
    void rightClick(QQuickItem* piece, int position) {
        QTest::mouseClick(window_, Qt::RightButton, {}, scenePosition(piece, position));
    }

    // The entries of the context menu shown, none while it is closed.
    QList<QQuickItem*> shownMenuEntries() const {
        QList<QQuickItem*> entries;
        view_support::forEachVisible(window_->contentItem(), [&](QQuickItem* entry) {
            // An entry that is folded away has no height; it counts as not shown, so the lists of
            // the tests name only what a user can see.
            if (entry->inherits("QQuickMenuItem") && isShown(entry) && entry->height() > 0)
                entries << entry;
        });
        // Sorted from top to bottom as they are on the screen, since the order in which the items
        // are found need not be that of the menu.
        std::sort(entries.begin(), entries.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({}).y() < b->mapToScene({}).y();
        });
        return entries;
    }

    QStringList menuEntries() const {
        QStringList texts;
        for (const QQuickItem* entry : shownMenuEntries())
            texts << entry->property("text").toString();
        return texts;
    }

    // Compared with menuEntries, this shows whether any entry is greyed out.
    QStringList enabledMenuEntries() const {
        QStringList texts;
        for (const QQuickItem* entry : shownMenuEntries()) {
            if (entry->isEnabled())
                texts << entry->property("text").toString();
        }
        return texts;
    }

    // Gives an empty text when no entry is marked or the menu is closed.
    QString highlightedMenuEntry() const {
        for (const QQuickItem* entry : shownMenuEntries()) {
            if (entry->property("highlighted").toBool())
                return entry->property("text").toString();
        }
        return {};
    }

    // The entry must be shown already; this does not wait for the menu, so a caller waits for the
    // entry first.
    void clickMenuEntry(const QString& text) {
        for (QQuickItem* entry : shownMenuEntries()) {
            if (entry->property("text").toString() == text) {
                clickAt(entry, QPointF(entry->width() / 2, entry->height() / 2));
                return;
            }
        }
        QFAIL(qPrintable("no menu entry " + text));
    }

    // Types `text` into the focused item, a key event for each character.
    void type(const QString& text) {
        for (const QChar c : text) {
            // A key code exists for the ASCII characters, so "d" is sent as Key_D with the text
            // "d". Others, such as Hebrew letters, go as an unknown key, and the text alone says
            // what was typed.
            const auto key = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, window_, key, QString(c), Qt::NoModifier);
        }
    }

    // Toggles, so the panel has to be closed when this is called. It returns once the root list is
    // loaded and on the screen, which openRow needs.
    void openPanel() {
        screen_->notes()->toggleNotesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes() &&
                                     screen_->notes()->browser()->body() ==
                                         NotesBrowser::Body::List,
                                 kTimeoutMs);
        QTRY_VERIFY(isShown(item("folderList")));
    }

    // Whether the shown item of that name has the focus; false while none is shown yet.
    bool hasActiveFocus(const char* name) const {
        // The null check makes it usable in a waiting macro while the item has not been built yet.
        const QQuickItem* found = item(name);
        return found && found->hasActiveFocus();
    }

    // Finds the first shown item with that object name, in the window's content and then among the
    // popups, or null. It looks anew at each call, because going to another place in the panel can
    // replace items.
    QQuickItem* item(const char* name) const {
        QQuickItem* found = nullptr;
        view_support::forEachVisible(window_->contentItem(), [&](QQuickItem* candidate) {
            if (!found && candidate->objectName() == QLatin1String(name))
                found = candidate;
        });
        if (!found) {
            // Popups live in the window's overlay, which is not under the content item.
            for (QQuickItem* candidate : window_->findChildren<QQuickItem*>(name)) {
                // A closed dialog keeps its items, so they must be told apart from those on the
                // screen.
                if (isShown(candidate))
                    return candidate;
            }
        }
        return found;
    }

    // The first markdown piece of the note shown.
    QQuickItem* notePiece() const {
        // A markdown piece is known by its checkboxOffset property; plain rows and the list's
        // other items are passed over. It gives null until the view has built the piece, so
        // callers wait for it.
        QQuickItem* found = nullptr;
        view_support::forEachVisible(item("notePieces"), [&](QQuickItem* candidate) {
            if (!found && candidate->property("checkboxOffset").isValid())
                found = candidate;
        });
        return found;
    }

    // Opens the raw editor of the note shown and waits for its header to be laid out: until
    // then the Save button, new in the row, lies over the leading button.
    void editRaw() {
        click("editRaw");
        QTRY_VERIFY(hasActiveFocus("rawEditor"));
        // Compares the places of the two buttons: as soon as Save stands to the right of the
        // leading button, the row has been laid out.
        QTRY_VERIFY(item("saveNote")->x() > item("notesLeading")->x());
    }

    // Clicks at once in the middle of the item and fails if it is not shown. It does not wait, so
    // an item that is about to appear has to be waited for by the caller.
    void click(const char* name) {
        QQuickItem* target = item(name);
        QVERIFY2(target && isShown(target), name);
        clickAt(target, QPointF(target->width() / 2, target->height() / 2));
    }

    void clickAt(QQuickItem* target, QPointF local) {
        // The event goes to the window, not to the item. Whatever lies on top at that point gets
        // it, as with a real mouse, which is why the tests wait for dialogs to fade.
        QTest::mouseClick(window_, Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }

    void tapTitle() {
        QQuickItem* title = item("notesTitle");
        // Near the left end, where a short title has its text: 20 in for a wide label, and the
        // middle for one narrower than 40, so 15 for a width of 30.
        clickAt(title, QPointF(std::min(20.0, title->width() / 2), title->height() / 2));
    }

    // Presses the header's leading button. The press's redraw comes before the next frame,
    // which shows the place it leads back to.
    void goBack() {
        // Made before the click, so that a frame swapped right after it is not missed.
        QSignalSpy frame(window_, &QQuickWindow::frameSwapped);
        click("notesLeading");
        QVERIFY(frame.wait());
    }

    // Taps the row named `name` and waits for what it opens.
    void openRow(const QString& name) {
        // The row must be in the part of the list that is on the screen; it is looked for by the
        // name it was given and by isFolder, which the labels inside a row lack.
        QQuickItem* row = nullptr;
        view_support::forEachVisible(item("folderList"), [&](QQuickItem* candidate) {
            if (!row && candidate->property("name").toString() == name &&
                candidate->property("isFolder").isValid())
                row = candidate;
        });
        QVERIFY2(row, qPrintable(name));
        // Read before the click, because opening the row can replace the list and the row with it.
        const bool folder = row->property("isFolder").toBool();
        clickAt(row, QPointF(row->width() / 2, row->height() / 2));
        if (folder) {
            // The path is compared by its end: opening "q3" in "projects" gives "projects/q3". The
            // body must then show something other than a note, be it a list or a message.
            QTRY_VERIFY(screen_->notes()->browser()->currentNotesPath().endsWith(name));
            QTRY_VERIFY(!screen_->notes()->browser()->isLoadingNotes() &&
                        screen_->notes()->browser()->body() != NotesBrowser::Body::SelectedNote);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                screen_->notes()->reader()->hasSelectedNoteContent() &&
                    screen_->notes()->reader()->selectedNotePathForView().endsWith(name),
                kTimeoutMs);
            // The content arrives before the view is built. Waiting for a piece lets the caller
            // work with the note's text at once.
            QTRY_VERIFY(notePiece() != nullptr || isShown(item("memoryList")));
        }
    }

    // The time that the folder list shows under the row named `name`.
    QString rowTime(const QString& name) const {
        // A marker no row would show, so that a missing row is not taken for one with an empty
        // time.
        QString time = QStringLiteral("<no row>");
        view_support::forEachVisible(item("folderList"), [&](QQuickItem* candidate) {
            if (candidate->property("name").toString() == name &&
                candidate->property("relativeTime").isValid())
                time = candidate->property("relativeTime").toString();
        });
        return time;
    }

    // Checks what the header shows and that it agrees with the state behind it. `buttons` lists
    // the tooltips of the buttons other than the leading one, in the order of the items.
    void checkHeader(const QString& title, const QString& leading, const QStringList& buttons,
                     bool renamable) {
        // Only the title is waited for. It changes with the same redraw as the rest of the header,
        // so the other parts are compared directly.
        QTRY_COMPARE(item("notesTitle")->property("text").toString(), title);
        QCOMPARE(item("notesLeading")->property("tip").toString(), leading);
        QStringList shown;
        view_support::forEachVisible(
            item("notesTitle")->parentItem()->parentItem(), [&](QQuickItem* button) {
                if (button->property("tip").isValid() && button->objectName() != "notesLeading")
                    shown << button->property("tip").toString();
            });
        QCOMPARE(shown, buttons);
        // A handler and not an item, so it is found as a plain object. It is on only where a tap
        // on the title would rename something.
        const auto* hover = window_->findChild<QObject*>("titleHover");
        QCOMPARE(hover->property("enabled").toBool(), renamable);
        // The view and the state are held to the same answer, so neither can offer a rename that
        // the other does not know of.
        QCOMPARE(screen_->notes()->canRenameFromTitle(), renamable);
    }

    // Where the first fragment of `piece` that `match` takes starts, or -1.
    static int fragmentPosition(QQuickItem* piece,
                                const std::function<bool(const QTextFragment&)>& match) {
        // A fragment is a run of text in one format, so a link or a checkbox starts one of its
        // own. The position counts from the start of the document, as the piece's caret does.
        const auto* document = piece->property("textDocument").value<QQuickTextDocument*>();
        for (QTextBlock block = document->textDocument()->begin(); block.isValid();
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (match(it.fragment()))
                    return it.fragment().position();
            }
        }
        return -1;
    }

    // Clicks the middle of the anchor `href` in the first piece of the note shown.
    void clickAnchor(const QString& href) {
        // The note's view is built a frame after the note arrives.
        QQuickItem* piece = nullptr;
        // The assignment inside the macro is repeated until it gives a piece, so the pointer is
        // set when the wait is over.
        QTRY_VERIFY((piece = notePiece()));
        const int at = fragmentPosition(piece, [&](const QTextFragment& fragment) {
            return fragment.charFormat().anchorHref() == href;
        });
        QVERIFY2(at >= 0, qPrintable("no anchor " + href));
        clickPosition(piece, at);
    }

    // Puts the caret of the first piece into the first fragment that `match` takes, and presses
    // `key` there.
    void pressAtAnchor(const std::function<bool(const QTextFragment&)>& match, Qt::Key key) {
        // The note's view is built a frame after the note arrives.
        QQuickItem* piece = nullptr;
        QTRY_VERIFY((piece = notePiece()));
        const int at = fragmentPosition(piece, match);
        QVERIFY2(at >= 0, "no such anchor");
        // The focus comes first, so that the key goes to the piece; the caret then tells the piece
        // which box or link is meant.
        piece->forceActiveFocus();
        piece->setProperty("cursorPosition", at);
        QTest::keyClick(window_, key);
    }

    void clickLink(const QString& text) {
        // The note's view is built a frame after the note arrives.
        QQuickItem* piece = nullptr;
        QTRY_VERIFY((piece = notePiece()));
        // Text and anchor both have to fit, so that the same words outside a link are not clicked.
        const int at = fragmentPosition(piece, [&](const QTextFragment& fragment) {
            return fragment.text() == text &&
                   fragment.charFormat().anchorHref().startsWith("link:");
        });
        QVERIFY2(at >= 0, qPrintable("no link " + text));
        // One character into the link, clear of its edge, where a click could count for the text
        // before it.
        clickPosition(piece, at + 1);
    }

    // Clicks the middle of the character at `position`, between its caret and the next one: with
    // carets at 100 and 108 the click is at 104. Both have to be on the same line, so a character
    // at the end of a line is no good target.
    void clickPosition(QQuickItem* piece, int position) {
        QRectF at;
        QMetaObject::invokeMethod(piece, "positionToRectangle", Q_RETURN_ARG(QRectF, at),
                                  Q_ARG(int, position));
        QRectF next;
        QMetaObject::invokeMethod(piece, "positionToRectangle", Q_RETURN_ARG(QRectF, next),
                                  Q_ARG(int, position + 1));
        clickAt(piece, QPointF((at.left() + next.left()) / 2, at.center().y()));
    }

    // The box in window coordinates, so that items with different parents can be compared.
    static QRectF sceneBox(const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    void screenshot(const QString& name) {
        // Past a dialog's fade, which no signal of the window tells.
        QTest::qWait(50);
        // Saves under "notes_" and the name, so a name used twice would overwrite the first
        // picture. A picture that cannot be written fails the test.
        QVERIFY(
            window_->grabWindow().save(QStringLiteral(SCREENSHOT_DIR "/notes_%1.png").arg(name)));
    }

    // The service's data, removed with the test object. It is declared first and so destroyed
    // last, after the service that writes into it.
    QTemporaryDir data_;
    std::unique_ptr<ServiceProcess> service_;
    // Set only by signInToLoopback; null in the tests that use the service.
    std::unique_ptr<LoopbackServer> server_;
    // The real clock, since the ages shown are compared with real file times. It is handed to each
    // screen state and has to outlive it.
    SystemClock clock_;
    std::unique_ptr<ChatScreenState> screen_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    // Not deleted through this pointer: the window goes away with the engine in cleanup.
    QQuickWindow* window_ = nullptr;
};

// Starts a full GUI application, which the windows, the clipboard and the fonts of these tests
// need.
QTEST_MAIN(TestNotesPanel)
#include "test_notes_panel.moc"
