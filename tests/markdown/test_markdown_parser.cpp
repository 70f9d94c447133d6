// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "markdown/markdown_parser.h"
#include "reference_parser.h"
#include "tree_dump.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// The program's allocations through operator new while counting is on.
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationCount{0};

// The counter is shared by the whole program, so calls must not be nested, and allocations of
// other threads during work would be counted too.
long allocationsOf(const auto& work) {
    allocationCount = 0;
    countingAllocations = true;
    work();
    countingAllocations = false;
    return allocationCount;
}

QString dump(const QString& text) {
    return dumpBlocks(MarkdownParser::instance().parse(text));
}

// Markdown-ish noise: single characters of the dialect's alphabet and the multi-character
// openers that the grammar reacts to, so that random texts hit every construct.
QString randomMarkdown(QRandomGenerator& rng, int maxTokens) {
    // Spaces and line feeds appear more than once to raise their odds. The last entry is a
    // character of two UTF-16 units, which shows whether a parser ever splits a pair.
    static const QStringList tokens = {"*",      "_",   "`",       "[",        "]",
                                       "(",      ")",   "!",       "#",        "-",
                                       ">",      "0",   "1",       "7",        "9",
                                       ".",      " ",   " ",       "\t",       "\n",
                                       "\n",     "a",   "b",       "x",        "X",
                                       "h",      "א",   "http://", "https://", "[[",
                                       "]]",     "```", "> ",      "- ",       "- [ ] ",
                                       "- [x] ", "1. ", "  ",      ".md",      "\r",
                                       "\u00A0", "**",  "__",      "***",      "\n\n",
                                       "](",     "## ", "---",     "12. ",     "\xF0\x9F\x98\x80"};
    QString out;
    // bounded excludes its upper limit, hence the + 1; zero tokens, and so an empty text, is a
    // possible result.
    const int count = int(rng.bounded(maxTokens + 1));
    for (int k = 0; k < count; ++k)
        out += tokens[int(rng.bounded(tokens.size()))];
    return out;
}

// Walks with a list of its own, since the deepest quotes of these tests nest further than any
// stack of calls could.
int taskCount(const BlockList& blocks) {
    int n = 0;
    std::vector<const BlockList*> pending{&blocks};
    while (!pending.empty()) {
        // The pointers lead into the tree that the caller holds, so they stay valid for the whole
        // walk. Quotes are taken from the back of the list, which is not reading order but makes
        // no difference to a count.
        const BlockList* list = pending.back();
        pending.pop_back();
        for (const auto& b : *list) {
            if (b->kind() == MarkdownElement::Kind::taskListItem)
                ++n;
            else if (b->kind() == MarkdownElement::Kind::blockquote)
                pending.push_back(&as<BlockquoteElement>(*b).children);
        }
    }
    return n;
}

// Recursion keeps the marks in reading order, which the comparison with the task sources relies
// on. The depth is limited by the short texts it is used on; taskCount is the one for very deep
// trees.
void collectTasks(const BlockList& blocks, std::vector<bool>& checked) {
    for (const auto& b : blocks) {
        if (b->kind() == MarkdownElement::Kind::taskListItem)
            checked.push_back(as<TaskListItemElement>(*b).isChecked);
        else if (b->kind() == MarkdownElement::Kind::blockquote)
            collectTasks(as<BlockquoteElement>(*b).children, checked);
    }
}

} // namespace

