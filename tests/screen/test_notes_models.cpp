// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// What the notes panel's views draw from: the memory list decoded from the service's data, the
// note cut into pieces for its view, the folder's rows, and the direction of the dialog's name
// field.

#include "clock/manual_clock.h"
#include "format/label_text.h"
#include "markdown/markdown_parser.h"
#include "screen/input_dialog_state.h"
#include "screen/memory_list_model.h"
#include "screen/note_chunk_model.h"
#include "screen/note_list_model.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

// Models and dialog state are tested without drawing anything, through the roles and signals that
// a view would use. Memories are decoded from JSON into rows or a message, a note is cut into
// pieces that must join to the same text and keep its checkbox numbering, and a folder's entries
// become rows with times relative to a manual clock. Many checks count signals, because a needless
// reset would lose the view's place. The helpers print memory rows as strings, build long notes
// and derive checkbox states by parsing.
QStringList shownRows(const MemoryListModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row);
        rows << at.data(MemoryListModel::DateLabelRole).toString() + " | " +
                    at.data(MemoryListModel::IdLabelRole).toString() + " | " +
                    at.data(MemoryListModel::TextRole).toString() +
                    (at.data(MemoryListModel::HasTextRole).toBool() ? "" : " (none)");
    }
    return rows;
}

// A long note of every kind of top-level block, with a checkbox every few blocks.
QString longNote(int sections) {
    QString text;
    for (int k = 0; k < sections; ++k) {
        // The fence holds a line that only looks like a checkbox, so counting boxes by searching
        // the text would give a wrong number. One arg call fills every %1, since it replaces all
        // places with the lowest marker. The blank line before "---" keeps it a rule and not the
        // underline of a heading.
        text += QStringLiteral("## Section %1\n\nA paragraph about part %1 with *some* markup and "
                               "a [link](next-%1.md).\nIt goes on a second line.\n\n"
                               "- [ ] task %1\n- [x] done %1\n- a plain item\n\n"
                               "```\ncode line %1\n- [ ] not a box\n```\n\n"
                               "> quoted %1\n> - [ ] quoted task\n\n1. one\n2. two\n\n---\n")
                    .arg(k);
    }
    return text;
}

// Takes the number of states from the parser's own task items, so that it fits the text. Every
// third one is ticked from the first on (true, false, false, true), whatever the text says, so a
// slice that is off by one or two shows up in a comparison.
QList<bool> statesOf(const QString& text) {
    QList<bool> states;
    const MarkdownDocument document = MarkdownParser::instance().parseDocument(text);
    for (std::size_t k = 0; k < document.taskItems.size(); ++k)
        states << (k % 3 == 0);
    return states;
}

} // namespace

