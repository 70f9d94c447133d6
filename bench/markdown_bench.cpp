// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Our markdown parser and renderer against QTextDocument::setMarkdown and md4c's parser, on the
// same texts in one run. Prints MB/s per benchmark, then a table of ratios.

#include "markdown/markdown_parser.h"
#include "markdown/markdown_renderer.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <benchmark/benchmark.h>
#include <md4c.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>

namespace {

// Generates texts of about 1 MB, registers a benchmark for each pair of text and operation, runs
// them all, and computes the closing tables from the times the reporter kept. A seeded writer
// makes the mixed corpus and the streamed replies; the other texts repeat one small piece to press
// on unclosed markers, deep nesting or many blocks. The texts live in maps filled before
// registration, which loops over them, and the benchmarks read them by name. Registered names are
// also the keys under which times are found again, so a name changed in one place must change in
// the other. A benchmark that was filtered out reads as time 0, and figures that need it are left
// out or shown as zero.
constexpr qsizetype megabyte = 1 << 20;
// The width given to the documents that get laid out, ours and Qt's alike, so that both break
// lines over the same space and their times can be compared.
constexpr qreal textWidth = 800;

// Makes markdown from a seeded generator, so one seed gives the same text on each run of a build.
// The methods draw from one sequence: adding, removing or reordering a draw changes all the text
// after it, and times taken before such a change no longer compare.
class Writer {
public:
    // Without quotes, no block is a frame of the document.
    explicit Writer(quint32 seed, bool quotes = true)
        : rng_(seed)
        , quotes_(quotes) {}

    // Gives 0 to n - 1, so n must be positive; pick(3) gives 0, 1 or 2.
    int pick(int n) { return int(rng_.bounded(n)); }

    QString words(int count) {
        static const QStringList pool = {
            "the",    "service", "returns", "a",       "list", "of",      "notes",  "and",
            "each",   "entry",   "has",     "its",     "path", "when",    "we",     "stream",
            "reply",  "tokens",  "arrive",  "quickly", "plan", "review",  "budget", "draft",
            "server", "client",  "window",  "layout",  "text", "quarter", "launch", "team"};
        QString out;
        for (int k = 0; k < count; ++k) {
            if (k)
                out += u' ';
            out += pool[pick(pool.size())];
        }
        return out;
    }

    // Right-to-left words, which take two bytes per letter in UTF-8. Because of them a text's byte
    // count is larger than its QString size.
    QString hebrew(int count) {
        static const QStringList pool = {"שלום",  "עולם",  "תוכנית", "פגישה", "מחר",
                                         "רשימה", "משימה", "הערה",   "טקסט",  "ספר"};
        QString out;
        for (int k = 0; k < count; ++k)
            out += (k ? " " : "") + pool[pick(pool.size())];
        return out;
    }

    // A sentence with inline markup of every kind.
    QString sentence() {
        // Three to ten words come before the markup and two to seven after it, so the markup
        // stands in the middle of a line and not at its start, where "*" or "_" could mean
        // something else.
        QString s = words(3 + pick(8));
        switch (pick(7)) {
        case 0:
            s += " *" + words(2) + "*";
            break;
        case 1:
            s += " **" + words(1 + pick(3)) + "**";
            break;
        case 2:
            s += " `" + words(1) + "()`";
            break;
        case 3:
            s += " [" + words(2) + "](https://example.com/" + words(1) + ")";
            break;
        case 4:
            s += " [[" + words(2) + "]]";
            break;
        case 5:
            s += " see https://docs.example.org/" + words(1) + "/" + words(1);
            break;
        // Reached by a draw of 6 alone, so the seven kinds of markup are equally likely.
        default:
            s += " _" + words(1) + "_";
        }
        return s + " " + words(2 + pick(6)) + ".";
    }

