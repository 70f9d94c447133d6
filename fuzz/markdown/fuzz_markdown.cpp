// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Feeds one input to everything that reads markdown or service text: the parser (checked against
// the direct transcription of the grammar), the renderer (a document brought up to date from a
// prefix of the text, and then from the text to a shorter one, must equal a fresh render), both
// direction rules, and the formatting utilities over the input read as JSON and as dates. Any
// difference aborts.

#include "format/formatting_utils.h"
#include "markdown/markdown_parser.h"
#include "markdown/markdown_renderer.h"
#include "markdown/text_direction.h"
#include "reference_parser.h"
#include "tree_dump.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The transcription searches to the end of the text for every marker; past this size it would
// spend the run on its own slowness.
constexpr qsizetype referenceLimit = 4096;

[[noreturn]] void fail(const char* what, const QString& text) {
    std::fprintf(stderr, "%s on %s\n", what, qPrintable(text));
    std::abort();
}

// An odd first byte reads the rest as UTF-16 code units, so that lone and paired surrogates reach
// every step; otherwise the rest is UTF-8.
QString decode(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return {};
    if (data[0] & 1)
        return QString(reinterpret_cast<const QChar*>(data + 1), qsizetype((size - 1) / 2));
    return QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
}

void checkParser(const QString& text) {
    const MarkdownDocument document = MarkdownParser::instance().parseDocument(text);
    if (text.size() <= referenceLimit &&
        dumpBlocks(document.blocks) != dumpBlocks(reference::parse(text)))
        fail("parser and transcription differ", text);
    // Every checkbox points at the mark between the brackets of its own line.
    const QStringList lines = text.split(u'\n');
    for (const TaskItemSource& source : document.taskItems) {
        if (source.line < 0 || source.line >= lines.size())
            fail("checkbox line out of range", text);
        const QString& line = lines[source.line];
        if (source.markColumn < 1 || source.markColumn + 1 >= line.size() ||
            line[source.markColumn - 1] != u'[' || line[source.markColumn + 1] != u']')
            fail("checkbox column off its brackets", text);
    }
}

void checkSameAsFresh(const QTextDocument& kept, const MarkdownRenderer& renderer,
                      const QString& text) {
    QTextDocument fresh;
    MarkdownRenderer freshRenderer;
    freshRenderer.render(fresh, text);
    if (kept.toHtml() != fresh.toHtml() || renderer.linkUrls() != freshRenderer.linkUrls() ||
        renderer.checkboxes().size() != freshRenderer.checkboxes().size())
        fail("incremental and fresh render differ", text);
}

// The document grows from a prefix of the text to the whole, then loses a stretch after the
// prefix: each update must give what a fresh render gives.
void checkRenderer(const QString& text, std::uint8_t cutByte) {
    const qsizetype cut = text.isEmpty() ? 0 : qsizetype(cutByte) * text.size() / 255;
    QTextDocument kept;
    kept.setTextWidth(400);
    MarkdownRenderer renderer;
    renderer.render(kept, text.left(cut));
    renderer.render(kept, text);
    checkSameAsFresh(kept, renderer, text);
    const QString edited = text.left(cut) + text.mid(cut + (text.size() - cut + 1) / 2);
    renderer.render(kept, edited);
    checkSameAsFresh(kept, renderer, edited);
    kept.documentLayout()->documentSize();
    MarkdownRenderer::plainText(kept, 0, kept.characterCount());
}

void checkFormatting(const std::uint8_t* data, std::size_t size, const QString& text) {
    const Json json = Json::parse(data, data + size, nullptr, false);
    if (!json.is_discarded()) {
        QString buffer;
        formatObjectAsMarkdown(json, buffer, 0);
        MarkdownParser::instance().parse(buffer);
        if (json.is_object()) {
            formatArgumentsAsMarkdown(json);
            formatTokenUsageForDisplay(json);
        }
    }
    toolResultMarkdown(text);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    formatRelativeTime(text, now);
    formatTimestampForDisplay(text, now);
    formatToolName(text);
    stripYamlFrontmatter(text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the font caches stay reachable from it, so the leak check at exit sees
    // only what an input lost.
    static const auto* app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = decode(data, size);
    checkParser(text);
    checkRenderer(text, size > 1 ? data[size - 1] : 0);
    if (isRtlText(text) != (detectTextDirection(text) == Qt::RightToLeft))
        fail("the two forms of the document rule differ", text);
    getTextDirection(text);
    checkFormatting(data, size, text);
    return 0;
}
