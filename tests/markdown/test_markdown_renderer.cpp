// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "markdown/markdown_renderer.h"
#include "markdown/text_direction.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Finds the first block whose whole text is equal, so the caller has to spell out the bullets,
// boxes and invisible marks that the renderer adds. Without a match the block returned is invalid,
// which callers check with isValid().
QTextBlock blockWithText(const QTextDocument& document, const QString& text) {
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (b.text() == text)
            return b;
    }
    return {};
}

// The innermost frame around the block: for a block in a quote's cell this is the quote's table
// itself, and outside of any quote it is the document's root frame.
QTextFrame* frameOf(const QTextBlock& block) {
    return QTextCursor(block).currentFrame();
}

// The fragments of a block as (text, format) pairs.
std::vector<std::pair<QString, QTextCharFormat>> fragments(const QTextBlock& block) {
    // A fragment is a run of characters in one format, so the number of pairs also tells how often
    // the format changes. An empty block gives an empty list.
    std::vector<std::pair<QString, QTextCharFormat>> out;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        out.emplace_back(it.fragment().text(), it.fragment().charFormat());
    return out;
}

// Lists the anchors as "href=text" in document order. The entries are made per fragment, so a link
// whose text changes format midway would show up once for each of its runs.
std::vector<QString> anchors(const QTextDocument& document) {
    std::vector<QString> out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (const auto& [text, format] : fragments(b)) {
            if (format.isAnchor())
                out.push_back(format.anchorHref() + "=" + text);
        }
    }
    return out;
}

QString render(const QString& markdown, QTextDocument& document,
               MarkdownRenderer* renderer = nullptr) {
    MarkdownRenderer own;
    (renderer ? *renderer : own).render(document, markdown);
    // Unlike MarkdownRenderer::plainText(), toPlainText() keeps the renderer's zero-width breaks,
    // bullets and box glyphs, so tests can check for them.
    return document.toPlainText();
}

// A block's formats, without the index that ties a frame's first block to its frame: that
// number counts the frames the document ever held.
std::pair<QTextBlockFormat, QTextCharFormat> formats(const QTextBlock& block) {
    QTextCharFormat charFormat = block.charFormat();
    charFormat.clearProperty(QTextFormat::ObjectIndex);
    return {block.blockFormat(), charFormat};
}

// Where two documents differ, in their html and in the formats of each block (an empty block's
// formats do not all show in the html); empty when they are the same.
QString difference(const QTextDocument& kept, const QTextDocument& fresh) {
    if (kept.toHtml() != fresh.toHtml())
        return "html:\n" + kept.toHtml() + "\nfresh:\n" + fresh.toHtml();
    if (kept.blockCount() != fresh.blockCount())
        return "block count";
    // The two blocks advance in step and only `a` is tested for the end; the equal block counts
    // checked above keep `b` valid for as long as `a` is.
    for (QTextBlock a = kept.begin(), b = fresh.begin(); a.isValid(); a = a.next(), b = b.next()) {
        if (formats(a) != formats(b))
            return "formats of block " + QString::number(a.blockNumber());
    }
    return {};
}

// Where the layout puts the document, each of its blocks and each of its frames, in reading order.
QList<QRectF> geometry(QTextDocument& document) {
    // Asking for the layout creates it if the document has none yet, which
    // aRenderIsLaidOutInOnePass relies on after it has dropped one.
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // The size of the whole document comes first, so a difference in total height shows up before
    // those of single blocks.
    QList<QRectF> out{QRectF(QPointF(), layout->documentSize())};
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        out << layout->blockBoundingRect(b);
    // A lambda has no name to call itself by, so it is passed to itself as `self`. The return type
    // is written out because the recursive call needs it before it could be deduced.
    const auto addFrames = [&](const auto& self, QTextFrame* frame) -> void {
        out << layout->frameBoundingRect(frame);
        for (QTextFrame* child : frame->childFrames())
            self(self, child);
    };
    addFrames(addFrames, document.rootFrame());
    return out;
}

// Picks one piece of markdown at random. Many pieces only open or close a construct, such as a
// lone fence, bracket or underscore, so a text built from them passes through unfinished and oddly
// nested states, as a text does while it is being streamed.
QString randomReplyPiece(QRandomGenerator& rng) {
    static const QStringList pieces = {
        "word ",   "*em* ", "**bold** ", "`code` ",     "[link](u) ",  "\n",    "\n\n",
        "# ",      "## ",   "- ",        "- [ ] ",      "1. ",         "> ",    "```",
        "\n```\n", "---\n", "  ",        "[[Note]] ",   "http://a.b ", "שלום ", "_",
        "*",       "[",     "\r\n",      "> - [x] t\n", "2. "};
    return pieces[int(rng.bounded(pieces.size()))];
}

} // namespace

