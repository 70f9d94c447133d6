// The notes panel and note editing where the development service cannot produce the case: replies
// that overlap or come late, failures and refusals on the way, and the exact requests sent.

#include "../log_capture.h"
#include "clock/manual_clock.h"
#include "loopback_server.h"
#include "screen/chat_screen_state.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kTree = R"([
    {"name": "a.md", "type": "file", "path": "a.md"},
    {"name": "b.md", "type": "file", "path": "b.md"},
    {"name": "projects", "type": "folder", "path": "projects",
     "children": [{"name": "plan.md", "type": "file", "path": "projects/plan.md"}]}
])";

CannedAnswer json(int status, const QByteArray& body) {
    return {status, "application/json", body, {}, false, false};
}

CannedAnswer markdown(const QByteArray& body, bool held = false) {
    return {200, "text/markdown; charset=utf-8", body, {}, false, held};
}

// A note's text with the version the service names it by.
CannedAnswer versioned(const QByteArray& body, const QByteArray& etag) {
    return {200, "text/markdown; charset=utf-8", body, {{"ETag", etag}}, false, false};
}

CannedAnswer heldJson(int status, const QByteArray& body) {
    return {status, "application/json", body, {}, false, true};
}

Json fileEntry(const QString& path) {
    return Json{{"path", path.toStdString()}, {"type", "file"}};
}

} // namespace

class TestNotesScreen : public QObject {
    Q_OBJECT

private slots:
    void init() {
        server_ = std::make_unique<LoopbackServer>();
        QVERIFY(server_->listen());
        server_->routes["GET /conversations"] = json(200, "[]");
        server_->routes["GET /notes/"] = json(200, kTree);
        server_->answer = json(200, "{}");
        screen_ = std::make_unique<ChatScreenState>(AppConfig{server_->baseUrl()}, clock_);
        screen_->initState();
        screen_->signIn()->usernameController()->setText("ada");
        screen_->signIn()->passwordController()->setText("pw");
        screen_->signIn()->login();
        QTRY_VERIFY(screen_->signIn()->isLoggedIn());
        screen_->notes()->toggleNotesPanel();
        QTRY_VERIFY(!screen_->notes()->notesTree().empty() && !screen_->notes()->isLoadingNotes());
        screen_->notifications()->clear();
    }

    void cleanup() {
        screen_.reset();
        server_.reset();
    }

    void onlyTheSelectedNotesReplyIsShown_data() {
        QTest::addColumn<bool>("olderAnswersFirst");
        QTest::newRow("newer reply first") << false;
        QTest::newRow("older reply first") << true;
    }

