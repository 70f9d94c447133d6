// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0
#include "markdown/markdown_plain_text.h"

#include "markdown/markdown_parser.h"
#include "markdown/markdown_renderer.h"

namespace {

// The characters that the renderer shows as blanks inside a block.
bool breaksBlock(QChar c) {
    // This set has to match the renderer's own breaksBlock, or the text here and the copied text
    // would differ. U+2028 is not in it and stays as it is.
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\n' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// Walks the parsed blocks depth first and appends to `out`. The state runs over the whole
// document, so each document needs a new writer.
class PlainTextWriter {
public:
    QString out;

    void blocks(const BlockList& list) {
        for (const auto& block : list)
            this->block(*block);
    }

private:
    using Kind = MarkdownElement::Kind;

    // The separator goes before a block, not after it, so the text gets no trailing newline. An
    // empty paragraph still counts as a block.
    void startBlock() {
        if (!first_)
            out += u'\n';
        first_ = false;
    }

    void inlineText(QStringView text) {
        const qsizetype from = out.size();
        out += text;
        // Only the stretch just added is changed, one character for one, so the newlines written
        // between blocks survive.
        for (qsizetype k = from; k < out.size(); ++k) {
            if (breaksBlock(out[k]))
                out[k] = u' ';
        }
    }

    void inlines(const InlineList& list) {
        for (const auto& element : list) {
            switch (element->kind()) {
            case Kind::text:
                inlineText(as<TextElement>(*element).text);
                break;
            case Kind::codeSpan:
                inlineText(as<CodeSpanElement>(*element).code);
                break;
            case Kind::emphasis:
                inlines(as<EmphasisElement>(*element).children);
                break;
            case Kind::link:
                inlines(as<LinkElement>(*element).children);
                break;
            default:
                break;
            }
        }
    }

    // A null `startNumber` means bullets.
    void list(const ListItemList& items, const std::int64_t* startNumber) {
        for (std::size_t k = 0; k < items.size(); ++k) {
            startBlock();
            if (startNumber) {
                // The sum is unsigned because signed overflow is undefined: after the largest
                // 64-bit number the count wraps to the smallest. A start of 3 gives "3. ", then
                // "4. ".
                out += QString::number(static_cast<std::int64_t>(
                           static_cast<std::uint64_t>(*startNumber) + k)) +
                       QStringLiteral(". ");
            } else {
                out += QStringLiteral("• ");
            }
            inlines(items[k]->children);
        }
    }

    // The whole code is one block with its inner newlines kept: "a\r\nb" gives "a\nb", and empty
    // code gives one empty line.
    void code(const QString& code) {
        startBlock();
        const QStringView all(code);
        qsizetype start = 0;
        while (true) {
            const qsizetype end = all.indexOf(u'\n', start);
            QStringView line = all.mid(start, end < 0 ? -1 : end - start);
            // Only the "\r" of a line's ending is dropped; one elsewhere in the line becomes a
            // blank.
            if (line.endsWith(u'\r'))
                line.chop(1);
            inlineText(line);
            if (end < 0)
                break;
            out += u'\n';
            start = end + 1;
        }
    }

    void block(const BlockElement& block) {
        switch (block.kind()) {
        case Kind::paragraph:
            startBlock();
            inlines(as<ParagraphElement>(block).children);
            break;
        case Kind::heading:
            startBlock();
            inlines(as<HeadingElement>(block).children);
            break;
        case Kind::blockquote:
            // A quote starts no line itself; its children are separated like top-level blocks.
            blocks(as<BlockquoteElement>(block).children);
            break;
        case Kind::codeBlock:
            code(as<CodeBlockElement>(block).code);
            break;
        case Kind::listBlock:
            list(as<ListBlockElement>(block).items, nullptr);
            break;
        case Kind::orderedListBlock: {
            const auto& ordered = as<OrderedListBlockElement>(block);
            list(ordered.items, &ordered.startNumber);
            break;
        }
        case Kind::taskListItem:
            // The renderer marks the checkbox and the blank after it as its own, so neither
            // appears here, unlike a list's bullets.
            startBlock();
            inlines(as<TaskListItemElement>(block).children);
            break;
        // A horizontal rule ends here and adds not even an empty line.
        default:
            break;
        }
    }

    bool first_ = true;
};

} // namespace

QString markdownPlainText(const QString& markdown) {
    PlainTextWriter writer;
    writer.blocks(MarkdownParser::instance().parse(markdown));
    return writer.out;
}

namespace {

// Hands each folded character to `append` with the index it came from. The indices never decrease,
// but marks leave gaps.
template <class Append> void fold(QStringView text, Append&& append) {
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c.unicode() < 0x80) {
            append(c.toLower(), k);
        } else if (c.isSurrogate()) {
            // Halves of a surrogate pair pass unfolded, so characters beyond U+FFFF match only
            // exactly, case included.
            append(c, k);
        } else if (c.isMark()) {
            continue;
        } else if (c.decompositionTag() == QChar::Canonical) {
            // A precomposed "é" becomes "e" plus an accent; the accent is dropped and "e" keeps
            // the index of "é".
            for (const QChar part : QString(c).normalized(QString::NormalizationForm_D)) {
                if (!part.isMark())
                    append(part.toCaseFolded(), k);
            }
        } else {
            append(c.toCaseFolded(), k);
        }
    }
}

} // namespace