    QString paragraph() {
        QString p;
        const int n = 2 + pick(5);
        // About one sentence in three starts on a new line of the same paragraph, a soft break, so
        // paragraphs have lines to join.
        for (int k = 0; k < n; ++k)
            p += (k ? (pick(3) == 0 ? "\n" : " ") : "") + sentence();
        return p + "\n\n";
    }

    // Draws of 9 to 11 fall to the default, so a quarter of the blocks are plain paragraphs and
    // the other nine kinds have one chance in twelve each. What is returned ends with an empty
    // line, which keeps a paragraph from running into the block after it.
    QString block() {
        switch (pick(12)) {
        case 0:
            return QString(1 + pick(3), '#') + " " + words(2 + pick(4)) + "\n\n";
        case 1: {
            QString list;
            // The bound is drawn again at each check, so the list has two to six items with
            // shorter ones likelier: the third item comes with a chance of 4 in 5, the fourth with
            // 3 in 5 of those. The other loops of this form work the same way.
            for (int k = 0; k < 2 + pick(5); ++k) {
                list += "- " + sentence() + "\n";
                // Two spaces are the width of "- ", which makes this an item nested in the one
                // above.
                if (pick(3) == 0)
                    list += "  - " + words(4) + "\n";
            }
            return list + "\n";
        }
        case 2: {
            QString list;
            for (int k = 0; k < 2 + pick(5); ++k)
                list += QString::number(k + 1) + ". " + sentence() + "\n";
            return list + "\n";
        }
        case 3: {
            QString tasks;
            for (int k = 0; k < 2 + pick(4); ++k)
                tasks += QString("- [") + (pick(2) ? "x" : " ") + "] " + words(3 + pick(4)) + "\n";
            return tasks + "\n";
        }
        case 4:
            // A paragraph takes the quote's place, so the text keeps its number of blocks. It uses
            // other draws than the quote would, so texts with and without quotes from one seed
            // differ from the first such block on.
            if (!quotes_)
                return paragraph();
            return "> " + sentence() + "\n> " + sentence() + "\n\n";
        case 5: {
            QString code = "```cpp\n";
            for (int k = 0; k < 3 + pick(10); ++k)
                code +=
                    "    auto " + words(1) + " = " + words(1) + "(" + QString::number(k) + ");\n";
            return code + "```\n\n";
        }
        case 6: {
            QString table = "| name | value |\n|------|-------|\n";
            for (int k = 0; k < 3 + pick(4); ++k)
                table += "| " + words(1) + " | " + QString::number(pick(1000)) + " |\n";
            return table + "\n";
        }
        case 7:
            return hebrew(8 + pick(12)) + ".\n\n";
        case 8:
            // Needs the empty line that ends the block before it: directly under a line of a
            // paragraph, "---" would turn that paragraph into a heading.
            return "---\n\n";
        default:
            return paragraph();
        }
    }