    void onlyTheSelectedNotesReplyIsShown() {
        QFETCH(bool, olderAnswersFirst);
        server_->routes["GET /notes/a.md"] = markdown("# A", true);
        server_->routes["GET /notes/b.md"] = markdown("# B", true);
        screen_->notes()->handleNoteListItemTap(fileEntry("a.md"));
        // Nothing is loaded yet to edit.
        screen_->notes()->toggleEditRawNote();
        QVERIFY(!screen_->notes()->isEditingRawNote());
        screen_->notes()->handleLinkTap("b.md");
        QTRY_COMPARE(server_->heldCount(), 2);

        log_.mark();
        QVERIFY(server_->releaseHeld(olderAnswersFirst ? 0 : 1));
        if (olderAnswersFirst) {
            QTRY_VERIFY(log_.count("Dropped the reply for note a.md, which is no longer shown"));
            QVERIFY(screen_->notes()->isLoadingNoteContent());
            QVERIFY(!screen_->notes()->selectedNoteContent());
        } else {
            QTRY_COMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>("# B"));
        }
        QVERIFY(server_->releaseHeld(0));
        QTRY_VERIFY(log_.count("Dropped the reply for note a.md, which is no longer shown"));
        QTRY_COMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>("# B"));
        QCOMPARE(screen_->notes()->selectedNotePath(), std::optional<QString>("b.md"));
        QVERIFY(!screen_->notes()->isLoadingNoteContent());
    }

    void aReplyForANoteLeftForAFolderIsDropped() {
        server_->routes["GET /notes/a.md"] = {404, "application/json", "{}", {}, false, true};
        screen_->notes()->handleNoteListItemTap(fileEntry("a.md"));
        QTRY_COMPARE(server_->heldCount(), 1);
        screen_->notes()->handleNoteListItemTap(Json{{"path", "projects"}, {"type", "folder"}});
        log_.mark();
        server_->releaseHeld();
        QTRY_VERIFY(log_.count("Dropped the reply for note a.md, which is no longer shown"));
        QCOMPARE(screen_->notes()->currentNotesPath(), "projects");
        QVERIFY(!screen_->notes()->selectedNotePath());
        QVERIFY(!screen_->notifications()->visible());
    }

    void savesPutTheFrontMatterBackAndKeepLineEnds() {
        server_->routes["GET /notes/a.md"] =
            markdown("---\ntitle: x\n---\n# T\r\n- [ ] one\r\n- [x] two\xe2\x80\xa8\n");
        openNote("a.md");
        QCOMPARE(*screen_->notes()->selectedNoteContent(),
                 QString::fromUtf8("# T\r\n- [ ] one\r\n- [x] two\xe2\x80\xa8\n"));

        screen_->notes()->handleCheckboxToggleAtIndex(0, true);
        screen_->notes()->handleCheckboxToggleAtIndex(1, false);
        QCOMPARE(*screen_->notes()->selectedNoteContent(),
                 QString::fromUtf8("# T\r\n- [x] one\r\n- [ ] two\xe2\x80\xa8\n"));
        QTRY_COMPARE(savedBodies().size(), 2);
        QCOMPARE(
            savedBodies().last(),
            QString::fromUtf8("---\ntitle: x\n---\n# T\r\n- [x] one\r\n- [ ] two\xe2\x80\xa8\n"));

        screen_->notes()->toggleEditRawNote();
        QCOMPARE(screen_->notes()->rawNoteController()->text(),
                 *screen_->notes()->selectedNoteContent());
        screen_->notes()->rawNoteController()->setText("new body");
        screen_->notes()->handleSaveAction();
        QTRY_VERIFY(!screen_->notes()->isEditingRawNote());
        QCOMPARE(savedBodies().last(), "---\ntitle: x\n---\nnew body");
        QCOMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>("new body"));
        QCOMPARE(screen_->notifications()->text(), "Note saved: a.md");

        // A block that closes the text has no line feed of its own.
        server_->routes["GET /notes/b.md"] = markdown("---\ntitle: y\n---");
        openNote("b.md");
        QCOMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>(""));
        screen_->notes()->toggleEditRawNote();
        screen_->notes()->rawNoteController()->setText("body");
        screen_->notes()->handleSaveAction();
        QTRY_VERIFY(!screen_->notes()->isEditingRawNote());
        QCOMPARE(savedBodies().last(), "---\ntitle: y\n---\nbody");
    }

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
        QTest::newRow("no such checkbox") << "- [ ] only\n" << 1 << true << "- [ ] only\n";
    }

    void aToggleChangesTheLineOfTheTappedCheckbox() {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(bool, ticked);
        QFETCH(QString, expected);
        server_->routes["GET /notes/a.md"] = markdown(text.toUtf8());
        openNote("a.md");
        const QList<bool> before = screen_->notes()->getCheckboxStates(text);
        screen_->notes()->handleCheckboxToggleAtIndex(index, ticked);
        QCOMPARE(*screen_->notes()->selectedNoteContent(), expected);
        if (expected == text) {
            QTest::qWait(20);
            QVERIFY(savedBodies().isEmpty());
            return;
        }
        QList<bool> after = before;
        after[index] = ticked;
        QCOMPARE(screen_->notes()->getCheckboxStates(expected), after);
        QTRY_COMPARE(savedBodies(), QStringList{expected});
    }

    void savesOfOneNoteGoOutOneAfterAnother() {
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n- [ ] two\n");
        server_->routes["GET /notes/b.md"] = markdown("- [ ] other\n");
        openNote("a.md");
        server_->routes["PUT /notes/a.md"] = heldJson(200, "{}");
        screen_->notes()->handleCheckboxToggleAtIndex(0, true);
        screen_->notes()->handleCheckboxToggleAtIndex(1, true);
        QTRY_COMPARE(server_->heldCount(), 1);
        QTest::qWait(50);
        QCOMPARE(savedBodies(), QStringList{"- [x] one\n- [ ] two\n"});

        server_->releaseHeld();
        QTRY_COMPARE(server_->heldCount(), 1);
        QCOMPARE(savedBodies(), QStringList({"- [x] one\n- [ ] two\n", "- [x] one\n- [x] two\n"}));
        server_->releaseHeld();

        // Saves of another note do not wait for these.
        screen_->notes()->handleCheckboxToggleAtIndex(0, false);
        QTRY_COMPARE(server_->heldCount(), 1);
        openNote("b.md");
        screen_->notes()->handleCheckboxToggleAtIndex(0, true);
        QTRY_COMPARE(savedBodies().size(), 4);
        QCOMPARE(savedBodies().last(), "- [x] other\n");
        server_->releaseHeld();
    }

    void aFailedSaveKeepsTheEditor() {
        server_->routes["GET /notes/a.md"] = markdown("old");
        openNote("a.md");
        server_->routes["PUT /notes/a.md"] = json(500, "boom");
        screen_->notes()->toggleEditRawNote();
        screen_->notes()->rawNoteController()->setText("my writing");
        screen_->notes()->handleSaveAction();
        QTRY_VERIFY(!screen_->notes()->isLoadingNoteContent());
        QVERIFY(screen_->notes()->isEditingRawNote());
        QCOMPARE(screen_->notes()->rawNoteController()->text(), "my writing");
        QCOMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>("old"));
        QCOMPARE(screen_->notifications()->text(), "Failed to save note: 500 boom");

        server_->routes["PUT /notes/a.md"] = json(200, "{}");
        screen_->notes()->handleSaveAction();
        QTRY_VERIFY(!screen_->notes()->isEditingRawNote());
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
    void aSaveOverAChangedNoteAsksFirst() {
        QFETCH(QString, answer);
        server_->routes["GET /notes/a.md"] = versioned("old", "\"v1\"");
        openNote("a.md");
        server_->routes["PUT /notes/a.md"] = {
            412,   "text/plain", "The note was changed elsewhere.", {{"ETag", "\"v2\""}},
            false, false};
        screen_->notes()->toggleEditRawNote();
        screen_->notes()->rawNoteController()->setText("my writing");
        screen_->notes()->handleSaveAction();
        QTRY_VERIFY(screen_->notes()->isAskingAboutConflict());
        QCOMPARE(lastSave().headers.value("if-match"), "\"v1\"");
        QVERIFY(screen_->notes()->isEditingRawNote());
        QVERIFY(!screen_->notes()->isLoadingNoteContent());
        QCOMPARE(screen_->notes()->rawNoteController()->text(), "my writing");
        QVERIFY(!screen_->notifications()->visible());

        server_->routes["GET /notes/a.md"] = versioned("theirs", "\"v2\"");
        server_->routes["PUT /notes/a.md"] = {
            200, "application/json", "{}", {{"ETag", "\"v3\""}}, false, false};
        if (answer == "reload") {
            screen_->notes()->reloadChangedNote();
            QTRY_COMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>("theirs"));
            QVERIFY(!screen_->notes()->isEditingRawNote());
            QCOMPARE(savedBodies().size(), 1);
            // The next save is made over the version reloaded.
            screen_->notes()->toggleEditRawNote();
            screen_->notes()->rawNoteController()->setText("second try");
            screen_->notes()->handleSaveAction();
            QTRY_COMPARE(savedBodies().size(), 2);
            QCOMPARE(lastSave().headers.value("if-match"), "\"v2\"");
        } else if (answer == "overwrite") {
            screen_->notes()->overwriteChangedNote();
            QTRY_VERIFY(!screen_->notes()->isEditingRawNote());
            QCOMPARE(savedBodies(), QStringList({"my writing", "my writing"}));
            QVERIFY(!lastSave().headers.contains("if-match"));
            QCOMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>("my writing"));
            QCOMPARE(screen_->notifications()->text(), "Note saved: a.md");
            // Saved, its version is the one the service gave for it.
            screen_->notes()->toggleEditRawNote();
            screen_->notes()->handleSaveAction();
            QTRY_COMPARE(savedBodies().size(), 3);
            QCOMPARE(lastSave().headers.value("if-match"), "\"v3\"");
        } else {
            screen_->notes()->keepChangedNote();
            QVERIFY(!screen_->notes()->isAskingAboutConflict());
            QVERIFY(screen_->notes()->isEditingRawNote());
            QCOMPARE(screen_->notes()->rawNoteController()->text(), "my writing");
        }
    }

    // A service that names no versions is saved to as before, without a condition.
    void savesToAServiceWithoutVersionsAreUnconditional() {
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n");
        openNote("a.md");
        screen_->notes()->handleCheckboxToggleAtIndex(0, true);
        QTRY_COMPARE(savedBodies().size(), 1);
        QVERIFY(!lastSave().headers.contains("if-match"));
    }

    void aTickOnAChangedNoteReloadsIt() {
        server_->routes["GET /notes/a.md"] = versioned("- [ ] one\n", "\"v1\"");
        openNote("a.md");
        server_->routes["GET /notes/a.md"] = versioned("- [ ] one\n- [ ] two\n", "\"v2\"");
        server_->routes["PUT /notes/a.md"] = {412, "text/plain", "changed", {}, false, false};
        screen_->notes()->handleCheckboxToggleAtIndex(0, true);
        QTRY_COMPARE(screen_->notes()->selectedNoteContent(),
                     std::optional<QString>("- [ ] one\n- [ ] two\n"));
        QCOMPARE(lastSave().headers.value("if-match"), "\"v1\"");
        QCOMPARE(screen_->notifications()->text(),
                 "This note was changed elsewhere. It has been reloaded.");
    }

    void aNoteMadeMeanwhileIsNotReplaced() {
        server_->routes["PUT /notes/Ideas.md"] = {412, "text/plain", "exists", {}, false, false};
        screen_->notes()->showCreateNoteDialog();
        screen_->dialog()->field()->setText("Ideas");
        screen_->dialog()->submit();
        QTRY_VERIFY(screen_->notifications()->visible());
        QCOMPARE(screen_->notifications()->text(),
                 "A note with that name already exists: Ideas.md");
        QCOMPARE(lastSave().headers.value("if-none-match"), "*");
        QVERIFY(!screen_->notes()->selectedNotePath());
    }

    void aFailedToggleSaveIsSilent() {
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n");
        openNote("a.md");
        server_->routes["PUT /notes/a.md"] = json(500, "boom");
        screen_->notes()->handleCheckboxToggleAtIndex(0, true);
        QTRY_COMPARE(savedBodies().size(), 1);
        QTest::qWait(50);
        QVERIFY(!screen_->notifications()->visible());
        QCOMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>("- [x] one\n"));
        QVERIFY(screen_->signIn()->isLoggedIn());
    }

    void refusedCredentialsSignOut_data() {
        QTest::addColumn<QString>("operation");
        for (const char* operation : {"tree", "note", "save", "toggle", "create", "rename"})
            QTest::newRow(operation) << operation;
    }

    void refusedCredentialsSignOut() {
        QFETCH(QString, operation);
        server_->routes["GET /notes/a.md"] = markdown("- [ ] one\n");
        if (operation != "note")
            openNote("a.md");
        server_->answer = json(401, "{}");
        server_->routes.remove("GET /notes/");
        server_->routes.remove("GET /notes/a.md");
        if (operation == "tree") {
            screen_->notes()->refreshNotesList();
        } else if (operation == "note") {
            screen_->notes()->handleNoteListItemTap(fileEntry("a.md"));
        } else if (operation == "save") {
            screen_->notes()->toggleEditRawNote();
            screen_->notes()->handleSaveAction();
        } else if (operation == "toggle") {
            screen_->notes()->handleCheckboxToggleAtIndex(0, true);
        } else if (operation == "create") {
            screen_->notes()->showCreateNoteDialog();
            screen_->dialog()->field()->setText("new");
            screen_->dialog()->submit();
        } else {
            screen_->notes()->showRenameNoteDialog("a.md", false);
            screen_->dialog()->field()->setText("c");
            screen_->dialog()->submit();
        }
        QTRY_VERIFY(!screen_->signIn()->isLoggedIn());
        QVERIFY(!screen_->notifications()->visible());
        QVERIFY(screen_->notes()->notesTree().empty());
        QVERIFY(!screen_->notes()->selectedNotePath());
    }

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
        QTest::newRow("exists") << "."
                                << "a" << QByteArray() << QString()
                                << "A note with that name already exists: a.md";
        QTest::newRow("exists in a folder") << "projects"
                                            << "plan.md" << QByteArray() << QString()
                                            << "A note with that name already exists: plan.md";
    }

    void createBuildsThePathAndRefusesWhatWouldOverwrite() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QByteArray, target);
        QFETCH(QString, body);
        QFETCH(QString, message);
        if (folder != ".")
            screen_->notes()->handleNoteListItemTap(
                Json{{"path", folder.toStdString()}, {"type", "folder"}});
        server_->routes["GET " + target] = markdown(body.toUtf8());
        const auto before = server_->requests.size();
        screen_->notes()->showCreateNoteDialog();
        screen_->dialog()->field()->setText(name);
        screen_->dialog()->submit();
        QVERIFY(!screen_->dialog()->visible());
        if (target.isEmpty()) {
            QCOMPARE(screen_->notifications()->text(), message);
            QTest::qWait(20);
            QCOMPARE(server_->requests.size(), before);
            return;
        }
        QTRY_COMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>(body));
        const RecordedRequest& create = server_->requests.at(before);
        QCOMPARE(create.method, "PUT");
        QCOMPARE(create.target, target);
        QCOMPARE(QString::fromStdString(Json::parse(create.body.toStdString())["content"]), body);
        QCOMPARE(screen_->notifications()->text(), message);
    }

    void renameRepliesWithoutANewPath_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("no reply object") << QByteArray("null") << "Error renaming";
        QTest::newRow("no new path") << QByteArray(R"({"path":"c.md"})") << QString();
        QTest::newRow("new path not a text") << QByteArray(R"({"new_path":3})") << QString();
    }

    void renameRepliesWithoutANewPath() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        server_->routes["GET /notes/a.md"] = markdown("text");
        openNote("a.md");
        server_->routes["POST /notes/rename"] = json(200, reply);
        screen_->notes()->showRenameNoteDialog("a.md", false);
        screen_->dialog()->field()->setText("c");
        screen_->dialog()->submit();
        QTRY_COMPARE(server_->requests.last().target, "/notes/rename");
        QTest::qWait(50);
        QCOMPARE(screen_->notifications()->text(), message);
        QCOMPARE(screen_->notes()->selectedNotePath(), std::optional<QString>("a.md"));
        QVERIFY(!screen_->notes()->isLoadingNotes());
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

    void quotingFromTheNote() {
        QFETCH(bool, widened);
        QFETCH(bool, fromMenu);
        NotesPanelState& notes = *screen_->notes();
        if (widened)
            notes.toggleNotesPanelExpand();
        TextController& input = *screen_->timeline()->messageController();
        QSignalSpy focus(&input, &TextController::focusRequested);
        notes.quoteInChat(" \n ");
        QVERIFY(notes.isOpen());
        notes.onTextSelected("picked words");
        if (fromMenu)
            notes.quoteInChat("picked words");
        else
            screen_->textSelection()->quoteSelection();
        QCOMPARE(input.text(), "> picked words\n\n");
        QVERIFY(!screen_->textSelection()->visible());
        QCOMPARE(notes.isOpen(), widened);
        QCOMPARE(focus.count(), widened ? 0 : 1);
    }

    void aTreeFetchFailureKeepsTheTree() {
        server_->routes["GET /notes/"] = json(500, "{}");
        screen_->notes()->refreshNotesList();
        QVERIFY(screen_->notes()->currentNotesItems().empty());
        QTRY_VERIFY(!screen_->notes()->isLoadingNotes());
        QCOMPARE(screen_->notifications()->text(), "Failed to load notes: 500");
        QCOMPARE(screen_->notes()->notesTree().size(), std::size_t(3));
        QVERIFY(screen_->notes()->currentNotesItems().empty());
    }

    void aMoveDuringARefreshIsWhereTheRefreshLands() {
        server_->routes["GET /notes/"] = heldJson(200, kTree);
        server_->routes["GET /notes/b.md"] = markdown("# B");
        screen_->notes()->refreshNotesList();
        QTRY_COMPARE(server_->heldCount(), 1);
        screen_->notes()->handleLinkTap("b.md");
        QTRY_COMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>("# B"));
        server_->releaseHeld();
        QTRY_VERIFY(!screen_->notes()->isLoadingNotes() &&
                    !screen_->notes()->isLoadingNoteContent());
        QCOMPARE(screen_->notes()->selectedNotePath(), std::optional<QString>("b.md"));
        QCOMPARE(screen_->notes()->selectedNoteContent(), std::optional<QString>("# B"));
    }

    void repliesAfterSignOutOrDisposalTouchNothing_data() {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("sign-out") << false;
        QTest::newRow("disposal") << true;
    }

    void repliesAfterSignOutOrDisposalTouchNothing() {
        QFETCH(bool, dispose);
        server_->routes["GET /notes/"] = heldJson(200, kTree);
        server_->routes["GET /notes/a.md"] = markdown("# A", true);
        screen_->notes()->refreshNotesList();
        screen_->notes()->handleNoteListItemTap(fileEntry("a.md"));
        QTRY_COMPARE(server_->heldCount(), 2);
        if (dispose)
            screen_->dispose();
        else
            screen_->signIn()->logout();
        QVERIFY(server_->releaseHeld());
        QVERIFY(server_->releaseHeld());
        QTest::qWait(50);
        if (!dispose) {
            QVERIFY(screen_->notes()->notesTree().empty());
            QVERIFY(!screen_->notes()->isLoadingNotes());
            QVERIFY(!screen_->notes()->selectedNotePath());
            QVERIFY(!screen_->notes()->isLoadingNoteContent());
        }
        QVERIFY(!screen_->notes()->selectedNoteContent());
    }

private:
    void openNote(const QString& path) {
        screen_->notes()->handleNoteListItemTap(fileEntry(path));
        QTRY_VERIFY(!screen_->notes()->isLoadingNoteContent());
        QCOMPARE(screen_->notes()->selectedNotePath(), std::optional<QString>(path));
    }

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
            if (request.method == "PUT" && request.target.startsWith("/notes/"))
                bodies << QString::fromStdString(
                    Json::parse(request.body.toStdString())["content"].get<std::string>());
        }
        return bodies;
    }

    LogCapture log_;
    ManualClock clock_;
    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<ChatScreenState> screen_;
};

QTEST_GUILESS_MAIN(TestNotesScreen)
#include "test_notes_screen.moc"