QString searchKey(QStringView text) {
    QString out;
    out.reserve(text.size());
    fold(text, [&](QChar c, qsizetype) { out += c; });
    return out;
}

SearchText searchText(QStringView text) {
    SearchText out;
    out.text.reserve(text.size());
    out.origin.reserve(static_cast<std::size_t>(text.size()));
    fold(text, [&](QChar c, qsizetype origin) {
        out.text += c;
        out.origin.push_back(origin);
    });
    return out;
}

// Needs a `needleLength` of at least 1 and a match that lies inside `folded`. With "Cafe" plus a
// combining accent, "cafe" ends at origin 3, so `end` is 4, and the accent moves it to 5.
std::pair<qsizetype, qsizetype> matchInOriginal(QStringView text, const SearchText& folded,
                                                qsizetype at, qsizetype needleLength) {
    const qsizetype start = folded.origin[static_cast<std::size_t>(at)];
    qsizetype end = folded.origin[static_cast<std::size_t>(at + needleLength - 1)] + 1;
    while (end < text.size() && text[end].isMark())
        ++end;
    return {start, end};
}

RenderedText renderedText(const QTextDocument& document) {
    RenderedText rendered;
    // The character count includes the final block's separator, which is not text, hence the minus
    // one.
    rendered.text = MarkdownRenderer::plainText(document, 0, document.characterCount() - 1,
                                                &rendered.positions);
    rendered.folded = searchText(rendered.text);
    return rendered;
}

std::vector<std::pair<int, int>> findInRenderedText(const RenderedText& rendered,
                                                    QStringView needle) {
    std::vector<std::pair<int, int>> found;
    const QString key = searchKey(needle);
    // A needle of nothing but combining marks also folds to nothing. An empty key would match
    // without moving `at`, and the loop below would never end.
    if (key.isEmpty())
        return found;
    const QString& text = rendered.folded.text;
    // Matches do not overlap: "aa" is found twice in "aaaa", at 0 and 2.
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + key.size())) {
        const auto [start, end] = matchInOriginal(rendered.text, rendered.folded, at, key.size());
        // The end is one past the last matched character's position, not the position of the next
        // character: that one may not exist, or may lie beyond marks of the renderer's own.
        found.emplace_back(rendered.positions[static_cast<std::size_t>(start)],
                           rendered.positions[static_cast<std::size_t>(end - 1)] + 1);
    }
    return found;
}
