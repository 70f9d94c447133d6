// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The notes panel end to end: the screen state, without views, signed in to tarvo-devservice on a
// free port with a temporary data folder, with real requests and the system clock. Each test signs
// in as a user of its own, so every test starts from the service's demo notes.

#include "clock/clock.h"
#include "markdown/markdown_parser.h"
#include "notes/link_handler_service.h"
#include "screen/chat_screen_state.h"
#include "service_process.h"
#include "signing_in.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Limit for one wait on the service or the disk. Polling ends as soon as the condition is met, so
// a generous value costs time only when a test fails.
constexpr int kTimeoutMs = 10000;

// Accounts the service is started with. A test signing in under a new name needs that name here
// too, since initTestCase() builds the service's arguments from this list. The sign-out test takes
// two of them, "first" and "second".
const QStringList kUsers = {"browse",   "edit",  "create", "refresh", "memory",
                            "chatlink", "first", "second", "twice"};

// A file that can't be opened gives a marker text with its path, so a comparison fails with the
// path in its message instead of showing an empty string.
QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

// Keeps the order of the entries, so the comparisons in the tests check the sorting of a list as
// well as its content. An entry without a name gives an empty string.
QStringList names(const Json& entries) {
    QStringList result;
    for (const Json& entry : entries)
        result << QString::fromStdString(entry.value("name", std::string()));
    return result;
}

// Looks at the given level only and doesn't descend into children; the first match wins. With no
// match the result is an empty object, which has no "path" and so can't serve as an entry for
// openNote().
Json entryNamed(const Json& entries, const QString& name) {
    for (const Json& entry : entries) {
        if (entry.value("name", std::string()) == name.toStdString())
            return entry;
    }
    return Json::object();
}

// Declared ahead because the block overload below calls it for headings and paragraphs before its
// definition.
void collectLinks(const InlineList& inlines, QStringList& links);

// Walks the blocks in document order and adds to the list passed in. The type of a block's
// children picks the overload, so nested blocks recurse here and runs of text go to the inline
// one. A link inside a list item inside a quote is found this way.
void collectLinks(const BlockList& blocks, QStringList& links) {
    for (const BlockPtr& block : blocks) {
        switch (block->kind()) {
        case MarkdownElement::Kind::heading:
            collectLinks(as<HeadingElement>(*block).children, links);
            break;
        case MarkdownElement::Kind::paragraph:
            collectLinks(as<ParagraphElement>(*block).children, links);
            break;
        case MarkdownElement::Kind::blockquote:
            collectLinks(as<BlockquoteElement>(*block).children, links);
            break;
        case MarkdownElement::Kind::listBlock:
            for (const auto& item : as<ListBlockElement>(*block).items)
                collectLinks(item->children, links);
            break;
        case MarkdownElement::Kind::orderedListBlock:
            for (const auto& item : as<OrderedListBlockElement>(*block).items)
                collectLinks(item->children, links);
            break;
        case MarkdownElement::Kind::taskListItem:
            collectLinks(as<TaskListItemElement>(*block).children, links);
            break;
        // Kinds without a case add nothing. A new block kind that can hold links needs a case
        // here, or its links are missing from the result without any error.
        default:
            break;
        }
    }
}

// A link adds its own target before those nested in its children. Emphasis is entered as well, so
// a link in emphasised text counts. Repeated targets stay repeated.
void collectLinks(const InlineList& inlines, QStringList& links) {
    for (const InlinePtr& element : inlines) {
        if (element->kind() == MarkdownElement::Kind::link) {
            links << as<LinkElement>(*element).url;
            collectLinks(as<LinkElement>(*element).children, links);
        } else if (element->kind() == MarkdownElement::Kind::emphasis) {
            collectLinks(as<EmphasisElement>(*element).children, links);
        }
    }
}

// The link targets of a markdown text, as its rendered view hands them to the screen.
QStringList linksOf(const QString& markdown) {
    QStringList links;
    collectLinks(MarkdownParser::instance().parse(markdown), links);
    return links;
}

// Stands in for the system's browser, so that a tapped outside address ends up in a list the test
// can compare.
class RecordingOpener final : public UrlOpener {
public:
    explicit RecordingOpener(QStringList& opened)
        : opened_(opened) {}
    bool canOpen(const QString& target) override { return target.startsWith("https://"); }
    bool open(const QString& target) override {
        opened_ << target;
        return true;
    }

private:
    // A reference to the test's own list, which must be alive whenever open() is called.
    QStringList& opened_;
};

} // namespace

