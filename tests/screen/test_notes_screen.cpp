// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// The notes panel and note editing where the development service cannot produce the case: replies
// that overlap or come late, failures and refusals on the way, and the exact requests sent.

#include "../log_capture.h"
#include "clock/manual_clock.h"
#include "loopback_server.h"
#include "screen/chat_screen_state.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The root holds three entries, and other code leans on this shape: the failed refresh expects
// three entries to remain, and treeWithTime() stamps the first entry, so a.md has to stay first.
// No entry carries a time here.
const QByteArray kTree = R"([
    {"name": "a.md", "type": "file", "path": "a.md"},
    {"name": "b.md", "type": "file", "path": "b.md"},
    {"name": "projects", "type": "folder", "path": "projects",
     "children": [{"name": "plan.md", "type": "file", "path": "projects/plan.md"}]}
])";

// The last field says whether the server holds the answer back until releaseHeld() is called. Here
// it is false, so the reply goes out at once.
CannedAnswer json(int status, const QByteArray& body) {
    return {status, "application/json", body, {}, false, false};
}

// No ETag goes with this answer, so saves over a note loaded from it carry no If-Match header.
// With `held` set, a test decides when the text arrives, which is how replies are made to overlap
// or come late.
CannedAnswer markdown(const QByteArray& body, bool held = false) {
    return {200, "text/markdown; charset=utf-8", body, {}, false, held};
}

// A note's text with the version the service names it by.
CannedAnswer versioned(const QByteArray& body, const QByteArray& etag) {
    // The quotation marks belong to the tag, as HTTP writes it, so callers pass "\"v1\"" and later
    // compare the If-Match header with the same quoted text.
    return {200, "text/markdown; charset=utf-8", body, {{"ETag", etag}}, false, false};
}

// A held request is already recorded by the server, so a test can read its body or count it while
// the client is still waiting for the answer.
CannedAnswer heldJson(int status, const QByteArray& body) {
    return {status, "application/json", body, {}, false, true};
}

// Builds the part of a tree entry that a tap on the list needs. There is no "name" field, and the
// path need not be in the tree.
Json fileEntry(const QString& path) {
    return Json{{"path", path.toStdString()}, {"type", "file"}};
}

// Which properties of the notes panel and its parts announced a change, as "part.property".
class NotifiedProperties {
public:
    // Counting starts here, so whatever a test does as preparation must be finished and its
    // redraws flushed before this object is made. The panel and its parts have to outlive it.
    explicit NotifiedProperties(NotesPanelState& notes) {
        watch("panel", notes);
        watch("browser", *notes.browser());
        watch("reader", *notes.reader());
        watch("editor", *notes.editor());
    }

    // A property counts once however often it was announced. The result is sorted because the
    // spies are stored by part and in declaration order, so an expected list must be written in
    // alphabetical order, such as "browser.body" before "browser.bodyMessage".
    QStringList names() const {
        QStringList notified;
        for (const auto& [name, spy] : spies_) {
            // A spy that recorded no emission belongs to a property that was left alone.
            if (!spy->isEmpty())
                notified << name;
        }
        notified.sort();
        return notified;
    }

private:
    void watch(const QString& part, QObject& object) {
        const QMetaObject& meta = *object.metaObject();
        // Starting at propertyOffset() skips what the class inherits, such as QObject's own
        // objectName, and leaves the properties declared by the object's own class.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            // Constant properties have no notify signal and cannot be spied on. Two properties
            // that share one signal each get a spy, so one emission lists both.
            if (property.hasNotifySignal())
                spies_.emplace_back(part + '.' + property.name(),
                                    std::make_unique<QSignalSpy>(&object, property.notifySignal()));
        }
    }

    // QSignalSpy can be neither copied nor moved, so the vector holds pointers and can grow
    // without disturbing the connections.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies_;
};

} // namespace