    // Adds whole blocks until the size is reached, so the result is usually a little longer than
    // asked. The size counts UTF-16 units, not bytes. A longer text from the same seed begins with
    // the shorter one.
    QString text(qsizetype size) {
        QString out;
        while (out.size() < size)
            out += block();
        return out;
    }

private:
    QRandomGenerator rng_;
    bool quotes_;
};

// One text in both encodings, converted ahead of the timing: our code and QTextDocument take the
// QString, md4c takes the UTF-8. The byte rates count the UTF-8 size for all of them.
struct Text {
    QString text;
    QByteArray utf8;
};

// The texts that go through every text benchmark, parsing as well as rendering. Entries of a
// std::map stay where they are as others are added, so references to them hold for the whole run.
std::map<std::string, Text>& texts() {
    static std::map<std::string, Text> all;
    return all;
}

void addText(const std::string& name, QString text) {
    // Converted before the next line moves the text away.
    QByteArray utf8 = text.toUtf8();
    texts()[name] = {std::move(text), std::move(utf8)};
}

void makeTexts() {
    addText("corpus", Writer(673).text(megabyte));
    const auto repeat = [](const QString& piece) {
        // Whole copies only. The pieces used here have 1, 2 or 4 characters, which divide
        // 1,048,576 evenly: "> a\n" is repeated 262,144 times.
        return piece.repeated(megabyte / piece.size());
    };
    addText("stars", repeat("*"));
    // Alone on a line, a run of "*" or "_" is a rule and one of backticks a fence; after a letter
    // they are a paragraph full of unclosed markers.
    addText("stars-in-paragraph", "a" + repeat("*"));
    addText("underscores", repeat("_"));
    addText("backticks", repeat("`"));
    addText("underscores-in-paragraph", "a" + repeat("_"));
    addText("_a", repeat("_a"));
    addText("[[", repeat("[["));
    addText("[a](", repeat("[a]("));
    addText("backticks-in-paragraph", "a" + repeat("`"));
    addText("quote-without-end", repeat("> a\n"));
    // Two characters open one level, so this single line nests 524,288 quotes.
    addText("nested-quote", repeat("> "));
    QString items;
    // About 0.64 MB: 8 fixed characters per item and 238,890 digits in all make 638,890. The MB/s
    // figures use the real size, so the text need not have 1 MB.
    for (int k = 0; k < 50000; ++k)
        items += "- item " + QString::number(k) + "\n";
    addText("50000-items", items);
}

// Texts only parsed: the growth of the deepest nesting.
std::map<std::string, Text>& parseOnlyTexts() {
    static std::map<std::string, Text> all;
    return all;
}

void makeParseOnlyTexts() {
    // 131,072 levels, a quarter of the "nested-quote" text. Parsing that grows in step with the
    // depth takes about a quarter of the time here; quadratic growth would show as a sixteenth.
    const QString quote = QStringLiteral("> ").repeated(megabyte / 8);
    parseOnlyTexts()["nested-quote-256KB"] = {quote, quote.toUtf8()};
}

// Qt lays a document out lazily, and asking for its size makes it finish. Without this call a
// benchmark would leave part of the layout out of its time.
void layOut(QTextDocument& document) {
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
}

// A layout that lays nothing out, for the document built alone: the renderer gives every
// document it fills a layout, and a real one would lay the text out as it is built.
class NoLayout : public QAbstractTextDocumentLayout {
public:
    explicit NoLayout(QTextDocument* document)
        : QAbstractTextDocumentLayout(document) {}
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    // The document reports its edits here, which is where a real layout does its work. Leaving it
    // empty takes the layout out of the measured time.
    void documentChanged(int, int, int) override {}
};

// A document without a layout of its own.
void withoutLayout(QTextDocument& document) {
    // Must come before the document is filled, or the text would be laid out by the default layout
    // first. The document is the layout's parent and deletes it, so nothing else needs to.
    document.setDocumentLayout(new NoLayout(&document));
}

// Qt alone: one-letter blocks put in through a cursor, without the renderer, in one edit with the
// layout in place, as the renderer makes its blocks.
void qtParagraphs(QTextCursor& cursor, int blocks) {
    // A new document already has one empty block. The first letter goes into it and the loop
    // starts at 1, so 4096 blocks take 4095 insertions.
    cursor.insertText(QStringLiteral("p"));
    for (int k = 1; k < blocks; ++k) {
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("p"));
    }
}

// Qt alone, the shape of a quote and the paragraph after it: a table of two cells with a letter in
// the second, and a letter after the table.
void qtQuotes(QTextCursor& cursor, int blocks) {
    QTextTableFormat format;
    format.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 4), QTextLength(QTextLength::VariableLength, 0)});
    // Each turn makes a table and a paragraph, counted as two blocks like the "quotes" text: 4096
    // blocks are 2048 of each.
    for (int k = 0; k < blocks / 2; ++k) {
        QTextTable* table = cursor.insertTable(1, 2, format);
        table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("q"));
        // insertTable leaves the cursor inside the table. Moving it one past the table's last
        // position puts the letter, and the next table, after it; otherwise the tables would nest.
        cursor.setPosition(table->lastPosition() + 1);
        cursor.insertText(QStringLiteral("p"));
    }
}

