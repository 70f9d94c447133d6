// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "reference_parser.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace reference {
namespace {

// Turns text of the dialect into a tree in two layers, straightforwardly rather than quickly. The
// block layer splits the text at line feeds, looks at how a line begins and hands it to a helper,
// which reports the last line it consumed so that the loop can go on after it. The text of
// headings, items and paragraphs then goes to the inline layer, which works the same way on
// character positions. Quotes and emphasis recurse into their own content. No mutable state is
// shared between calls; the static patterns are built once and then just read.
const QString ws = QStringLiteral("[\\x{0009}-\\x{000D}\\x{0020}\\x{0085}\\x{00A0}\\x{1680}"
                                  "\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
                                  "\\x{3000}\\x{FEFF}]");

bool isWs(QChar c) {
    static const QRegularExpression re("^" + ws + "$");
    return re.match(QString(c)).hasMatch();
}

// The size lost here is what parseNestedList takes as a bullet's indent, so a tab counts as one
// column, like a space.
QString leftTrimmed(const QString& s) {
    int i = 0;
    while (i < s.size() && isWs(s[i]))
        ++i;
    return s.mid(i);
}

QString trimmed(const QString& s) {
    QString t = leftTrimmed(s);
    int e = t.size();
    while (e > 0 && isWs(t[e - 1]))
        --e;
    return t.left(e);
}

// An empty line is blank too, and so is a line holding a lone carriage return.
bool isBlank(const QString& s) {
    return trimmed(s).isEmpty();
}

// Group 1 is the indent and group 2 the digits. The match takes in exactly one whitespace
// character after the dot, so "1." at the end of a line is no item, and further spaces stay in the
// item's text.
const QRegularExpression& numberedPattern() {
    static const QRegularExpression re("^(" + ws + "*)([0-9]+)\\." + ws);
    return re;
}

// The pattern, and the number read into 64 bits; a number that does not fit is no item.
std::optional<QRegularExpressionMatch> numbered(const QString& line) {
    auto m = numberedPattern().match(line);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    // Just the success flag is used here; parseNestedList converts the digits again when it needs
    // the value.
    m.captured(2).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return m;
}

// endIndex is the last line or character consumed, not the one after it, so callers continue at
// endIndex + 1.
template <class T> struct ParseResult {
    std::shared_ptr<const T> element;
    int endIndex;
};

// One run of list lines can give several blocks, since a change of indent or of item type starts a
// new one.
struct ListParseResult {
    BlockList blocks;
    int endIndex;
};

bool isHorizontalRule(const QString& line) {
    const QString t = trimmed(line);
    if (t.size() < 3)
        return false;
    // The trimmed line has to consist of one repeated character. "- - -" contains spaces, so it
    // fails here and becomes a list item.
    for (QChar c : {QChar('-'), QChar('*'), QChar('_')}) {
        if (t.count(c) == t.size())
            return true;
    }
    return false;
}

// The line at start is the opening fence, and whatever follows its backticks is dropped. The
// closing fence has to begin in the first column, and text after it is dropped as well.
ParseResult<CodeBlockElement> parseCodeBlock(const QStringList& lines, int start) {
    QStringList code;
    int i = start + 1;
    while (i < lines.size()) {
        if (lines[i].startsWith("```"))
            return {std::make_shared<CodeBlockElement>(code.join('\n')), i};
        code << lines[i];
        ++i;
    }
    // Without a closing fence the block takes all remaining lines, blank ones included.
    return {std::make_shared<CodeBlockElement>(code.join('\n')), int(lines.size()) - 1};
}

ParseResult<BlockquoteElement> parseBlockquote(const QStringList& lines, int start) {
    QStringList parts;
    int end = start;
    int i = start;
    while (i < lines.size()) {
        const QString& line = lines[i];
        if (!isBlank(line) && leftTrimmed(line).startsWith("> ")) {
            // Whitespace alone can precede the marker, so the first "> " found is the marker
            // itself. One level is removed: "> > a" becomes "> a", and the recursive parse removes
            // the next.
            parts << line.mid(line.indexOf("> ") + 2);
            end = i;
            ++i;
            continue;
        }
        // A blank line belongs to the quote just when the very next line is quoted, so two blanks
        // in a row end it. end stays put here because the quoted line that follows will move it.
        if (isBlank(line) && i + 1 < lines.size() && leftTrimmed(lines[i + 1]).startsWith("> ")) {
            parts << line;
            ++i;
            continue;
        }
        break;
    }
    return {std::make_shared<BlockquoteElement>(parse(parts.join('\n'))), end};
}

std::shared_ptr<const HeadingElement> parseHeading(const QString& line) {
    int level = 0;
    // The level has no upper limit: "####### x" gives level 7.
    while (level < line.size() && line[level] == '#')
        ++level;
    QString rest = line.mid(level);
    if (rest.startsWith(' '))
        rest = rest.mid(1);
    return std::make_shared<HeadingElement>(level, parseInline(rest));
}

// The result is flat: nesting shows just in the level stored with a block, which is half its
// indent rounded down. The line at start must be an item, or nothing is consumed and the caller
// would not advance.
ListParseResult parseNestedList(const QStringList& lines, int start) {
    BlockList blocks;
    qint64 running = 1;
    int i = start;
    while (i < lines.size()) {
        const QString& line = lines[i];
        if (isBlank(line)) {
            ++i;
            continue;
        }
        const QString lt = leftTrimmed(line);
        if (lt.startsWith("- ")) {
            const QString text = lt.mid(2);
            const int indent = line.size() - lt.size();
            // The text after "- " needs four characters, because the one behind the bracket is
            // skipped whatever it is: "[x]word" leaves "ord", and "[ ]" alone is an ordinary
            // bullet.
            if (text.size() >= 4 && text[0] == '[' && text[2] == ']' &&
                (text[1] == ' ' || text[1] == 'x' || text[1] == 'X')) {
                blocks.push_back(std::make_shared<TaskListItemElement>(
                    text[1] == 'x' || text[1] == 'X', parseInline(text.mid(4))));
                ++i;
                continue;
            }
            ListItemList items{std::make_shared<ListItemElement>(parseInline(text))};
            ++i;
            while (i < lines.size()) {
                if (isBlank(lines[i])) {
                    ++i;
                    continue;
                }
                const QString lt2 = leftTrimmed(lines[i]);
                // Once a bullet has opened a list, lines of the same indent join it without the
                // checkbox test, so "- a" followed by "- [ ] b" gives a second item with the text
                // "[ ] b".
                if (lt2.startsWith("- ") && lines[i].size() - lt2.size() == indent) {
                    items.push_back(std::make_shared<ListItemElement>(parseInline(lt2.mid(2))));
                    ++i;
                    continue;
                }
                break;
            }
            blocks.push_back(std::make_shared<ListBlockElement>(items, indent / 2));
            continue;
        }
        const auto m = numbered(line);
        if (!m)
            break;
        const int indent = m->captured(1).size();
        qint64 number = m->captured(2).toLongLong(nullptr, 10);
        // The written number counts just when the preceding block of this run is not an ordered
        // list; otherwise numbering goes on from running, whatever the indent.
        if (!blocks.empty() && blocks.back()->kind() == MarkdownElement::Kind::orderedListBlock)
            number = running;
        ListItemList items{
            std::make_shared<ListItemElement>(parseInline(line.mid(m->capturedEnd(0))))};
        ++i;
        while (i < lines.size()) {
            if (isBlank(lines[i])) {
                ++i;
                continue;
            }
            const auto m2 = numbered(lines[i]);
            if (m2 && leftTrimmed(lines[i]).size() == lines[i].size() - indent) {
                items.push_back(std::make_shared<ListItemElement>(
                    parseInline(lines[i].mid(m2->capturedEnd(0)))));
                ++i;
                continue;
            }
            break;
        }
        blocks.push_back(std::make_shared<OrderedListBlockElement>(items, indent / 2, number));
        // The sum is made unsigned because signed overflow is undefined. After one item numbered
        // 9223372036854775807 it wraps to -9223372036854775808.
        running = qint64(quint64(number) + quint64(items.size()));
    }
    // Blank lines behind the last item have been consumed as well; i stands on the first line that
    // is not part of the list.
    return {blocks, i - 1};
}

// These tests must match the ones by which parse opens a block other than a paragraph, or a
// paragraph would swallow a line that starts a block.
bool endsParagraph(const QString& line) {
    return isBlank(line) || line.startsWith('#') || leftTrimmed(line).startsWith("- ") ||
           numbered(line) || line.startsWith("```") || isHorizontalRule(line) ||
           leftTrimmed(line).startsWith("> ");
}

std::optional<ParseResult<EmphasisElement>> parseEmphasis(const QString& text, int start) {
    const QChar m = text[start];
    int n = 0;
    while (start + n < text.size() && text[start + n] == m)
        ++n;
    // A run of four or more fails as a whole. The caller then emits one marker as text and tries
    // again one character later, so "****a" gets its chance with three.
    if (n < 1 || n > 3)
        return std::nullopt;
    const int contentStart = start + n;
    for (int j = contentStart; j < text.size() - n + 1; ++j) {
        if (text[j] != m)
            continue;
        int run = 0;
        while (j + run < text.size() && text[j + run] == m)
            ++run;
        // The first run at least as long as the opening one closes, and just n of its markers are
        // consumed. In "*a **b*" the first star of the pair ends the emphasis around "a ".
        if (run >= n) {
            return ParseResult<EmphasisElement>{
                std::make_shared<EmphasisElement>(
                    static_cast<EmphasisType>(n - 1),
                    parseInline(text.mid(contentStart, j - contentStart))),
                j + n - 1};
        }
    }
    return std::nullopt;
}

// The first "]" must be followed directly by "(", and the first ")" ends the target, so neither
// part can hold its own closing bracket. The target is kept raw while the label is parsed.
std::optional<ParseResult<LinkElement>> parseLink(const QString& text, int start) {
    const int close = text.indexOf(']', start + 1);
    if (close < 0 || close + 1 >= text.size() || text[close + 1] != '(')
        return std::nullopt;
    const int end = text.indexOf(')', close + 2);
    if (end < 0)
        return std::nullopt;
    return ParseResult<LinkElement>{
        std::make_shared<LinkElement>(text.mid(close + 2, end - close - 2),
                                      parseInline(text.mid(start + 1, close - start - 1))),
        end};
}

std::optional<ParseResult<LinkElement>> parseWikilink(const QString& text, int start) {
    const int close = text.indexOf("]]", start + 2);
    if (close < 0)
        return std::nullopt;
    const QString inner = text.mid(start + 2, close - start - 2);
    if (inner.isEmpty())
        return std::nullopt;
    QString url;
    QString label;
    // An embed keeps its "!" in the target and loses it in the label.
    if (inner.startsWith('!')) {
        url = inner;
        label = inner.mid(1);
    } else {
        label = inner;
        // The suffix test ignores case, so "Notes.MD" gets no second suffix and ends as
        // "notes.md", while "My Note" becomes "my-note.md". The label keeps its spelling.
        url = inner.toLower().endsWith(".md") ? inner : inner + ".md";
        url = url.replace(' ', '-').toLower();
    }
    return ParseResult<LinkElement>{
        std::make_shared<LinkElement>(url, InlineList{std::make_shared<TextElement>(label)}),
        close + 1};
}

} // namespace