// Drives a whole ChatScreenState against a server in the same process. A test sets canned answers
// in `routes`, keyed by method and target, acts through the panel's browser, reader, editor or
// dialog, and then compares the state, the notifications and the recorded requests. A request
// without a route gets `answer`. Replies need the event loop, so their effects are awaited with
// QTRY macros, while a plain QCOMPARE right after a call states that the effect is immediate. That
// something does not happen is shown by a short wait followed by a check.
class TestNotesScreen : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again for every data row, so each starts
    // with a fresh server and a signed-in screen whose notes panel is open at the root with kTree
    // loaded.
    void init() {
        server_ = std::make_unique<LoopbackServer>();
        QVERIFY(server_->listen());
        // The routes must stand before the screen is made, since signing in and opening the panel
        // send requests at once. Signing in has no route here and is met by the general answer, as
        // are saves in tests that set no PUT route.
        server_->routes["GET /conversations"] = json(200, "[]");
        server_->routes["GET /notes/"] = json(200, kTree);
        server_->answer = json(200, "{}");
        screen_ = std::make_unique<ChatScreenState>(AppConfig{server_->baseUrl()}, clock_);
        screen_->initState();
        screen_->signIn()->usernameController()->setText("ada");
        screen_->signIn()->passwordController()->setText("pw");
        screen_->signIn()->login();
        QTRY_VERIFY(screen_->signIn()->isLoggedIn());
        // Opening the panel is what fetches the tree. Waiting for both the entries and the end of
        // loading keeps that first fetch out of the request counts the tests take.
        screen_->notes()->toggleNotesPanel();
        QTRY_VERIFY(!screen_->notes()->browser()->notesTree().empty() &&
                    !screen_->notes()->browser()->isLoadingNotes());
        // Many tests check that no notification is visible or that its text is still empty, so
        // anything shown during the sign-in is removed first.
        screen_->notifications()->clear();
    }

    // The screen goes before the server, so that it is taken down while the server it talks to
    // still exists.
    void cleanup() {
        screen_.reset();
        server_.reset();
    }

    // Both orders matter. With the newer reply first, a late a.md could overwrite b.md; with the
    // older first, a.md could appear while b.md is still loading and end the progress too early.
    void onlyTheSelectedNotesReplyIsShown_data() {
        QTest::addColumn<bool>("olderAnswersFirst");
        QTest::newRow("newer reply first") << false;
        QTest::newRow("older reply first") << true;
    }

    // Two notes are asked for in a row with both replies held, and the test picks which is
    // released first. A reply counts only if its note is still the one wanted when it arrives.
    void onlyTheSelectedNotesReplyIsShown() {
        QFETCH(bool, olderAnswersFirst);
        server_->routes["GET /notes/a.md"] = markdown("# A", true);
        server_->routes["GET /notes/b.md"] = markdown("# B", true);
        screen_->notes()->browser()->handleNoteListItemTap(fileEntry("a.md"));
        // Nothing is loaded yet to edit.
        screen_->notes()->editor()->toggleEditRawNote();
        // The toggle must be refused while the content is missing, otherwise the editor would open
        // on an empty text that could then be saved over the note.
        QVERIFY(!screen_->notes()->editor()->isEditingRawNote());
        screen_->notes()->handleLinkTap("b.md");
        // Both requests must have reached the server before the release, because the index given
        // to releaseHeld() counts the held answers in order: 0 is a.md and 1 is b.md.
        QTRY_COMPARE(server_->heldCount(), 2);

        log_.mark();
        QVERIFY(server_->releaseHeld(olderAnswersFirst ? 0 : 1));
        if (olderAnswersFirst) {
            // The log line is the sign that the stale reply has been handled. Without waiting for
            // it, the two checks below would also pass before the reply had arrived.
            QTRY_VERIFY(log_.count("Dropped the reply for note a.md, which is no longer shown"));
            QVERIFY(screen_->notes()->reader()->isLoadingNoteContent());
            QVERIFY(!screen_->notes()->reader()->selectedNoteContent());
        } else {
            QTRY_COMPARE(screen_->notes()->reader()->selectedNoteContent(),
                         std::optional<QString>("# B"));
        }
        // One answer is left by now, so index 0 means whichever was not released above: b.md if
        // the older went first, a.md otherwise.
        QVERIFY(server_->releaseHeld(0));
        QTRY_VERIFY(log_.count("Dropped the reply for note a.md, which is no longer shown"));
        QTRY_COMPARE(screen_->notes()->reader()->selectedNoteContent(),
                     std::optional<QString>("# B"));
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(), std::optional<QString>("b.md"));
        QVERIFY(!screen_->notes()->reader()->isLoadingNoteContent());
    }

    // The dropped reply is a 404 on purpose. A failure for a note that has been left must stay as
    // quiet as its text would, so no notification may follow.
    void aReplyForANoteLeftForAFolderIsDropped() {
        server_->routes["GET /notes/a.md"] = {404, "application/json", "{}", {}, false, true};
        screen_->notes()->browser()->handleNoteListItemTap(fileEntry("a.md"));
        QTRY_COMPARE(server_->heldCount(), 1);
        screen_->notes()->browser()->handleNoteListItemTap(
            Json{{"path", "projects"}, {"type", "folder"}});
        log_.mark();
        server_->releaseHeld();
        QTRY_VERIFY(log_.count("Dropped the reply for note a.md, which is no longer shown"));
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "projects");
        QVERIFY(!screen_->notes()->reader()->selectedNotePath());
        QVERIFY(!screen_->notifications()->visible());
    }

    // The reader shows the text without its front matter block, and each save has to put that
    // block back. The sample mixes CRLF, a plain LF and the separator U+2028 (bytes e2 80 a8), so
    // a save that normalized line ends would show up in the comparison.
    void savesPutTheFrontMatterBackAndKeepLineEnds() {
        server_->routes["GET /notes/a.md"] =
            markdown("---\ntitle: x\n---\n# T\r\n- [ ] one\r\n- [x] two\xe2\x80\xa8\n");
        openNote("a.md");
        QCOMPARE(*screen_->notes()->reader()->selectedNoteContent(),
                 QString::fromUtf8("# T\r\n- [ ] one\r\n- [x] two\xe2\x80\xa8\n"));

        // The two toggles come without a wait between them. The second must build on the text the
        // first has just changed, not on the text last loaded, or the tick on "one" would be lost.
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(1, false);
        // The ticks show at once, before either save has been answered.
        QCOMPARE(*screen_->notes()->reader()->selectedNoteContent(),
                 QString::fromUtf8("# T\r\n- [x] one\r\n- [ ] two\xe2\x80\xa8\n"));
        QTRY_COMPARE(savedBodies().size(), 2);
        QCOMPARE(
            savedBodies().last(),
            QString::fromUtf8("---\ntitle: x\n---\n# T\r\n- [x] one\r\n- [ ] two\xe2\x80\xa8\n"));

        screen_->notes()->editor()->toggleEditRawNote();
        // The editor starts from the text without the front matter, so the user neither sees nor
        // can damage the block.
        QCOMPARE(screen_->notes()->editor()->rawNoteController()->text(),
                 *screen_->notes()->reader()->selectedNoteContent());
        screen_->notes()->editor()->rawNoteController()->setText("new body");
        screen_->notes()->editor()->handleSaveAction();
        QTRY_VERIFY(!screen_->notes()->editor()->isEditingRawNote());
        // The closing "---" of the block keeps its own line feed, and the new text follows
        // directly after it.
        QCOMPARE(savedBodies().last(), "---\ntitle: x\n---\nnew body");
        QCOMPARE(screen_->notes()->reader()->selectedNoteContent(),
                 std::optional<QString>("new body"));
        QCOMPARE(screen_->notifications()->text(), "Note saved: a.md");

        // A block that closes the text has no line feed of its own.
        server_->routes["GET /notes/b.md"] = markdown("---\ntitle: y\n---");
        openNote("b.md");
        // The note is nothing but front matter, so its content is an empty text. That differs from
        // no content at all, and the editor can be opened on it.
        QCOMPARE(screen_->notes()->reader()->selectedNoteContent(), std::optional<QString>(""));
        screen_->notes()->editor()->toggleEditRawNote();
        screen_->notes()->editor()->rawNoteController()->setText("body");
        screen_->notes()->editor()->handleSaveAction();
        QTRY_VERIFY(!screen_->notes()->editor()->isEditingRawNote());
        // The save has to add the line feed that the block lacked. Joined without it, the result
        // would read "---body" and the block would no longer be closed.
        QCOMPARE(savedBodies().last(), "---\ntitle: y\n---\nbody");
    }

    // The index counts the checkboxes that are recognized as such from the top of the note, not
    // lines. A fenced "- [ ] code" is skipped, so index 0 is the "real" line below it, whereas a
    // box inside a quote is counted.
    void aToggleChangesTheLineOfTheTappedCheckbox_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nested item, capital mark") << "# H\n- [ ] one\n  - [X] two\n"
                                                   << 1 << false << "# H\n- [ ] one\n  - [ ] two\n";
        QTest::newRow("a box in a code block is text")
            << "```\n- [ ] code\n```\n- [ ] real\n"
            << 0 << true << "```\n- [ ] code\n```\n- [x] real\n";
        QTest::newRow("a box inside a quote") << "> - [ ] quoted\n- [ ] plain\n"
                                              << 0 << true << "> - [x] quoted\n- [ ] plain\n";
        // Index 1 is past the single checkbox. The text must stay as it is, and nothing may be
        // sent.
        QTest::newRow("no such checkbox") << "- [ ] only\n" << 1 << true << "- [ ] only\n";
    }

    // Checks the change from two sides: the text must match the expected one exactly, and reading
    // the checkboxes back must give the old states with a single one changed.
    void aToggleChangesTheLineOfTheTappedCheckbox() {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(bool, ticked);
        QFETCH(QString, expected);
        server_->routes["GET /notes/a.md"] = markdown(text.toUtf8());
        openNote("a.md");
        const QList<bool> before = screen_->notes()->reader()->getCheckboxStates(text);
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(index, ticked);
        QCOMPARE(*screen_->notes()->reader()->selectedNoteContent(), expected);
        // Equal texts mark the row without a matching checkbox. This branch must return early,
        // since after[index] below would reach past the end of the list.
        if (expected == text) {
            // Shows that something does not happen: no save is sent within this time.
            QTest::qWait(20);
            QVERIFY(savedBodies().isEmpty());
            return;
        }
        // For the nested row the states before are {false, true}. Index 1 is set to false, so
        // {false, false} is expected from the new text, which also shows that "[X]" was read as
        // ticked.
        QList<bool> after = before;
        after[index] = ticked;
        QCOMPARE(screen_->notes()->reader()->getCheckboxStates(expected), after);
        QTRY_COMPARE(savedBodies(), QStringList{expected});
    }

    // Saves carry the whole text of the note. If two were under way together, the older could
    // reach the service last and undo the newer, so saves of the same note wait for each other.
    void savesOfOneNoteGoOutOneAfterAnother() {
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n- [ ] two\n");
        server_->routes["GET /notes/b.md"] = markdown("- [ ] other\n");
        openNote("a.md");
        server_->routes["PUT /notes/a.md"] = heldJson(200, "{}");
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(1, true);
        QTRY_COMPARE(server_->heldCount(), 1);
        // Shows that something does not happen: no second save is sent while the first is held.
        QTest::qWait(50);
        // The waiting save is not folded into the first: the body sent holds the first tick and
        // not the second.
        QCOMPARE(savedBodies(), QStringList{"- [x] one\n- [ ] two\n"});

        server_->releaseHeld();
        // The second save leaves once the first has been answered, and the PUT route holds it
        // again. Its body contains both ticks.
        QTRY_COMPARE(server_->heldCount(), 1);
        QCOMPARE(savedBodies(), QStringList({"- [x] one\n- [ ] two\n", "- [x] one\n- [x] two\n"}));
        server_->releaseHeld();

        // Saves of another note do not wait for these.
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, false);
        // A third save of a.md is now held, so that note's queue is blocked while b.md is saved.
        QTRY_COMPARE(server_->heldCount(), 1);
        openNote("b.md");
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        // Three saves of a.md and one of b.md make four. The fourth has no PUT route of its own,
        // so the general answer meets it at once although a.md is still waiting.
        QTRY_COMPARE(savedBodies().size(), 4);
        QCOMPARE(savedBodies().last(), "- [x] other\n");
        server_->releaseHeld();
    }

    // A failed save must not cost the user any writing: the editor stays open with its text, the
    // reader keeps the old content, and the same text can be sent again.
    void aFailedSaveKeepsTheEditor() {
        server_->routes["GET /notes/a.md"] = markdown("old");
        openNote("a.md");
        server_->routes["PUT /notes/a.md"] = json(500, "boom");
        screen_->notes()->editor()->toggleEditRawNote();
        screen_->notes()->editor()->rawNoteController()->setText("my writing");
        screen_->notes()->editor()->handleSaveAction();
        // A raw save also raises the reader's loading flag, so its fall is the sign that the reply
        // has been handled. isEditingRawNote() cannot serve here, as it is meant to stay true.
        QTRY_VERIFY(!screen_->notes()->reader()->isLoadingNoteContent());
        QVERIFY(screen_->notes()->editor()->isEditingRawNote());
        QCOMPARE(screen_->notes()->editor()->rawNoteController()->text(), "my writing");
        QCOMPARE(screen_->notes()->reader()->selectedNoteContent(), std::optional<QString>("old"));
        // The message is built from the status and then the body of the reply.
        QCOMPARE(screen_->notifications()->text(), "Failed to save note: 500 boom");

        server_->routes["PUT /notes/a.md"] = json(200, "{}");
        screen_->notes()->editor()->handleSaveAction();
        QTRY_VERIFY(!screen_->notes()->editor()->isEditingRawNote());
        // The refused attempt is recorded as well, so a retry of the unchanged text gives two
        // equal bodies.
        QCOMPARE(savedBodies(), QStringList({"my writing", "my writing"}));
    }

    // Saves name the version of the note they were made on; the service refuses one made on a
    // version that is not the note's any more, and the user's text waits in the editor.
    void aSaveOverAChangedNoteAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("reload") << "reload";
        QTest::newRow("overwrite") << "overwrite";
        QTest::newRow("keep editing") << "keep";
    }
    // The first save is refused with 412, and each row then answers the question in its own way.
    // The If-Match header of the next save shows which version the note is thought to have: v2
    // after a reload, none for an overwrite, and v3 once the overwrite has succeeded.
    void aSaveOverAChangedNoteAsksFirst() {
        QFETCH(QString, answer);
        server_->routes["GET /notes/a.md"] = versioned("old", "\"v1\"");
        openNote("a.md");
        server_->routes["PUT /notes/a.md"] = {
            412,   "text/plain", "The note was changed elsewhere.", {{"ETag", "\"v2\""}},
            false, false};
        screen_->notes()->editor()->toggleEditRawNote();
        screen_->notes()->editor()->rawNoteController()->setText("my writing");
        screen_->notes()->editor()->handleSaveAction();
        QTRY_VERIFY(screen_->notes()->editor()->isAskingAboutConflict());
        // The condition names the version that came with the text being edited. Header names are
        // recorded in lower case.
        QCOMPARE(lastSave().headers.value("if-match"), "\"v1\"");
        QVERIFY(screen_->notes()->editor()->isEditingRawNote());
        QVERIFY(!screen_->notes()->reader()->isLoadingNoteContent());
        QCOMPARE(screen_->notes()->editor()->rawNoteController()->text(), "my writing");
        // The question stands in for an error message, so a refusal of this kind must not raise a
        // notification too.
        QVERIFY(!screen_->notifications()->visible());

        // From here the service behaves as if someone else's text were stored. The new routes are
        // set after the refusal, because the editor has to be opened on "old" with v1.
        server_->routes["GET /notes/a.md"] = versioned("theirs", "\"v2\"");
        server_->routes["PUT /notes/a.md"] = {
            200, "application/json", "{}", {{"ETag", "\"v3\""}}, false, false};
        if (answer == "reload") {
            screen_->notes()->editor()->reloadChangedNote();
            QTRY_COMPARE(screen_->notes()->reader()->selectedNoteContent(),
                         std::optional<QString>("theirs"));
            QVERIFY(!screen_->notes()->editor()->isEditingRawNote());
            // Reloading drops the user's text without sending it; the one body on record is the
            // refused save.
            QCOMPARE(savedBodies().size(), 1);
            // The next save is made over the version reloaded.
            screen_->notes()->editor()->toggleEditRawNote();
            screen_->notes()->editor()->rawNoteController()->setText("second try");
            screen_->notes()->editor()->handleSaveAction();
            QTRY_COMPARE(savedBodies().size(), 2);
            QCOMPARE(lastSave().headers.value("if-match"), "\"v2\"");
        } else if (answer == "overwrite") {
            screen_->notes()->editor()->overwriteChangedNote();
            QTRY_VERIFY(!screen_->notes()->editor()->isEditingRawNote());
            QCOMPARE(savedBodies(), QStringList({"my writing", "my writing"}));
            // An overwrite goes out without a condition. With the old v1 it would be refused again
            // and the question would come back.
            QVERIFY(!lastSave().headers.contains("if-match"));
            QCOMPARE(screen_->notes()->reader()->selectedNoteContent(),
                     std::optional<QString>("my writing"));
            QCOMPARE(screen_->notifications()->text(), "Note saved: a.md");
            // Saved, its version is the one the service gave for it.
            screen_->notes()->editor()->toggleEditRawNote();
            screen_->notes()->editor()->handleSaveAction();
            // The text was not touched since the last save, yet saving from the raw editor still
            // sends it. The test relies on this to see the next If-Match header.
            QTRY_COMPARE(savedBodies().size(), 3);
            QCOMPARE(lastSave().headers.value("if-match"), "\"v3\"");
        } else {
            screen_->notes()->editor()->keepChangedNote();
            // Keeping the edit sends nothing and just takes the question away.
            QVERIFY(!screen_->notes()->editor()->isAskingAboutConflict());
            QVERIFY(screen_->notes()->editor()->isEditingRawNote());
            QCOMPARE(screen_->notes()->editor()->rawNoteController()->text(), "my writing");
        }
    }

    // Every way out of a raw editor whose text is not the note's asks first. Keep Editing leaves
    // everything as it was; Discard drops the edit and goes on the way the user took. An
    // editor holding the note's own text goes at once.
    void everyWayOutOfAChangedEditorAsks_data() {
        QTest::addColumn<QString>("wayOut");
        QTest::addColumn<bool>("changed");
        // Ten ways out, each with a changed and an unchanged editor, give twenty rows. A new way
        // out needs an entry here, a branch in goOut, and a place in the list of ways that leave
        // the editor open if it does.
        for (const char* wayOut :
             {"cancel edit", "escape", "back", "open a note", "note link", "message's note link",
              "close the panel", "switch conversation", "logout", "close the window"}) {
            // addRow() builds the row name from a printf format, which newRow() does not do.
            QTest::addRow("%s, changed", wayOut) << QString(wayOut) << true;
            QTest::addRow("%s, unchanged", wayOut) << QString(wayOut) << false;
        }
    }
    // A changed editor is taken through both answers in turn: first Keep Editing, with proof that
    // nothing moved, then the same way out again with Discard. An unchanged editor goes through
    // once and must never be asked about.
    void everyWayOutOfAChangedEditorAsks() {
        QFETCH(QString, wayOut);
        QFETCH(bool, changed);
        server_->routes["GET /notes/a.md"] = markdown("old");
        server_->routes["GET /notes/b.md"] = markdown("# B");
        // The conversation is put in place directly instead of being loaded, so that switching to
        // 2 has a conversation 1 to leave and the test can tell whether the switch took place.
        auto& conversations = screen_->context().conversationService;
        conversations.currentConversationId = 1;
        conversations.isLoadingHistory = false;
        openNote("a.md");
        screen_->notes()->editor()->toggleEditRawNote();
        if (changed)
            screen_->notes()->editor()->rawNoteController()->setText("my writing");
        // Leaving by the window has two forms: requestCloseWindow() returns true when it may close
        // at once, or returns false and this signal follows after Discard.
        QSignalSpy closeConfirmed(screen_.get(), &ChatScreenState::closeConfirmed);
        // Whether the window may close at once, for the window's own way out.
        bool closesAtOnce = false;
        // Takes the way out named by the row. It is called twice when the editor is changed, so it
        // must not depend on having run before.
        const auto goOut = [&] {
            NotesPanelState& notes = *screen_->notes();
            if (wayOut == "cancel edit")
                notes.editor()->toggleEditRawNote();
            else if (wayOut == "escape")
                notes.editor()->cancelRawEdit();
            else if (wayOut == "back")
                notes.goBackInNotesPanel();
            else if (wayOut == "open a note")
                notes.browser()->handleNoteListItemTap(fileEntry("b.md"));
            else if (wayOut == "note link")
                notes.handleLinkTap("b");
            else if (wayOut == "message's note link")
                screen_->timeline()->handleLinkTap("b");
            else if (wayOut == "close the panel")
                notes.toggleNotesPanel();
            else if (wayOut == "switch conversation")
                screen_->conversations()->switchConversation(2);
            else if (wayOut == "logout")
                screen_->signIn()->logout();
            else
                closesAtOnce = screen_->requestCloseWindow();
        };

        if (changed) {
            goOut();
            // The question is up as soon as the call returns, before any event is processed.
            QVERIFY(screen_->notes()->editor()->isAskingToDiscard());
            screen_->notes()->editor()->keepRawEdit();
            // Shows that the way out is not taken after all within the time.
            QTest::qWait(20);
            QVERIFY(!screen_->notes()->editor()->isAskingToDiscard());
            QVERIFY(screen_->notes()->editor()->isEditingRawNote());
            QCOMPARE(screen_->notes()->editor()->rawNoteController()->text(), "my writing");
            QCOMPARE(screen_->notes()->reader()->selectedNotePath(),
                     std::optional<QString>("a.md"));
            QVERIFY(screen_->notes()->isOpen());
            QCOMPARE(conversations.currentConversationId, std::optional<qint64>(1));
            QVERIFY(screen_->signIn()->isLoggedIn());
            QVERIFY(!closesAtOnce);
            QCOMPARE(closeConfirmed.count(), 0);
            // The linked or tapped note must not even be fetched before the user has answered.
            QCOMPARE(requestsTo("GET", "/notes/b.md"), 0);

            goOut();
            // Keep Editing settles one attempt only. The next attempt has to ask again.
            QVERIFY(screen_->notes()->editor()->isAskingToDiscard());
            screen_->notes()->editor()->discardRawEdit();
        } else {
            goOut();
        }
        QVERIFY(!screen_->notes()->editor()->isAskingToDiscard());
        // Discard drops the edit whatever the way out; an unchanged editor stays open where the
        // way out does not replace it.
        const bool leftEditor =
            changed || !QStringList({"close the panel", "switch conversation", "close the window"})
                            .contains(wayOut);
        // A link leaves the note it was followed from once the linked note has come.
        QTRY_COMPARE(screen_->notes()->editor()->isEditingRawNote(), !leftEditor);
        if (wayOut == "open a note" || wayOut.endsWith("note link")) {
            QTRY_COMPARE(screen_->notes()->reader()->selectedNoteContent(),
                         std::optional<QString>("# B"));
        } else if (wayOut == "close the panel") {
            QVERIFY(!screen_->notes()->isOpen());
        } else if (wayOut == "switch conversation") {
            QCOMPARE(conversations.currentConversationId, std::optional<qint64>(2));
        } else if (wayOut == "logout") {
            QVERIFY(!screen_->signIn()->isLoggedIn());
        } else if (wayOut == "close the window") {
            // With changes, both calls returned false and Discard then emitted the signal once.
            // Without changes, the call returned true and no signal came, so the window never
            // hears both.
            QCOMPARE(closeConfirmed.count(), changed ? 1 : 0);
            QVERIFY(closesAtOnce != changed);
        } else {
            // This branch covers cancel, escape and back. Back steps out of the editor to the note
            // it was opened on, not to the folder, so the panel is still open on the old text.
            QCOMPARE(screen_->notes()->reader()->selectedNoteContent(),
                     std::optional<QString>("old"));
            QVERIFY(screen_->notes()->isOpen());
        }
        // None of the ways out may save the edit on its own, whether it was dropped or never made.
        QVERIFY(savedBodies().isEmpty());
    }

    // The window closes after Discard by asking again, and then it goes; while the program
    // quits, nobody is asked.
    void aQuitDropsTheEditWithoutAsking() {
        server_->routes["GET /notes/a.md"] = markdown("old");
        openNote("a.md");
        screen_->notes()->editor()->toggleEditRawNote();
        screen_->notes()->editor()->rawNoteController()->setText("my writing");
        QVERIFY(!screen_->requestCloseWindow());
        log_.mark();
        screen_->quitWithoutAsking();
        // Checked without waiting, since the edit is dropped before quitWithoutAsking() returns.
        // The log line is the one trace that writing was lost.
        QVERIFY(log_.count("Quitting with unsaved changes to note a.md: they are dropped"));
        QVERIFY(!screen_->notes()->editor()->isAskingToDiscard());
        QVERIFY(!screen_->notes()->editor()->isEditingRawNote());
        // With the edit gone there is nothing left to ask about, so the same request now succeeds.
        QVERIFY(screen_->requestCloseWindow());
        QVERIFY(savedBodies().isEmpty());
    }

    // A service that names no versions is saved to as before, without a condition.
    void savesToAServiceWithoutVersionsAreUnconditional() {
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n");
        openNote("a.md");
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        // Waits until the save has arrived. lastSave() returns an empty record when there is none,
        // and the check for a missing header would then pass for the wrong reason.
        QTRY_COMPARE(savedBodies().size(), 1);
        QVERIFY(!lastSave().headers.contains("if-match"));
    }

    // A tick has no editor in which text could wait, so a 412 brings no question: the note is
    // loaded again and the user is told. The tick itself is lost, as the expected text shows "one"
    // still open.
    void aTickOnAChangedNoteReloadsIt() {
        server_->routes["GET /notes/a.md"] = versioned("- [ ] one\n", "\"v1\"");
        openNote("a.md");
        // The newer text is set before the tick, because the reload follows the refusal without
        // further action by the test.
        server_->routes["GET /notes/a.md"] = versioned("- [ ] one\n- [ ] two\n", "\"v2\"");
        server_->routes["PUT /notes/a.md"] = {412, "text/plain", "changed", {}, false, false};
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        QTRY_COMPARE(screen_->notes()->reader()->selectedNoteContent(),
                     std::optional<QString>("- [ ] one\n- [ ] two\n"));
        QCOMPARE(lastSave().headers.value("if-match"), "\"v1\"");
        QCOMPARE(screen_->notifications()->text(),
                 "This note was changed elsewhere. It has been reloaded.");
    }

    // Ideas.md is not in the tree, so the check against the known notes lets the name through and
    // the service has to refuse it. The user sees the same message as for a name that the tree
    // already holds.
    void aNoteMadeMeanwhileIsNotReplaced() {
        server_->routes["PUT /notes/Ideas.md"] = {412, "text/plain", "exists", {}, false, false};
        screen_->notes()->browser()->showCreateNoteDialog();
        screen_->dialog()->field()->setText("Ideas");
        screen_->dialog()->submit();
        QTRY_VERIFY(screen_->notifications()->visible());
        QCOMPARE(screen_->notifications()->text(),
                 "A note with that name already exists: Ideas.md");
        // In HTTP, If-None-Match with "*" lets the request succeed only if nothing exists at that
        // path yet, so the service can refuse a note made after the tree was fetched.
        QCOMPARE(lastSave().headers.value("if-none-match"), "*");
        QVERIFY(!screen_->notes()->reader()->selectedNotePath());
    }

    // Unlike a raw save, a failed tick says nothing and stays on the screen, although the service
    // did not store it. A 500 must not sign the user out either; that is reserved for refused
    // credentials.
    void aFailedToggleSaveIsSilent() {
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n");
        openNote("a.md");
        server_->routes["PUT /notes/a.md"] = json(500, "boom");
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        QTRY_COMPARE(savedBodies().size(), 1);
        // Shows that something does not happen: no notification follows within this time.
        QTest::qWait(50);
        QVERIFY(!screen_->notifications()->visible());
        QCOMPARE(screen_->notes()->reader()->selectedNoteContent(),
                 std::optional<QString>("- [x] one\n"));
        QVERIFY(screen_->signIn()->isLoggedIn());
    }

    void refusedCredentialsSignOut_data() {
        QTest::addColumn<QString>("operation");
        for (const char* operation : {"tree", "note", "save", "toggle", "create", "rename"})
            QTest::newRow(operation) << operation;
    }

    // Whichever operation meets a 401, the result is the same: signed out, panel emptied, and no
    // error message about the operation on top.
    void refusedCredentialsSignOut() {
        QFETCH(QString, operation);
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n");
        // The "note" row needs its first fetch of a.md to be the refused one, so the note is not
        // opened beforehand.
        if (operation != "note")
            openNote("a.md");
        // With the two GET routes removed, both the tree and the note fall back to this 401, and
        // so do the saves and the rename, which never had routes here.
        server_->answer = json(401, "{}");
        server_->routes.remove("GET /notes/");
        server_->routes.remove("GET /notes/a.md");
        if (operation == "tree") {
            screen_->notes()->browser()->refreshNotesList();
        } else if (operation == "note") {
            screen_->notes()->browser()->handleNoteListItemTap(fileEntry("a.md"));
        } else if (operation == "save") {
            screen_->notes()->editor()->toggleEditRawNote();
            screen_->notes()->editor()->handleSaveAction();
        } else if (operation == "toggle") {
            screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        } else if (operation == "create") {
            screen_->notes()->browser()->showCreateNoteDialog();
            screen_->dialog()->field()->setText("new");
            screen_->dialog()->submit();
        } else {
            screen_->notes()->browser()->showRenameNoteDialog("a.md", false);
            screen_->dialog()->field()->setText("c");
            screen_->dialog()->submit();
        }
        QTRY_VERIFY(!screen_->signIn()->isLoggedIn());
        QVERIFY(!screen_->notifications()->visible());
        QVERIFY(screen_->notes()->browser()->notesTree().empty());
        QVERIFY(!screen_->notes()->reader()->selectedNotePath());
    }

    // An empty target marks a name that is refused before anything is sent. Messages give the bare
    // file name even inside a folder, as in "plan.md" for projects/plan.md.
    void createBuildsThePathAndRefusesWhatWouldOverwrite_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("in a folder")
            << "projects"
            << "Ideas" << QByteArray("/notes/projects/Ideas.md") << "# Ideas\n\n"
            << "Note created: Ideas.md";
        // ".MD" already counts as the extension, so no ".md" is added. The heading is the name as
        // typed, which is why it keeps the extension here while "Ideas" has none.
        QTest::newRow("extension in capitals")
            << "."
            << "Plan.MD" << QByteArray("/notes/Plan.MD") << "# Plan.MD\n\n"
            << "Note created: Plan.MD";
        QTest::newRow("slash") << "."
                               << "a/b" << QByteArray() << QString()
                               << "Filename cannot contain path separators";
        QTest::newRow("backslash")
            << "projects"
            << "a\\b" << QByteArray() << QString() << "Filename cannot contain path separators";
        // The comparison is made after the extension has been added: "a" becomes "a.md", which is
        // in the tree.
        QTest::newRow("exists") << "."
                                << "a" << QByteArray() << QString()
                                << "A note with that name already exists: a.md";
        QTest::newRow("exists in a folder") << "projects"
                                            << "plan.md" << QByteArray() << QString()
                                            << "A note with that name already exists: plan.md";
    }

    // A successful creation sends a PUT with a heading as the first text and then opens the new
    // note, which fetches it again.
    void createBuildsThePathAndRefusesWhatWouldOverwrite() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QByteArray, target);
        QFETCH(QString, body);
        QFETCH(QString, message);
        if (folder != ".")
            screen_->notes()->browser()->handleNoteListItemTap(
                Json{{"path", folder.toStdString()}, {"type", "folder"}});
        // Serves the fetch that opens the new note after it has been created.
        server_->routes["GET " + target] = markdown(body.toUtf8());
        // The number of requests so far is also the index of the next one, which has to be the
        // PUT.
        const auto before = server_->requests.size();
        screen_->notes()->browser()->showCreateNoteDialog();
        screen_->dialog()->field()->setText(name);
        screen_->dialog()->submit();
        // The dialog closes on a refused name too; the reason appears as a notification.
        QVERIFY(!screen_->dialog()->visible());
        if (target.isEmpty()) {
            QCOMPARE(screen_->notifications()->text(), message);
            // Shows that something does not happen: no request is sent within this time.
            QTest::qWait(20);
            QCOMPARE(server_->requests.size(), before);
            return;
        }
        // Waiting for the content means that both the PUT and the fetch after it are over, so the
        // request looked up below is certain to exist.
        QTRY_COMPARE(screen_->notes()->reader()->selectedNoteContent(),
                     std::optional<QString>(body));
        const RecordedRequest& create = server_->requests.at(before);
        QCOMPARE(create.method, "PUT");
        QCOMPARE(create.target, target);
        QCOMPARE(QString::fromStdString(Json::parse(create.body.toStdString())["content"]), body);
        QCOMPARE(screen_->notifications()->text(), message);
    }

    // A reply that is no object counts as an error. An object without a usable "new_path" is
    // accepted in silence, and a "path" field is not taken in its place.
    void renameRepliesWithoutANewPath_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("no reply object") << QByteArray("null") << "Error renaming";
        QTest::newRow("no new path") << QByteArray(R"({"path":"c.md"})") << QString();
        QTest::newRow("new path not a text") << QByteArray(R"({"new_path":3})") << QString();
    }

    // In each case the reader has to stay on a.md. Following a path that the service did not
    // clearly give would leave the panel on a note that may not exist.
    void renameRepliesWithoutANewPath() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        server_->routes["GET /notes/a.md"] = markdown("text");
        openNote("a.md");
        server_->routes["POST /notes/rename"] = json(200, reply);
        screen_->notes()->browser()->showRenameNoteDialog("a.md", false);
        screen_->dialog()->field()->setText("c");
        screen_->dialog()->submit();
        // This shows that the rename has been sent, not that its reply has been handled, so the
        // checks below need the wait that follows.
        QTRY_COMPARE(server_->requests.last().target, "/notes/rename");
        // Shows that something does not happen: the notification stays as it is within this time.
        QTest::qWait(50);
        // An empty expected message means that no notification was ever set, since init() cleared
        // them.
        QCOMPARE(screen_->notifications()->text(), message);
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(), std::optional<QString>("a.md"));
        QVERIFY(!screen_->notes()->browser()->isLoadingNotes());
    }

    // The message input lies under the panel. A quote from the note closes a panel of the
    // usual width and sends the keyboard to the input; a widened panel stays and keeps the
    // keyboard. Blanks quote nothing and close nothing.
    void quotingFromTheNote_data() {
        QTest::addColumn<bool>("widened");
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("usual width, quote button") << false << false;
        QTest::newRow("usual width, menu") << false << true;
        QTest::newRow("widened, quote button") << true << false;
        QTest::newRow("widened, menu") << true << true;
    }

    // The two sources of a quote, the button at the selection and the menu, must have the same
    // effect, so the rows differ only in the call that is made and share all checks.
    void quotingFromTheNote() {
        QFETCH(bool, widened);
        QFETCH(bool, fromMenu);
        NotesPanelState& notes = *screen_->notes();
        if (widened)
            notes.toggleNotesPanelExpand();
        TextController& input = *screen_->timeline()->messageController();
        // The spy is in place before the blank quote, so a count of 1 at the end also shows that
        // the blanks asked for no focus.
        QSignalSpy focus(&input, &TextController::focusRequested);
        notes.reader()->quoteInChat(" \n ");
        QVERIFY(notes.isOpen());
        notes.reader()->onTextSelected("picked words");
        if (fromMenu)
            notes.reader()->quoteInChat("picked words");
        else
            screen_->textSelection()->quoteSelection();
        // The empty line after the quote ends it, so what the user types next is not part of the
        // quoted text.
        QCOMPARE(input.text(), "> picked words\n\n");
        // The selection button must disappear even when the quote came from the menu and the
        // button was not used.
        QVERIFY(!screen_->textSelection()->visible());
        QCOMPARE(notes.isOpen(), widened);
        QCOMPARE(focus.count(), widened ? 0 : 1);
    }

    // The shown list and the tree are separate. The list is empty from the start of a refresh and
    // stays so after the failure, while the tree keeps its three entries and can still be used to
    // find notes.
    void aTreeFetchFailureKeepsTheTree() {
        server_->routes["GET /notes/"] = json(500, "{}");
        screen_->notes()->browser()->refreshNotesList();
        QVERIFY(screen_->notes()->browser()->currentNotesItems().empty());
        QTRY_VERIFY(!screen_->notes()->browser()->isLoadingNotes());
        // For the tree the message gives the status alone, without the body of the reply.
        QCOMPARE(screen_->notifications()->text(), "Failed to load notes: 500");
        QCOMPARE(screen_->notes()->browser()->notesTree().size(), std::size_t(3));
        QVERIFY(screen_->notes()->browser()->currentNotesItems().empty());
    }

    // The refresh starts at the root, and the user follows a link before its reply comes. The
    // reply must not take the panel back to where the refresh began.
    void aMoveDuringARefreshIsWhereTheRefreshLands() {
        server_->routes["GET /notes/"] = heldJson(200, kTree);
        server_->routes["GET /notes/b.md"] = markdown("# B");
        screen_->notes()->browser()->refreshNotesList();
        QTRY_COMPARE(server_->heldCount(), 1);
        screen_->notes()->handleLinkTap("b.md");
        QTRY_COMPARE(screen_->notes()->reader()->selectedNoteContent(),
                     std::optional<QString>("# B"));
        server_->releaseHeld();
        // Both flags are awaited because a refresh also loads the shown note again, and that load
        // can end after the tree has arrived.
        QTRY_VERIFY(!screen_->notes()->browser()->isLoadingNotes() &&
                    !screen_->notes()->reader()->isLoadingNoteContent());
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(), std::optional<QString>("b.md"));
        QCOMPARE(screen_->notes()->reader()->selectedNoteContent(), std::optional<QString>("# B"));
    }

    // A link to a note that the tree does not hold: nothing is asked of the service, the note
    // being read stays, and back goes where it went before the tap.
    void aLinkToANoteNotInTheTreeStaysOnTheNote_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("wiki link") << "ideas.md";
        QTest::newRow("bare name") << "Ideas";
        QTest::newRow("one folder up") << "../gone.md";
        QTest::newRow("into a folder that is not there") << "./sub/plan.md";
        QTest::newRow("above the root") << "../../projects/gone.md";
    }

    void aLinkToANoteNotInTheTreeStaysOnTheNote() {
        QFETCH(QString, target);
        // The note is opened by way of its folder, so that one step back at the end has "projects"
        // to return to and not the root.
        screen_->notes()->browser()->handleNoteListItemTap(
            Json{{"path", "projects"}, {"type", "folder"}});
        server_->routes["GET /notes/projects/plan.md"] = markdown("# Plan");
        openNote("projects/plan.md");
        const auto before = server_->requests.size();
        screen_->notes()->handleLinkTap(target);
        // The message repeats the link as it was written, not the path it was resolved to. It
        // comes after the tree has been fetched again, hence the wait.
        QTRY_COMPARE(screen_->notifications()->text(), "Note not found: " + target);
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(),
                 std::optional<QString>("projects/plan.md"));
        QCOMPARE(screen_->notes()->reader()->selectedNoteContent(),
                 std::optional<QString>("# Plan"));
        QVERIFY(!screen_->notes()->reader()->isLoadingNoteContent());
        // Shows that something does not happen: the note is not asked for again within this time.
        QTest::qWait(20);
        // The tree is asked for again, the note is not.
        QCOMPARE(server_->requests.size(), before + 1);
        QCOMPARE(server_->requests.last().target, "/notes/");

        screen_->notes()->goBackInNotesPanel();
        // A single step back leaves the note. Had the failed link been added to the history, this
        // step would have ended on plan.md again.
        QVERIFY(!screen_->notes()->reader()->selectedNotePath());
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), "projects");
    }

    // A note made since the tree came, by the assistant or in another window, is found.
    void aLinkToANoteMadeSinceTheTreeCameOpensIt() {
        server_->routes["GET /notes/a.md"] = markdown("# A");
        openNote("a.md");
        // The route changes after a.md has been opened, so the tree held by the screen still lacks
        // ideas.md when the link is tapped.
        server_->routes["GET /notes/"] = json(200, R"([
            {"name": "a.md", "type": "file", "path": "a.md"},
            {"name": "ideas.md", "type": "file", "path": "ideas.md"}])");
        server_->routes["GET /notes/ideas.md"] = markdown("# Ideas");
        screen_->notes()->handleLinkTap("ideas.md");
        QTRY_COMPARE(screen_->notes()->reader()->selectedNotePath(),
                     std::optional<QString>("ideas.md"));
        QTRY_COMPARE(screen_->notes()->reader()->selectedNoteContent(),
                     std::optional<QString>("# Ideas"));
        // The miss in the old tree must leave no trace for the user when the new tree has the
        // note.
        QVERIFY(!screen_->notifications()->visible());
    }

    // A linked note that the tree holds but the service does not give: the note being read
    // stays, behind the progress while the answer is on its way, and the history is as it was.
    void aLinkedNoteThatFailsToLoadStaysOnTheNote_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("gone since the tree came") << 404 << "Note not found: b.md";
        QTest::newRow("service failure") << 500 << "Failed to load note b.md: 500 boom";
    }

    // The path of the shown note changes when the linked note arrives, not when the link is
    // tapped, so a failure has nothing to restore.
    void aLinkedNoteThatFailsToLoadStaysOnTheNote() {
        QFETCH(int, status);
        QFETCH(QString, message);
        server_->routes["GET /notes/a.md"] = markdown("# A");
        openNote("a.md");
        // The answer is held so that the state in between can be checked: loading is on, yet the
        // selected path is still a.md.
        server_->routes["GET /notes/b.md"] = {status, "text/plain", "boom", {}, false, true};
        screen_->notes()->handleLinkTap("b.md");
        QTRY_COMPARE(server_->heldCount(), 1);
        QVERIFY(screen_->notes()->reader()->isLoadingNoteContent());
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(), std::optional<QString>("a.md"));
        QVERIFY(server_->releaseHeld());
        QTRY_VERIFY(!screen_->notes()->reader()->isLoadingNoteContent());
        QCOMPARE(screen_->notifications()->text(), message);
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(), std::optional<QString>("a.md"));
        QCOMPARE(screen_->notes()->reader()->selectedNoteContent(), std::optional<QString>("# A"));
        QVERIFY(screen_->notes()->reader()->noteView() == NoteReader::NoteView::Markdown);

        // One step back reaches the root, so the failed link left no entry in the history.
        screen_->notes()->goBackInNotesPanel();
        QVERIFY(!screen_->notes()->reader()->selectedNotePath());
        QCOMPARE(screen_->notes()->browser()->currentNotesPath(), ".");
    }

    // A refresh empties the list and fetches the note shown again: when that fails, the body
    // says why instead of calling the folder empty, until the next move.
    void aNoteThatFailsAfterARefreshSaysWhyInTheBody_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("deleted on the service") << 404 << "Note not found: a.md";
        QTest::newRow("service failure") << 500 << "Failed to load note a.md: 500 boom";
    }

    // Here the failed note is the one already shown, unlike a linked note that fails, so there is
    // no earlier text to stay on. The same message appears as a notification and in the body.
    void aNoteThatFailsAfterARefreshSaysWhyInTheBody() {
        QFETCH(int, status);
        QFETCH(QString, message);
        server_->routes["GET /notes/a.md"] = markdown("# A");
        openNote("a.md");
        server_->routes["GET /notes/a.md"] = {status, "text/plain", "boom", {}, false, false};
        screen_->notes()->browser()->refreshNotesList();
        QTRY_VERIFY(!screen_->notes()->browser()->isLoadingNotes() &&
                    !screen_->notes()->reader()->isLoadingNoteContent());
        QCOMPARE(screen_->notifications()->text(), message);
        QVERIFY(screen_->notes()->browser()->body() == NotesBrowser::Body::Message);
        QCOMPARE(screen_->notes()->browser()->bodyMessage(), message);

        // Going back must clear the message as well as leave the note, or the folder would keep
        // showing an error that no longer applies.
        screen_->notes()->goBackInNotesPanel();
        QVERIFY(screen_->notes()->browser()->body() == NotesBrowser::Body::List);
        QCOMPARE(screen_->notes()->browser()->bodyMessage(), QString());
        // No such folder is in the tree, so its list is empty and the body falls back to the
        // ordinary text for an empty folder.
        screen_->notes()->browser()->handleNoteListItemTap(
            Json{{"path", "gone"}, {"type", "folder"}});
        QCOMPARE(screen_->notes()->browser()->bodyMessage(), "Empty folder");
    }

    // After a save or a tick the tree comes again, quietly, and the folder list shows the time
    // that the service gave the note.
    void aSaveOrATickBringsTheNotesNewTime_data() {
        QTest::addColumn<bool>("tick");
        QTest::newRow("tick") << true;
        QTest::newRow("raw save") << false;
    }

    // The tree starts with a time twelve minutes old and the route then gets the present time, so
    // a new time can only have come from a fetch made after the save.
    void aSaveOrATickBringsTheNotesNewTime() {
        QFETCH(bool, tick);
        loadTreeWithTime(clock_.now().addSecs(-12 * 60));
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n");
        openNote("a.md");
        server_->routes["GET /notes/"] = json(200, treeWithTime(clock_.now()));
        const int before = treeFetches();
        if (tick) {
            screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        } else {
            screen_->notes()->editor()->toggleEditRawNote();
            // The same text that the tick produces, so the checks below hold for both rows.
            screen_->notes()->editor()->rawNoteController()->setText("- [x] one\n");
            screen_->notes()->editor()->handleSaveAction();
        }
        QTRY_COMPARE(treeFetches(), before + 1);
        // Seeing the fetch on the server is not enough; the reply has still to be taken over into
        // the tree, which needs its own wait.
        QTRY_COMPARE(lastModifiedOf("a.md"), clock_.now().toUTC().toString(Qt::ISODate));
        // The fetch after a save must not raise the loading flag or disturb the note being read.
        QVERIFY(!screen_->notes()->browser()->isLoadingNotes());
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(), std::optional<QString>("a.md"));
        QCOMPARE(screen_->notes()->reader()->selectedNoteContent(),
                 std::optional<QString>("- [x] one\n"));

        screen_->notes()->goBackInNotesPanel();
        QTRY_COMPARE(shownTime("a.md"), "just now");
    }

    // The new times reach a folder list shown meanwhile in place: no spinner, no reset of the
    // list, one changed row.
    void theNewTimesComeInPlaceWhileTheListIsShown() {
        loadTreeWithTime(clock_.now().addSecs(-12 * 60));
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n");
        openNote("a.md");
        server_->routes["GET /notes/"] = heldJson(200, treeWithTime(clock_.now()));
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        QTRY_COMPARE(server_->heldCount(), 1);
        screen_->notes()->goBackInNotesPanel();
        // The old tree is still in use, and its time lies twelve minutes before the clock's
        // present.
        QTRY_COMPARE(shownTime("a.md"), "12 minutes ago");
        QVERIFY(!screen_->notes()->browser()->isLoadingNotes());
        QVERIFY(screen_->notes()->browser()->body() == NotesBrowser::Body::List);

        NoteListModel* entries = screen_->notes()->browser()->entries();
        // The spies start after the list has been filled, so that the way back to it is not
        // counted.
        QSignalSpy resets(entries, &QAbstractItemModel::modelReset);
        QSignalSpy changes(entries, &QAbstractItemModel::dataChanged);
        QVERIFY(server_->releaseHeld());
        QTRY_COMPARE(shownTime("a.md"), "just now");
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 1);
        const int row = rowOf("a.md");
        // The first two arguments of dataChanged are the first and last index of the range. Both
        // being this row shows that no neighbour was announced.
        QCOMPARE(changes.first().at(0).toModelIndex().row(), row);
        QCOMPARE(changes.first().at(1).toModelIndex().row(), row);
        // The roles are compared in order. The time is also announced for the accessible name, and
        // nothing else about the row is.
        QCOMPARE(changes.first().at(2).value<QList<int>>(),
                 QList<int>({NoteListModel::RelativeTimeRole, NoteListModel::AccessibleNameRole}));
        QVERIFY(!screen_->notes()->browser()->isLoadingNotes());
    }

    // Ticks that end while the tree is on its way ask for it once more, not once each.
    void ticksWhileTheTreeIsOnItsWayAskForItOnceMore() {
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n- [ ] two\n- [ ] three\n");
        openNote("a.md");
        server_->routes["GET /notes/"] = heldJson(200, kTree);
        const int before = treeFetches();
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(0, true);
        QTRY_COMPARE(server_->heldCount(), 1);
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(1, true);
        screen_->notes()->reader()->handleCheckboxToggleAtIndex(2, true);
        QTRY_COMPARE(savedBodies().size(), 3);
        // Shows that something does not happen: no further tree fetch starts within this time.
        QTest::qWait(50);
        QCOMPARE(treeFetches(), before + 1);
        // The follow-up is answered at once, so that if its arrival set off yet another fetch, the
        // last wait would reveal it.
        server_->routes["GET /notes/"].held = false;
        QVERIFY(server_->releaseHeld());
        QTRY_COMPARE(treeFetches(), before + 2);
        // Shows that something does not happen: no further tree fetch starts within this time.
        QTest::qWait(50);
        QCOMPARE(treeFetches(), before + 2);
    }

    void repliesAfterSignOutOrDisposalTouchNothing_data() {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("sign-out") << false;
        QTest::newRow("disposal") << true;
    }

    // Two replies, the tree and a note, are on their way when the user signs out or the screen is
    // disposed of. Disposal does not destroy the object, which is why it can still be read
    // afterwards.
    void repliesAfterSignOutOrDisposalTouchNothing() {
        QFETCH(bool, dispose);
        server_->routes["GET /notes/"] = heldJson(200, kTree);
        server_->routes["GET /notes/a.md"] = markdown("# A", true);
        screen_->notes()->browser()->refreshNotesList();
        screen_->notes()->browser()->handleNoteListItemTap(fileEntry("a.md"));
        QTRY_COMPARE(server_->heldCount(), 2);
        if (dispose)
            screen_->dispose();
        else
            screen_->signIn()->logout();
        QVERIFY(server_->releaseHeld());
        QVERIFY(server_->releaseHeld());
        // Shows that something does not happen: the released answers change nothing within this
        // time.
        QTest::qWait(50);
        // Signing out also has to clear the lists and end the loading flags. After disposal just
        // the absence of the note's text is checked.
        if (!dispose) {
            QVERIFY(screen_->notes()->browser()->notesTree().empty());
            QVERIFY(!screen_->notes()->browser()->isLoadingNotes());
            QVERIFY(!screen_->notes()->reader()->selectedNotePath());
            QVERIFY(!screen_->notes()->reader()->isLoadingNoteContent());
        }
        QVERIFY(!screen_->notes()->reader()->selectedNoteContent());
    }

    // A view's bindings are re-evaluated only for the properties that a change touched: the
    // folder list does not follow the editor, nor the note the folder list.
    void eachChangeNotifiesOnlyWhatItChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("notified");
        QTest::newRow("a folder's arrival")
            << "refresh" << QStringList{"browser.body", "browser.bodyMessage", "browser.isLoading"};
        QTest::newRow("a note's arrival") << "open"
                                          << QStringList{"browser.body",
                                                         "browser.canShowMemory",
                                                         "browser.showCreateButton",
                                                         "panel.canRenameFromTitle",
                                                         "panel.location",
                                                         "panel.showEditButton",
                                                         "panel.title",
                                                         "reader.checkboxStates",
                                                         "reader.content",
                                                         "reader.hasContent",
                                                         "reader.hasSelectedNote",
                                                         "reader.isLoadingNoteContent",
                                                         "reader.noteView",
                                                         "reader.selectedNotePath"};
        QTest::newRow("opening the raw editor")
            << "edit" << QStringList{"editor.isEditingRaw",  "panel.canRenameFromTitle",
                                     "panel.showEditButton", "panel.showSaveButton",
                                     "panel.title",          "reader.noteView"};
        // Typing announces nothing on the panel or its parts, so a keystroke does not make a view
        // work out their bindings again.
        QTest::newRow("typing in the raw editor") << "type" << QStringList{};
        QTest::newRow("a way out that asks first")
            << "back with changes" << QStringList{"editor.isAskingToDiscard"};
        // The drawer may have closed itself: it hears that the panel stays open.
        QTest::newRow("closing the panel with changes")
            << "close with changes" << QStringList{"editor.isAskingToDiscard", "panel.isOpen"};
        QTest::newRow("keeping the edit")
            << "keep editing" << QStringList{"editor.isAskingToDiscard"};
        QTest::newRow("ticking a box")
            << "tick" << QStringList{"reader.checkboxStates", "reader.content"};
        QTest::newRow("widening the panel") << "widen" << QStringList{"panel.isExpanded"};
    }

    // Runs in three stages: bring the panel to the state before the change, flush what that left
    // queued, and then watch a single change. The first two must be over before the spies exist.
    void eachChangeNotifiesOnlyWhatItChanged() {
        QFETCH(QString, change);
        QFETCH(QStringList, notified);
        NotesPanelState& notes = *screen_->notes();
        server_->routes["GET /notes/a.md"] = markdown("# A\n- [ ] one\n");
        // A refresh, an opening and a widening start from the root list; the others start with the
        // note open.
        if (change != "refresh" && change != "open" && change != "widen")
            openNote("a.md");
        if (change == "type" || change == "back with changes" || change == "close with changes" ||
            change == "keep editing")
            notes.editor()->toggleEditRawNote();
        // The question has to be on show already, as its disappearance is the change being
        // watched.
        if (change == "keep editing") {
            notes.editor()->rawNoteController()->setText("my writing");
            notes.goBackInNotesPanel();
        }
        // The quiet fetch of the tree after the tick's save stays on its way.
        server_->routes["GET /notes/"] = heldJson(200, kTree);
        // A redraw still queued from the preparation would otherwise run under the spies and be
        // counted as part of the change.
        flushRedraws();

        const NotifiedProperties spies(notes);
        if (change == "refresh") {
            notes.browser()->refreshNotesList();
            QTRY_COMPARE(server_->heldCount(), 1);
            // Draws the loading state while the tree is still held. If loading went on and off
            // between two redraws, there might be no difference left to announce.
            flushRedraws();
            QVERIFY(server_->releaseHeld());
            QTRY_VERIFY(!notes.browser()->isLoadingNotes());
        } else if (change == "open") {
            openNote("a.md");
        } else if (change == "edit") {
            notes.editor()->toggleEditRawNote();
        } else if (change == "type") {
            notes.editor()->rawNoteController()->setText("# A\n- [ ] one\nmore");
        } else if (change == "back with changes") {
            notes.editor()->rawNoteController()->setText("my writing");
            notes.goBackInNotesPanel();
            QVERIFY(notes.editor()->isAskingToDiscard());
        } else if (change == "close with changes") {
            notes.editor()->rawNoteController()->setText("my writing");
            notes.closeNotesPanel();
            // The panel stays open although it was told to close, and "panel.isOpen" is expected
            // in the list all the same.
            QVERIFY(notes.isOpen() && notes.editor()->isAskingToDiscard());
        } else if (change == "keep editing") {
            notes.editor()->keepRawEdit();
        } else if (change == "tick") {
            notes.reader()->handleCheckboxToggleAtIndex(0, true);
            // The held request is the tree fetch that follows the save, so the save itself is over
            // by now and its effects are included.
            QTRY_COMPARE(server_->heldCount(), 1);
        } else if (change == "widen") {
            notes.toggleNotesPanelExpand();
        }
        // Changes are announced in a queued redraw, so without this the last ones could be missed.
        flushRedraws();
        QCOMPARE(spies.names(), notified);
    }