// One top-level block repeated: how rendering grows with the number of blocks of each kind.
struct Shape {
    const char* name;
    const char* unit; // the text of one repetition; none for Qt alone
    // Has to match what `unit` really makes, as it divides the wanted number of blocks: the
    // "quotes" unit is a quote and a paragraph, so 4096 blocks are 2048 repetitions.
    int blocks;       // top-level blocks per repetition
    void (*qtAlone)(QTextCursor&, int blocks) = nullptr;
};

constexpr Shape shapes[] = {
    {"paragraphs", "p\n\n", 1},
    {"rules", "---\n", 1},
    {"code-blocks", "```\n```\n", 1},
    {"quotes", "> q\n\np\n\n", 2},
    // The growth of Qt's own document and layout, for comparison: of paragraphs, and of the
    // tables and paragraphs of the quotes case.
    {"qt-alone", nullptr, 1, qtParagraphs},
    {"qt-quotes", nullptr, 2, qtQuotes},
};
// Each size is four times the one before. The table's "growth per 4x" and the step named under it
// rely on that, so a new size must keep the factor. Linear growth shows as about x4, quadratic as
// about x16.
constexpr int shapeSizes[] = {4096, 16384, 65536};

// Used both to register a shape's benchmark and to find its time afterwards, so the two cannot
// drift apart.
std::string shapeKey(const Shape& shape, int blocks, bool laidOut) {
    return std::string(laidOut ? "shape/" : "shape-built/") + shape.name + "/" +
           std::to_string(blocks);
}

// `laidOut` false: the document only built, which tells our share of the growth from the layout's.
void renderShape(benchmark::State& state, Shape shape, int blocks, bool laidOut) {
    const QString text =
        shape.unit ? QString::fromLatin1(shape.unit).repeated(blocks / shape.blocks) : QString();
    // The document is made, filled and destroyed inside the loop, so its destruction counts too.
    // The text is built before it and does not.
    for (auto _ : state) {
        QTextDocument document;
        document.setTextWidth(textWidth);
        if (!laidOut)
            withoutLayout(document);
        if (shape.unit) {
            MarkdownRenderer renderer;
            renderer.render(document, text);
        } else {
            // Creates the default layout if the document has none yet, so that the insertions meet
            // a layout already in place. With NoLayout set above, it changes nothing.
            document.documentLayout();
            QTextCursor cursor(&document);
            // Groups the insertions into one edit, so the layout hears of a single change at the
            // end instead of one per letter and block.
            cursor.beginEditBlock();
            shape.qtAlone(cursor, blocks);
            cursor.endEditBlock();
        }
        if (laidOut)
            layOut(document);
        else
            benchmark::DoNotOptimize(document.characterCount());
    }
}

// Looks among the parse-only texts first, so a name found in both maps would give that one. An
// unknown name throws std::out_of_range from at().
const Text& textNamed(const std::string& name) {
    const auto it = parseOnlyTexts().find(name);
    return it != parseOnlyTexts().end() ? it->second : texts().at(name);
}

void parse(benchmark::State& state, const std::string& name) {
    const Text& t = textNamed(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownParser::instance().parse(t.text));
    state.SetBytesProcessed(state.iterations() * t.utf8.size());
}