BlockList parse(const QString& text) {
    const QStringList lines = text.split('\n');
    BlockList blocks;
    int i = 0;
    while (i < lines.size()) {
        const QString& line = lines[i];
        if (isBlank(line)) {
            ++i;
        } else if (isHorizontalRule(line)) {
            blocks.push_back(HorizontalRuleElement::instance());
            ++i;
        } else if (line.startsWith("```")) {
            auto r = parseCodeBlock(lines, i);
            blocks.push_back(r.element);
            i = r.endIndex + 1;
        } else if (leftTrimmed(line).startsWith("> ")) {
            auto r = parseBlockquote(lines, i);
            blocks.push_back(r.element);
            i = r.endIndex + 1;
        } else if (line.startsWith('#')) {
            blocks.push_back(parseHeading(line));
            ++i;
        } else if (leftTrimmed(line).startsWith("- ") || numbered(line)) {
            auto r = parseNestedList(lines, i);
            blocks.insert(blocks.end(), r.blocks.begin(), r.blocks.end());
            i = r.endIndex + 1;
        } else {
            QStringList paragraph{line};
            ++i;
            while (i < lines.size() && !endsParagraph(lines[i])) {
                paragraph << lines[i];
                ++i;
            }
            // Lines are joined untrimmed, so "a " and "b" give two spaces between the letters.
            blocks.push_back(std::make_shared<ParagraphElement>(parseInline(paragraph.join(' '))));
        }
    }
    return blocks;
}

