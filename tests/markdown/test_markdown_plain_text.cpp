// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Find counts its matches in what a markdown text reads as, without rendering it, and a view
// marks them in its rendered document: both must read the same text, or the view would mark
// another match than the one counted.
#include "markdown/markdown_plain_text.h"
#include "markdown/markdown_renderer.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Gives the text of the whole rendered document. characterCount() includes the separator that ends
// the last block, so the range stops one short of it; an empty document has a count of 1 and
// yields the range 0 to 0. The text is read from the document alone, so the renderer can be local.
QString render(QTextDocument& document, const QString& markdown) {
    MarkdownRenderer renderer;
    renderer.render(document, markdown);
    return MarkdownRenderer::plainText(document, 0, document.characterCount() - 1);
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data appended has
// added. QFETCH finds a column by its name and exact type, so a renamed or retyped column has to
// change in both slots.
class TestMarkdownPlainText : public QObject {
    Q_OBJECT

private slots:
    void readsAsTheRenderedDocument_data() {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("inline markup") << "Some **bold**, *it*, `code` and [a link](http://x)";
        QTest::newRow("soft line break") << "one line\nand the next\n\nanother paragraph";
        QTest::newRow("headings") << "# Title\n\n## Sub title\n\ntext";
        QTest::newRow("lists") << "- one\n- two\n\n3. three\n4. four";
        QTest::newRow("nested list") << "- outer\n  - inner\n- after";
        QTest::newRow("tasks") << "- [ ] open\n- [x] done";
        QTest::newRow("quotes") << "> quoted\n> > deeper\n\nafter";
        QTest::newRow("deep quotes") << "> > > > > > six deep\n\nafter";
        QTest::newRow("code block") << "```\nfirst\r\nsecond\n\nfourth\n```\nafter";
        QTest::newRow("empty code block") << "```\n```";
        QTest::newRow("rule") << "above\n\n---\n\nbelow";
        QTest::newRow("a long word") << QString("x").repeated(300) + " tail";
        // 2000 times 5 characters is 10000, enough for the renderer to spread the paragraph over
        // several text blocks; both readings must still give it without line breaks.
        QTest::newRow("a long paragraph") << QString("word ").repeated(2000);
        QTest::newRow("long code") << "```\n" + QString("code line\n").repeated(300) + "```";
        QTest::newRow("right to left") << "שלום **עולם**\n\n- פריט";
        QTest::newRow("arabic heading") << "# مرحبا\n\nنص";
        // U+2029 is the character Qt itself ends a block with, so inside the source text it must
        // not read as a new paragraph on one side only.
        QTest::newRow("separators in text") << QString("a\u2029b");
    }
    void readsAsTheRenderedDocument() {
        QFETCH(QString, markdown);
        QTextDocument document;
        QCOMPARE(markdownPlainText(markdown), render(document, markdown));
    }

    // Each match is found where the document shows it, in reading order, whatever the renderer
    // put between its letters.
    void matchesAreFoundWhereTheDocumentShowsThem_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("count");
        QTest::newRow("ignoring case") << "Word, word and WORD"
                                       << "word" << 3;
        QTest::newRow("across markup") << "a **bo**ld move"
                                       << "bold" << 1;
        QTest::newRow("in a quote and a list") << "> find me\n\n- find me"
                                               << "find me" << 2;
        QTest::newRow("in code lines") << "```\nkey = 1\nkey = 2\n```"
                                       << "key" << 2;
        // The run is 60 + 6 + 60 = 126 letters without whitespace. The renderer puts a zero-width
        // break after the 64th, which is the "d" of "needle", so the document holds "need", the
        // break, then "le".
        QTest::newRow("across a break in a long word")
            << QString("y").repeated(60) + "needle" + QString("y").repeated(60) << "needle" << 1;
        QTest::newRow("hebrew") << "שלום עולם, שלום"
                                << "שלום" << 2;
        QTest::newRow("none") << "nothing here"
                              << "absent" << 0;
        // Three spellings of one word: a precomposed é, its capital, and an e followed by the
        // combining accent U+0301. Matching has to see past case, accent and the way the accent is
        // encoded.
        QTest::newRow("diacritics") << "Un café, un CAFÉ, une cafe\u0301"
                                    << "cafe" << 3;
        QTest::newRow("accented query") << "a plain cafe"
                                        << "Café" << 1;
        QTest::newRow("hebrew points") << "שָׁלוֹם וְשָׁלוֹם"
                                       << "שלום" << 2;
        QTest::newRow("arabic marks") << "مَرْحَبًا"
                                      << "مرحبا" << 1;
    }
    void matchesAreFoundWhereTheDocumentShowsThem() {
        QFETCH(QString, markdown);
        QFETCH(QString, needle);
        QFETCH(int, count);
        QTextDocument document;
        render(document, markdown);
        // The start and end of a match are positions in the document, not offsets into a stripped
        // string; that is why they can be handed to plainText() below.
        const auto found = findInRenderedText(renderedText(document), needle);
        QCOMPARE(static_cast<int>(found.size()), count);
        // Starts at -1 so that a match at position 0 passes the strictly growing check, which also
        // rules out the same start being reported twice.
        int previous = -1;
        for (const auto& [start, end] : found) {
            QVERIFY(start > previous);
            previous = start;
            // The keys are compared rather than the texts, since a match may differ from the
            // needle in case or marks, as "WORD" does from "word".
            QCOMPARE(searchKey(MarkdownRenderer::plainText(document, start, end)),
                     searchKey(needle));
        }
    }
};

// Creates the application object that fonts and text layout need. The moc output is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestMarkdownPlainText)
#include "test_markdown_plain_text.moc"