// The tree of the 1 MB nested quote built directly and dropped, without parsing: what the element
// model alone asks of a level (the quote and the list that holds its child, made and freed).
void nestedQuoteTree(benchmark::State& state) {
    // One level per "> ", so 524,288 for the 1 MB text, the same depth the parser meets in it.
    const qsizetype depth = textNamed("nested-quote").text.size() / 2;
    for (auto _ : state) {
        BlockPtr quote = std::make_shared<BlockquoteElement>(BlockList{});
        // Built from the innermost quote outwards; that one exists already, hence the start at 1.
        // Moving the pointers leaves each level with a single owner, so dropping the outermost at
        // the end of the iteration frees the whole chain within the measured time.
        for (qsizetype k = 1; k < depth; ++k) {
            BlockList children;
            children.push_back(std::move(quote));
            quote = std::make_shared<BlockquoteElement>(std::move(children));
        }
        benchmark::DoNotOptimize(quote);
    }
}

// A new document and renderer per iteration make this a full render each time, with nothing
// carried over from the last one.
void parseAndRender(benchmark::State& state, const std::string& name) {
    const Text& t = texts().at(name);
    for (auto _ : state) {
        QTextDocument document;
        document.setTextWidth(textWidth);
        MarkdownRenderer renderer;
        renderer.render(document, t.text);
        layOut(document);
    }
    state.SetBytesProcessed(state.iterations() * t.utf8.size());
}

// The document built, without its layout: our share of a render.
void build(benchmark::State& state, const std::string& name) {
    const Text& t = texts().at(name);
    for (auto _ : state) {
        // No text width is set, as NoLayout has no lines to break.
        QTextDocument document;
        withoutLayout(document);
        MarkdownRenderer renderer;
        renderer.render(document, t.text);
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * t.utf8.size());
}

// Takes the same steps as parseAndRender apart from the call that fills the document, so the ratio
// of the two compares just that call and the layout it leads to.
void setMarkdown(benchmark::State& state, const std::string& name) {
    const Text& t = texts().at(name);
    for (auto _ : state) {
        QTextDocument document;
        document.setTextWidth(textWidth);
        document.setMarkdown(t.text);
        layOut(document);
    }
    state.SetBytesProcessed(state.iterations() * t.utf8.size());
}

// The callbacks do nothing, which leaves md4c's parsing alone in the time. Returning 0 tells md4c
// to go on; any other value would stop the parse early.
int ignoreBlock(MD_BLOCKTYPE, void*, void*) {
    return 0;
}
int ignoreSpan(MD_SPANTYPE, void*, void*) {
    return 0;
}
int ignoreText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) {
    return 0;
}

void md4c(benchmark::State& state, const std::string& name) {
    const Text& t = textNamed(name);
    // The braces zero the members not set below, among them the ABI version, which md4c requires
    // to be 0, and the optional debug callback.
    MD_PARSER parser{};
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = ignoreBlock;
    parser.leave_block = ignoreBlock;
    parser.enter_span = ignoreSpan;
    parser.leave_span = ignoreSpan;
    parser.text = ignoreText;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            md_parse(t.utf8.constData(), MD_SIZE(t.utf8.size()), &parser, nullptr));
    state.SetBytesProcessed(state.iterations() * t.utf8.size());
}

// One iteration of a streaming benchmark covers this many updates, so the report divides its time
// by it: 50 ms for a round are 0.5 ms per append.
constexpr int appendsPerRound = 100;

// A streamed reply: `start` grows by 10 characters per update, parsed, rendered and laid out.
// Each round starts again from `start`, so the reply stays at its size. Every update counts,
// also the first ones after the full render that starts a round, which cost a few times more
// while the text layout settles.
void streamAppends(benchmark::State& state, const QString& start, const QString& append,
                   const QString& everyEighth) {
    for (auto _ : state) {
        // The first full render prepares the round and is kept out of the time. Document and
        // renderer then stay the same for all the appends, which is what lets the renderer update
        // the document instead of filling it anew.
        state.PauseTiming();
        QTextDocument document;
        document.setTextWidth(textWidth);
        MarkdownRenderer renderer;
        // The copy is what grows; `start` stays as it was for the next round.
        QString text = start;
        renderer.render(document, text);
        layOut(document);
        state.ResumeTiming();
        for (int k = 0; k < appendsPerRound; ++k) {
            // The other piece comes at k = 7, 15, up to 95, so 12 times in a round. With pieces of
            // 10 characters a round adds 1000, which takes the 2 KB reply to about 3 KB and hardly
            // changes the 200 KB one.
            text += k % 8 == 7 ? everyEighth : append;
            renderer.render(document, text);
            layOut(document);
        }
    }
    state.SetItemsProcessed(state.iterations() * appendsPerRound);
}