// The tests share one service process and differ in user and screen state. Most steps follow one
// pattern: call a method, check at once what it must change before returning, then poll for what
// needs the service or the disk. The immediate checks matter, because a wait for "not loading"
// would pass straight away if loading had never begun.
class TestE2eNotes : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests; if a check fails here, Qt Test runs none of them. The folder
    // must exist before the service is pointed at it.
    void initTestCase() {
        QVERIFY(data_.isValid());
        QStringList arguments{"--stream-delay-ms", "0"};
        // Addition binds tighter than the stream operator, so a user gives two arguments, for
        // example "--user" and "browse:secret-browse". logIn() builds the same password from the
        // name, so the two must change together.
        for (const QString& user : kUsers)
            arguments << "--user" << user + ":secret-" + user;
        service_ = std::make_unique<ServiceProcess>(data_.path(), arguments);
        QVERIFY(service_->start());
    }

    // Runs after each test, also a failed one, so no screen state stays signed in while the next
    // test runs.
    void cleanup() { screen_.reset(); }

    // Builds up a history and then walks it back. The places visited are the root list, the
    // projects list, meeting-notes, welcome, meeting-notes again and launch-plan, so it takes
    // three steps back to the first note, two more to the root and a sixth to close the panel.
    void browsingFollowsLinksAndGoesBack() {
        signIn("browse");
        QStringList opened;
        // Set before the first tap, so no link in this test can reach a real browser.
        screen_->notes()->reader()->setUrlOpener(std::make_unique<RecordingOpener>(opened));

        screen_->notes()->toggleNotesPanel();
        QVERIFY(screen_->notes()->isOpen());
        // Both conditions are needed: the flag alone is also false before a load, and the tree
        // alone doesn't tell whether the load has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->notesTree().empty() &&
                                     !screen_->notes()->browser()->isLoadingNotes(),
                                 kTimeoutMs);
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), ".");
        QCOMPARE(names(screen_->notes()->browser()->currentNotesItems()),
                 QStringList({"journal", "projects", "welcome.md"}));

        screen_->notes()->browser()->handleNoteListItemTap(
            entryNamed(screen_->notes()->browser()->currentNotesItems(), "projects"));
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "projects");
        QCOMPARE(names(screen_->notes()->browser()->currentNotesItems()),
                 QStringList({"launch-plan.md", "meeting-notes.md"}));
        openNote(entryNamed(screen_->notes()->browser()->currentNotesItems(), "meeting-notes.md"));
        QVERIFY(screen_->notes()->reader()->selectedNoteContent()->startsWith("# Meeting Notes"));
        // Taken once while meeting-notes is shown. The later checks on this list still speak of
        // that note after the reader has moved on.
        const QStringList meetingLinks =
            linksOf(*screen_->notes()->reader()->selectedNoteContent());

        // A relative link one folder up, then a wiki link back from there.
        QVERIFY(meetingLinks.contains("../welcome.md"));
        // Resolved against the folder of the note shown: from "projects/meeting-notes.md", one
        // folder up gives "welcome.md" at the root.
        followLink("../welcome.md", "welcome.md");
        QVERIFY(
            screen_->notes()->reader()->selectedNoteContent()->startsWith("# Welcome to Tarvo"));
        QVERIFY(linksOf(*screen_->notes()->reader()->selectedNoteContent())
                    .contains("projects/meeting-notes.md"));
        // From a note at the root the target and the resulting path are the same text.
        followLink("projects/meeting-notes.md", "projects/meeting-notes.md");
        // A wiki link in the note's own folder, and a relative one into another folder.
        QVERIFY(meetingLinks.contains("launch-plan.md"));
        // A bare name is looked up beside the current note, so "launch-plan.md" becomes
        // "projects/launch-plan.md".
        followLink("launch-plan.md", "projects/launch-plan.md");
        QVERIFY(screen_->notes()->reader()->selectedNoteContent()->startsWith("# Launch Plan"));

        // Back retraces the moves, one location each.
        goBackTo("projects/meeting-notes.md");
        goBackTo("welcome.md");
        // The same note comes up a second time because it was visited twice; the history doesn't
        // merge repeated places.
        goBackTo("projects/meeting-notes.md");
        // The fourth step leaves the first opened note for the list it was opened from, so no note
        // is selected but the folder is still projects.
        screen_->notes()->goBackInNotesPanel();
        QVERIFY(!screen_->notes()->reader()->selectedNotePath());
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "projects");
        QCOMPARE(names(screen_->notes()->browser()->currentNotesItems()),
                 QStringList({"launch-plan.md", "meeting-notes.md"}));
        screen_->notes()->goBackInNotesPanel();
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), ".");
        QVERIFY(screen_->notes()->isOpen());
        // At the root with nothing left to go back to, the same call closes the panel.
        screen_->notes()->goBackInNotesPanel();
        QVERIFY(!screen_->notes()->isOpen());

        // A wiki link to a note that does not exist, and an outside address.
        screen_->notes()->toggleNotesPanel();
        QVERIFY(meetingLinks.contains("../journal/2024-05-02.md"));
        // The panel is at the root again, so its current items don't include this note. The entry
        // is taken from the children of the projects folder in the whole tree.
        openNote(
            entryNamed(entryNamed(screen_->notes()->browser()->notesTree(), "projects")["children"],
                       "meeting-notes.md"));
        QVERIFY(meetingLinks.contains("ideas.md"));
        // Cleared so that the text compared below can only come from the tap that follows.
        screen_->notifications()->clear();
        screen_->notes()->handleLinkTap("ideas.md");
        // The tree is asked for again first, in case the note was made since.
        QTRY_COMPARE_WITH_TIMEOUT(screen_->notifications()->text(), "Note not found: ideas.md",
                                  kTimeoutMs);
        // A failed lookup must not disturb the reader: it isn't loading, and the path and text of
        // the note shown are still there.
        QVERIFY(!screen_->notes()->reader()->isLoadingNoteContent());
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(),
                 std::optional<QString>("projects/meeting-notes.md"));
        QVERIFY(screen_->notes()->reader()->selectedNoteContent()->startsWith("# Meeting Notes"));
        QVERIFY(meetingLinks.contains("https://doc.qt.io/qt-6/"));
        // An address the opener accepts goes to it and isn't resolved as a note path. The
        // comparison below wants exactly one entry, so opening it twice would fail too.
        screen_->notes()->handleLinkTap("https://doc.qt.io/qt-6/");
        QTRY_COMPARE(opened, QStringList{"https://doc.qt.io/qt-6/"});
    }

    // The reader and the editor work on the note's body, while the file on disk also has a front
    // matter block. The test checks the file itself, because a lost block would not show in the
    // panel.
    void rawSaveAndCheckboxesKeepTheFrontMatter() {
        signIn("edit");
        const QString folder = notesFolder("edit");
        openPanel();
        const QString journal = "journal/2024-05-02.md";
        // An entry made by hand with just a path and a type is enough for the tap, so the journal
        // folder need not be opened first.
        openNote(Json{{"path", journal.toStdString()}, {"type", "file"}});
        QVERIFY(!screen_->notes()->reader()->selectedNoteContent()->contains("title:"));
        QVERIFY(screen_->notes()->reader()->selectedNoteContent()->contains("# Thursday"));

        screen_->notes()->editor()->toggleEditRawNote();
        QVERIFY(screen_->notes()->editor()->isEditingRawNote());
        // The editor starts from the body as shown, so the front matter isn't in the text the user
        // edits or saves.
        QCOMPARE(screen_->notes()->editor()->rawNoteController()->text(),
                 *screen_->notes()->reader()->selectedNoteContent());
        const QString edited =
            screen_->notes()->editor()->rawNoteController()->text() + "\n- [ ] Water the plants\n";
        screen_->notes()->editor()->rawNoteController()->setText(edited);
        screen_->notes()->editor()->handleSaveAction();
        // The flag is up before the save returns. Without this check the next wait could pass
        // before the save had started.
        QVERIFY(screen_->notes()->reader()->isLoadingNoteContent());
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->reader()->isLoadingNoteContent(), kTimeoutMs);
        QVERIFY(!screen_->notes()->editor()->isEditingRawNote());
        QCOMPARE(*screen_->notes()->reader()->selectedNoteContent(), edited);
        // The editor's text is emptied after a successful save, so an old draft can't turn up in
        // the next edit.
        QCOMPARE(screen_->notes()->editor()->rawNoteController()->text(), QString());
        QCOMPARE(screen_->notifications()->text(), "Note saved: 2024-05-02.md");
        const QString frontMatter = "---\ntitle: A day of testing\ntags: [journal, testing]\n"
                                    "mood: good\n---\n";
        // The file must be the untouched front matter followed by exactly the edited body,
        // including its final newline.
        QCOMPARE(readFile(folder + "/" + journal), frontMatter + edited);

        // One box, unticked, so the appended line is the note's only checkbox and has index 0.
        QCOMPARE(screen_->notes()->reader()->getCheckboxStates(edited), QList<bool>{false});
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        // The text shown changes at once, without waiting for the service. The file follows later,
        // which is why it is polled below.
        QVERIFY(
            screen_->notes()->reader()->selectedNoteContent()->contains("- [x] Water the plants"));
        QString ticked = edited;
        ticked.replace("- [ ] Water", "- [x] Water");
        QTRY_COMPARE_WITH_TIMEOUT(readFile(folder + "/" + journal), frontMatter + ticked,
                                  kTimeoutMs);

        // Quick toggles of one note all reach the file, the last one last.
        openNote(Json{{"path", "projects/launch-plan.md"}, {"type", "file"}});
        // Boxes are numbered from 0 in the order of the text. The starting states matter for the
        // toggles that follow: the first two of six are ticked.
        QCOMPARE(screen_->notes()->reader()->getCheckboxStates(
                     *screen_->notes()->reader()->selectedNoteContent()),
                 QList<bool>({true, true, false, false, false, false}));
        // Called without waits in between, so several writes of the same note can be under way
        // together. Box 0 goes off and on again, boxes 3 and 5 go on, and the states end as true,
        // true, false, true, false, true.
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, false);
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(3, true);
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(5, true);
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        // The last index is 5, so 9 matches no box and must leave the text unchanged.
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(9, true);
        QCOMPARE(screen_->notes()->reader()->getCheckboxStates(
                     *screen_->notes()->reader()->selectedNoteContent()),
                 QList<bool>({true, true, false, true, false, true}));
        // Taken after the last toggle. The file has to reach this full text, so a write of an
        // earlier state landing last would not match it.
        const QString expected = *screen_->notes()->reader()->selectedNoteContent();
        QVERIFY(expected.contains("- [x] Send the invitations\n"));
        // The emphasis in this line must survive, since ticking a box may change only the mark
        // between its brackets.
        QVERIFY(expected.contains("- [x] Demo the *new* notes panel\n"));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(folder + "/projects/launch-plan.md"), expected,
                                  kTimeoutMs);
    }

    void createAndRenameNotesAndFolders() {
        signIn("create");
        const QString folder = notesFolder("create");
        openPanel();
        // A new note is made in the folder shown, so projects is opened first.
        screen_->notes()->browser()->handleNoteListItemTap(
            entryNamed(screen_->notes()->browser()->currentNotesItems(), "projects"));

        screen_->notes()->browser()->showCreateNoteDialog();
        // The screen has one dialog state, which creating and renaming both reuse, so this
        // reference serves the whole test.
        InputDialogState& dialog = *screen_->dialog();
        QVERIFY(dialog.visible());
        QCOMPARE(dialog.title(), "Create New Note");
        QCOMPARE(dialog.hint(), "Enter filename (without .md)");
        QCOMPARE(dialog.submitText(), "Create");
        QCOMPARE(dialog.field()->text(), QString());
        // The surrounding spaces are dropped and the extension is added: "  ideas " becomes
        // "projects/ideas.md", and the trimmed name also becomes the heading of the new note.
        dialog.field()->setText("  ideas ");
        dialog.submit();
        QVERIFY(!dialog.visible());
        // The path alone isn't enough, because the content is a separate optional that may still
        // be empty when the path is set.
        QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->reader()->selectedNotePath() ==
                                         QString("projects/ideas.md") &&
                                     screen_->notes()->reader()->selectedNoteContent().has_value(),
                                 kTimeoutMs);
        QCOMPARE(*screen_->notes()->reader()->selectedNoteContent(), "# ideas\n\n");
        QCOMPARE(readFile(folder + "/projects/ideas.md"), "# ideas\n\n");
        QCOMPARE(screen_->notifications()->text(), "Note created: ideas.md");
        // The tree must know the new note too, since links and the check for a taken name depend
        // on it.
        QVERIFY(names(entryNamed(screen_->notes()->browser()->notesTree(), "projects")["children"])
                    .contains("ideas.md"));

        // The wiki link that had no note now opens the new one.
        openNote(Json{{"path", "projects/meeting-notes.md"}, {"type", "file"}});
        followLink("ideas.md", "projects/ideas.md");
        QCOMPARE(*screen_->notes()->reader()->selectedNoteContent(), "# ideas\n\n");

        // The same name again would overwrite the note.
        goBackTo("projects/meeting-notes.md");
        // The history is now the projects list, ideas, meeting-notes and ideas again, so two steps
        // back reach the first visit and a third reaches the list.
        goBackTo("projects/ideas.md");
        screen_->notes()->goBackInNotesPanel();
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "projects");
        screen_->notes()->browser()->showCreateNoteDialog();
        // Typed with its extension this time: it must not become "ideas.md.md", which would miss
        // the note already there.
        dialog.field()->setText("ideas.md");
        screen_->notifications()->clear();
        dialog.submit();
        // Compared without a wait, so the clash has to be noticed before submit() returns.
        QCOMPARE(screen_->notifications()->text(),
                 "A note with that name already exists: ideas.md");

        // Renaming the note shown.
        openNote(entryNamed(screen_->notes()->browser()->currentNotesItems(), "ideas.md"));
        // The flag tells a folder from a note: false here, true for the folder further down. It
        // decides the title and the hint of the dialog.
        screen_->notes()->browser()->showRenameNoteDialog(
            *screen_->notes()->reader()->selectedNotePath(), false);
        QCOMPARE(dialog.title(), "Rename Note");
        QCOMPARE(dialog.hint(), "Enter filename (without .md)");
        QCOMPARE(dialog.submitText(), "Rename");
        // The field starts with the last part of the path only, so a rename changes the name and
        // keeps the folder.
        QCOMPARE(dialog.field()->text(), "ideas.md");
        // Only spaces, which trim to nothing. The dialog has to stay open with a message, so the
        // user can correct the name.
        dialog.field()->setText("   ");
        screen_->notifications()->clear();
        dialog.submit();
        QVERIFY(dialog.visible());
        QCOMPARE(screen_->notifications()->text(), "Name cannot be empty");
        dialog.field()->setText(" plans ");
        dialog.submit();
        QVERIFY(!dialog.visible());
        // Three things must settle: the reader follows the note to its new path, the content is
        // there again, and the tree has been reloaded. The folder steps below start from that
        // tree.
        QTRY_VERIFY_WITH_TIMEOUT(
            screen_->notes()->reader()->selectedNotePath() == QString("projects/plans.md") &&
                screen_->notes()->reader()->selectedNoteContent().has_value() &&
                !screen_->notes()->browser()->isLoadingNotes(),
            kTimeoutMs);
        QCOMPARE(*screen_->notes()->reader()->selectedNoteContent(), "# ideas\n\n");
        // The old file must be gone as well, or the rename would have been a copy.
        QVERIFY(!QFile::exists(folder + "/projects/ideas.md"));
        QCOMPARE(readFile(folder + "/projects/plans.md"), "# ideas\n\n");

        // Renaming the folder shown.
        screen_->notes()->goBackInNotesPanel();
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "projects");
        screen_->notes()->browser()->showRenameNoteDialog(
            screen_->notes()->browser()->currentNotesPath(), true);
        QCOMPARE(dialog.title(), "Rename Folder");
        QCOMPARE(dialog.hint(), "Enter folder name");
        QCOMPARE(dialog.field()->text(), "projects");
        dialog.field()->setText("work");
        dialog.submit();
        // The browser has to follow the folder it is showing to its new name. The items are
        // checked too, because the new path could be set while its list is still empty.
        QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->browser()->currentNotesPath() == "work" &&
                                     !screen_->notes()->browser()->isLoadingNotes() &&
                                     !screen_->notes()->browser()->currentNotesItems().empty(),
                                 kTimeoutMs);
        QCOMPARE(names(screen_->notes()->browser()->currentNotesItems()),
                 QStringList({"launch-plan.md", "meeting-notes.md", "plans.md"}));
        QVERIFY(QFile::exists(folder + "/work/launch-plan.md"));
        QVERIFY(!QDir(folder + "/projects").exists());

        // The service's refusal reaches the user as its own text.
        screen_->notes()->browser()->showRenameNoteDialog("work/plans.md", false);
        // This becomes "launch-plan.md", which already exists in work, so the service answers with
        // 409, the HTTP status for a conflict.
        dialog.field()->setText("launch-plan");
        screen_->notifications()->clear();
        dialog.submit();
        // Only the beginning is compared, as the rest of the message is the service's own wording.
        QTRY_VERIFY_WITH_TIMEOUT(
            screen_->notifications()->text().startsWith("Failed to rename note: 409"), kTimeoutMs);
    }

    // Changes the files behind the service's back and refreshes, to see what the panel keeps and
    // what it gives up.
    void refreshRestoresThePlace() {
        signIn("refresh");
        const QString folder = notesFolder("refresh");
        openPanel();

        // A note shown is fetched again.
        openNote(Json{{"path", "projects/launch-plan.md"}, {"type", "file"}});
        {
            // The inner block closes the file at its end. That flushes the new text to disk before
            // refresh() makes the service read it. Opening for writing also drops the old content.
            QFile file(folder + "/projects/launch-plan.md");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("# Changed on disk\n");
        }
        refresh();
        QTRY_COMPARE_WITH_TIMEOUT(screen_->notes()->reader()->selectedNoteContent(),
                                  std::optional<QString>("# Changed on disk\n"), kTimeoutMs);
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(),
                 std::optional<QString>("projects/launch-plan.md"));

        // The editor and its unsaved text survive a refresh.
        screen_->notes()->editor()->toggleEditRawNote();
        // This text exists only in the editor, so a refresh that put the fetched note into the
        // editor would lose it.
        screen_->notes()->editor()->rawNoteController()->setText("unsaved writing");
        refresh();
        QVERIFY(screen_->notes()->editor()->isEditingRawNote());
        QCOMPARE(screen_->notes()->editor()->rawNoteController()->text(), "unsaved writing");
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(),
                 std::optional<QString>("projects/launch-plan.md"));
        // Back asks before the unsaved text goes.
        screen_->notes()->goBackInNotesPanel();
        // The step back is held up by the question, so the text is still there until
        // discardRawEdit() gives it up and closes the editor.
        QVERIFY(screen_->notes()->editor()->isAskingToDiscard());
        screen_->notes()->editor()->discardRawEdit();
        QVERIFY(!screen_->notes()->editor()->isEditingRawNote());

        // A folder that is gone: the deepest one of its path that is left.
        QVERIFY(QDir(folder + "/journal").mkpath("2024/may"));
        // Brings the new folders into the tree before one of them is opened.
        refresh();
        screen_->notes()->browser()->handleNoteListItemTap(
            Json{{"path", "journal/2024/may"}, {"type", "folder"}});
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "journal/2024/may");
        // Removes the parent of the folder shown. Of journal/2024/may only journal is left, so the
        // browser has to climb two levels and not just one.
        QVERIFY(QDir(folder + "/journal/2024").removeRecursively());
        refresh();
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "journal");
        QCOMPARE(names(screen_->notes()->browser()->currentNotesItems()),
                 QStringList({"2024-05-02.md"}));

        // A note deleted on the service.
        openNote(Json{{"path", "welcome.md"}, {"type", "file"}});
        QVERIFY(QFile::remove(folder + "/welcome.md"));
        // Cleared so that the message compared below comes from this refresh.
        screen_->notifications()->clear();
        screen_->notes()->browser()->refreshNotesList();
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes() &&
                                     !screen_->notes()->reader()->isLoadingNoteContent(),
                                 kTimeoutMs);
        QCOMPARE(screen_->notifications()->text(), "Note not found: welcome.md");
        // The reader lets go of a path that no longer leads to a note.
        QVERIFY(!screen_->notes()->reader()->selectedNotePath());
        QVERIFY(screen_->notes()->browser()->currentNotesItems().empty());
    }

    void memoryView() {
        signIn("memory");
        openPanel();
        QVERIFY(screen_->notes()->browser()->canShowMemory());
        screen_->notes()->browser()->showMemory();
        QVERIFY(screen_->notes()->reader()->isMemoryView());
        // Once the view is shown it can't be asked for again, so the answer flips as soon as
        // showMemory() returns.
        QVERIFY(!screen_->notes()->browser()->canShowMemory());
        // Markers take the place of a note path and a folder path here. They are not files, so
        // code that handles paths must not send them to the service as notes.
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(),
                 std::optional<QString>("_MEMORY_"));
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "_MEMORY_PATH_MARKER_");
        QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->reader()->selectedNoteContent().has_value(),
                                 kTimeoutMs);
        // The content is a JSON array and not markdown, so it has to parse as a whole.
        const Json memories =
            Json::parse(screen_->notes()->reader()->selectedNoteContent()->toStdString());
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(memories.size(), std::size_t(2));
        QCOMPARE(QString::fromStdString(memories[0]["text"].get<std::string>()),
                 "Prefers short answers with an example.");

        // Nothing edits the memory data.
        screen_->notes()->editor()->toggleEditRawNote();
        QVERIFY(!screen_->notes()->editor()->isEditingRawNote());
        screen_->notes()->editor()->handleSaveAction();
        // A real save raises this flag before it returns, as the raw save test shows. The flag
        // being down right after the call means that no save was started.
        QVERIFY(!screen_->notes()->reader()->isLoadingNoteContent());

        // It survives a refresh and a close and reopen of the panel.
        refresh();
        QVERIFY(screen_->notes()->reader()->isMemoryView());
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(),
                 std::optional<QString>("_MEMORY_"));
        screen_->notes()->toggleNotesPanel();
        screen_->notes()->toggleNotesPanel();
        // Reopening fetches the data again, though the view itself was kept while the panel was
        // closed.
        QVERIFY(screen_->notes()->reader()->isLoadingNoteContent());
        QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->reader()->selectedNoteContent().has_value(),
                                 kTimeoutMs);
        QVERIFY(screen_->notes()->reader()->isMemoryView());

        // Back leaves it for the root list.
        screen_->notes()->goBackInNotesPanel();
        QVERIFY(!screen_->notes()->reader()->isMemoryView());
        QVERIFY(!screen_->notes()->reader()->selectedNotePath());
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), ".");
        QCOMPARE(names(screen_->notes()->browser()->currentNotesItems()),
                 QStringList({"journal", "projects", "welcome.md"}));
    }

    void aNoteLinkInAChatReplyOpensThePanel() {
        signIn("chatlink");
        // Sending needs a current conversation whose history has arrived, otherwise the question
        // could mix with a load still running.
        QTRY_VERIFY_WITH_TIMEOUT(screen_->context().conversationService.currentConversationId &&
                                     !screen_->context().conversationService.isLoadingHistory,
                                 kTimeoutMs);
        screen_->timeline()->messageController()->setText("Where are my notes?");
        screen_->timeline()->sendMessage();
        // Finds the first assistant message from the front of the list, or null while there is
        // none. The return type is spelled out because a shared pointer and nullptr would not
        // deduce to one type.
        const auto reply = [this]() -> std::shared_ptr<ChatMessage> {
            for (const auto& message : screen_->context().messageService.messages) {
                if (message->type() == "assistant")
                    return message;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reply() != nullptr, kTimeoutMs);
        QVERIFY(linksOf(reply()->text()).contains("welcome.md"));

        // The panel hasn't been opened before, so the tap has to open it and load the note in one
        // go.
        screen_->notes()->handleLinkTap("welcome.md");
        QVERIFY(screen_->notes()->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->reader()->selectedNoteContent().has_value(),
                                 kTimeoutMs);
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(),
                 std::optional<QString>("welcome.md"));
        // A link straight to a note fetches that note only. The tree stays empty and no load of it
        // is running.
        QVERIFY(screen_->notes()->browser()->notesTree().empty());
        QVERIFY(!screen_->notes()->browser()->isLoadingNotes());
    }

    // Two windows of one user: the second save over a note the first one changed meanwhile is
    // not made until its user says so, and a create never replaces a note made meanwhile.
    void twoWindowsKeepEachOthersWords() {
        const QString file = notesFolder("twice") + "/welcome.md";
        signIn("twice");
        auto other = std::make_unique<ChatScreenState>(AppConfig{service_->baseUrl()}, clock_);
        // signIn() builds its state in screen_, so the second window is swapped in for the call
        // and back out afterwards. In the end screen_ is the first window and other the second,
        // both signed in as the same user.
        std::swap(screen_, other);
        signIn("twice");
        std::swap(screen_, other);
        // Both windows load the note and open the editor before either of them saves, so both
        // edits start from the same version.
        for (ChatScreenState* window : {screen_.get(), other.get()}) {
            window->notes()->toggleNotesPanel();
            QTRY_VERIFY_WITH_TIMEOUT(!window->notes()->browser()->isLoadingNotes(), kTimeoutMs);
            window->notes()->browser()->handleNoteListItemTap(
                Json{{"path", "welcome.md"}, {"type", "file"}});
            QTRY_VERIFY_WITH_TIMEOUT(window->notes()->reader()->selectedNoteContent(), kTimeoutMs);
            window->notes()->editor()->toggleEditRawNote();
        }
        // Starts a save without waiting, since the expected end differs: the editor closes on
        // success and asks on a conflict.
        const auto save = [](ChatScreenState& window, const QString& text) {
            window.notes()->editor()->rawNoteController()->setText(text);
            window.notes()->editor()->handleSaveAction();
        };
        save(*screen_, "Words of the first window\n");
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->editor()->isEditingRawNote(), kTimeoutMs);
        // This edit still rests on the version from before the first save, so it must end in a
        // question and leave the file alone.
        save(*other, "Words of the second window\n");
        QTRY_VERIFY_WITH_TIMEOUT(other->notes()->editor()->isAskingAboutConflict(), kTimeoutMs);
        // Both texts are there: one in the note, one in the editor that asks.
        QCOMPARE(readFile(file), "Words of the first window\n");
        QCOMPARE(other->notes()->editor()->rawNoteController()->text(),
                 "Words of the second window\n");
        // The question is put by the editor itself; no error message appears beside it.
        QVERIFY(!other->notifications()->visible());
        // The user's explicit answer, and the only step here that may replace the other window's
        // words.
        other->notes()->editor()->overwriteChangedNote();
        QTRY_VERIFY_WITH_TIMEOUT(!other->notes()->editor()->isEditingRawNote(), kTimeoutMs);
        QCOMPARE(readFile(file), "Words of the second window\n");

        // The first window's next save is made on a version that is gone: it asks, and its
        // reload shows the second window's words.
        screen_->notes()->editor()->toggleEditRawNote();
        save(*screen_, "More from the first window\n");
        QTRY_VERIFY_WITH_TIMEOUT(screen_->notes()->editor()->isAskingAboutConflict(), kTimeoutMs);
        screen_->notes()->editor()->reloadChangedNote();
        QTRY_COMPARE_WITH_TIMEOUT(screen_->notes()->reader()->selectedNoteContent(),
                                  std::optional<QString>("Words of the second window\n"),
                                  kTimeoutMs);

        // Both windows create "Ideas"; the second finds it made and leaves it alone.
        for (ChatScreenState* window : {screen_.get(), other.get()}) {
            window->notes()->goBackInNotesPanel();
            window->notifications()->clear();
            window->notes()->browser()->showCreateNoteDialog();
            window->dialog()->field()->setText("Ideas");
            window->dialog()->submit();
            // Success and refusal both show a message, so one wait serves both windows.
            QTRY_VERIFY_WITH_TIMEOUT(window->notifications()->visible(), kTimeoutMs);
        }
        QCOMPARE(screen_->notifications()->text(), "Note created: Ideas.md");
        QCOMPARE(other->notifications()->text(), "A note with that name already exists: Ideas.md");
        QCOMPARE(readFile(notesFolder("twice") + "/Ideas.md"), "# Ideas\n\n");
    }

    // Keeps one screen state for both users: the second signs in through logIn() and not signIn(),
    // which would build a new state and hide anything left over from the first.
    void signOutForgetsTheNotes() {
        signIn("first");
        openPanel();
        openNote(Json{{"path", "projects/launch-plan.md"}, {"type", "file"}});
        // Expanded on purpose, so that the check after sign-out has something to reset.
        screen_->notes()->toggleNotesPanelExpand();
        screen_->signIn()->logout();
        // Nothing is waited for here: the tree, the note and the panel's state must be cleared by
        // the time logout() returns.
        QVERIFY(screen_->notes()->browser()->notesTree().empty());
        QVERIFY(screen_->notes()->browser()->currentNotesItems().empty());
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), ".");
        QVERIFY(!screen_->notes()->reader()->selectedNotePath());
        QVERIFY(!screen_->notes()->reader()->selectedNoteContent());
        QVERIFY(!screen_->notes()->isOpen());
        QVERIFY(!screen_->notes()->isExpanded());

        // The next user starts afresh: no tree in hand, and back has nothing of the first user's.
        logIn("second");
        screen_->notes()->toggleNotesPanel();
        // Loading starts at once because no tree is in hand. A tree kept from the first user would
        // show here.
        QVERIFY(screen_->notes()->browser()->isLoadingNotes());
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes(), kTimeoutMs);
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), ".");
        // One step back from the root closes the panel, which proves the history is empty; a
        // leftover entry would have opened a place of the first user.
        screen_->notes()->goBackInNotesPanel();
        QVERIFY(!screen_->notes()->isOpen());
        QVERIFY(!screen_->notes()->reader()->selectedNotePath());
    }