InlineList parseInline(const QString& text) {
    // The outer brackets of ws are cut off so that its ranges can sit inside this negated class.
    static const QRegularExpression address("https?://[^" + ws.mid(1, ws.size() - 2) +
                                            "*`\\[\\]()<>]+");
    InlineList out;
    QString pending;
    // Runs before a construct is attempted, not after it succeeds, so a failed attempt still
    // splits the text: "a*b" gives "a" and "*b" as two elements.
    const auto close = [&] {
        if (!pending.isEmpty()) {
            out.push_back(std::make_shared<TextElement>(pending));
            pending.clear();
        }
    };
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == 'h' && i + 7 < text.size() &&
            (text.mid(i).startsWith("http://") || text.mid(i).startsWith("https://"))) {
            close();
            // Anchoring makes the match start at i; otherwise an address further on could be found
            // and the text before it lost.
            const auto m = address.match(text, i, QRegularExpression::NormalMatch,
                                         QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                out.push_back(std::make_shared<LinkElement>(
                    m.captured(0), InlineList{std::make_shared<TextElement>(m.captured(0))}));
                i = m.capturedEnd(0);
                continue;
            }
        }
        if (c == '*' || c == '_') {
            close();
            if (auto r = parseEmphasis(text, i)) {
                out.push_back(r->element);
                i = r->endIndex + 1;
                continue;
            }
            pending += c;
        } else if (c == '`') {
            close();
            const int end = text.indexOf('`', i + 1);
            if (end >= 0) {
                out.push_back(std::make_shared<CodeSpanElement>(text.mid(i + 1, end - i - 1)));
                i = end + 1;
                continue;
            }
            pending += c;
        } else if (c == '[') {
            close();
            std::optional<ParseResult<LinkElement>> r;
            // A failed wikilink is not retried as a link from the same bracket. The first "["
            // becomes text and the second is tried next, so "[[x](y)" gives "[" and then a link.
            if (i + 1 < text.size() && text[i + 1] == '[')
                r = parseWikilink(text, i);
            else
                r = parseLink(text, i);
            if (r) {
                out.push_back(r->element);
                i = r->endIndex + 1;
                continue;
            }
            pending += c;
        } else {
            pending += c;
        }
        ++i;
    }
    close();
    return out;
}

} // namespace reference