// In KB. The first is the base of the printed ratios, and the comparison with a full render looks
// up 200 by its value, so that size has to stay in the list.
constexpr int replySizes[] = {2, 20, 200};

std::string replyKey(int kilobytes, bool quotes) {
    return "streaming/append-10-to-" + std::to_string(kilobytes) + "KB" +
           (quotes ? "" : "-without-quotes");
}

void streamingAppend(benchmark::State& state, int kilobytes, bool quotes) {
    // One seed for all sizes, so a larger reply begins with the smaller one's text. The generated
    // text ends with an empty line: the first append opens a paragraph, the next ones lengthen it,
    // and every eighth starts another.
    streamAppends(state, Writer(5, quotes).text(kilobytes * 1024), QStringLiteral(" word *it*"),
                  QStringLiteral("\n\nnext one"));
}

// 100 KB of code lines in a fence that is still open, growing at its last line.
QString openCodeBlock() {
    Writer writer(9);
    QString code = QStringLiteral("```cpp\n");
    // The loop ends by size alone; k only numbers the lines.
    for (int k = 0; code.size() < 100 * 1024; ++k)
        code += "    auto " + writer.words(1) + " = " + writer.words(1) + "(" + QString::number(k) +
                ");\n";
    // No closing fence, so the code runs to the end of the text, and an unfinished last line for
    // the first append to continue.
    return code + "    return";
}

void streamingCodeAppend(benchmark::State& state) {
    streamAppends(state, openCodeBlock(), QStringLiteral(" x + y(1);"),
                  QStringLiteral("\n    next();"));
}

void streamingCodeFullRender(benchmark::State& state) {
    // Not reset between iterations: the 20 it is registered with add 200 characters to 100 KB, too
    // few to change the cost of a render.
    QString text = openCodeBlock();
    for (auto _ : state) {
        text += QStringLiteral(" x + y(1);");
        QTextDocument document;
        document.setTextWidth(textWidth);
        MarkdownRenderer renderer;
        renderer.render(document, text);
        layOut(document);
    }
}

// The same growth rendered afresh each time, as a view without the incremental update would.
void streamingFullRender(benchmark::State& state) {
    // The same seed and size as the 200 KB streaming reply with quotes, so the report can set a
    // full render against an append to the same text.
    const QString reply = Writer(5).text(200 * 1024);
    QString text = reply;
    int k = 0;
    for (auto _ : state) {
        text += (k++ % 8 == 7) ? QStringLiteral("\n\nnext one") : QStringLiteral(" word *it*");
        QTextDocument document;
        document.setTextWidth(textWidth);
        MarkdownRenderer renderer;
        renderer.render(document, text);
        layOut(document);
    }
}

