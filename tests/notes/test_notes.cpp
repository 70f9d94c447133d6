// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "notes/link_handler_service.h"
#include "notes/notes_service.h"
#include "notes/url_utils.h"
#include "shell/logger.h"

#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Tests the notes code from tree lookup to opened link: listing and finding entries in a JSON
// tree, path arithmetic, the navigation stack, link classification and resolving, and the handlers
// that act on a tapped link. Most tests are pairs, a _data table and a function that Qt Test runs
// once for each row. Small builders make the trees, and names flattens a listing into one string
// to compare. The link handlers get lambdas or a fake opener that record what was called, and
// their log output is read back through logLine, so the logger must be started first.
Json file(const char* name) {
    return {{"name", name}, {"type", "file"}};
}

// The children are taken as any JSON value, not just a list, so the fixture can build folders
// whose children are null or plain text.
Json folder(const char* name, Json children) {
    return {{"name", name}, {"type", "folder"}, {"children", std::move(children)}};
}

// A tree with the malformed parts that the reader must survive.
Json fixtureTree() {
    // Of these eleven entries, three are not objects (42, "text" and null) and are expected to
    // vanish from listings. The other eight stay visible even with a missing or wrong field, but
    // can be entered only if both name and type are text and the type is "folder".
    Json notes = Json::array({
        file("plan.md"),
        folder("sub", Json::array({file("deep.md")})),
        Json{{"name", "empty"}, {"type", "folder"}},
        folder("nulled", nullptr),
        folder("broken", "oops"),
        42,
        "text",
        nullptr,
        Json{{"name", 7}, {"type", "folder"}, {"children", Json::array({file("hidden.md")})}},
        Json{{"name", "typeless"}, {"children", Json::array({file("x.md")})}},
        Json{{"name", "odd"}, {"type", 3}, {"children", Json::array()}},
    });
    // Two folders share the name dup and differ in their content, so a test can tell which one a
    // lookup took. The folders notes and Notes differ only in case, which lookups respect and
    // sorting ignores.
    return Json::array({
        folder("notes", std::move(notes)),
        folder("dup", Json::array({file("first.md")})),
        folder("dup", Json::array({file("second.md")})),
        folder("Notes", Json::array({file("upper.md")})),
    });
}

// Entry names joined by ",", "?" for an entry without a text name.
QString names(const Json& entries) {
    QStringList list;
    for (const Json& entry : entries) {
        const auto name = entry.find("name");
        // The type is checked before the value is read, so an entry named with the number 7 shows
        // as "?" and does not break the listing.
        list.append(name != entry.end() && name->is_string()
                        ? QString::fromStdString(name->get<std::string>())
                        : QStringLiteral("?"));
    }
    return list.join(QLatin1Char(','));
}

// The last line of the log that contains `text`, or an empty text.
QString logLine(const QString& text) {
    const QStringList lines = AppLogger::getRecentLogs().split(QLatin1Char('\n'));
    // The search runs from the end because the log is shared by the tests of this run: a handler's
    // latest line has to win over an equal one written earlier.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->contains(text)) {
            return *it;
        }
    }
    return {};
}

// Stands in for the desktop so that external links can be tested without opening anything. By
// default it accepts and opens every target; a test sets the flags to choose a failure.
class FakeOpener final : public UrlOpener {
public:
    bool can = true;
    bool opens = true;
    bool throws = false;
    QStringList opened;

    bool canOpen(const QString&) override {
        // Throwing comes before the answer, so when throws is set the values of can and opens no
        // longer matter to a caller that asks here first.
        if (throws) {
            throw std::runtime_error("no opener");
        }
        return can;
    }
    bool open(const QString& target) override {
        // The target is recorded before the result is returned, so an attempt that reports failure
        // is kept too.
        opened.append(target);
        return opens;
    }
};

} // namespace

class TestNotes : public QObject {
    Q_OBJECT

private:
    // Held as a member so that the folder lives as long as the test object; QTemporaryDir removes
    // it when destroyed.
    QTemporaryDir stateHome_;

private slots:
    // Qt Test calls this once before the other tests. A failed check here stops the run, so later
    // tests can count on a working log.
    void initTestCase() {
        QVERIFY(stateHome_.isValid());
        // Set before the logger starts, so that a log path derived from this variable falls in the
        // temporary folder and not in the user's own state folder.
        qputenv("XDG_STATE_HOME", stateHome_.path().toUtf8());
        AppLogger::initialize();
        QVERIFY(AppLogger::getLogFilePath());
    }