class TestNotesModels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Far from UTC, so that a date taken in the wrong zone shows.
        qputenv("TZ", "Asia/Tokyo");
        // Makes the C library read the changed TZ; without it, a zone read earlier could stay in
        // use.
        tzset();
    }

    void memoryRows_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("newest first")
            << R"([
            {"text": "March", "added_at": "2024-03-01T10:00:00Z", "id": "m1"},
            {"text": "May", "added_at": "2024-05-02T08:30:00Z", "id": "m2"}])"
            << QStringList{"2024-05-02 | ID: m2 | May", "2024-03-01 | ID: m1 | March"};
        // An empty date counts as an absent one. Both sort after every dated memory and keep the
        // order they were given in, a before b.
        QTest::newRow("absent and empty dates last, in their order")
            << R"([
            {"text": "none", "id": "a"},
            {"text": "empty", "added_at": "", "id": "b"},
            {"text": "dated", "added_at": "2023-01-01T00:00:00Z", "id": "c"}])"
            << QStringList{"2023-01-01 | ID: c | dated", "Unknown date | ID: a | none",
                           "Unknown date | ID: b | empty"};
        // 01:00 at +09:00 is 16:00 UTC on 1 May, seven hours before b, yet a comes first because
        // its text starts with the later date. Both show 2024-05-01, so the letters alone tell the
        // order.
        QTest::newRow("dates by their text, not their instant")
            << R"([
            {"text": "a", "added_at": "2024-05-02T01:00:00+09:00"},
            {"text": "b", "added_at": "2024-05-01T23:00:00Z"}])"
            << QStringList{"2024-05-01 | ID:  | a", "2024-05-01 | ID:  | b"};
        // 23:30 at -02:00 is 01:30 UTC on 2 March. 05:00 at +09:00 is 20:00 UTC on the day before,
        // which in a leap year is 29 February.
        QTest::newRow("a zone gives the UTC date")
            << R"([
            {"text": "west", "added_at": "2024-03-01T23:30:00-02:00"},
            {"text": "east", "added_at": "2024-03-01T05:00:00+09:00"}])"
            << QStringList{"2024-03-02 | ID:  | west", "2024-02-29 | ID:  | east"};
        // Taken as Tokyo time, 05:00 would fall on 29 February in UTC; the expected 1 March shows
        // that a time without a zone is not shifted.
        QTest::newRow("no zone gives the date as written")
            << R"([
            {"text": "t", "added_at": "2024-03-01T05:00:00"},
            {"text": "d", "added_at": "2024-02-29"}])"
            << QStringList{"2024-03-01 | ID:  | t", "2024-02-29 | ID:  | d"};
        // A value that is no date is shown by its first ten characters, so "sometime in 2024"
        // gives "sometime i" and the impossible month is kept as written. The order still follows
        // the text: y, then s, then 2.
        QTest::newRow("what does not parse")
            << R"([
            {"text": "word", "added_at": "yesterday"},
            {"text": "long", "added_at": "sometime in 2024"},
            {"text": "month 13", "added_at": "2024-13-01T00:00:00Z"}])"
            << QStringList{"yesterday | ID:  | word", "sometime i | ID:  | long",
                           "2024-13-01 | ID:  | month 13"};
        // An id is shortened to its first eight characters and a shorter one is shown whole. A
        // number is not taken as an id and leaves the label empty. The dates serve only to fix the
        // order.
        QTest::newRow("ids") << R"([
            {"text": "a", "added_at": "3", "id": "0f8fad5b-d9cb-469f-a165-70867728950e"},
            {"text": "b", "added_at": "2", "id": "short"},
            {"text": "c", "added_at": "1", "id": 42}])"
                             << QStringList{"3 | ID: 0f8fad5b | a", "2 | ID: short | b",
                                            "1 | ID:  | c"};
        // A text that is missing or not a string gives the placeholder. HasTextRole is then false,
        // so that a view can tell it from a memory with those very words; shownRows prints this as
        // "(none)". Members the list does not know, nested ones included, do no harm.
        QTest::newRow("no text") << R"([{"added_at": "2", "id": "x"},
                                       {"added_at": "1", "text": 7, "other": [1, {"deep": 2}]}])"
                                 << QStringList{"2 | ID: x | No content (none)",
                                                "1 | ID:  | No content (none)"};
    }

    void memoryRows() {
        QFETCH(QString, json);
        QFETCH(QStringList, rows);
        MemoryListModel model;
        model.setMemoryData(json);
        QCOMPARE(shownRows(model), rows);
        // A list with rows has no message, so a view can choose between the two by looking at the
        // message.
        QCOMPARE(model.message(), QString());
    }

    void memoryMessages_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty array") << "[]"
                                     << "No memories found.";
        // What follows the prefix is the JSON library's own exception text, so a release that
        // words it differently needs a new expectation here and in the next row.
        QTest::newRow("not JSON") << "not json"
                                  << "Error parsing memory data: [json.exception.parse_error.101] "
                                     "parse error at line 1, column 2: syntax error while parsing "
                                     "value - invalid literal; last read: 'no'";
        QTest::newRow("empty text") << ""
                                    << "Error parsing memory data: [json.exception.parse_error."
                                       "101] parse error at line 1, column 1: syntax error while "
                                       "parsing value - unexpected end of input; expected '[', "
                                       "'{', or a literal";
        QTest::newRow("an object") << R"({"text": "a"})"
                                   << "Error parsing memory data: expected an array of objects, "
                                      "found object";
        // Entries are counted from 1, so the bad one is entry 2. It spoils the whole list: the
        // valid entry before it gives no row either.
        QTest::newRow("an entry that is not an object")
            << R"([{"text": "a"}, "b"])"
            << "Error parsing memory data: entry 2 is string, not an object";
        // That is 100001 arrays inside each other, where code that calls itself for each level
        // could use up the stack. The message names the first entry's type and none of the depth.
        QTest::newRow("nested without end")
            << "[" + QString(100000, '[') + QString(100000, ']') + "]"
            << "Error parsing memory data: entry 1 is array, not an object";
    }

    void memoryMessages() {
        QFETCH(QString, json);
        QFETCH(QString, message);
        MemoryListModel model;
        // A row from an earlier load must not remain under the message, so the model starts with
        // one. The spy is created after this load and therefore counts only the reset of the
        // second.
        model.setMemoryData(R"([{"text": "before"}])");
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setMemoryData(json);
        QCOMPARE(model.message(), message);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(reset.size(), 1);
    }

    void deepValuesInsideAMemoryAreSkipped() {
        MemoryListModel model;
        // The depth lies in a member that the list does not use. It has to be passed over without
        // using up the stack and without losing the text that came before it.
        model.setMemoryData(R"([{"text": "kept", "extra": )" + QString(200000, '[') +
                            QString(200000, ']') + "}]");
        QCOMPARE(shownRows(model), QStringList{"Unknown date | ID:  | kept"});
    }

    void aShortNoteIsOnePiece() {
        const QString text = "# Plan\n\n- [ ] one\n- [x] two\n";
        const auto pieces = NoteChunkModel::cut(text, {false, true});
        QCOMPARE(pieces.size(), std::size_t(1));
        QCOMPARE(pieces[0].markdown, text);
        QVERIFY(!pieces[0].plain);
        QCOMPARE(pieces[0].checkboxOffset, 0);
        QCOMPARE(pieces[0].checkboxStates, QList<bool>({false, true}));
        // No text gives no pieces at all, so a view shows no blank row for it.
        QVERIFY(NoteChunkModel::cut(QString(), {}).empty());
    }

    // Each piece, parsed alone, gives the blocks and checkboxes that the whole note has there.
    void aLongNoteIsCutBetweenBlocks() {
        const QString text = longNote(1000);
        // Guards the test itself: if the limit grew or the sections shrank, the note might no
        // longer be cut and the loop would prove little.
        QVERIFY(text.size() > 4 * NoteChunkModel::kWholeNoteLimit);
        const QList<bool> states = statesOf(text);
        const MarkdownDocument whole = MarkdownParser::instance().parseDocument(text);
        const auto pieces = NoteChunkModel::cut(text, states);
        QVERIFY(pieces.size() > 10);
        QString joined;
        std::size_t blocks = 0;
        int offset = 0;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const auto& piece = pieces[k];
            joined += piece.markdown;
            QVERIFY(!piece.plain);
            // The last piece takes whatever is left and may be shorter.
            if (k + 1 < pieces.size())
                QVERIFY(piece.markdown.size() >= NoteChunkModel::kPieceSize);
            // A piece ends between blocks, so it can run past kPieceSize, but with blocks as short
            // as these it stays under twice that size.
            QVERIFY(piece.markdown.size() < 2 * NoteChunkModel::kPieceSize);
            const MarkdownDocument alone = MarkdownParser::instance().parseDocument(piece.markdown);
            // A cut inside a block would make both halves count as blocks, and the sum would no
            // longer match the whole note.
            blocks += alone.blocks.size();
            // The offset is the number of checkboxes in all pieces before this one, which turns a
            // box's index within the piece into its index within the note. If the first two pieces
            // held 4 and 6 boxes, the third would start at 10.
            QCOMPARE(piece.checkboxOffset, offset);
            QCOMPARE(static_cast<qsizetype>(alone.taskItems.size()), piece.checkboxStates.size());
            QCOMPARE(piece.checkboxStates, states.mid(offset, piece.checkboxStates.size()));
            offset += static_cast<int>(piece.checkboxStates.size());
        }
        // Cutting may neither drop nor add a character, blank lines between blocks included.
        QCOMPARE(joined, text);
        QCOMPARE(blocks, whole.blocks.size());
        QCOMPARE(offset, states.size());
    }

    void aBlockTooLongToLayOutQuicklyIsPlain() {
        QString list;
        // Items without blank lines between them form one list, which is a single top-level block.
        // The loop stops as soon as that block is just over kRichLimit.
        for (int k = 0; list.size() <= NoteChunkModel::kRichLimit; ++k)
            list += QStringLiteral("- [ ] item %1\n").arg(k);
        const QString before = longNote(40);
        // Ordinary sections stand on both sides, so that the test can tell whether plain display
        // spreads beyond the list.
        const QString text = before + "\n" + list + "\n" + longNote(40);
        const QList<bool> states = statesOf(text);
        const auto pieces = NoteChunkModel::cut(text, states);
        // The block comes in rows cut at its line ends, the first of them saying it is plain.
        QString plain;
        QString joined;
        int starts = 0;
        int checkboxes = 0;
        for (const auto& piece : pieces) {
            joined += piece.markdown;
            checkboxes += static_cast<int>(piece.checkboxStates.size());
            if (!piece.plain)
                continue;
            QVERIFY(piece.markdown.size() <= NoteChunkModel::kPlainRowSize);
            QVERIFY(piece.markdown.endsWith('\n'));
            // Counts the rows that announce plain text: one for the whole block, however many rows
            // it is cut into.
            starts += piece.plainStart ? 1 : 0;
            plain += piece.markdown;
        }
        QCOMPARE(starts, 1);
        QVERIFY(plain.contains(list));
        // The plain stretch may reach past the list, but by less than two pieces' size; more would
        // take the markup from ordinary text around it.
        QVERIFY(plain.size() < list.size() + 2 * NoteChunkModel::kPieceSize);
        QCOMPARE(joined, text);
        // Plain pieces keep their share of the states, so the numbering of the boxes after them
        // still fits the note.
        QCOMPARE(checkboxes, states.size());

        // One line without a break is cut where it must be, never inside a character.
        QString line;
        // The emoji takes two UTF-16 units, so each round adds six, and a cut at a fixed size can
        // fall between the two halves.
        while (line.size() < 200000)
            line += QStringLiteral("word\U0001F600");
        const auto single = NoteChunkModel::cut(line, {});
        QVERIFY(single.size() > 1);
        QVERIFY(single[0].plainStart);
        joined.clear();
        for (const auto& piece : single) {
            QVERIFY(piece.plain);
            QVERIFY(piece.markdown.size() <= NoteChunkModel::kPlainRowSize);
            // A row that ended in a high surrogate would leave the other half at the start of the
            // next row, and neither could be shown.
            QVERIFY(!piece.markdown.back().isHighSurrogate());
            // Compares addresses, so that only the first element counts as the start. This needs
            // the loop variable to be a reference; a copy would have an address of its own.
            QCOMPARE(piece.plainStart, &piece == &single.front());
            joined += piece.markdown;
        }
        QCOMPARE(joined, line);
    }

    void aChangedNoteChangesOnlyItsChangedRows() {
        NoteChunkModel model;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QString text = longNote(300);
        model.setText(text, statesOf(text));
        // Going from no text to some is a reset. The spies are never cleared, so the counts below
        // are totals since the start and not per step.
        QCOMPARE(reset.size(), 1);
        const int rows = model.rowCount();
        // The tick below goes into row 2 and the added text goes to the end, so there have to be
        // rows between the two.
        QVERIFY(rows > 4);

        // A tick in the third piece.
        const qsizetype third =
            model.index(0).data(NoteChunkModel::MarkdownRole).toString().size() +
            model.index(1).data(NoteChunkModel::MarkdownRole).toString().size();
        // The search starts where the first two pieces end and so finds a box in row 2. Adding 3
        // skips "- [" and lands on the blank between the brackets.
        const qsizetype box = text.indexOf("- [ ] task", third) + 3;
        // One character replaces another, so the length, the cuts and the number of boxes stay as
        // they were and only this row differs.
        text[box] = 'x';
        model.setText(text, statesOf(text));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 2);
        QCOMPARE(changed[0][1].toModelIndex().row(), 2);
        QVERIFY(
            model.index(2).data(NoteChunkModel::MarkdownRole).toString().contains("- [x] task"));

        // The same text again changes nothing.
        model.setText(text, statesOf(text));
        QCOMPARE(changed.size(), 1);

        // Text added at the end adds rows there.
        text += longNote(100);
        model.setText(text, statesOf(text));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(changed.size(), 1);
        // The old last piece may have been short and now take in some of the new text. It is then
        // replaced, which shows as one removal before the insertion.
        QVERIFY(removed.size() <= 1);
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row. With 10 rows before, it is 10 if none
        // was removed and 9 if the last one was replaced.
        QCOMPARE(inserted[0][1].toInt(), rows - removed.size());
        QVERIFY(model.rowCount() > rows);
        QCOMPARE(model.index(0).data(NoteChunkModel::CheckboxOffsetRole).toInt(), 0);

        // Another note after none starts afresh.
        model.clear();
        // Clearing counts as a reset, and the text that follows it is another one, not an
        // insertion into the empty model.
        QCOMPARE(reset.size(), 2);
        model.setText("# Other\n", {});
        QCOMPARE(reset.size(), 3);
        QCOMPARE(model.rowCount(), 1);
    }

    // What a screen reader says of a row: a folder is named a folder, a note by its name and
    // how long ago it changed.
    void aRowsAccessibleName_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::newRow("folder") << R"({"name": "projects", "type": "folder",
                                       "last_modified": "2024-03-05T00:00:00Z"})"
                                << "projects, folder";
        QTest::newRow("folder without a name") << R"({"type": "folder"})"
                                               << "Unnamed, folder";
        // From midnight on 5 March to 05:05:09 on 7 March is two days and five hours; the hours
        // are dropped.
        QTest::newRow("note") << R"({"name": "plan.md", "type": "file",
                                     "last_modified": "2024-03-05T00:00:00Z"})"
                              << "plan.md, 2 days ago";
        QTest::newRow("note without a time") << R"({"name": "untimed.md", "type": "file"})"
                                             << "untimed.md";
        // Only the type "folder" adds the word; another type is read like a note. 05:00:00 to
        // 05:05:09 gives five whole minutes.
        QTest::newRow("another type is no folder")
            << R"({"name": "odd", "type": "link", "last_modified": "2024-03-07T05:00:00Z"})"
            << "odd, 5 minutes ago";
        // At three times the limit the name has to be shortened. The expected text shortens the
        // name alone and adds ", folder" afterwards, so the word cannot be cut off.
        const QString longName(3 * kMaxLabelCharacters, 'n');
        QTest::newRow("a name too long for a label")
            << QStringLiteral(R"({"name": "%1", "type": "folder"})").arg(longName)
            << labelText(longName) + ", folder";
    }

    void aRowsAccessibleName() {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        // 05:05:09 UTC.
        const ManualClock clock;
        NoteListModel model(clock);
        model.setEntries(Json::array({Json::parse(entry.toStdString())}));
        // The role is looked up by the name that QML uses, so the test also fails if that name
        // changes.
        const int role = model.roleNames().key("accessibleName");
        QCOMPARE(model.index(0).data(role).toString(), name);
    }

    // The folder's entries given again: the same entries with other times change those rows
    // only, so that the list keeps its place; other entries are a new list.
    void folderEntriesGivenAgain_data() {
        QTest::addColumn<QByteArray>("again");
        QTest::addColumn<int>("resets");
        QTest::addColumn<QList<int>>("changedRows");
        QTest::addColumn<QStringList>("times");
        const QString old = "12 minutes ago";
        // Only the time of b.md differs, so row 2 is the one row that may change.
        QTest::newRow("one time moved")
            << QByteArray(R"([{"name": "box", "type": "folder", "path": "box"},
                {"name": "a.md", "type": "file", "path": "a.md", "last_modified": "OLD"},
                {"name": "b.md", "type": "file", "path": "b.md", "last_modified": "NOW"}])")
            << 0 << QList<int>{2} << QStringList{"", old, "just now"};
        QTest::newRow("the same times")
            << QByteArray(R"([{"name": "box", "type": "folder", "path": "box"},
                {"name": "a.md", "type": "file", "path": "a.md", "last_modified": "OLD"},
                {"name": "b.md", "type": "file", "path": "b.md", "last_modified": "OLD"}])")
            << 0 << QList<int>{} << QStringList{"", old, old};
        QTest::newRow("an entry more")
            << QByteArray(R"([{"name": "box", "type": "folder", "path": "box"},
                {"name": "a.md", "type": "file", "path": "a.md", "last_modified": "OLD"},
                {"name": "b.md", "type": "file", "path": "b.md", "last_modified": "OLD"},
                {"name": "c.md", "type": "file", "path": "c.md"}])")
            << 1 << QList<int>{} << QStringList{"", old, old, ""};
        // The number of entries stays the same, so comparing counts alone would miss the new name.
        QTest::newRow("an entry renamed")
            << QByteArray(R"([{"name": "box", "type": "folder", "path": "box"},
                {"name": "a.md", "type": "file", "path": "a.md", "last_modified": "OLD"},
                {"name": "c.md", "type": "file", "path": "c.md", "last_modified": "NOW"}])")
            << 1 << QList<int>{} << QStringList{"", old, "just now"};
        // Names, types and times all match and only the paths differ, so the path has to be part
        // of what makes two entries the same. Otherwise, another folder's list would open at the
        // old folder's place.
        QTest::newRow("the same names in another folder")
            << QByteArray(R"([{"name": "box", "type": "folder", "path": "x/box"},
                {"name": "a.md", "type": "file", "path": "x/a.md", "last_modified": "OLD"},
                {"name": "b.md", "type": "file", "path": "x/b.md", "last_modified": "OLD"}])")
            << 1 << QList<int>{} << QStringList{"", old, old};
    }

    void folderEntriesGivenAgain() {
        QFETCH(QByteArray, again);
        QFETCH(int, resets);
        QFETCH(QList<int>, changedRows);
        QFETCH(QStringList, times);
        ManualClock clock;
        // The data rows are built before this clock exists, so the times are filled in here: OLD
        // becomes the clock's time less 12 * 60 = 720 seconds, NOW the clock's time itself. As the
        // clock is not advanced, they read "12 minutes ago" and "just now" on every run.
        const auto withTimes = [&clock](QByteArray json) {
            return Json::parse(
                json.replace("OLD",
                             clock.now().addSecs(-12 * 60).toUTC().toString(Qt::ISODate).toUtf8())
                    .replace("NOW", clock.now().toUTC().toString(Qt::ISODate).toUtf8())
                    .toStdString());
        };
        NoteListModel model(clock);
        model.setEntries(withTimes(R"([{"name": "box", "type": "folder", "path": "box"},
                {"name": "a.md", "type": "file", "path": "a.md", "last_modified": "OLD"},
                {"name": "b.md", "type": "file", "path": "b.md", "last_modified": "OLD"}])"));
        // Created after the first list is set, so that the reset it causes is not counted.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const Json entries = withTimes(again);
        model.setEntries(entries);

        QCOMPARE(reset.size(), resets);
        QList<int> rows;
        for (const QList<QVariant>& signal : changed) {
            // Each changed row is reported by itself, so both ends of the range agree. One wide
            // range would also name rows between that did not change.
            QCOMPARE(signal.at(0).toModelIndex().row(), signal.at(1).toModelIndex().row());
            // The accessible name contains the relative time, so the two change together. Naming
            // just these roles spares a view from reading the others again.
            QCOMPARE(
                signal.at(2).value<QList<int>>(),
                QList<int>({NoteListModel::RelativeTimeRole, NoteListModel::AccessibleNameRole}));
            rows << signal.at(0).toModelIndex().row();
        }
        QCOMPARE(rows, changedRows);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row).data(NoteListModel::RelativeTimeRole).toString();
        QCOMPARE(shown, times);
        // What a tap opens is the entry as given last.
        QVERIFY(model.entryAt(model.rowCount() - 1) == entries.back());
    }

    void theDialogFieldsDirection_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("Latin") << "plans" << false;
        QTest::newRow("Hebrew") << "תוכניות" << true;
        QTest::newRow("Arabic after blanks") << "  خطط" << true;
        // The first letter decides, so Hebrew after a Latin "v" does not turn the field.
        QTest::newRow("Latin, then Hebrew") << "v2 תוכניות" << false;
        // Blanks are passed over in the row with Arabic, but a digit is not: it settles the field
        // as left to right, as the ">" in the next row does.
        QTest::newRow("a digit first") << "2024 תוכניות" << false;
        QTest::newRow("a quote of Hebrew") << "> תוכניות" << false;
    }

    void theDialogFieldsDirection() {
        QFETCH(QString, text);
        QFETCH(bool, rightToLeft);
        InputDialogState dialog;
        QSignalSpy direction(&dialog, &InputDialogState::fieldDirectionChanged);
        dialog.field()->setText(text);
        QCOMPARE(dialog.fieldRightToLeft(), rightToLeft);
        // The field starts left to right, so text of that direction must not signal a change and
        // text of the other must do so once.
        QCOMPARE(direction.size(), rightToLeft ? 1 : 0);
        // A new dialog with a name of the other direction turns the field at once.
        dialog.open({"Rename Note", "hint", "Rename", rightToLeft ? "plans.md" : "תוכניות.md"},
                    [] {});
        QCOMPARE(dialog.fieldRightToLeft(), !rightToLeft);
        // An emptied field goes back to left to right, whichever way the last name ran.
        dialog.field()->clear();
        QVERIFY(!dialog.fieldRightToLeft());
    }
};

QTEST_GUILESS_MAIN(TestNotesModels)
#include "test_notes_models.moc"