private:
    // Runs the redraw that the screen has queued, if any.
    void flushRedraws() { QCoreApplication::sendPostedEvents(screen_.get(), QEvent::MetaCall); }

    // Opens a note as a tap on the list does and waits for its text. The note's GET route has to
    // be set first, or the general answer is taken for it. The wait depends on the tap raising the
    // loading flag before it returns.
    void openNote(const QString& path) {
        screen_->notes()->browser()->handleNoteListItemTap(fileEntry(path));
        QTRY_VERIFY(!screen_->notes()->reader()->isLoadingNoteContent());
        QCOMPARE(screen_->notes()->reader()->selectedNotePath(), std::optional<QString>(path));
    }

    // Both method and target must match exactly. Held requests count too, since they are recorded
    // when they arrive.
    int requestsTo(const QByteArray& method, const QByteArray& target) const {
        return static_cast<int>(std::count_if(server_->requests.cbegin(), server_->requests.cend(),
                                              [&](const RecordedRequest& request) {
                                                  return request.method == method &&
                                                         request.target == target;
                                              }));
    }

    // Finds the newest PUT to a note; a rename is a POST and is passed over. If there is no save
    // yet, the record is empty and has no headers, so wait for the save before checking that a
    // header is absent.
    RecordedRequest lastSave() const {
        for (auto it = server_->requests.crbegin(); it != server_->requests.crend(); ++it) {
            if (it->method == "PUT" && it->target.startsWith("/notes/"))
                return *it;
        }
        return {};
    }

    // The "content" of every save request, in the order they reached the server.
    QStringList savedBodies() const {
        QStringList bodies;
        for (const RecordedRequest& request : server_->requests) {
            // Refused and held saves are included, as the record says what was sent and not what
            // was accepted. The body must be JSON with a text under "content", or the parser
            // throws.
            if (request.method == "PUT" && request.target.startsWith("/notes/"))
                bodies << QString::fromStdString(
                    Json::parse(request.body.toStdString())["content"].get<std::string>());
        }
        return bodies;
    }

    // The tree of kTree with a.md changed at `time`.
    static QByteArray treeWithTime(const QDateTime& time) {
        Json tree = Json::parse(kTree.toStdString());
        // The time is written in UTC in the ISO form, such as 2024-05-01T12:00:00Z. Tests compare
        // lastModifiedOf() with a text formatted in the same way, so the two must change together.
        tree[0]["last_modified"] = time.toUTC().toString(Qt::ISODate).toStdString();
        return QByteArray::fromStdString(tree.dump());
    }

    // Replaces the tree through an ordinary refresh, and the route stays in place afterwards. Call
    // it before opening a note, because a refresh would fetch that note again.
    void loadTreeWithTime(const QDateTime& time) {
        server_->routes["GET /notes/"] = json(200, treeWithTime(time));
        screen_->notes()->browser()->refreshNotesList();
        QTRY_VERIFY(!screen_->notes()->browser()->isLoadingNotes() &&
                    !screen_->notes()->browser()->notesTree().empty());
    }

    // Matches the tree's target in full, so requests for single notes, which start with the same
    // text, are not counted.
    int treeFetches() const {
        return static_cast<int>(std::count_if(
            server_->requests.cbegin(), server_->requests.cend(),
            [](const RecordedRequest& r) { return r.method == "GET" && r.target == "/notes/"; }));
    }

    // The time of a root entry in the tree now held, and as the folder list shows it.
    QString lastModifiedOf(const std::string& name) const {
        // Looks at root entries alone. An entry without a time and a name that is not there both
        // give an empty text, which a waiting comparison treats as not yet arrived.
        for (const Json& entry : screen_->notes()->browser()->notesTree()) {
            if (entry.value("name", "") == name)
                return QString::fromStdString(entry.value("last_modified", ""));
        }
        return {};
    }

    // The position is looked up by name because the order of the rows is the model's own affair.
    // It returns -1 when the folder shown has no such entry.
    int rowOf(const QString& name) const {
        const NoteListModel* entries = screen_->notes()->browser()->entries();
        for (int row = 0; row < entries->rowCount(); ++row) {
            if (entries->data(entries->index(row), NoteListModel::NameRole).toString() == name)
                return row;
        }
        return -1;
    }

    QString shownTime(const QString& name) const {
        const NoteListModel* entries = screen_->notes()->browser()->entries();
        const int row = rowOf(name);
        // The marker cannot be mistaken for a time, so a waiting comparison goes on until the row
        // appears, and a failure says plainly that there was no row.
        return row < 0
                   ? QStringLiteral("<no row>")
                   : entries->data(entries->index(row), NoteListModel::RelativeTimeRole).toString();
    }

    // One object serves all tests in the class, so lines logged by earlier tests can still be in
    // it. Call mark() just before the action whose log line is to be counted.
    LogCapture log_;
    // Supplies the present time both to the screen and to the trees built here. Texts such as "12
    // minutes ago" hold as long as it does not move within a test.
    ManualClock clock_;
    std::unique_ptr<LoopbackServer> server_;
    // Declared after the clock and the server so that it is also destroyed before them if
    // cleanup() has not already done so.
    std::unique_ptr<ChatScreenState> screen_;
};

// Runs the tests with a QCoreApplication, which gives the event loop that the replies need without
// a display. The moc include after it is required because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestNotesScreen)
#include "test_notes_screen.moc"