// The tests fall into two groups. Some render once and look at blocks, formats, frames and anchors
// through the helpers above. The others render several texts into one kept document and use
// difference() to require the same result as a fresh render of the last text. The renderer's state
// from one render to the next, such as link lists, checkbox states and the full-width flag, is
// checked along with them.
class TestMarkdownRenderer : public QObject {
    Q_OBJECT

private slots:
    void headingsAndParagraphs() {
        QTextDocument document;
        MarkdownTheme theme;
        theme.baseStyle.setForeground(QColor("#123456"));
        theme.textScale = 1.5;
        MarkdownRenderer renderer(theme);
        renderer.render(document, "# One\n###### Six\n####### Seven\nplain *it* **bo** ***bi***");
        const auto one = blockWithText(document, "One");
        // A size of 42 at a scale of 1.5 means that a first-level heading is 28 unscaled. The size
        // is on the block's character format, while the weight is read from the text's own
        // fragment.
        QCOMPARE(one.charFormat().intProperty(QTextFormat::FontPixelSize), 42);
        QCOMPARE(one.begin().fragment().charFormat().fontWeight(), 700);
        // 13 * 1.5 is 19.5, which qRound takes up to 20.
        QCOMPARE(blockWithText(document, "Six")
                     .begin()
                     .fragment()
                     .charFormat()
                     .intProperty(QTextFormat::FontPixelSize),
                 qRound(13 * 1.5));
        // Seven marks are one more than a heading has levels: the marks still go, but the text
        // gets no heading size or weight. Its colour is not the base style's either, unlike the
        // paragraph checked below.
        const auto seven = blockWithText(document, "Seven").begin().fragment().charFormat();
        QVERIFY(!seven.hasProperty(QTextFormat::FontPixelSize));
        QVERIFY(!seven.hasProperty(QTextFormat::FontWeight));
        QCOMPARE(seven.foreground().color(), QColor(0, 0, 0, 222));

        // The six runs are "plain ", "it", a space, "bo", a space and "bi", so the styled words
        // are at the odd indexes 1, 3 and 5.
        const auto parts = fragments(blockWithText(document, "plain it bo bi"));
        QCOMPARE(parts.size(), std::size_t(6));
        QCOMPARE(parts[0].second.foreground().color(), QColor("#123456"));
        QVERIFY(parts[1].second.fontItalic() && parts[1].second.fontWeight() != 700);
        QVERIFY(!parts[3].second.fontItalic() && parts[3].second.fontWeight() == 700);
        QVERIFY(parts[5].second.fontItalic() && parts[5].second.fontWeight() == 700);
    }

    void codeQuoteRuleAndLists() {
        QTextDocument document;
        MarkdownTheme theme;
        theme.ruleColor = QColor("#AA0000");
        MarkdownRenderer renderer(theme);
        // One text puts the blocks directly against each other, without blank lines, so each also
        // has to end where the next one starts. The carriage return after "int a;" must not reach
        // the code.
        renderer.render(document,
                        "```\nint a;\r\n  b\n```\n> q\n> > inner\n---\n- x\n  - y\n3. n\n4. m");

        // Code: its lines in a block on the box's background, apart by line breaks, in no frame
        // of its own, between two empty blocks of that background; a space 12 wide takes the
        // first line in, the others start at the margin.
        const QColor codeBackground(0xF5, 0xF5, 0xF5);
        const QTextBlock code = blockWithText(document, "\u00A0int a;\u2028  b");
        QVERIFY(code.isValid());
        QCOMPARE(frameOf(code), document.rootFrame());
        QCOMPARE(code.blockFormat().leftMargin(), 12.0);
        // The margin of 12 and the indent of -12 start the first line at 0, from where the wide
        // space brings its text level with the lines after it.
        QCOMPARE(code.blockFormat().textIndent(), -12.0);
        QCOMPARE(code.begin().fragment().charFormat().fontLetterSpacing(), 12.0);
        QCOMPARE(code.charFormat().background().color(), codeBackground);
        QCOMPARE(code.charFormat().fontFamilies().toStringList(), QStringList{"monospace"});
        // The reading drops the leading wide space and turns the U+2028 between the lines into a
        // newline. A block's length includes its separator, hence the -1.
        QCOMPARE(MarkdownRenderer::plainText(document, code.position(),
                                             code.position() + code.length() - 1),
                 "int a;\n  b");
        for (const QTextBlock& pad : {code.previous(), code.next()}) {
            QVERIFY(pad.text().isEmpty());
            QCOMPARE(pad.charFormat().background().color(), codeBackground);
        }

        // A quote is a table of one row: the first cell is the coloured bar, the second holds the
        // quoted blocks. A nested quote is another such table inside the second cell.
        auto* quote = qobject_cast<QTextTable*>(frameOf(blockWithText(document, "q")));
        QVERIFY(quote);
        QCOMPARE(quote->columns(), 2);
        QCOMPARE(quote->cellAt(0, 0).format().background().color(), QColor(0xE0, 0xE0, 0xE0));
        auto* inner = qobject_cast<QTextTable*>(frameOf(blockWithText(document, "inner")));
        QVERIFY(inner && inner != quote);
        QCOMPARE(inner->parentFrame(), quote);
        // The quote is the only frame of the document.
        QCOMPARE(document.rootFrame()->childFrames(), QList<QTextFrame*>{quote});

        // The rule: a block that the text view underlines in the rule colour.
        std::vector<QColor> rules;
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
                rules.push_back(b.blockFormat().background().color());
        }
        QCOMPARE(rules, std::vector<QColor>{QColor("#AA0000")});