// Keeps the CPU time of each benchmark, which other work on a shared machine disturbs less than
// the wall time; with --benchmark_repetitions, the median of the repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the single runs come first and overwrite one another under the
            // same key, then the median replaces them. The mean and the deviations are skipped so
            // that they do not replace it.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // The function name is the name as registered, without what the library appends for a
            // minimum time or an iteration count, so the keys match those looked up in main.
            seconds[run.run_name.function_name] =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    // Lets the program run without a display unless a platform was chosen. It has to be set before
    // QGuiApplication is constructed, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Both maps must be filled before the loops below, which register benchmarks for what they
    // find in them.
    makeTexts();
    makeParseOnlyTexts();
    for (const auto& [name, text] : texts()) {
        benchmark::RegisterBenchmark(("parse/" + name).c_str(), parse, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("md4c/" + name).c_str(), md4c, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("build/" + name).c_str(), build, name)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
        benchmark::RegisterBenchmark(("render/" + name).c_str(), parseAndRender, name)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
        benchmark::RegisterBenchmark(("setMarkdown/" + name).c_str(), setMarkdown, name)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
    }
    for (const auto& [name, text] : parseOnlyTexts()) {
        benchmark::RegisterBenchmark(("parse/" + name).c_str(), parse, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("md4c/" + name).c_str(), md4c, name)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("tree/nested-quote", nestedQuoteTree)
        ->Unit(benchmark::kMillisecond);
    for (bool laidOut : {true, false}) {
        for (const Shape& shape : shapes) {
            for (int blocks : shapeSizes)
                benchmark::RegisterBenchmark(shapeKey(shape, blocks, laidOut).c_str(), renderShape,
                                             shape, blocks, laidOut)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.2);
        }
    }
    for (bool quotes : {true, false}) {
        for (int kilobytes : replySizes)
            benchmark::RegisterBenchmark(replyKey(kilobytes, quotes).c_str(), streamingAppend,
                                         kilobytes, quotes)
                ->Unit(benchmark::kMillisecond);
    }
    // A fixed number of iterations, since the text grows with each one; a count chosen by the
    // library would also decide how long it gets.
    benchmark::RegisterBenchmark("streaming/full-render-200KB", streamingFullRender)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("streaming/code-append-10-to-100KB", streamingCodeAppend)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("streaming/code-full-render-100KB", streamingCodeFullRender)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto& s = reporter.seconds;
    // Gives 0 for a benchmark that did not run, for example because of --benchmark_filter. The
    // checks for values above 0 below keep such gaps out of the divisions.
    const auto time = [&](const std::string& key) {
        const auto it = s.find(key);
        return it == s.end() ? 0.0 : it->second;
    };
    std::printf("\n%-24s %9s %9s %10s %9s %9s %11s %9s %12s\n", "text", "parse ms", "parse MB/s",
                "md4c/parse", "build ms", "render ms", "render MB/s", "setMd ms", "setMd/render");
    for (const auto& [name, text] : texts()) {
        const double mb = double(text.utf8.size()) / megabyte;
        const double p = time("parse/" + name);
        const double m = time("md4c/" + name);
        const double b = time("build/" + name);
        const double r = time("render/" + name);
        const double q = time("setMarkdown/" + name);
        // A row needs all five times; with one missing, the text is left out of the table.
        if (p <= 0 || m <= 0 || b <= 0 || r <= 0 || q <= 0)
            continue;
        std::printf("%-24s %9.1f %10.1f %10.2f %9.1f %9.1f %11.2f %9.1f %12.2f\n", name.c_str(),
                    p * 1000, mb / p, m / p, b * 1000, r * 1000, mb / r, q * 1000, q / r);
    }
    for (const auto& [name, text] : parseOnlyTexts()) {
        const double p = time("parse/" + name);
        const double m = time("md4c/" + name);
        if (p > 0 && m > 0)
            std::printf("%-24s %9.1f %10.1f %10.2f\n", name.c_str(), p * 1000,
                        double(text.utf8.size()) / megabyte / p, m / p);
    }

    const double nested = time("parse/nested-quote");
    const double tree = time("tree/nested-quote");
    if (nested > 0 && tree > 0)
        std::printf("nested-quote: its tree alone, built and dropped without parsing, %.1f ms "
                    "(%.0f %% of its parse)\n",
                    tree * 1000, tree / nested * 100);

    const double corpusRender = time("render/corpus");
    const double corpusSetMarkdown = time("setMarkdown/corpus");
    if (corpusRender > 0 && corpusSetMarkdown > 0)
        std::printf("corpus laid out: our render %.1f ms, setMarkdown %.1f ms (%.2fx as long)\n",
                    corpusRender * 1000, corpusSetMarkdown * 1000,
                    corpusSetMarkdown / corpusRender);

    // Two tables with the same shapes and sizes. Growth seen in the first but not in the second
    // comes from the layout, not from building the document.
    for (bool laidOut : {true, false}) {
        double worst = 0;
        std::string worstStep;
        std::printf("\n%-12s", laidOut ? "laid out" : "built only");
        for (int blocks : shapeSizes)
            std::printf(" %11d", blocks);
        std::printf(" %14s %14s\n", "growth per 4x", "us per block");
        for (const Shape& shape : shapes) {
            std::printf("%-12s", shape.name);
            double previous = 0;
            std::string growth;
            for (int blocks : shapeSizes) {
                const double t = time(shapeKey(shape, blocks, laidOut));
                if (t > 0)
                    std::printf(" %8.1f ms", t * 1000);
                else
                    std::printf(" %11s", "-");
                // `previous` becomes 0 after a size that did not run, so no ratio is made across a
                // gap, where the step would be more than 4x.
                if (previous > 0 && t > 0) {
                    char step[16];
                    std::snprintf(step, sizeof step, "%sx%.2f", growth.empty() ? "" : " ",
                                  t / previous);
                    growth += step;
                    // Shapes made by Qt alone are shown for comparison but do not count as the
                    // largest growth.
                    if (shape.unit && t / previous > worst) {
                        worst = t / previous;
                        worstStep = std::string(shape.name) + ", " + std::to_string(blocks / 4) +
                                    " to " + std::to_string(blocks);
                    }
                }
                previous = t;
            }
            // The cost per block is taken at the largest size: 0.131 s for 65,536 blocks are about
            // 2 us each.
            const int most = shapeSizes[std::size(shapeSizes) - 1];
            const double last = time(shapeKey(shape, most, laidOut));
            std::printf(" %14s", growth.c_str());
            if (last > 0)
                std::printf(" %14.2f", last * 1e6 / most);
            std::printf("\n");
        }
        if (worst > 0)
            std::printf("largest growth per 4x of a block kind: x%.2f (%s)\n", worst,
                        worstStep.c_str());
    }
    std::printf("\n");
    const double perAppend = 1.0 / appendsPerRound;
    for (bool quotes : {true, false}) {
        // The base is the smallest reply of the same kind, with or without quotes. If it did not
        // run, the ratio prints as x0.00.
        const double small = time(replyKey(replySizes[0], quotes)) * perAppend;
        for (int kilobytes : replySizes) {
            const double t = time(replyKey(kilobytes, quotes)) * perAppend;
            if (t > 0)
                std::printf("append 10 characters to a %3d KB reply%s: %.3f ms (x%.2f the %d KB "
                            "one)\n",
                            kilobytes, quotes ? "" : " without quotes", t * 1000,
                            small > 0 ? t / small : 0.0, replySizes[0]);
        }
    }
    const double append = time(replyKey(200, true)) * perAppend;
    const double full = time("streaming/full-render-200KB");
    if (append > 0 && full > 0)
        std::printf("a full render of the 200 KB reply: %.1f ms (%.0fx an append)\n", full * 1000,
                    full / append);
    const double code = time("streaming/code-append-10-to-100KB") * perAppend;
    const double codeFull = time("streaming/code-full-render-100KB");
    if (code > 0 && codeFull > 0)
        std::printf("append 10 characters inside an open 100 KB code block: %.3f ms (a full "
                    "render: %.1f ms, %.0fx)\n",
                    code * 1000, codeFull * 1000, codeFull / code);
    std::printf("md4c/parse is md4c's time over our parser's (above 0.5: within 2x of md4c); "
                "build is our document without its layout, render the same with it; "
                "setMd/render is QTextDocument::setMarkdown's time over our render, both laid "
                "out\n");
    benchmark::Shutdown();
    return 0;
}