private:
    // Where the service keeps a user's notes inside the temporary folder. Tests use it to check or
    // change the files without going through the service.
    QString notesFolder(const QString& user) const { return data_.path() + "/notes/" + user; }

    // Replaces the screen state with a fresh one, so the history, the tree and the panel start
    // empty. initState() has to run before the login.
    void signIn(const QString& user) {
        screen_ = std::make_unique<ChatScreenState>(AppConfig{service_->baseUrl()}, clock_);
        screen_->initState();
        logIn(user);
    }

    // Signs in on the state already in screen_, with the password that initTestCase() registered
    // for the name.
    void logIn(const QString& user) {
        signing_in::submit(*screen_, user, "secret-" + user);
        QTRY_VERIFY_WITH_TIMEOUT(screen_->signIn()->isLoggedIn(), kTimeoutMs);
    }

    // Only for a closed panel, since the call toggles it. It returns with the tree loaded, so
    // entries can be looked up right away.
    void openPanel() {
        screen_->notes()->toggleNotesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes() &&
                                     !screen_->notes()->browser()->notesTree().empty(),
                                 kTimeoutMs);
    }

    // The entry must have a "path", relative to the user's notes folder, because the selected path
    // is compared with it.
    void openNote(const Json& entry) {
        screen_->notes()->browser()->handleNoteListItemTap(entry);
        // Proves that the tap began a load. Otherwise the wait below could pass on the note that
        // was shown before.
        QVERIFY(screen_->notes()->reader()->isLoadingNoteContent());
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->reader()->isLoadingNoteContent(), kTimeoutMs);
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(),
                 std::optional<QString>(QString::fromStdString(entry["path"])));
        QVERIFY(screen_->notes()->reader()->selectedNoteContent());
    }

    // A link moves to its note once the note is there.
    void followLink(const QString& target, const QString& expectedPath) {
        // The target is the text as it stands in the note, while the expected path counts from the
        // notes folder: "../welcome.md" and "welcome.md", for example.
        screen_->notes()->handleLinkTap(target);
        QVERIFY(screen_->notes()->reader()->isLoadingNoteContent());
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->reader()->isLoadingNoteContent(), kTimeoutMs);
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(),
                 std::optional<QString>(expectedPath));
        QVERIFY(screen_->notes()->reader()->selectedNoteContent());
    }

    void goBackTo(const QString& notePath) {
        screen_->notes()->goBackInNotesPanel();
        // Compared before the wait: going back moves to the earlier path at once and fetches its
        // content afterwards, whereas following a link is checked only after loading.
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(), std::optional<QString>(notePath));
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->reader()->isLoadingNoteContent(), kTimeoutMs);
        QVERIFY(screen_->notes()->reader()->selectedNoteContent());
    }

    void refresh() {
        screen_->notes()->browser()->refreshNotesList();
        QVERIFY(screen_->notes()->browser()->isLoadingNotes());
        // A refresh reloads the tree and also the note shown, if there is one, so both have to be
        // idle before a test goes on.
        QTRY_VERIFY_WITH_TIMEOUT(!screen_->notes()->browser()->isLoadingNotes() &&
                                     !screen_->notes()->reader()->isLoadingNoteContent(),
                                 kTimeoutMs);
    }

    // Members are destroyed in reverse order: the screen state goes before the clock it was given,
    // and the service object before the folder that holds its data.
    QTemporaryDir data_;
    std::unique_ptr<ServiceProcess> service_;
    SystemClock clock_;
    std::unique_ptr<ChatScreenState> screen_;
};

QTEST_GUILESS_MAIN(TestE2eNotes)
#include "test_e2e_notes.moc"