        // Each list level adds 20 to the margin: "x" is at level one, "y" below it at 40. The
        // bullet is part of the block's text, which is why it has to be in the text searched for.
        QCOMPARE(blockWithText(document, "• x").blockFormat().leftMargin(), 20.0);
        QCOMPARE(blockWithText(document, "• y").blockFormat().leftMargin(), 40.0);
        // The numbers are those of the source: a list that starts at 3 goes on with 4 and is not
        // counted from 1.
        QVERIFY(blockWithText(document, "3. n").isValid());
        QVERIFY(blockWithText(document, "4. m").isValid());
    }

    void linksEmbedsAndSelection() {
        QTextDocument document;
        MarkdownTheme theme;
        QTextCharFormat linkStyle;
        linkStyle.setForeground(QColor("#00AA00"));
        theme.linkStyle = linkStyle;
        MarkdownRenderer renderer(theme);
        renderer.render(document, "See [the plan](plans/q3.md) and [[!pic.png]] or http://x.y now");
        // An anchor's address is its kind and an index into linkUrls(). Links and embeds share one
        // count, so the embed between two links takes 1 and the second link 2.
        QCOMPARE(anchors(document),
                 (std::vector<QString>{"link:0=the plan", "embed:1=pic.png", "link:2=http://x.y"}));
        // The url of an embed keeps its exclamation mark, here "!pic.png", while the text shown
        // for it is "pic.png".
        QCOMPARE(renderer.linkUrls(),
                 (std::vector<QString>{"plans/q3.md", "!pic.png", "http://x.y"}));
        // The runs are "See ", the link, " and ", the embed and so on, which puts the link at
        // index 1 and the embed at 3. The embed has a colour of its own, not the theme's link
        // style.
        const auto parts = fragments(document.begin());
        QCOMPARE(parts[1].second.foreground().color(), QColor("#00AA00"));
        QCOMPARE(parts[3].second.foreground().color(), QColor(0xF4, 0x43, 0x36));
        QCOMPARE(renderer.anchor("embed:1")->kind, MarkdownAnchor::Kind::embed);
        // anchor() looks up the generated address, not the url it stands for, so a url finds
        // nothing.
        QVERIFY(!renderer.anchor("plans/q3.md"));

        // Link text is part of what a selection copies.
        QTextCursor cursor(&document);
        // Position 4 is just past "See ", so the selection starts with the first letter of the
        // link.
        cursor.setPosition(4);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        QCOMPARE(cursor.selection().toPlainText(), "the plan and pic.png or http://x.y now");
    }

    // A run without whitespace longer than any word gets zero-width break opportunities, also
    // across changes of format and in code; selected text reads past them and past the marks
    // and glyphs the renderer adds.
    void longRunsCanBreakAndSelectionReadsPastOwnMarks() {
        QTextDocument document;
        const QString word = QString("x").repeated(64);
        const QString markdown = word + "abc *" + QString("y").repeated(100) + "*" +
                                 QString("z").repeated(100) + "\n\n```\n" + word + word +
                                 "\n```\n- [x] done **now**";
        render(markdown, document);
        const QString all = document.toPlainText();
        // One break falls in the 67 characters of the first run. The 100 y and 100 z make a single
        // run of 200 despite the change of format, with breaks after 64, 128 and 192. The code's
        // 128 get one after 64 and none at their end.
        QCOMPARE(all.count(u'\u200B'), 1 + 3 + 1);
        QVERIFY(all.startsWith(word + "\u200Babc "));
        // The box glyph before "done" is left out, and the empty blocks around the code add no
        // blank lines.
        QCOMPARE(MarkdownRenderer::plainText(document, 0, document.characterCount()),
                 word + "abc " + QString("y").repeated(100) + QString("z").repeated(100) + "\n" +
                     word + word + "\ndone now");

        render("שלום [קישור](https://a.example) סוף\n\n---\n\n> ציטוט", document);
        // The ends are given in reverse, as a selection dragged backwards would give them, and the
        // text still reads forwards. The rule leaves no blank line behind, nor the direction marks
        // any character.
        QCOMPARE(MarkdownRenderer::plainText(document, document.characterCount(), 0),
                 "שלום קישור סוף\nציטוט");
    }

    void textStaysText() {
        QTextDocument document;
        const QString markdown = "<b>bold?</b> &amp; <img src=x>\u2029end";
        // Tags and entities are inserted as text, never read as HTML. The U+2029 turns into a
        // space; kept as it is, it would start a second block.
        QCOMPARE(render(markdown, document), "<b>bold?</b> &amp; <img src=x> end");
        QCOMPARE(document.blockCount(), 1);
        render("a\r\nb\r\n```\r\nc\r\n```", document);
        // In a paragraph a carriage return reads as a space, and so does the soft line break: "a"
        // and "b" are two spaces apart, and one more follows "b". The code line loses its carriage
        // return.
        QCOMPARE(MarkdownRenderer::plainText(document, 0, document.characterCount()), "a  b \nc");
    }

    void checkboxes() {
        QTextDocument document;
        MarkdownRenderer renderer;
        // Boxes are numbered in reading order through quotes and lists alike. The one inside the
        // fence is code and not counted, which leaves three.
        const QString note = "- [ ] one *a*\n> - [x] two\n- [x] three\n```\n- [ ] code\n```";
        // The states go by box index and are set before the render that draws them. One entry
        // overrides box 0 alone, so the unticked "one" is shown ticked.
        renderer.setCheckboxStates(std::vector<bool>{true});
        renderer.render(document, note);
        const auto& boxes = renderer.checkboxes();
        QCOMPARE(boxes.size(), std::size_t(3));
        QCOMPARE(boxes[0].plainText, "one a");
        QCOMPARE(boxes[0].shownChecked, true); // overridden
        QCOMPARE(boxes[1].shownChecked, true); // past the overrides: its source
        // Lines and columns count from 0. In "> - [x] two" the x is at column 5, so the source
        // points at the mark between the brackets and not at the start of the item.
        QCOMPARE(boxes[1].source, (TaskItemSource{1, 5}));
        QCOMPARE(boxes[2].source.line, 2);
        QCOMPARE(anchors(document), (std::vector<QString>{"checkbox:0=\u2611", "checkbox:1=\u2611",
                                                          "checkbox:2=\u2611"}));

        // Four states for three boxes: the first three untick them against their source, and the
        // fourth has no box to apply to.
        renderer.setCheckboxStates(std::vector<bool>{false, false, false, true});
        renderer.render(document, note);
        QCOMPARE(anchors(document), (std::vector<QString>{"checkbox:0=\u2610", "checkbox:1=\u2610",
                                                          "checkbox:2=\u2610"}));
        // Without a value there are no overrides. The text rendered next has no boxes, so the list
        // of the previous render has to be gone as well.
        renderer.setCheckboxStates(std::nullopt);
        renderer.render(document, "no boxes");
        QVERIFY(renderer.checkboxes().empty());
        QVERIFY(anchors(document).empty());
    }

    void rightToLeft() {
        QTextDocument document;
        MarkdownRenderer renderer;
        renderer.render(document, "# כותרת\nשלום world\n- פריט\n```\ncode\n```");
        QVERIFY(renderer.isRtl());
        // Headings and paragraphs that read from right to left start with the mark U+200F, also
        // when they go on in Latin letters. A list item has no such mark, as the lookup of "•
        // פריט" below shows.
        for (const QString& text : {QString("\u200Fכותרת"), QString("\u200Fשלום world")}) {
            const auto block = blockWithText(document, text);
            QVERIFY2(block.isValid(), qPrintable(text));
            QCOMPARE(block.blockFormat().layoutDirection(), Qt::RightToLeft);
        }
        const auto item = blockWithText(document, "• פריט");
        QCOMPARE(item.blockFormat().layoutDirection(), Qt::RightToLeft);
        // The list indent of 20 moves to the right margin, the side on which such an item starts.
        QCOMPARE(item.blockFormat().rightMargin(), 20.0);
        const auto code = blockWithText(document, "\u00A0code");
        QCOMPARE(code.blockFormat().layoutDirection(), Qt::LeftToRight);
        // Code stays left to right in a right-to-left text. AlignAbsolute makes the left a
        // physical side, which Qt would otherwise mirror with the direction.
        QCOMPARE(code.blockFormat().alignment(), Qt::AlignLeft | Qt::AlignAbsolute);

        // The direction of the whole text is not right to left merely because a later paragraph
        // is. The same renderer is used again, so the value from the first render must not stick
        // either.
        renderer.render(document, "hello\n\nשלום");
        QVERIFY(!renderer.isRtl());
        QCOMPARE(document.begin().text(), "hello");
    }

    // Code boxes and rules paint across the width, at any depth; text, lists and a quote's bar
    // do not.
    void fullWidthBlocks_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<bool>("fullWidth");
        QTest::newRow("text") << "# T\n\na *b* `c`\n- d\n- [ ] e" << false;
        QTest::newRow("quote") << "> quoted" << false;
        QTest::newRow("code") << "a\n```\ncode\n```\nb" << true;
        QTest::newRow("open code") << "a\n```" << true;
        QTest::newRow("rule") << "a\n\n---\n\nb" << true;
        QTest::newRow("code in a quote") << "> ```\n> code\n> ```" << true;
        QTest::newRow("rule in a list") << "- a\n\n  ***" << true;
    }
    void fullWidthBlocks() {
        QFETCH(QString, markdown);
        QFETCH(bool, fullWidth);
        QTextDocument document;
        MarkdownRenderer renderer;
        renderer.render(document, markdown);
        QCOMPARE(renderer.paintsFullWidth(), fullWidth);
        // The flag belongs to the last render: a renderer that has drawn a rule or a code box has
        // to clear it for a text with neither.
        renderer.render(document, "plain");
        QVERIFY(!renderer.paintsFullWidth());
    }

    // Whatever block opens a quote, its cells keep the bar's colour and the body's inner space: a
    // cell's format is the character format of its first block, which the block's own drawing
    // must not leave behind.
    void quoteCellsKeepTheirFormats_data() {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("paragraph") << "> a";
        QTest::newRow("heading") << "> # a";
        QTest::newRow("code") << "> ```\n> c\n> ```";
        QTest::newRow("rule") << "> ---";
        QTest::newRow("list") << "> - a";
        QTest::newRow("task") << "> - [ ] a";
        QTest::newRow("quote") << "> > a";
        QTest::newRow("after a paragraph") << "a\n> b";
    }
    void quoteCellsKeepTheirFormats() {
        QFETCH(QString, markdown);
        QTextDocument document;
        MarkdownRenderer().render(document, markdown);
        // Goes down through the first child frame of each frame, so "> > a" checks the outer quote
        // and then the inner one. Without any quote the body would never run and nothing would be
        // checked, hence the test after the loop.
        for (QTextFrame* frame = document.rootFrame(); !frame->childFrames().isEmpty();) {
            frame = frame->childFrames().first();
            auto* quote = qobject_cast<QTextTable*>(frame);
            QVERIFY(quote);
            QCOMPARE(quote->cellAt(0, 0).format().background().color(), QColor(0xE0, 0xE0, 0xE0));
            const QTextTableCellFormat body = quote->cellAt(0, 1).format().toTableCellFormat();
            QCOMPARE(body.leftPadding(), 12.0);
            QCOMPARE(body.topPadding(), 8.0);
            QCOMPARE(body.bottomPadding(), 8.0);
            // Pixel sizes belong to headings and spacer blocks. One found on the cell would mean
            // that the first block's format had overwritten the cell's own.
            QVERIFY(!body.hasProperty(QTextFormat::FontPixelSize));
        }
        QVERIFY(!document.rootFrame()->childFrames().isEmpty());
    }

    // The block after a quote's box is the next block of the markdown, or when none takes it, an
    // empty block of no height that selected text reads past; drawn fresh or grown into.
    void blocksAfterBoxes_data() {
        QTest::addColumn<QString>("markdown");
        // The number of boxes followed by an empty spacer block instead of content.
        QTest::addColumn<int>("empty");
        QTest::newRow("a paragraph") << "> q\n\np" << 0;
        QTest::newRow("a heading and a list") << "> q\n\n# h\n> r\n\n- i" << 0;
        QTest::newRow("the end") << "> q" << 1;
        QTest::newRow("a code block") << "> q\n\n```\nc\n```" << 1;
        QTest::newRow("a rule") << "> q\n\n---\np" << 1;
        // Two boxes follow each other: nothing takes the block between them, so it is a spacer,
        // while "p" takes the one after the second. That makes one.
        QTest::newRow("a quote") << "> q\n\n\n> r\n\np" << 1;
        // The inner box is the last thing in the outer one and needs a spacer there; the block
        // after the outer box is taken by "p".
        QTest::newRow("the end of a quote") << "> > q\n\np" << 1;
        QTest::newRow("a code block in a quote") << "> > q\n>\n> ```\n> c\n> ```\n\np" << 1;
    }
    void blocksAfterBoxes() {
        QFETCH(QString, markdown);
        QFETCH(int, empty);
        QTextDocument fresh;
        fresh.setTextWidth(300);
        MarkdownRenderer().render(fresh, markdown);
        QTextDocument grown;
        grown.setTextWidth(300);
        MarkdownRenderer renderer;
        // Grows the text one character at a time through the same renderer, so a block that was a
        // spacer at the end of a shorter text has to become real content later on.
        for (qsizetype end = 1; end <= markdown.size(); ++end)
            renderer.render(grown, markdown.left(end));
        for (QTextDocument* document : {&fresh, &grown}) {
            std::vector<QTextBlock> after;
            // QVERIFY leaves the function it stands in with a plain return, so the lambda has to
            // return void and collects the blocks in `after` instead of returning them.
            const auto collect = [&](const auto& self, QTextFrame* frame) -> void {
                for (QTextFrame* child : frame->childFrames()) {
                    QVERIFY(qobject_cast<QTextTable*>(child));
                    // lastPosition() is still inside the frame; one further is the block that
                    // follows it, in the same parent frame.
                    after.push_back(document->findBlock(child->lastPosition() + 1));
                    self(self, child);
                }
            };
            collect(collect, document->rootFrame());
            QVERIFY(!after.empty());
            int spacers = 0;
            for (const QTextBlock& block : after) {
                const QTextBlockFormat format = block.blockFormat();
                // The fixed line height is what tells a spacer from content here. A block that has
                // been taken over must lose it, along with the pixel size of 1 checked below.
                const bool spacer = format.lineHeightType() == QTextBlockFormat::FixedHeight;
                if (!spacer) {
                    QVERIFY(!block.text().isEmpty());
                    QVERIFY(block.charFormat().intProperty(QTextFormat::FontPixelSize) != 1);
                    continue;
                }
                ++spacers;
                QVERIFY(block.text().isEmpty());
                QCOMPARE(format.lineHeight(), 0.0);
                QCOMPARE(block.charFormat().intProperty(QTextFormat::FontPixelSize), 1);
                // The layout need not give exactly 0, so the bound is a quarter of a normal line.
                QVERIFY(document->documentLayout()->blockBoundingRect(block).height() <
                        QFontMetricsF(document->defaultFont()).height() / 4);
            }
            QCOMPARE(spacers, empty);
            QCOMPARE(MarkdownRenderer::plainText(*document, 0, document->characterCount()),
                     MarkdownRenderer::plainText(fresh, 0, fresh.characterCount()));
        }
        QCOMPARE(difference(grown, fresh), QString());
    }

    void deepQuotesAreDrawnFlatPastTheLimit() {
        QTextDocument document;
        MarkdownRenderer renderer;
        // 100000 quote marks on one line, far more than could be drawn as nested tables. The item
        // behind them must still appear and be registered as a checkbox.
        renderer.render(document, QString("> ").repeated(100000) + "- [ ] deep");
        const auto block = blockWithText(document, "\u2610 deep");
        QVERIFY(block.isValid());
        int depth = 0;
        // Climbs from the item's block to the root and counts the tables on the way, which have to
        // stop at exactly the limit.
        for (QTextFrame* f = frameOf(block); f != document.rootFrame(); f = f->parentFrame())
            ++depth;
        QCOMPARE(depth, MarkdownRenderer::maxQuoteDepth);
        QCOMPARE(renderer.checkboxes().size(), std::size_t(1));
    }

    void plainText_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        QTest::newRow("nested") << "a *b* **c** `d` [e *f*](u) [[G h]]"
                                << "a b c d e f G h";
        // An asterisk without a partner is no markup and stays in the text.
        QTest::newRow("markers kept as text") << "*a"
                                              << "*a";
    }
    void plainText() {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        // Works on the parsed inline elements alone, so neither a document nor a renderer is
        // needed.
        QCOMPARE(MarkdownRenderer::inlineElementsToPlainText(
                     MarkdownParser::instance().parseInline(markdown)),
                 plain);
    }

    // "Copy Code Block": the code of the block under a position, without fences, whatever the
    // block is next to; nothing outside a code block.
    void codeBlockText_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("code");
        QTest::newRow("lines, a blank one, indentation")
            << "text\n\n```cpp\nint a;\n\n  b();\n```\n\nmore"
            << "b();"
            << "int a;\n\n  b();";
        QTest::newRow("the first of two in a row") << "```\none\n```\n```\ntwo\n```"
                                                   << "one"
                                                   << "one";
        QTest::newRow("the second of two in a row") << "```\none\n```\n```\ntwo\n```"
                                                    << "two"
                                                    << "two";
        QTest::newRow("inside a quote") << "> ```\n> x = 1\n> ```"
                                        << "x = 1"
                                        << "x = 1";
        QTest::newRow("an open fence") << "```\nstill streaming"
                                       << "streaming"
                                       << "still streaming";
        // An empty code column stands for a position that is in no code block.
        QTest::newRow("a paragraph") << "text\n\n```\ncode\n```"
                                     << "text"
                                     << "";
        QTest::newRow("inline code") << "a `span` b"
                                     << "span"
                                     << "";
        QStringList lines;
        for (int k = 0; k < 400; ++k)
            lines << (k % 50 == 7 ? QString() : "    line " + QString::number(k) + ";");
        // The position is in the very last line, so the code has to be gathered backwards to its
        // first line.
        QTest::newRow("more lines than a block holds") << "```\n" + lines.join('\n') + "\n```"
                                                       << "line 399" << lines.join('\n');
    }
    void codeBlockText() {
        QFETCH(QString, markdown);
        QFETCH(QString, at);
        QFETCH(QString, code);
        QTextDocument document;
        render(markdown, document);
        // find() gives the first occurrence, or a null cursor whose selectionStart() is -1, which
        // the next line catches.
        const int position = document.find(at).selectionStart();
        QVERIFY(position >= 0);
        const std::optional<QString> text = MarkdownRenderer::codeBlockText(document, position);
        QCOMPARE(text.value_or(QString()), code);
        // value_or() makes no code and empty code look alike, so whether there is a value is
        // checked separately.
        QCOMPARE(text.has_value(), !code.isEmpty());
    }

    // Rendering one text and then another into the same document gives what a fresh render of
    // the second gives, for every kind of block going to every other kind and to nothing, at the
    // start of the document and after a block that stays.
    void updateToAnotherKind_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const std::pair<const char*, QString> kinds[] = {
            {"empty", ""},           {"blank lines", "\n  \n\n"},
            {"heading", "# a"},      {"paragraph", "a *b* [c](d)"},
            {"quote", "> q\n> > r"}, {"code", "```\nc\n  d\n```"},
            {"open code", "```\nc"}, {"rule", "---"},
            {"list", "- a\n  - b"},  {"ordered list", "3. a\n4. b"},
            {"task", "- [x] t"},     {"right-to-left", "שלום"},
        };
        // Twelve kinds give 12 * 11 = 132 changes, as a kind is not changed to itself, and the two
        // prefixes make 264 rows. With the prefix, the change happens after a block that both
        // texts share.
        for (const QString& prefix : {QString(), QStringLiteral("intro\n\n")}) {
            for (const auto& [fromName, from] : kinds) {
                for (const auto& [toName, to] : kinds) {
                    if (from == to)
                        continue;
                    QTest::addRow("%s%s to %s", prefix.isEmpty() ? "" : "after a block: ", fromName,
                                  toName)
                        << prefix + from << prefix + to;
                }
            }
        }
    }
    void updateToAnotherKind() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QTextDocument kept;
        MarkdownRenderer renderer;
        // Both renders use one renderer and one document, so the second updates what the first has
        // left there.
        renderer.render(kept, before);
        renderer.render(kept, after);
        QTextDocument fresh;
        MarkdownRenderer().render(fresh, after);
        const QString diff = difference(kept, fresh);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Text appended to the last line of an open code block, or to the last paragraph or list
    // item, changes the document only from the run of text that it extends: `untouched`, the
    // last time it occurs in the document's text, ends where the first change may start.
    void appendChangesOnlyTheEnd_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("appended");
        QTest::addColumn<QString>("untouched");
        QString code = "# Code\n\n```cpp\n";
        for (int k = 0; k < 200; ++k)
            code += "line " + QString::number(k) + "\n";
        QTest::newRow("to the last line of open code") << code + "last"
                                                       << " more"
                                                       << "line 199";
        QTest::newRow("a line to open code") << code + "last"
                                             << "\nnext"
                                             << "line 199";
        // The paragraph's runs are "a ", "b" and " c d". The appended text extends the last of
        // them, so that run may be drawn again, but "a b" before it may not.
        QTest::newRow("to the last paragraph") << "# T\n\na *b* c d"
                                               << " e f"
                                               << "a b";
        QTest::newRow("a paragraph") << "# T\n\na *b* c d"
                                     << "\n\nnext"
                                     << "a b c d";
        QTest::newRow("to the last list item") << "- a\n- b *c* d"
                                               << " e"
                                               << "• b c";
    }
    void appendChangesOnlyTheEnd() {
        QFETCH(QString, before);
        QFETCH(QString, appended);
        QFETCH(QString, untouched);
        QTextDocument kept;
        // The document reports its changes only once it has a layout.
        kept.documentLayout();
        MarkdownRenderer renderer;
        renderer.render(kept, before);
        // toPlainText() replaces special characters one for one, so an index into it is also a
        // position in the document.
        const qsizetype at = kept.toPlainText().lastIndexOf(untouched);
        QVERIFY(at >= 0);
        const qsizetype allowed = at + untouched.size();
        // Starts past any position in the document, so that the first reported change lowers it.
        // The connection is made after the first render, which would otherwise report a change at
        // the start.
        int firstChange = kept.characterCount();
        connect(&kept, &QTextDocument::contentsChange, this,
                [&](int position, int, int) { firstChange = std::min(firstChange, position); });
        renderer.render(kept, before + appended);
        QVERIFY2(firstChange >= allowed,
                 qPrintable(QString::number(firstChange) + " < " + QString::number(allowed)));
        QTextDocument fresh;
        MarkdownRenderer().render(fresh, before + appended);
        const QString diff = difference(kept, fresh);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // However a text grows or changes, the kept document equals a fresh render of the new text.
    void updatesEqualFreshRenders() {
        // A constant seed makes the same texts on every run, so a failure's round and step can be
        // reached again. The 100 rounds of 40 steps compare 4000 texts.
        QRandomGenerator rng(42);
        for (int round = 0; round < 100; ++round) {
            QTextDocument kept;
            MarkdownRenderer renderer;
            QString text;
            std::optional<std::vector<bool>> states;
            for (int step = 0; step < 40; ++step) {
                // Steps 6, 13, 20, 27 and 34 edit the text somewhere inside it: a piece goes in at
                // `at`, and 0 to 2 characters after it are dropped. Near the end, mid() may start
                // past the last character and then gives an empty string. The other steps append.
                if (step % 7 == 6 && !text.isEmpty()) {
                    const int at = int(rng.bounded(text.size()));
                    text =
                        text.left(at) + randomReplyPiece(rng) + text.mid(at + int(rng.bounded(3)));
                } else {
                    text += randomReplyPiece(rng);
                }
                // The states change at steps 8, 17, 26 and 35, to unticked, ticked, unticked and
                // ticked, and hold in between. With one entry only the first box is overridden, so
                // a render may differ from the last by its states as well as its text.
                if (step % 9 == 8)
                    states = std::vector<bool>{bool(step % 2)};
                renderer.setCheckboxStates(states);
                renderer.render(kept, text);
                QTextDocument fresh;
                MarkdownRenderer freshRenderer;
                freshRenderer.setCheckboxStates(states);
                freshRenderer.render(fresh, text);
                if (const QString diff = difference(kept, fresh); !diff.isEmpty())
                    QFAIL(qPrintable("round " + QString::number(round) + " step " +
                                     QString::number(step) + ": " + text + "\n" + diff));
                // An equal document is not enough: the addresses in it are indexes into these
                // lists, so parts that were kept must still be counted in them.
                QCOMPARE(renderer.linkUrls(), freshRenderer.linkUrls());
                QCOMPARE(renderer.checkboxes().size(), freshRenderer.checkboxes().size());
                QCOMPARE(renderer.paintsFullWidth(), freshRenderer.paintsFullWidth());
            }
        }
    }

    // A paragraph, list item or code line far longer than a screen goes on in blocks of its own
    // that read as one: copied without line breaks, indented once, with the space below it only
    // under the last; growing, shrinking or edited in the middle, it ends up as a fresh render.
    void longBlocksReadAsOne_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("plain");
        QString words;
        // Every seventh word, from k = 3 on, is bold, so the long text also changes format. The
        // markers count towards the 5000 characters but not in plainWords.
        for (int k = 0; words.size() < 5000; ++k)
            words += (k % 7 == 3 ? " **word** " : " word ") + QString::number(k);
        words = words.trimmed();
        const QString plainWords = QString(words).remove("**");
        const QString word(6000, u'x');
        // Starts with 3000 letters that offer no space to break at, followed by ordinary words.
        // Being code, it keeps its asterisks, so the expected text is the source itself.
        const QString code = QString(3000, u'y') + " " + words;
        QTest::newRow("paragraph") << "" << words << "" << plainWords;
        QTest::newRow("one word") << "" << word << "" << word;
        QTest::newRow("list item") << "- " << words << "\n- next"
                                   << "• " + plainWords + "\n• next";
        QTest::newRow("code line") << "```\n" << code << "\n```" << code;
        QTest::newRow("in a quote") << "> " << words << "" << plainWords;
    }
    void longBlocksReadAsOne() {
        QFETCH(QString, prefix);
        QFETCH(QString, body);
        QFETCH(QString, suffix);
        QFETCH(QString, plain);
        const auto sameAsFresh = [](const QTextDocument& kept, const QString& markdown) {
            QTextDocument fresh;
            MarkdownRenderer().render(fresh, markdown);
            return difference(kept, fresh);
        };
        QTextDocument kept;
        MarkdownRenderer renderer;
        QStringList versions;
        // The body grows in steps of 333 characters from 37 on, which also cuts it inside words
        // and bold markers.
        for (qsizetype size = 37; size < body.size(); size += 37 * 9)
            versions << prefix + body.left(size) + suffix;
        // Shrinks the text back to 1000 characters, which has to remove the blocks it no longer
        // fills.
        versions << prefix + body.left(1000) + suffix;
        // Puts a "z" in place of the character at 2500 and keeps the length, so the change is in
        // the middle while the text on both sides stays the same.
        versions << prefix + body.left(2500) + "z" + body.mid(2501) + suffix;
        versions << prefix + body + suffix;
        for (const QString& markdown : versions) {
            renderer.render(kept, markdown);
            const QString diff = sameAsFresh(kept, markdown);
            QVERIFY2(diff.isEmpty(), qPrintable(QString::number(markdown.size()) + ": " + diff));
        }
        QCOMPARE(MarkdownRenderer::plainText(kept, 0, kept.characterCount() - 1), plain);

        QTextDocument single;
        // A short body between the same prefix and suffix fits in one block, whose indent and
        // margins are the measure for the parts of the long one.
        render(prefix + "short" + suffix, single);
        const QTextBlock shortBlock = single.findBlock(single.find("short").selectionStart());
        std::vector<QTextBlock> parts;
        for (QTextBlock b = kept.begin(); b.isValid(); b = b.next()) {
            // Leaves out the empty blocks around code and after quotes, and the second list item,
            // so that only the parts of the long body remain.
            if (!b.text().isEmpty() && b.text() != "• next")
                parts.push_back(b);
        }
        // At least three parts, so that there is one in the middle which has neither the first
        // one's indent nor the last one's space below.
        QVERIFY2(parts.size() >= 3, qPrintable(QString::number(parts.size())));
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const QTextBlockFormat format = parts[k].blockFormat();
            QCOMPARE(format.textIndent(), k == 0 ? shortBlock.blockFormat().textIndent() : 0.0);
            QCOMPARE(format.bottomMargin(),
                     k + 1 == parts.size() ? shortBlock.blockFormat().bottomMargin() : 0.0);
            QCOMPARE(format.leftMargin(), shortBlock.blockFormat().leftMargin());
        }
        if (prefix.startsWith("```")) {
            // "word 100" comes after the 3000 letters, so the position is well inside the code,
            // and the whole line still has to be returned without a break between its parts.
            const int inCode = kept.find("word 100").selectionStart();
            QCOMPARE(MarkdownRenderer::codeBlockText(kept, inCode).value_or(QString()), plain);
        }
    }

    // A render lays the document out in one pass: Qt lays a document that gets its layout only
    // once it is full out in steps of a few thousand characters, each of which walks every
    // quote's frame, so that a text of many quotes took time quadratic in their number. The pass
    // puts every block and frame where the steps put them.
    void aRenderIsLaidOutInOnePass() {
        // 150 copies make many quotes, nested and not, with every other kind of block between
        // them.
        const QString markdown =
            QStringLiteral("> quoted *text* that runs long enough to wrap at least once here\n"
                           "> > nested\n\n"
                           "a paragraph with `code` and [a link](u) between two quotes\n\n"
                           "```\ncode line\n```\n---\n- item\n  - deeper\n- [x] task\n\n")
                .repeated(150);
        QTextDocument onePass;
        onePass.setTextWidth(300);
        MarkdownRenderer().render(onePass, markdown);
        // A line count above 0 in the last block shows that the render itself has laid out the
        // document to its end. This has to be checked before anything asks the layout for a
        // rectangle, which would do the work then.
        QVERIFY(onePass.lastBlock().layout()->lineCount() > 0);

        QTextDocument inSteps;
        inSteps.setTextWidth(300);
        MarkdownRenderer().render(inSteps, markdown);
        // Drops the layout of a document that is already full. geometry() then has a new one made,
        // which works in steps, and its positions are compared with those of the single pass.
        inSteps.setDocumentLayout(nullptr);
        QCOMPARE(geometry(inSteps), geometry(onePass));
    }

    // A document changed behind the renderer's back is rebuilt whole.
    void foreignEditsForceAFullRender() {
        QTextDocument document;
        MarkdownRenderer renderer;
        renderer.render(document, "a\n\nb");
        // Puts an "x" before the "a". The two markdown texts differ only in their second
        // paragraph, so an update that trusted the first block would leave "xa" there.
        QTextCursor(&document).insertText("x");
        renderer.render(document, "a\n\nbc");
        QCOMPARE(document.toPlainText(), "a\nbc");
    }
};

QTEST_MAIN(TestMarkdownRenderer)
#include "test_markdown_renderer.moc"