    void sortOrder_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QString>("sorted");

        // "+" marks a folder.
        QTest::newRow("folders first")
            << QStringList{"b.md", "+A", "a.md", "+c"} << "A,c,a.md,b.md";
        // Case is ignored over the full name, extension included: a.md comes before A.txt because
        // m precedes t, not because of the capital letter.
        QTest::newRow("case ignored")
            << QStringList{"b.md", "B.txt", "a.md", "A.txt"} << "a.md,A.txt,b.md,B.txt";
        QTest::newRow("prefix first") << QStringList{"abc", "ab", "abd", "a"} << "a,ab,abc,abd";
        // With case folded, zebra precedes zeta since b is less than t. The name with ä comes last
        // because ä is U+00E4, above z at U+007A; a locale's collation could put it next to a.
        QTest::newRow("code units, not the locale")
            << QStringList{QString::fromUtf8("äpfel"), "zeta", "Zebra"}
            << QString::fromUtf8("Zebra,zeta,äpfel");
    }

    void sortOrder() {
        QFETCH(QStringList, given);
        Json tree = Json::array();
        for (const QString& name : given) {
            // The plus sign is only notation of the table: mid(1) drops it, so "+A" becomes a
            // folder named A.
            tree.push_back(name.startsWith('+')
                               ? folder(name.mid(1).toUtf8().constData(), Json::array())
                               : file(name.toUtf8().constData()));
        }
        // Listing the root sorts the passed tree itself, which is why the tree has to be a
        // variable and why its own order is compared afterwards.
        QTEST(names(NotesService::getChildrenForPath(QStringLiteral("."), tree)), "sorted");
        // The tree keeps the order it was given back in.
        QTEST(names(tree), "sorted");
    }

    void absentNamesSortFirst() {
        Json tree = Json::array({file("a.md"), Json{{"type", "file"}}, folder("z", Json::array()),
                                 Json{{"type", "folder"}}, Json{{"name", "b.md"}}});
        // Folders still come before the rest, and an absent name sorts first within its group. The
        // entry b.md has no type and is placed among the files.
        QCOMPARE(names(NotesService::getChildrenForPath(QStringLiteral("."), tree)),
                 QStringLiteral("?,z,?,a.md,b.md"));
    }

    void children_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("children");
        QTest::addColumn<bool>("exists");

        // The names notes and Notes are equal once case is ignored, so they come out in the order
        // of the fixture, and so do the two dup folders.
        QTest::newRow("root") << "."
                              << "dup,dup,notes,Notes" << true;
        // The leading "?" is the folder named with the number 7. The entries odd and typeless sort
        // among the files, since neither has the type "folder".
        QTest::newRow("folder, malformed entries skipped")
            << "notes"
            << "?,broken,empty,nulled,sub,odd,plan.md,typeless" << true;
        QTest::newRow("nested") << "notes/sub"
                                << "deep.md" << true;
        QTest::newRow("trailing slash") << "notes/sub/"
                                        << "deep.md" << true;
        QTest::newRow("doubled slash") << "notes//sub"
                                       << "deep.md" << true;
        QTest::newRow("case matters") << "Notes"
                                      << "upper.md" << true;
        QTest::newRow("other case") << "NOTES"
                                    << "" << false;
        QTest::newRow("missing") << "notes/gone"
                                 << "" << false;
        QTest::newRow("a note is no folder") << "notes/plan.md"
                                             << "" << false;
        QTest::newRow("no children") << "notes/empty"
                                     << "" << true;
        // Bad children do not make the folder itself missing: nulled and broken both exist and
        // list as empty. Only a step below them fails.
        QTest::newRow("null children") << "notes/nulled"
                                       << "" << true;
        QTest::newRow("children not a list") << "notes/broken"
                                             << "" << true;
        QTest::newRow("below bad children") << "notes/broken/x"
                                            << "" << false;
        // This entry does have a list of children, but without a type it does not count as a
        // folder, so the walk cannot enter it.
        QTest::newRow("type missing") << "notes/typeless"
                                      << "" << false;
        QTest::newRow("type not text") << "notes/odd"
                                       << "" << false;
        // The number 7 in the tree is not converted to text, so the path step "7" finds nothing.
        QTest::newRow("name not text") << "notes/7"
                                       << "" << false;
        // A leading slash is not dropped, unlike a trailing or doubled one. Paths into the tree
        // are relative to its root.
        QTest::newRow("leading slash") << "/notes"
                                       << "" << false;
        QTest::newRow("first duplicate") << "dup"
                                         << "first.md" << true;
    }

    void children() {
        QFETCH(QString, path);
        Json tree = fixtureTree();
        QTEST(names(NotesService::getChildrenForPath(path, tree)), "children");
        // An empty listing alone is ambiguous, as notes/empty and notes/gone both give one. This
        // second question tells an empty folder from a missing one.
        QTEST(NotesService::pathExistsInTree(path, tree), "exists");
    }

    // The walk takes the first folder of a name in the list's current order.
    void duplicateFolderFollowsListOrder() {
        Json tree = fixtureTree();
        // Positions 1 and 2 of the fixture are the two dup folders. After the swap the lookup must
        // find second.md, so the choice depends on the list's order and not on the content.
        std::swap(tree[1], tree[2]);
        QCOMPARE(names(tree[1]["children"]), QStringLiteral("second.md"));
        QCOMPARE(names(NotesService::getChildrenForPath(QStringLiteral("dup"), tree)),
                 QStringLiteral("second.md"));
    }

    // These documents are valid JSON but not a list of entries. Each lookup must give an empty or
    // negative answer instead of throwing.
    void malformedDocuments_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("object") << QByteArray("{\"name\":\"a\"}");
        QTest::newRow("text") << QByteArray("\"a\"");
        QTest::newRow("null") << QByteArray("null");
        // The folder named a sits two lists too deep. Lookups must not search inside nested lists,
        // so it stays unfound.
        QTest::newRow("nested arrays") << QByteArray("[[[{\"name\":\"a\",\"type\":\"folder\"}]]]");
    }

    void malformedDocuments() {
        QFETCH(QByteArray, document);
        Json tree = Json::parse(document.toStdString());
        QCOMPARE(names(NotesService::getChildrenForPath(QStringLiteral("."), tree)), QString());
        QCOMPARE(names(NotesService::getChildrenForPath(QStringLiteral("a"), tree)), QString());
        QVERIFY(!NotesService::pathExistsInTree(QStringLiteral("a"), tree));
        // With nothing found at any level the search ends at ".", the root, which is returned even
        // when the document is no list.
        QCOMPARE(NotesService::findDeepestExistingPath(QStringLiteral("a/b"), tree),
                 QStringLiteral("."));
    }

    // Whether a note link names a note of the tree: the folder walk, then a non-folder entry.
    void noteExists_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("exists");

        QTest::newRow("in a folder") << "notes/plan.md" << true;
        QTest::newRow("nested") << "notes/sub/deep.md" << true;
        // An empty step between slashes is passed over, as in the folder lookups.
        QTest::newRow("doubled slash") << "notes//sub/deep.md" << true;
        QTest::newRow("missing note") << "notes/gone.md" << false;
        QTest::newRow("missing folder") << "gone/plan.md" << false;
        QTest::newRow("a folder is no note") << "notes/sub" << false;
        QTest::newRow("not at the root") << "plan.md" << false;
        QTest::newRow("case matters") << "NOTES/plan.md" << false;
        QTest::newRow("leading slash") << "/notes/plan.md" << false;
        // Dots are not resolved here, so ".." is no way up even though notes/plan.md exists. A
        // link has to go through resolveNotePath before it is looked up.
        QTest::newRow("parent step") << "notes/sub/../plan.md" << false;
        // The walk enters the first dup, which holds only first.md, and does not go back to try
        // the second folder of that name.
        QTest::newRow("only the first duplicate") << "dup/second.md" << false;
        QTest::newRow("root") << "." << false;
        QTest::newRow("empty") << "" << false;
    }

    void noteExists() {
        QFETCH(QString, path);
        QTEST(NotesService::noteExistsInTree(path, fixtureTree()), "exists");
    }

    void deepestExistingPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("deepest");

        QTest::newRow("itself") << "notes/sub"
                                << "notes/sub";
        // A path that exists is returned unchanged, trailing slash included. Only the search
        // upwards yields shortened paths.
        QTest::newRow("itself, as given") << "notes/sub/"
                                          << "notes/sub/";
        // The search drops one step at a time: notes/sub/x/y and notes/sub/x do not exist, then
        // notes/sub does.
        QTest::newRow("ancestor") << "notes/sub/x/y"
                                  << "notes/sub";
        // A note is not a folder, so the path of an existing note leads to the folder that holds
        // it.
        QTest::newRow("folder of a note") << "notes/plan.md"
                                          << "notes";
        QTest::newRow("none") << "gone/away"
                              << ".";
        QTest::newRow("root") << "."
                              << ".";
        QTest::newRow("slash") << "/"
                               << ".";
        // The leading slash keeps each shorter form from matching the tree as well, so the answer
        // is the root and not notes/sub.
        QTest::newRow("absolute") << "/notes/sub"
                                  << ".";
    }

    void deepestExistingPath() {
        QFETCH(QString, path);
        QTEST(NotesService::findDeepestExistingPath(path, fixtureTree()), "deepest");
    }

    void deepestWhereOnlyTheTopExists() {
        const Json tree = Json::array({folder("a", Json::array())});
        // Two steps are dropped here before a matches. The second call drops both of its steps
        // without a match and ends at the root.
        QCOMPARE(NotesService::findDeepestExistingPath(QStringLiteral("a/b/c"), tree),
                 QStringLiteral("a"));
        QCOMPARE(NotesService::findDeepestExistingPath(QStringLiteral("b/c"), tree),
                 QStringLiteral("."));
    }

    void parentPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");

        QTest::newRow("top level") << "a"
                                   << ".";
        QTest::newRow("nested") << "a/b"
                                << "a";
        QTest::newRow("deeper") << "a/b/c.md"
                                << "a/b";
        // The trailing slash does not count as a step of its own: a/b/ has the same parent as a/b.
        QTest::newRow("trailing slash") << "a/b/"
                                        << "a";
        // Both slashes go with the last step, so the parent is a and not "a/".
        QTest::newRow("doubled slash") << "a//b"
                                       << "a";
        QTest::newRow("root") << "."
                              << ".";
        // The slash alone gives ".", while /a below gives "/". Relative paths end at "." and
        // absolute ones pass through "/" first.
        QTest::newRow("slash") << "/"
                               << ".";
        QTest::newRow("absolute") << "/a"
                                  << "/";
        QTest::newRow("absolute nested") << "/a/b"
                                         << "/a";
        QTest::newRow("empty") << ""
                               << ".";
    }

    void parentPath() {
        QFETCH(QString, path);
        QTEST(NotesService::getParentPath(path), "parent");
    }

    // A location is one string that can mean a folder or a note: a folder gets a trailing slash, a
    // selected note is stored as its own path. A null selected column stands for no selection.
    void locationToPush_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("location");

        QTest::newRow("folder") << QString() << "projects"
                                << "projects/";
        QTest::newRow("root") << QString() << "."
                              << "./";
        QTest::newRow("note") << "projects/x.md"
                              << "projects"
                              << "projects/x.md";
        // The selection wins over the folder, so the folder's marker text does not appear in the
        // location and no slash is added.
        QTest::newRow("memory") << "_MEMORY_"
                                << "_MEMORY_PATH_MARKER_"
                                << "_MEMORY_";
    }

    void locationToPush() {
        QFETCH(QString, selected);
        QFETCH(QString, folder);
        QTEST(NotesService::getLocationToPush(
                  selected.isNull() ? std::nullopt : std::optional<QString>(selected), folder),
              "location");
    }

    void navigationStack() {
        NotesNavigationStack stack;
        QVERIFY(!stack.isNotEmpty());
        // Popping an empty stack returns nullopt and leaves it empty, so a caller may pop without
        // asking first.
        QCOMPARE(stack.pop(), std::nullopt);
        QVERIFY(!stack.isNotEmpty());

        stack.push(QStringLiteral("./"));
        stack.push(QStringLiteral("a/b.md"));
        QVERIFY(stack.isNotEmpty());
        QCOMPARE(stack.pop(), QStringLiteral("a/b.md"));
        // A push after a pop goes on top of what is left: a/ comes out before ./, which was pushed
        // first of all.
        stack.push(QStringLiteral("a/"));
        QCOMPARE(stack.pop(), QStringLiteral("a/"));
        QCOMPARE(stack.pop(), QStringLiteral("./"));
        QVERIFY(!stack.isNotEmpty());
        QCOMPARE(stack.pop(), std::nullopt);
    }

    void localNoteLink_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("local");

        QTest::newRow("note path") << "projects/plan.md" << true;
        QTest::newRow("upper-case extension") << "Plan.MD" << true;
        QTest::newRow("bare name") << "Weekly Review" << true;
        QTest::newRow("web address") << "https://example.com/page" << false;
        // The web scheme is tested ahead of the extension, so an address ending in .md still
        // counts as external. The rows below show that this holds for http and for capital
        // letters.
        QTest::newRow("web address to markdown")
            << "https://github.com/owner/repo/blob/main/README.md" << false;
        QTest::newRow("plain http to markdown") << "http://example.com/notes.md" << false;
        QTest::newRow("upper-case scheme") << "HTTPS://example.com/README.md" << false;
        // Outside http and https the .md ending decides, so this counts as a note while the next
        // row, with the same scheme but no such ending, does not.
        QTest::newRow("other scheme to markdown") << "ftp://example.com/notes.md" << true;
        QTest::newRow("other scheme") << "ftp://example.com/file" << false;
        QTest::newRow("mail") << "mailto:ana@example.com" << false;
        QTest::newRow("phone") << "tel:+4930123" << false;
        QTest::newRow("text file") << "todo.txt" << true;
        QTest::newRow("other extension with a folder") << "docs/file.pdf" << true;
        // A dot without a folder or a known note extension makes a name external, as does v1.2
        // below. A name without a dot, such as Weekly Review, is taken for a note.
        QTest::newRow("bare domain") << "example.com" << false;
        QTest::newRow("version number") << "v1.2" << false;
    }

    void localNoteLink() {
        QFETCH(QString, target);
        QTEST(isLocalNoteLink(target), "local");
    }

    void url_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("url");
        QTest::newRow("http") << "http://x" << true;
        QTest::newRow("https") << "https://x/y" << true;
        // isUrl compares the scheme exactly, case included, and skips no blanks. isLocalNoteLink
        // is more lenient and recognises HTTPS in capitals.
        QTest::newRow("upper case") << "HTTP://x" << false;
        QTest::newRow("ftp") << "ftp://x" << false;
        QTest::newRow("leading blank") << " https://x" << false;
        QTest::newRow("bare") << "www.example.com" << false;
    }

    void url() {
        QFETCH(QString, text);
        QTEST(isUrl(text), "url");
    }

    void resolve_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("resolved");

        // Links are resolved against the folder of the selected note, here projects/q3. Its file
        // name takes no part in the result.
        const QString q3 = QStringLiteral("projects/q3/plan.md");
        QTest::newRow("beside the note") << "next.md"
                                         << "." << q3 << "projects/q3/next.md";
        QTest::newRow("up from the note") << "../budget.md"
                                          << "." << q3 << "projects/budget.md";
        QTest::newRow("down from the note") << "./a/b.md"
                                            << "." << q3 << "projects/q3/a/b.md";
        QTest::newRow("absolute") << "/top.md"
                                  << "." << q3 << "/top.md";
        // The first two steps up use up q3 and projects. The third has nothing left to remove and
        // stays in the result, giving ../x.md.
        QTest::newRow("above the root") << "../../../x.md"
                                        << "." << q3 << "../x.md";
        // Relative to a note, the path is tidied: the single dot, the empty step and the trailing
        // slash all disappear.
        QTest::newRow("runs of slashes") << "x/./y//z.md/"
                                         << "." << q3 << "projects/q3/x/y/z.md";
        QTest::newRow("the selected note wins") << "next.md"
                                                << "elsewhere" << q3 << "projects/q3/next.md";

        QTest::newRow("root, plain") << "next.md"
                                     << "." << QString() << "next.md";
        QTest::newRow("root, dot") << "./next.md"
                                   << "." << QString() << "next.md";
        // At the root one leading ../ is simply dropped, while the next row shows that a second
        // one stays. This differs from links resolved beside a nested note, where each step up
        // removes a folder.
        QTest::newRow("root, up") << "../next.md"
                                  << "." << QString() << "next.md";
        QTest::newRow("root, up twice") << "../../next.md"
                                        << "." << QString() << "../next.md";
        // With the root as base only the start of the link is treated, so a step up in the middle
        // is kept as written.
        QTest::newRow("root, not normalised") << "a/../b.md"
                                              << "." << QString() << "a/../b.md";
        // The selected note lies at the top level, so its parent is the root and the folder column
        // plays no part.
        QTest::newRow("top-level note") << "./a.md"
                                        << "elsewhere"
                                        << "plan.md"
                                        << "a.md";

        QTest::newRow("folder list") << "next.md"
                                     << "projects" << QString() << "projects/next.md";
        QTest::newRow("folder list, up") << "../x.md"
                                         << "projects" << QString() << "x.md";
        // The first step up leaves projects, the second remains as ../. One more, in the next row,
        // leaves two.
        QTest::newRow("folder list, up twice") << "../../x.md"
                                               << "projects" << QString() << "../x.md";
        QTest::newRow("folder list, up thrice") << "../../../x.md"
                                                << "projects" << QString() << "../../x.md";

        // The memory view has no folder in the tree. Links from it come out as they would from the
        // root, without the marker in front.
        QTest::newRow("memory view") << "a/b.md"
                                     << "_MEMORY_PATH_MARKER_"
                                     << "_MEMORY_"
                                     << "a/b.md";
        QTest::newRow("memory view, plain") << "next.md"
                                            << "_MEMORY_PATH_MARKER_"
                                            << "_MEMORY_"
                                            << "next.md";
        QTest::newRow("memory view, up") << "../next.md"
                                         << "_MEMORY_PATH_MARKER_"
                                         << "_MEMORY_"
                                         << "next.md";
    }

    void resolve() {
        QFETCH(QString, link);
        QFETCH(QString, folder);
        QFETCH(QString, selected);
        QTEST(resolveNotePath(link, folder,
                              selected.isNull() ? std::nullopt : std::optional<QString>(selected)),
              "resolved");
    }

    void linkTap_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("logged");

        // Nothing is routed for an empty target. The empty logged column means that the log is not
        // checked for this row.
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // A leading "!" marks the target as not to be followed: neither action runs, but the skip
        // is logged.
        QTest::newRow("embed") << "!diagram.png"
                               << ""
                               << "Skipping broken link: !diagram.png";
        QTest::newRow("note") << "Weekly Review"
                              << "note"
                              << "Link tapped: Weekly Review";
        QTest::newRow("outside") << "https://example.com"
                                 << "external"
                                 << "Link tapped: https://example.com";
    }

    void linkTap() {
        QFETCH(QString, target);
        QFETCH(QString, logged);
        QString route;
        const auto action = [&route](const char* name) {
            // The name is captured by value because the returned lambda outlives the call that
            // made it. Captures belong to the lambda and not to the coroutine, so the lambda must
            // live until the body has run.
            return [&route, name](QString) -> QCoro::Task<> {
                route = QString::fromLatin1(name);
                co_return;
            };
        };
        QCoro::waitFor(LinkHandlerService::handleLinkTap(target, isLocalNoteLink, action("note"),
                                                         action("external")));
        QTEST(route, "route");
        // An empty text is contained in any line, so without this guard the check would look at an
        // unrelated line.
        if (!logged.isEmpty()) {
            QVERIFY(logLine(logged).contains(QStringLiteral(" INFO ")));
        }
    }

    // The steps in order, the wait for the fetch, and the logs around it.
    void noteLink() {
        QStringList steps;
        const QString target = QStringLiteral("Weekly Review");
        // The task is kept in a variable instead of being waited for at once, so that the state in
        // the middle of the fetch can be checked. steps is declared earlier and therefore outlives
        // it.
        auto task = LinkHandlerService::handleNoteLink(
            target,
            [&steps](const QString& link) {
                steps.append(QStringLiteral("resolve ") + link);
                return resolveNotePath(link, QStringLiteral("."),
                                       QStringLiteral("projects/q3/plan.md"));
            },
            [&steps](const QString& path) {
                // The answer says whether the note is known to be missing, the opposite sense of
                // noteExistsInTree: false lets the link go on to the panel and the fetch.
                steps.append(QStringLiteral("look up ") + path);
                return false;
            },
            [&steps] { steps.append(QStringLiteral("open panel")); },
            [&steps](QString path) -> QCoro::Task<> {
                steps.append(QStringLiteral("fetch ") + path);
                // The wait makes the fetch suspend, so a handler that did not await it would
                // finish too early. The capture is used again afterwards, so the lambda has to
                // stay alive until the task ends.
                co_await QCoro::sleepFor(5ms);
                steps.append(QStringLiteral("fetched"));
            },
            [&steps](const QString& text) { steps.append(QStringLiteral("error ") + text); });
        // The timer cannot fire before the event loop runs, so at this point the fetch is still
        // pending and the success line must not be in the log. No earlier test may log that same
        // line, or the next check fails.
        QVERIFY(!task.isReady());
        QVERIFY(logLine(QStringLiteral("Opened note: projects/q3/Weekly Review.md")).isEmpty());
        QCoro::waitFor(task);

        // The link has no extension, so .md is added before it is resolved. The panel opens before
        // the fetch starts, so the user need not wait for the note to see it.
        QCOMPARE(steps,
                 (QStringList{"resolve Weekly Review.md", "look up projects/q3/Weekly Review.md",
                              "open panel", "fetch projects/q3/Weekly Review.md", "fetched"}));
        QVERIFY(!logLine(QStringLiteral("Resolving note link: 'Weekly Review' -> "
                                        "'projects/q3/Weekly Review.md'"))
                     .isEmpty());
        QVERIFY(!logLine(QStringLiteral("Opened note: projects/q3/Weekly Review.md")).isEmpty());
    }

    // A note known to be missing is reported by the name the link gives it, without a fetch and
    // without opening the panel.
    void noteLinkToAMissingNote() {
        QStringList steps;
        QCoro::waitFor(LinkHandlerService::handleNoteLink(
            QStringLiteral("../Ideas"),
            [](const QString& link) {
                // The handler passes ../Ideas.md here. One step up from projects/q3 gives
                // projects/Ideas.md, the path that is then looked up.
                return resolveNotePath(link, QStringLiteral("."),
                                       QStringLiteral("projects/q3/plan.md"));
            },
            [&steps](const QString& path) {
                steps.append(QStringLiteral("look up ") + path);
                // True reports the note as missing, which must end the handling before the panel
                // and the fetch.
                return true;
            },
            [&steps] { steps.append(QStringLiteral("open panel")); },
            [&steps](QString path) -> QCoro::Task<> {
                steps.append(QStringLiteral("fetch ") + path);
                co_return;
            },
            [&steps](const QString& text) { steps.append(QStringLiteral("error ") + text); }));
        // The message carries the link as written, without the added extension or the resolved
        // path. The exact list also proves that no later step ran.
        QCOMPARE(steps,
                 (QStringList{"look up projects/Ideas.md", "error Note not found: ../Ideas"}));
        QVERIFY(logLine(QStringLiteral("Opened note: projects/Ideas.md")).isEmpty());
    }

    void noteLinkKeepsItsExtension() {
        QString resolvedFrom;
        QCoro::waitFor(LinkHandlerService::handleNoteLink(
            QStringLiteral("docs/Plan.MD"),
            [&resolvedFrom](const QString& link) {
                resolvedFrom = link;
                return link;
            },
            [](const QString&) { return false; }, [] {},
            [](QString) -> QCoro::Task<> { co_return; }, [](const QString&) {}));
        // The extension is recognised in any case, so Plan.MD is not turned into Plan.MD.md.
        QCOMPARE(resolvedFrom, QStringLiteral("docs/Plan.MD"));
    }

    // The two rows break the handling at different points, one in a plain callback and one inside
    // an awaited coroutine. Both must end in the same message, with no exception reaching the
    // caller.
    void noteLinkFailure_data() {
        QTest::addColumn<bool>("resolveThrows");
        QTest::newRow("resolving throws") << true;
        QTest::newRow("fetching throws") << false;
    }

    void noteLinkFailure() {
        QFETCH(bool, resolveThrows);
        QStringList errors;
        bool fetched = false;
        QCoro::waitFor(LinkHandlerService::handleNoteLink(
            QStringLiteral("docs/file.pdf"),
            [resolveThrows](const QString& link) -> QString {
                if (resolveThrows) {
                    throw std::runtime_error("bad link");
                }
                return link;
            },
            [](const QString&) { return false; }, [] {},
            [&fetched](QString) -> QCoro::Task<> {
                // Suspending first makes the exception arrive through the awaited task, not
                // directly from the call.
                co_await QCoro::sleepFor(1ms);
                fetched = true;
                throw std::runtime_error("fetch broke");
            },
            [&errors](const QString& text) { errors.append(text); }));
        QCOMPARE(errors, QStringList{QStringLiteral("Could not open note: docs/file.pdf")});
        // When resolving throws, the fetch must not have started; in the other row the flag proves
        // that the failure came from the fetch itself.
        QCOMPARE(fetched, !resolveThrows);
        QVERIFY(logLine(QStringLiteral("Error opening note link")).contains(" SEVERE "));
        // The path would be docs/file.pdf.md, since only the markdown extension is kept as it is.
        // After a failure the success line must be absent.
        QVERIFY(logLine(QStringLiteral("Opened note: docs/file.pdf.md")).isEmpty());
    }

    void externalLink_data() {
        QTest::addColumn<bool>("can");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("level");

        // The same address is written out again in externalLink below. Change both together, or
        // the expected messages no longer match.
        const QString target = QStringLiteral("https://example.com/x");
        QTest::newRow("opened") << true << true << false << true << QString()
                                << "Launched external URL: " + target << "INFO";
        QTest::newRow("cannot open")
            << false << true << false << true << "Could not open link: " + target
            << "Could not launch URL: " + target << "WARNING";
        // With the screen gone no message may be shown, but the failure is still logged.
        QTest::newRow("cannot open, screen gone") << false << true << false << false << QString()
                                                  << "Could not launch URL: " + target << "WARNING";
        // The opener agreed and then failed. The user and the log get the same words as when it
        // refuses at the start.
        QTest::newRow("opening failed")
            << true << false << false << true << "Could not open link: " + target
            << "Could not launch URL: " + target << "WARNING";
        // The text of the exception, "no opener" from FakeOpener, becomes part of the message
        // shown, while the log line is found by its fixed beginning.
        QTest::newRow("opener throws")
            << true << true << true << true << "Error opening link: no opener"
            << "Error launching external link"
            << "SEVERE";
    }

    void externalLink() {
        QFETCH(bool, can);
        QFETCH(bool, opens);
        QFETCH(bool, throws);
        QFETCH(bool, mounted);
        QFETCH(QString, logged);
        QFETCH(QString, level);
        FakeOpener opener;
        opener.can = can;
        opener.opens = opens;
        opener.throws = throws;
        // Stays null unless the handler reports an error, which matches the QString() of the rows
        // that expect no message.
        QString shown;
        LinkHandlerService::handleExternalLink(
            QStringLiteral("https://example.com/x"), opener,
            [&shown](const QString& text) { shown = text; }, [mounted] { return mounted; });
        QTEST(shown, "error");
        // The blanks on both sides make the level match as a separate word of the log line and not
        // as part of another one.
        QVERIFY(logLine(logged).contains(QLatin1Char(' ') + level + QLatin1Char(' ')));
    }

    // The desktop opener accepts four schemes in this table: http, https, mailto and tel. Others
    // are refused even when the system might have a program for them, as is a target without a
    // scheme.
    void desktopOpenerSchemes_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("openable");

        QTest::newRow("https") << "https://example.com/a?b#c" << true;
        QTest::newRow("http") << "http://example.com" << true;
        // The scheme is compared without regard to case, in contrast to isUrl.
        QTest::newRow("upper-case scheme") << "HTTPS://Example.com" << true;
        QTest::newRow("mail") << "mailto:ana@example.com" << true;
        QTest::newRow("phone") << "tel:+4930123" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "vscode://file/x" << false;
        QTest::newRow("network share") << "smb://host/share" << false;
        QTest::newRow("no scheme") << "example.com" << false;
        // A permitted scheme is not enough for a web address: it needs a host as well. Mail and
        // phone targets have none and still pass.
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("empty") << "" << false;
    }

    // Asks only; nothing is opened here.
    void desktopOpenerSchemes() {
        QFETCH(QString, target);
        DesktopUrlOpener opener;
        QTEST(opener.canOpen(target), "openable");
    }
};

// This main creates a QCoreApplication without a GUI. The event loop it makes possible is needed
// by the timers and by QCoro::waitFor in the link tests, so the variant without an application
// would not do.
QTEST_GUILESS_MAIN(TestNotes)
#include "test_notes.moc"