// Expected trees come from three places: literal dumps, which both parsers must meet, the
// reference parser for odd and random texts, and a fresh parse for resumed ones. A slot whose name
// ends in _data fills the table that Qt Test runs the slot of the same name over, row by row. The
// remaining slots check task positions, nesting depth and allocations.
class TestMarkdownParser : public QObject {
    Q_OBJECT

private slots:
    // In the expected trees the digit after UL, OL or H is the level, the number after @ is the
    // first number of an ordered list, and T carries its mark in brackets. Neighbouring quoted
    // strings are separate text elements, so the rows also fix where text is split.
    void blocks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tree");
        QTest::newRow("only #") << "#"
                                << "H1[]";
        QTest::newRow("seven #") << "####### x"
                                 << "H7[\"x\"]";
        QTest::newRow("# then letter") << "#a"
                                       << "H1[\"a\"]";
        QTest::newRow("closing # kept") << "## a ##"
                                        << "H2[\"a ##\"]";
        // Headings are recognised on the raw line, unlike bullets and quotes, which may be
        // indented.
        QTest::newRow("indented #") << " # a"
                                    << "P[\" # a\"]";
        QTest::newRow("blank lines only") << "\n \n\t\r\n\u3000"
                                          << "";
        QTest::newRow("quote in quote") << "> > a"
                                        << "Q{Q{P[\"a\"]}}";
        // Removing one marker leaves "> a" and "b". The second line is no longer quoted, so it
        // ends the inner quote and becomes a paragraph of the outer one.
        QTest::newRow("inner quote ends") << "> > a\n> b"
                                          << "Q{Q{P[\"a\"]} P[\"b\"]}";
        QTest::newRow("rule -") << "---"
                                << "HR";
        QTest::newRow("rule * with blanks around") << "  ***\t"
                                                   << "HR";
        QTest::newRow("rule _") << "_____"
                                << "HR";
        QTest::newRow("spaced dashes are an item") << "- - -"
                                                   << "UL0([\"- -\"])";
        QTest::newRow("two dashes") << "--"
                                    << "P[\"--\"]";
        // No rule, since the characters differ, so it is inline text: the star flushes "-" before
        // its emphasis attempt fails, which leaves two text elements.
        QTest::newRow("mixed rule") << "-*-"
                                    << "P[\"-\" \"*-\"]";
        QTest::newRow("rule ends paragraph") << "a\n---"
                                             << "P[\"a\"] HR";
        QTest::newRow("star bullet") << "* a"
                                     << "P[\"* a\"]";
        QTest::newRow("plus bullet") << "+ a"
                                     << "P[\"+ a\"]";
        QTest::newRow("parenthesis number") << "1) a"
                                            << "P[\"1) a\"]";
        QTest::newRow("number at line end") << "1."
                                            << "P[\"1.\"]";
        QTest::newRow("dash tab") << "-\ta"
                                  << "P[\"-\ta\"]";
        QTest::newRow("fence with language") << "```js\ncode\n```trailing\nafter"
                                             << "Code\"code\" P[\"after\"]";
        QTest::newRow("unclosed fence") << "```\na\n\nb"
                                        << "Code\"a\\n\\nb\"";
        QTest::newRow("empty fence") << "```\n```"
                                     << "Code\"\"";
        // An indented fence is paragraph text. Of the three backticks the first two form an empty
        // code span, and the third finds no partner and stays text.
        QTest::newRow("indented fence") << " ```\nx"
                                        << "P[\" \" `\"\" \"` x\"]";
        // Line feeds alone separate lines; a carriage return stays in the text, and the joining
        // space comes after it.
        QTest::newRow("carriage returns") << "a\r\nb\r"
                                          << "P[\"a\r b\r\"]";
        QTest::newRow("code keeps CR") << "```\r\nx\r\n```\r"
                                       << "Code\"x\r\"";
        QTest::newRow("paragraph join") << "a \nb"
                                        << "P[\"a  b\"]";
        // After "- " just three characters are left, one too few for a task.
        QTest::newRow("box without text") << "- [ ]"
                                          << "UL0([\"[ ]\"])";
        QTest::newRow("empty box") << "- [ ] "
                                   << "T[ ][]";
        QTest::newRow("box then word") << "- [x]word"
                                       << "T[x][\"ord\"]";
        QTest::newRow("capital X") << "- [X] a"
                                   << "T[x][\"a\"]";
        QTest::newRow("other mark") << "- [y] a"
                                    << "UL0([\"[y] a\"])";
        QTest::newRow("blank inside list") << "- a\n\n- b"
                                           << "UL0([\"a\"] [\"b\"])";
        // A line without a marker never continues an item; it ends the list.
        QTest::newRow("paragraph after item") << "- a\nb"
                                              << "UL0([\"a\"]) P[\"b\"]";
        // The indents 0, 2, 3, 4 and 0 give the levels 0, 1, 1, 2 and 0. The items b and c share a
        // level but not an indent, so they still form two lists.
        QTest::newRow("levels")
            << "- a\n  - b\n   - c\n    - d\n- e"
            << "UL0([\"a\"]) UL1([\"b\"]) UL1([\"c\"]) UL2([\"d\"]) UL0([\"e\"])";
        QTest::newRow("task absorbed by bullet") << "- a\n- [ ] b"
                                                 << "UL0([\"a\"] [\"[ ] b\"])";
        QTest::newRow("tasks in a row") << "- [ ] a\n- [x] b"
                                        << "T[ ][\"a\"] T[x][\"b\"]";
        // The deeper indent closes the bullet list first, so this line is looked at afresh and its
        // checkbox counts, unlike in the row before.
        QTest::newRow("task after deeper bullet") << "- a\n  - [ ] b"
                                                  << "UL0([\"a\"]) T[ ][\"b\"]";
        QTest::newRow("leading zeros") << "007. x"
                                       << "OL0@7([\"x\"])";
        // The first list has two items starting at 1, so the deeper one starts at 3 although it
        // says 1, and the last one starts at 4.
        QTest::newRow("numbering continues")
            << "1. a\n2. b\n   1. c\n3. d"
            << "OL0@1([\"a\"] [\"b\"]) OL1@3([\"c\"]) OL0@4([\"d\"])";
        // The block before "5. b" is a task and not an ordered list, so the written number is
        // used.
        QTest::newRow("numbering restarts after task")
            << "1. a\n- [ ] t\n5. b"
            << "OL0@1([\"a\"]) T[ ][\"t\"] OL0@5([\"b\"])";
        QTest::newRow("numbering restarts after bullet")
            << "3. a\n- b\n5. c"
            << "OL0@3([\"a\"]) UL0([\"b\"]) OL0@5([\"c\"])";
        // The paragraph ends the run of lists, and with it the numbering.
        QTest::newRow("new run") << "3. a\n\nx\n\n3. b"
                                 << "OL0@3([\"a\"]) P[\"x\"] OL0@3([\"b\"])";
        // Twenty nines exceed the largest signed 64-bit value, so the first line is a paragraph.
        // The second line is a valid item and ends it.
        QTest::newRow("number beyond 64 bits") << "99999999999999999999. x\n1. y"
                                               << "P[\"99999999999999999999. x\"] OL0@1([\"y\"])";
        // Continuing after the largest value wraps around to the smallest, and both parsers have
        // to agree on that.
        QTest::newRow("largest number")
            << "9223372036854775807. a\n  1. b"
            << "OL0@9223372036854775807([\"a\"]) OL1@-9223372036854775808([\"b\"])";
        QTest::newRow("overflowing item does not end a paragraph")
            << "a\n99999999999999999999. b"
            << "P[\"a 99999999999999999999. b\"]";
        QTest::newRow("gt without space") << ">a"
                                          << "P[\">a\"]";
        // ">" without a space behind it is neither a quote line nor blank, so it closes the first
        // quote and stands as a paragraph until the next quote line.
        QTest::newRow("lone gt") << "> a\n>\n> b"
                                 << "Q{P[\"a\"]} P[\">\"] Q{P[\"b\"]}";
        QTest::newRow("blank inside quote") << "> a\n\n> b"
                                            << "Q{P[\"a\"] P[\"b\"]}";
        QTest::newRow("two blanks end quote") << "> a\n\n\n> b"
                                              << "Q{P[\"a\"]} Q{P[\"b\"]}";
        // The blank last line has no quoted line after it, so it stays outside the quote.
        QTest::newRow("blank at end of quote") << "> a\n "
                                               << "Q{P[\"a\"]}";
        QTest::newRow("indented quote") << "  > a"
                                        << "Q{P[\"a\"]}";
        // The fence inside the quote is never closed and runs to the end of the quote's own text.
        QTest::newRow("blocks in quote") << "> - a\n> ```\n> c"
                                         << "Q{UL0([\"a\"]) Code\"c\"}";
        QTest::newRow("task in quote") << "> - [x] a"
                                       << "Q{T[x][\"a\"]}";
        QTest::newRow("quote ends paragraph") << "a\n> b\nc"
                                              << "P[\"a\"] Q{P[\"b\"]} P[\"c\"]";
        QTest::newRow("hebrew") << "# שלום\nעולם"
                                << "H1[\"שלום\"] P[\"עולם\"]";
    }
    // Both parsers are held to the same literal, so a mistake they share cannot pass for
    // agreement.
    void blocks() {
        QFETCH(QString, text);
        QFETCH(QString, tree);
        QCOMPARE(dump(text), tree);
        QCOMPARE(dumpBlocks(reference::parse(text)), tree);
    }

    void inlines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tree");
        QTest::newRow("unclosed *") << "*a"
                                    << "\"*a\"";
        // The text before a marker is flushed ahead of the attempt, so a failed one leaves two
        // text elements instead of one.
        QTest::newRow("pending closed before attempt") << "a*b"
                                                       << "\"a\" \"*b\"";
        QTest::newRow("unclosed backtick") << "`a"
                                           << "\"`a\"";
        QTest::newRow("empty code span") << "``"
                                         << "`\"\"";
        // There are no longer fences for code spans: a backtick pairs with the very next one, so
        // the doubled ones are two empty spans around plain text.
        QTest::newRow("double backticks") << "``a``"
                                          << "`\"\" \"a\" `\"\"";
        QTest::newRow("italic in bold") << "**a *b* c**"
                                        << "**[\"a \" *[\"b\"] \" c\"]";
        // An opening single star accepts the first star of a longer run, so no bold text arises
        // and the pieces become three italics.
        QTest::newRow("bold in italic") << "*a **b** c*"
                                        << "*[\"a \"] *[\"b\"] *[\" c\"]";
        // Four markers are too many. One becomes text, the other three open, and three of the
        // closing four are used, which leaves one over.
        QTest::newRow("four stars") << "****a****"
                                    << "\"*\" ***[\"a\"] \"*\"";
        // Three markers find no run of three to close them. After one has become text, the
        // remaining two match the closing pair.
        QTest::newRow("three open two close") << "***a**"
                                              << "\"*\" **[\"a\"]";
        // Underscores inside words count like any others. The last one has nothing to close it and
        // is split from "b" by the flush before its attempt.
        QTest::newRow("underscores") << "_a_b_"
                                     << "*[\"a\"] \"b\" \"_\"";
        QTest::newRow("markers do not mix") << "*a_b*"
                                            << "*[\"a\" \"_b\"]";
        QTest::newRow("inside words") << "x*y*z"
                                      << "\"x\" *[\"y\"] \"z\"";
        QTest::newRow("space before paren") << "[a] (b)"
                                            << "\"[a] (b)\"";
        QTest::newRow("bracket in label") << "[a]b](c)"
                                          << "\"[a]b](c)\"";
        QTest::newRow("link") << "a [b](c) d"
                              << "\"a \" L<c>[\"b\"] \" d\"";
        QTest::newRow("link label parsed") << "[**b**](u)"
                                           << "L<u>[**[\"b\"]]";
        // The target ends at the first ")", whatever stands before it, so the inner bracket is
        // part of the target.
        QTest::newRow("first paren closes") << "[a](b [c](d)"
                                            << "L<b [c](d>[\"a\"]";
        QTest::newRow("no closing paren") << "[a](b"
                                          << "\"[a](b\"";
        QTest::newRow("image is text") << "![a](b)"
                                       << "\"!\" L<b>[\"a\"]";
        // Nothing follows the slashes at the end of the text, so no attempt is made and the text
        // stays in one piece.
        QTest::newRow("address at end") << "see http://"
                                        << "\"see http://\"";
        QTest::newRow("address keeps dot")
            << "go to https://a.b/c. now"
            << "\"go to \" L<https://a.b/c.>[\"https://a.b/c.\"] \" now\"";
        QTest::newRow("address inside word") << "xhttp://y"
                                             << "\"x\" L<http://y>[\"http://y\"]";
        QTest::newRow("address stops at bracket") << "http://a)b"
                                                  << "L<http://a>[\"http://a\"] \")b\"";
        // Here a character does follow, so the attempt is made and "x" flushed, but a space cannot
        // belong to an address and the rest stays text.
        QTest::newRow("nothing after slashes") << "xhttp:// y"
                                               << "\"x\" \"http:// y\"";
        QTest::newRow("address inside link") << "[x](http://a.b)"
                                             << "L<http://a.b>[\"x\"]";
        // The label is empty once "!" is gone, yet its text element is still created; the rule
        // that empty pending text is dropped does not apply to labels.
        QTest::newRow("embed alone") << "[[!]]"
                                     << "L<!>[\"\"]";
        QTest::newRow("embed") << "[[!Pic One.png]]"
                               << "L<!Pic One.png>[\"Pic One.png\"]";
        QTest::newRow("wiki") << "[[My Note]]"
                              << "L<my-note.md>[\"My Note\"]";
        QTest::newRow("wiki with MD") << "[[Notes.MD]]"
                                      << "L<notes.md>[\"Notes.MD\"]";
        QTest::newRow("wiki label not parsed") << "[[*a*]]"
                                               << "L<*a*.md>[\"*a*\"]";
        // An empty name is refused. The first bracket becomes text, and the flush before trying
        // the second splits it from the rest.
        QTest::newRow("empty wiki") << "[[]]"
                                    << "\"[\" \"[]]\"";
        QTest::newRow("unclosed wiki") << "[[a]"
                                       << "\"[\" \"[a]\"";
        QTest::newRow("failed wiki leaves link") << "[[x](y)"
                                                 << "\"[\" L<y>[\"x\"]";
        // The scan moves by UTF-16 units, so both halves of the emoji have to reach the same text
        // element.
        QTest::newRow("surrogates stay whole") << "😀*a*"
                                               << "\"😀\" *[\"a\"]";
    }
    void inlines() {
        QFETCH(QString, text);
        QFETCH(QString, tree);
        QCOMPARE(dumpInlines(MarkdownParser::instance().parseInline(text)), tree);
        QCOMPARE(dumpInlines(reference::parseInline(text)), tree);
    }

    // The fast parser gives exactly the reference's trees.
    void sameAsReference_data() {
        // No expected tree is listed, because the reference parser supplies it; a row needs just a
        // text worth comparing.
        QTest::addColumn<QString>("text");
        const QStringList tricky = {
            "***a*b**c***",
            "*_*_*_a_*_*_*",
            "**a**b**",
            "__a_b__c_",
            "*a**b*",
            "***a***b***",
            "`a``b`c`",
            "[a](b)[c](d",
            "[[a]][[b]]]]",
            "[[[a]]]",
            "[a]([b](c))",
            "[x]](y)",
            "https://a*b*c",
            "hhttps://x",
            "> a\n>  > b\n\n> c\n\n\n> d",
            "> ```\n> code\nrest",
            "- a\n- b\n  1. c\n  2. d\n- [ ] e\n- f\n- [x] g",
            "1. a\n\n\n2. b\n  - c\n3. d",
            "#\n##\n###a\n# # #",
            "a\n#b\nc\n- d\ne\n1. f\ng\n```\nh",
            "- [ ]\n- [ ] \n- [x]",
            "\t- a\n\t\t- b\n  \t- c",
            "\u00A0- a\n\u3000> b\n\uFEFF1. c",
            "1.\ta\n2.\u2003b",
            "> - [ ] a\n> > - [x] b\n- [ ] c",
            QString(300, '*') + "a" + QString(299, '*'),
            QString(200, '[') + QString(200, ']'),
            QString(100, '`') + "x",
            QString("_a").repeated(200),
            QString("[a](").repeated(100),
            QString("> ").repeated(50) + "x\n" + QString("> ").repeated(49) + "y",
        };
        // The text is cut to 40 characters for the row's name alone; the whole text is stored as
        // the data.
        for (const auto& t : tricky)
            QTest::newRow(qPrintable(t.left(40))) << t;
    }
    void sameAsReference() {
        QFETCH(QString, text);
        QCOMPARE(dump(text), dumpBlocks(reference::parse(text)));
    }

    void sameAsReferenceOnRandomTexts() {
        // The fixed seed gives the same texts in every run, so a failing round can be repeated.
        QRandomGenerator rng(20240307);
        for (int round = 0; round < 20000; ++round) {
            // One round in ten may use up to 400 tokens, while the others stay at 60 to keep the
            // slow reference affordable.
            const QString text = randomMarkdown(rng, round % 10 == 0 ? 400 : 60);
            const QString fast = dump(text);
            const QString slow = dumpBlocks(reference::parse(text));
            // Percent-encoding makes invisible characters readable in the message. The three
            // strings go into a single arg call because that replaces their markers in one pass;
            // with separate calls a "%20" in the encoded text would itself be taken for a marker.
            if (fast != slow)
                QFAIL(qPrintable(
                    QString("round %1, text %2\nfast %3\nslow %4")
                        .arg(round)
                        .arg(QString::fromLatin1(text.toUtf8().toPercentEncoding()), fast, slow)));
        }
    }

    // Resuming at the last checkpoint that a change left alone gives the tree of a fresh parse.
    void resumeFromCheckpointOnRandomEdits() {
        QRandomGenerator rng(7);
        const auto& parser = MarkdownParser::instance();
        for (int round = 0; round < 5000; ++round) {
            const QString before = randomMarkdown(rng, 80);
            QString after = before;
            const int cut = int(rng.bounded(before.size() + 1));
            // Even rounds append to the text and odd ones insert at a random place. The added
            // piece may be empty, so resuming on an unchanged text is covered as well.
            if (round % 2 == 0)
                after = before + randomMarkdown(rng, 6);
            else
                after = before.left(cut) + randomMarkdown(rng, 6) + before.mid(cut);

            MarkdownDocument document;
            std::vector<ParseCheckpoint> checkpoints;
            // A default checkpoint stands for the start, so this is a complete parse that also
            // records where later ones may resume.
            parser.parseFrom(before, ParseCheckpoint{}, document, &checkpoints);

            // The length of the common beginning tells how much of the old text still holds. It
            // may reach past the cut if the inserted piece happens to begin like the text it
            // pushes back.
            qsizetype common = 0;
            while (common < before.size() && common < after.size() &&
                   before[common] == after[common])
                ++common;
            std::size_t keep = 0;
            for (std::size_t k = 0; k < checkpoints.size(); ++k) {
                // A checkpoint can be reused just when all the text up to its seenEnd is
                // unchanged. The loop does not stop early, so the last one that qualifies is kept.
                if (checkpoints[k].seenEnd <= common)
                    keep = k;
            }
            checkpoints.resize(keep + 1);
            // Blocks and tasks recorded after the checkpoint come from the old text and must go
            // before parsing resumes, or they would stand in the document next to their new
            // versions.
            document.blocks.resize(checkpoints.back().blockCount);
            document.taskItems.resize(checkpoints.back().taskCount);
            parser.parseFrom(after, checkpoints.back(), document, &checkpoints);

            const auto fresh = parser.parseDocument(after);
            QCOMPARE(dumpBlocks(document.blocks), dumpBlocks(fresh.blocks));
            // Comparing the trees is not enough, since the dump shows a task's mark but not its
            // line and column.
            QCOMPARE(document.taskItems, fresh.taskItems);
        }
    }

    void taskItemSources() {
        const QString text = "- [ ] a\n> - [x] b\n```\n- [ ] c\n```\n- d\n- [ ] e\n  > > - [X] f";
        const auto document = MarkdownParser::instance().parseDocument(text);
        const std::vector<TaskItemSource> expected = {{0, 3}, {1, 5}, {7, 9}};
        QCOMPARE(document.taskItems, expected);
        QCOMPARE(taskItemSource(text, 2)->line, 7);
        // Three tasks have the indices 0 to 2, so 3 and -1 lie just outside and have to give an
        // empty result.
        QVERIFY(!taskItemSource(text, 3));
        QVERIFY(!taskItemSource(text, -1));
    }

    // Every checkbox's source names its own line, with its own mark, in reading order.
    void taskItemSourcesOnRandomTexts() {
        QRandomGenerator rng(99);
        for (int round = 0; round < 5000; ++round) {
            const QString text = randomMarkdown(rng, 80);
            const auto document = MarkdownParser::instance().parseDocument(text);
            const QStringList lines = text.split('\n');
            std::vector<bool> checked;
            collectTasks(document.blocks, checked);
            // Comes before the loop because the loop indexes both lists with the same k.
            QCOMPARE(document.taskItems.size(), checked.size());
            int previous = -1;
            for (std::size_t k = 0; k < checked.size(); ++k) {
                const auto& source = document.taskItems[k];
                // The order has to be strict, as a line can hold at most one checkbox.
                QVERIFY(source.line > previous);
                previous = source.line;
                const QChar mark = lines[source.line][source.markColumn];
                // Both "x" and "X" count as checked, so the mark is compared with a space.
                QCOMPARE(mark != ' ', bool(checked[k]));
                QCOMPARE(lines[source.line][source.markColumn - 1], QChar('['));
            }
        }
    }

    // A quote nested far deeper than any stack allows is parsed, walked and freed.
    void deeplyNestedQuote() {
        // The text has two characters for each level and one more, 400001 in all. The tree is
        // freed when blocks goes out of scope, so its destruction is tested too.
        const int depth = 200000;
        const auto blocks = MarkdownParser::instance().parse(QString("> ").repeated(depth) + "x");
        // A plain pointer goes down one level at a time while blocks keeps the tree alive. A
        // recursive walk such as collectTasks would need a stack frame per level.
        const BlockElement* block = blocks.front().get();
        for (int k = 0; k < depth; ++k) {
            QCOMPARE(block->kind(), MarkdownElement::Kind::blockquote);
            const auto& children = as<BlockquoteElement>(*block).children;
            QCOMPARE(children.size(), std::size_t(1));
            block = children.front().get();
        }
        QCOMPARE(block->kind(), MarkdownElement::Kind::paragraph);
        QCOMPARE(taskCount(blocks), 0);
    }

    // A level of nesting allocates its quote element and the list that holds its child, and
    // nothing else: the state of the open quotes lives in pools that all of them share (the
    // pools' growth adds a few allocations in all). With a state of their own, four allocations a
    // level, deep quotes parsed at half the speed.
    void nestingAllocatesOnlyTheQuotes() {
        const auto allocationsAt = [](int depth) {
            // Built before counting starts, so that the test's own text is not part of the result.
            const QString text = QString("> ").repeated(depth) + "x";
            return allocationsOf([&] { MarkdownParser::instance().parse(text); });
        };
        // Subtracting the smaller run cancels the costs that do not depend on depth and leaves
        // those of 4000 levels.
        const double perLevel = double(allocationsAt(5000) - allocationsAt(1000)) / 4000;
        // Two allocations a level are expected, and the half leaves room for the growth of the
        // pools. One more allocation per level would give at least 3 and fail.
        QVERIFY2(perLevel < 2.5, qPrintable(QString::number(perLevel) + " per level"));
    }
};

// Replaces the global operator for the whole test program, including the array form, which by
// default calls this one. Memory taken straight from malloc is not counted.
void* operator new(std::size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed))
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for size 0, while operator new has to return a valid pointer, hence
    // the one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Has to be replaced together with operator new, because the memory comes from malloc and must go
// back through free.
void operator delete(void* p) noexcept {
    std::free(p);
}

// The compiler may call this form when it knows the size, so it has to free in the same way.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

// Defines a main without a GUI application. The generated moc file is included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMarkdownParser)
#include "test_markdown_parser.moc"
