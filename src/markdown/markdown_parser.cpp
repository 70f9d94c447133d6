// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "markdown/markdown_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>

// Turns markdown text into the element tree in two layers. The block walk cuts the text into
// lines, decides by the start of a line what it opens, and keeps a stack of frames for open
// quotes. It hands the text of headings, paragraphs and list items to the inline walk, which finds
// emphasis, code spans, links and bare addresses. What forms no construct stays readable text, so
// there is no error result. On the way the block walk notes where checkboxes stand and, when
// asked, the points from which a later parse can resume.
bool isMarkdownWhitespace(QChar c) {
    const char16_t u = c.unicode();
    if (u <= 0x20)
        return u == 0x20 || (u >= 0x09 && u <= 0x0D);
    // Settles the remaining ASCII characters and the controls up to U+0084 before the longer list.
    // '\r' already counted as whitespace above, so a line that "\r\n" leaves as a lone "\r" is
    // still blank.
    if (u < 0x85)
        return false;
    return u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 ||
           u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

namespace {

qsizetype leadingWhitespace(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && isMarkdownWhitespace(s[i]))
        ++i;
    return i;
}

bool isBlank(QStringView s) {
    return leadingWhitespace(s) == s.size();
}

// The second character must match exactly: with ' ' as b, neither a lone "-" nor "-" and a tab is
// a marker.
bool startsWithPair(QStringView s, char16_t a, char16_t b) {
    return s.size() >= 2 && s[0] == a && s[1] == b;
}
bool startsWithQuoteMarker(QStringView leftTrimmed) {
    return startsWithPair(leftTrimmed, '>', ' ');
}
bool startsWithBullet(QStringView leftTrimmed) {
    return startsWithPair(leftTrimmed, '-', ' ');
}
// Takes the line as it is, not left-trimmed like the two tests above, so an indented fence opens
// or closes nothing.
bool startsWithFence(QStringView line) {
    return line.size() >= 3 && line[0] == u'`' && line[1] == u'`' && line[2] == u'`';
}

// Three or more of one marker with nothing but whitespace around them: "  ---  " is a rule, while
// "- - -" fails at the run length of 1 and "--- a" at the last loop.
bool isHorizontalRule(QStringView line) {
    const qsizetype begin = leadingWhitespace(line);
    if (begin == line.size())
        return false;
    const QChar c = line[begin];
    if (c != u'-' && c != u'*' && c != u'_')
        return false;
    qsizetype end = begin;
    while (end < line.size() && line[end] == c)
        ++end;
    if (end - begin < 3)
        return false;
    for (qsizetype k = end; k < line.size(); ++k) {
        if (!isMarkdownWhitespace(line[k]))
            return false;
    }
    return true;
}

// For "  12. x" these are indent 2, number 12 and textStart 6, all counted in characters from the
// start of the line.
struct NumberedItem {
    qsizetype indent;
    std::int64_t number;
    qsizetype textStart;
};

// "^(\s*)(\d+)\.\s" on the line. A digit run whose value does not fit 64 bits is no item: the
// line stays readable text.
std::optional<NumberedItem> matchNumbered(QStringView line) {
    const qsizetype indent = leadingWhitespace(line);
    qsizetype d = indent;
    std::int64_t value = 0;
    bool overflow = false;
    while (d < line.size() && line[d] >= u'0' && line[d] <= u'9') {
        const int digit = line[d].unicode() - u'0';
        // Tests before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a 7 still fits and gives the 64-bit maximum; an 8 does not. The flag stays
        // set while the loop runs on to the end of the digits.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
        ++d;
    }
    // The dot needs whitespace after it, so "1." at the end of a line is no item. The size test
    // comes before both reads behind it, and it keeps textStart within the line.
    if (d == indent || d + 1 >= line.size() || line[d] != u'.' ||
        !isMarkdownWhitespace(line[d + 1]))
        return std::nullopt;
    if (overflow)
        return std::nullopt;
    return NumberedItem{indent, value, d + 2};
}

// The sum goes through unsigned arithmetic because the start number comes from the text: a list
// that starts at the 64-bit maximum would otherwise overflow a signed value, which is undefined.
std::int64_t wrappingAdd(std::int64_t a, std::uint64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + b);
}

bool endsAddress(QChar c) {
    switch (c.unicode()) {
    case u'*':
    case u'`':
    case u'[':
    case u']':
    case u'(':
    case u')':
    case u'<':
    case u'>':
        return true;
    default:
        return isMarkdownWhitespace(c);
    }
}

// One walk of the inline grammar over one text. Every search for a closing marker remembers
// where it looked: the walk only moves forward, so a later search for the same marker from a
// point inside an already searched stretch has its answer at once, and every stretch of the text
// is searched at most once per kind of marker.
class InlineParser {
public:
    explicit InlineParser(QStringView s)
        : s_(s)
        , n_(s.size()) {}

    // Invariant: everything before pending_ is already in out_, and [pending_, i) is plain text
    // not yet emitted. A try function that succeeds moves both i and pending_ past its construct;
    // one that fails leaves i alone, and the walk steps over one character, which stays in the
    // pending text.
    InlineList run() {
        const char16_t* data = s_.utf16();
        qsizetype i = 0;
        while (i < n_) {
            qsizetype next = i;
            while (next < n_ && !opensConstruct(data[next]))
                ++next;
            i = next;
            if (i == n_)
                break;
            switch (data[i]) {
            case u'h':
                if (tryAddress(i))
                    continue;
                break;
            case u'*':
            case u'_':
                if (tryEmphasis(i))
                    continue;
                break;
            case u'`':
                if (tryCodeSpan(i))
                    continue;
                break;
            case u'[':
                if (tryLink(i))
                    continue;
                break;
            default:
                break;
            }
            ++i;
        }
        closePending(n_);
        return std::move(out_);
    }

private:
    // Memory of one kind of search: no hit lies in [from, at). A negative `from` means that
    // nothing was searched yet.
    struct Search {
        qsizetype from = -1;
        qsizetype at = 0; // first hit at or after `from`, n_ when there is none
    };

    // Reuses the last answer when `from` lies between the old start and the old hit. A search that
    // found nothing stores n_, so later ones for that marker fail without a scan. `scan` must
    // return the first hit at or after its argument, or n_; a later hit would make the reuse
    // wrong.
    template <class Scan> qsizetype find(Search& search, qsizetype from, Scan scan) {
        if (search.from >= 0 && from >= search.from && from <= search.at)
            return search.at;
        search.from = from;
        search.at = scan(from);
        return search.at;
    }

    // Emits the pending text, or nothing when it is empty. The try functions call this before they
    // know whether they succeed, so plain text can arrive in pieces: "a*b" yields "a" and "*b".
    // Consumers must not expect neighbouring texts to be merged.
    void closePending(qsizetype i) {
        if (i == pending_ + 1 && s_[pending_].unicode() < 128)
            out_.push_back(singleCharacter(s_[pending_].unicode()));
        else if (i > pending_)
            out_.push_back(
                std::make_shared<TextElement>(s_.mid(pending_, i - pending_).toString()));
        pending_ = i;
    }

    // Every marker that forms nothing stands alone as a text, a million of them in a line of
    // markers; elements never change, so equal one-character texts can be one element.
    static const InlinePtr& singleCharacter(char16_t c) {
        static std::array<InlinePtr, 128> cache;
        // The index is in range because closePending checks for a value below 128 first.
        InlinePtr& element = cache[c];
        if (!element)
            element = std::make_shared<TextElement>(QString(QChar(c)));
        return element;
    }

    // Resumes the walk at `next` after a construct that took [i, next).
    void took(qsizetype& i, qsizetype next, InlinePtr element) {
        out_.push_back(std::move(element));
        i = next;
        pending_ = next;
    }

    // Branch-free, since ordinary letters on both sides of "h" would defeat the predictor.
    static bool opensConstruct(char16_t c) {
        static constexpr auto table = [] {
            std::array<bool, 128> t{};
            for (char16_t m : {u'h', u'*', u'_', u'`', u'['})
                t[m] = true;
            return t;
        }();
        // The mask keeps the index inside the table for other characters, and the comparison then
        // rejects them: U+0168 masks to 0x68, which is 'h', but is not below 128.
        return (c < 128) & table[c & 127];
    }

    bool tryAddress(qsizetype& i) {
        if (i + 7 >= n_ || s_[i + 1] != u't' || s_[i + 2] != u't' || s_[i + 3] != u'p')
            return false;
        const QStringView rest = s_.mid(i);
        qsizetype prefix = 0;
        if (rest.startsWith(u"http://"))
            prefix = 7;
        else if (rest.startsWith(u"https://"))
            prefix = 8;
        else
            return false;
        closePending(i);
        qsizetype end = i + prefix;
        while (end < n_ && !endsAddress(s_[end]))
            ++end;
        if (end == i + prefix)
            return false;
        const QString url = s_.mid(i, end - i).toString();
        took(i, end,
             std::make_shared<LinkElement>(url, InlineList{std::make_shared<TextElement>(url)}));
        return true;
    }

    // The number of equal markers from i to the end of their run. The walk steps through a run
    // that is too long one marker at a time; remembering the bounds spares it a new count at each
    // step, which would take quadratic time on a long row of stars.
    qsizetype runLength(qsizetype i) {
        const QChar m = s_[i];
        if (!(i >= runStart_ && i < runEnd_ && s_[runStart_] == m)) {
            runStart_ = i;
            runEnd_ = i;
            while (runEnd_ < n_ && s_[runEnd_] == m)
                ++runEnd_;
        }
        return runEnd_ - i;
    }

    bool tryEmphasis(qsizetype& i) {
        closePending(i);
        const QChar m = s_[i];
        const qsizetype n = runLength(i);
        // Fails for a longer run, and the walk then retries one marker further on. "****a***"
        // gives the text "*" and then bold italic "a".
        if (n > 3)
            return false;
        const qsizetype contentStart = i + n;
        // One memory for each marker and length, since a run that closes "*" may be too short to
        // close "**".
        Search& search = closings_[m == u'*' ? 0 : 1][n - 1];
        const qsizetype close = find(search, contentStart, [&](qsizetype from) {
            qsizetype j = from;
            while (j < n_) {
                if (s_[j] != m) {
                    ++j;
                    continue;
                }
                qsizetype r = j;
                while (r < n_ && s_[r] == m)
                    ++r;
                // A longer run closes too, but only its first n markers are used: "**a***" is bold
                // "a" followed by the text "*".
                if (r - j >= n)
                    return j;
                j = r;
            }
            return n_;
        });
        if (close >= n_)
            return false;
        // Relies on the order of EmphasisType: 1 marker is italic, 2 bold, 3 boldItalic.
        const auto type = static_cast<EmphasisType>(n - 1);
        // The recursion stays shallow. The content ends at the first run of n or more, so all runs
        // of this marker inside it are shorter than n, and each level of the same marker uses up
        // at least one of the three lengths.
        auto children = InlineParser(s_.mid(contentStart, close - contentStart)).run();
        took(i, close + n, std::make_shared<EmphasisElement>(type, std::move(children)));
        return true;
    }

    qsizetype findChar(Search& search, qsizetype from, char16_t c) {
        return find(search, from, [&](qsizetype f) {
            const qsizetype at = s_.indexOf(QChar(c), f);
            return at < 0 ? n_ : at;
        });
    }

    // The next backtick closes the span, and the content is copied without looking for other
    // markers in it. "``" gives an empty span.
    bool tryCodeSpan(qsizetype& i) {
        closePending(i);
        const qsizetype close = findChar(backtick_, i + 1, u'`');
        if (close >= n_)
            return false;
        took(i, close + 1,
             std::make_shared<CodeSpanElement>(s_.mid(i + 1, close - i - 1).toString()));
        return true;
    }

    bool tryLink(qsizetype& i) {
        closePending(i);
        // When no wikilink forms, the walk goes on at the second '[', which can still open an
        // ordinary link: "[[a](b)" gives the text "[" and a link "a".
        if (i + 1 < n_ && s_[i + 1] == u'[')
            return tryWikilink(i);
        const qsizetype close = findChar(bracket_, i + 1, u']');
        // Also covers a missing ']', where close is n_.
        if (close + 1 >= n_ || s_[close + 1] != u'(')
            return false;
        const qsizetype urlEnd = findChar(paren_, close + 2, u')');
        if (urlEnd >= n_)
            return false;
        // The label ends at the first ']', so it can hold emphasis, code or a bare address but no
        // further bracketed link.
        auto children = InlineParser(s_.mid(i + 1, close - i - 1)).run();
        QString url = s_.mid(close + 2, urlEnd - close - 2).toString();
        took(i, urlEnd + 1, std::make_shared<LinkElement>(std::move(url), std::move(children)));
        return true;
    }

    bool tryWikilink(qsizetype& i) {
        const qsizetype close = find(doubleBracket_, i + 2, [&](qsizetype from) {
            qsizetype j = from;
            while (true) {
                j = s_.indexOf(u']', j);
                if (j < 0 || j + 1 >= n_)
                    return n_;
                if (s_[j + 1] == u']')
                    return j;
                // The character after this ']' was just seen not to be one, so both can be
                // skipped.
                j += 2;
            }
        });
        // "[[]]" has no name to link to and stays text.
        if (close >= n_ || close == i + 2)
            return false;
        const QString inner = s_.mid(i + 2, close - i - 2).toString();
        QString url;
        QString label;
        // An embed keeps the '!' in its url, which is what isEmbed() tests: "[[!chart]]" has the
        // url "!chart" and the label "chart".
        if (inner.startsWith(u'!')) {
            url = inner;
            label = inner.mid(1);
        } else {
            label = inner;
            url = inner;
            // The suffix test ignores case, so "Plan.MD" becomes "plan.md" and not "plan.md.md".
            // The label keeps the name as written: "[[My Note]]" shows "My Note" and leads to
            // "my-note.md".
            if (!inner.toLower().endsWith(u".md"))
                url += u".md";
            url.replace(u' ', u'-');
            url = url.toLower();
        }
        took(i, close + 2,
             std::make_shared<LinkElement>(
                 std::move(url), InlineList{std::make_shared<TextElement>(std::move(label))}));
        return true;
    }

    QStringView s_;
    qsizetype n_;
    qsizetype pending_ = 0;
    InlineList out_;
    qsizetype runStart_ = 0;
    qsizetype runEnd_ = 0;
    // First index 0 for '*' and 1 for '_', second the run length less one.
    Search closings_[2][3];
    Search backtick_;
    Search bracket_;
    Search paren_;
    Search doubleBracket_;
};

// The block grammar. A quote's lines are parsed as a document of their own; instead of
// recursing, the walk keeps one frame per open quote, so quotes nested to any depth cost time
// linear in the text and no stack. The frames keep their lines and blocks at the ends of shared
// pools, since only the innermost one ever grows: a level of nesting costs no allocation of its
// own but the quote's element. Every line is a view into the original text.
class BlockParser {
public:
    // Splits the text from the checkpoint's offset on into lines; a text that ends in '\n' gets an
    // empty last line. `text` must outlive the run, since the lines are views into it.
    BlockParser(const QString& text, const ParseCheckpoint& from, MarkdownDocument& document,
                std::vector<ParseCheckpoint>* checkpoints)
        : text_(text)
        , base_(from.line)
        , seenBefore_(from.seenEnd)
        , document_(document)
        , checkpoints_(checkpoints) {
        const QStringView all(text);
        qsizetype start = from.offset;
        const auto lineCount = std::size_t(all.mid(start).count(u'\n')) + 1;
        lines_.reserve(lineCount);
        source_.reserve(lineCount);
        starts_.reserve(lineCount);
        while (true) {
            const qsizetype end = all.indexOf(u'\n', start);
            starts_.push_back(start);
            source_.push_back(base_ + static_cast<int>(lines_.size()));
            if (end < 0) {
                lines_.push_back(all.mid(start));
                break;
            }
            lines_.push_back(all.mid(start, end - start));
            start = end + 1;
        }
        // Blocks already in the document stay in front and new ones are appended, as happens with
        // taskItems too. A caller that resumes has to cut both down to the checkpoint's counts
        // first, or old content past that point remains.
        blocks_ = std::move(document.blocks);
        stack_.push_back({0, lines_.size(), 0, 0});
    }

    // Each turn handles one construct of the innermost frame and moves that frame on by at least
    // one line, or closes it. The order of the tests matters: the blank test comes first because
    // line[0] below needs a character.
    void run() {
        while (!stack_.empty()) {
            if (atRoot())
                checkpoint();
            Frame& f = stack_.back();
            if (!has(f.next)) {
                finishFrame();
                continue;
            }
            const QStringView line = at(f.next);
            if (isBlank(line)) {
                ++f.next;
                continue;
            }
            if (isHorizontalRule(line)) {
                blocks_.push_back(HorizontalRuleElement::instance());
                ++f.next;
                continue;
            }
            if (startsWithFence(line)) {
                parseCodeBlock(f);
                continue;
            }
            const QStringView trimmed = line.mid(leadingWhitespace(line));
            if (startsWithQuoteMarker(trimmed)) {
                // Takes no frame argument on purpose: it pushes onto stack_, which may move the
                // frames and leave `f` dangling. Nothing may use `f` after this call.
                openQuote();
                continue;
            }
            if (line[0] == u'#') {
                parseHeading(f, line);
                continue;
            }
            if (startsWithBullet(trimmed) || matchNumbered(line)) {
                parseNestedList(f);
                continue;
            }
            parseParagraph(f);
        }
    }

private:
    // Its lines are lines_[firstLine, endLine) and its blocks blocks_ from firstBlock on.
    struct Frame {
        std::size_t firstLine;
        std::size_t endLine;
        std::size_t firstBlock;
        std::size_t next; // of its lines, counted from its first
    };

    bool atRoot() const { return stack_.size() == 1; }

    // Line access of the current frame. At the root it records how far the walk has looked,
    // which is what makes a checkpoint safe to resume from.
    bool has(std::size_t k) {
        // Asking for a line past the end counts as looking too, since the answer depends on the
        // text ending there. Quote frames need no record: the root read their lines when it opened
        // the quote.
        if (atRoot() && static_cast<qsizetype>(k) > seen_)
            seen_ = static_cast<qsizetype>(k);
        return k < lineCount(stack_.back());
    }
    QStringView at(std::size_t k) {
        has(k);
        return line(stack_.back(), k);
    }
    QStringView line(const Frame& f, std::size_t k) const { return lines_[f.firstLine + k]; }
    static std::size_t lineCount(const Frame& f) { return f.endLine - f.firstLine; }
    // The index in the text of the frame's line k.
    int sourceLine(const Frame& f, std::size_t k) const { return source_[f.firstLine + k]; }
    std::size_t blockCount(const Frame& f) const { return blocks_.size() - f.firstBlock; }

    // Called between two blocks of the root, when blocks_ holds no unfinished quote's blocks. At
    // most one checkpoint is added per block count, so blank lines add none, and neither does a
    // resumed run whose list still ends with the checkpoint it started from.
    void checkpoint() {
        if (!checkpoints_)
            return;
        const Frame& root = stack_.front();
        if (!checkpoints_->empty() && checkpoints_->back().blockCount == blocks_.size())
            return;
        ParseCheckpoint cp;
        cp.line = base_ + static_cast<int>(root.next);
        // With no line left, the offset is where a line would start if the text ended in '\n'.
        cp.offset = root.next < lineCount(root) ? starts_[root.next] : text_.size() + 1;
        if (seen_ < 0)
            cp.seenEnd = cp.offset;
        else if (static_cast<std::size_t>(seen_) + 1 >= lineCount(root))
            cp.seenEnd = text_.size() + 1;
        else
            cp.seenEnd = starts_[seen_] + lines_[seen_].size() + 1;
        // What the earlier run had read still counts for blocks kept from it.
        cp.seenEnd = std::max(cp.seenEnd, seenBefore_);
        cp.blockCount = blocks_.size();
        cp.taskCount = document_.taskItems.size();
        checkpoints_->push_back(cp);
    }

    void finishFrame() {
        // A copy, since pop_back destroys the frame.
        const Frame f = stack_.back();
        stack_.pop_back();
        if (stack_.empty()) {
            document_.blocks = std::move(blocks_);
            return;
        }
        // The quote's blocks are the tail of the pool. They move into its element, which takes
        // their place as one block of the frame below; its lines leave the other two pools in the
        // same way.
        const auto first = blocks_.begin() + std::ptrdiff_t(f.firstBlock);
        BlockList children(std::make_move_iterator(first), std::make_move_iterator(blocks_.end()));
        blocks_.erase(first, blocks_.end());
        lines_.resize(f.firstLine);
        source_.resize(f.firstLine);
        blocks_.push_back(std::make_shared<BlockquoteElement>(std::move(children)));
    }

    void parseCodeBlock(Frame& f) {
        std::size_t k = f.next + 1;
        QString code;
        // Tells "no line yet" from "a first line that is empty": for the lines "" and "a" the code
        // must be "\na", which a test for empty code would lose.
        bool first = true;
        while (has(k)) {
            const QStringView line = at(k);
            if (startsWithFence(line))
                break;
            if (!first)
                code += u'\n';
            code += line;
            first = false;
            ++k;
        }
        blocks_.push_back(std::make_shared<CodeBlockElement>(std::move(code)));
        // Steps over the closing fence. Without one, the block runs to the end of its frame, and
        // there is nothing to step over.
        f.next = k < lineCount(f) ? k + 1 : k;
    }

    // The quote's lines go to the end of the pools, after the lines of every open frame; the
    // frame that opened it is not looked at again before the quote is done.
    void openQuote() {
        const std::size_t firstLine = lines_.size();
        std::size_t k = stack_.back().next;
        std::size_t end = k;
        while (has(k)) {
            const QStringView text = at(k);
            const qsizetype indent = leadingWhitespace(text);
            if (indent < text.size()) {
                if (!startsWithQuoteMarker(text.mid(indent)))
                    break;
                // Takes off one level of marker: "> > a" becomes "> a", which opens the next quote
                // when the new frame is walked.
                lines_.push_back(text.mid(indent + 2));
                source_.push_back(sourceLine(stack_.back(), k));
                end = k;
                ++k;
                continue;
            }
            // One blank line stays in the quote if a quote line follows directly, so "> a", "", ">
            // b" is one quote of three lines. Two blank lines end it. A blank line is added only
            // when the next line is sure to be taken, so `end` always passes it.
            if (!has(k + 1))
                break;
            const QStringView next = at(k + 1);
            if (!startsWithQuoteMarker(next.mid(leadingWhitespace(next))))
                break;
            lines_.push_back(text);
            source_.push_back(sourceLine(stack_.back(), k));
            ++k;
        }
        // Must be set before the push, while the opening frame is still the last one.
        stack_.back().next = end + 1;
        stack_.push_back({firstLine, lines_.size(), blocks_.size(), 0});
    }

    // Counts all leading '#' and drops at most one blank after them. The blank is not required:
    // "#tag" is a heading of level 1.
    void parseHeading(Frame& f, QStringView line) {
        qsizetype level = 0;
        while (level < line.size() && line[level] == u'#')
            ++level;
        QStringView rest = line.mid(level);
        if (rest.startsWith(u' '))
            rest = rest.mid(1);
        blocks_.push_back(
            std::make_shared<HeadingElement>(static_cast<int>(level), InlineParser(rest).run()));
        ++f.next;
    }

    // Must recognise the start of each block that run() handles before a paragraph; one missing
    // here would be swallowed by the paragraph above it. The blank test comes first so that
    // line[0] exists.
    static bool endsParagraph(QStringView line) {
        if (isBlank(line) || line[0] == u'#' || startsWithFence(line) || isHorizontalRule(line))
            return true;
        const QStringView trimmed = line.mid(leadingWhitespace(line));
        return startsWithBullet(trimmed) || startsWithQuoteMarker(trimmed) ||
               matchNumbered(line).has_value();
    }

    void parseParagraph(Frame& f) {
        std::size_t k = f.next + 1;
        while (has(k) && !endsParagraph(at(k)))
            ++k;
        InlineList children;
        if (k == f.next + 1) {
            // A single line is parsed in place, without a copy.
            children = InlineParser(line(f, f.next)).run();
        } else {
            qsizetype size = 0;
            for (std::size_t j = f.next; j < k; ++j)
                size += line(f, j).size() + 1;
            QString joined;
            joined.reserve(size);
            for (std::size_t j = f.next; j < k; ++j) {
                if (j != f.next)
                    joined += u' ';
                joined += line(f, j);
            }
            // The lines are joined before the inline walk so that a construct can span them: "*a"
            // and "b*" give one emphasis "a b". The elements copy their text, so `joined` may go
            // afterwards.
            children = InlineParser(joined).run();
        }
        blocks_.push_back(std::make_shared<ParagraphElement>(std::move(children)));
        f.next = k;
    }

    static std::shared_ptr<const ListItemElement> item(QStringView text) {
        return std::make_shared<ListItemElement>(InlineParser(text).run());
    }

    // Reads a whole run of list lines, blank ones between them included, up to the first line that
    // is neither. Changes of indent or marker start a new block beside the last one, so nesting
    // shows only in the levels. The caller has checked that the first line is an item, which
    // ensures progress.
    void parseNestedList(Frame& f) {
        const std::size_t runStart = blockCount(f);
        std::int64_t running = 1;
        std::size_t k = f.next;
        while (has(k)) {
            const QStringView text = at(k);
            const qsizetype indent = leadingWhitespace(text);
            if (indent == text.size()) {
                ++k;
                continue;
            }
            const QStringView trimmed = text.mid(indent);
            if (startsWithBullet(trimmed)) {
                const QStringView itemText = trimmed.mid(2);
                // The size test guards the reads and the cut at 4; a bare "[x]" is too short and
                // stays an ordinary item.
                if (itemText.size() >= 4 && itemText[0] == u'[' && itemText[2] == u']' &&
                    (itemText[1] == u' ' || itemText[1] == u'x' || itemText[1] == u'X')) {
                    const int source = sourceLine(f, k);
                    // The root's lines stay at the front of lines_, so this is the whole original
                    // line, even for an item inside quotes. Both views point into the same text,
                    // so their distance is the column of the mark: 5 for "> - [x] a".
                    const QStringView sourceText = lines_[std::size_t(source - base_)];
                    // Pushed together with the element below, so entry n belongs to the n-th task
                    // element in document order.
                    document_.taskItems.push_back(
                        {source, itemText.data() + 1 - sourceText.data()});
                    blocks_.push_back(std::make_shared<TaskListItemElement>(
                        itemText[1] != u' ', InlineParser(itemText.mid(4)).run()));
                    ++k;
                    continue;
                }
                ListItemList items{item(itemText)};
                ++k;
                while (has(k)) {
                    const QStringView next = at(k);
                    const qsizetype nextIndent = leadingWhitespace(next);
                    if (nextIndent == next.size()) {
                        ++k;
                        continue;
                    }
                    // The item at another indent is left for the outer loop, which opens a new
                    // block for it.
                    if (nextIndent != indent || !startsWithBullet(next.mid(nextIndent)))
                        break;
                    items.push_back(item(next.mid(nextIndent + 2)));
                    ++k;
                }
                blocks_.push_back(std::make_shared<ListBlockElement>(std::move(items),
                                                                     static_cast<int>(indent / 2)));
                continue;
            }
            const auto numbered = matchNumbered(text);
            if (!numbered)
                break;
            std::int64_t number = numbered->number;
            // The count test limits the look back to blocks of this run. Without it, blocks_ could
            // be empty, or its last block could be a list of the frame around this quote.
            if (blockCount(f) > runStart &&
                blocks_.back()->kind() == MarkdownElement::Kind::orderedListBlock)
                number = running;
            ListItemList items{item(text.mid(numbered->textStart))};
            ++k;
            while (has(k)) {
                const QStringView next = at(k);
                if (isBlank(next)) {
                    ++k;
                    continue;
                }
                const auto more = matchNumbered(next);
                if (!more || more->indent != numbered->indent)
                    break;
                items.push_back(item(next.mid(more->textStart)));
                ++k;
            }
            // The number after this list's last item: 3 items from 4 give 7.
            running = wrappingAdd(number, items.size());
            blocks_.push_back(std::make_shared<OrderedListBlockElement>(
                std::move(items), static_cast<int>(numbered->indent / 2), number));
        }
        f.next = k;
    }

    const QString& text_;
    int base_;
    // How far the run that made the starting checkpoint had read.
    qsizetype seenBefore_;
    MarkdownDocument& document_;
    // Null when the caller wants no checkpoints.
    std::vector<ParseCheckpoint>* checkpoints_;
    std::vector<Frame> stack_;
    std::vector<QStringView> lines_; // the root's lines, then those of each open quote
    std::vector<int> source_;        // the index in the text of each of them
    BlockList blocks_;               // the blocks of each open frame, the root's first
    std::vector<qsizetype> starts_;  // where each line of the root frame starts in the text
    // The furthest root line asked for, counted from the first line of this run; -1 before the
    // first look.
    qsizetype seen_ = -1;
};

} // namespace

const MarkdownParser& MarkdownParser::instance() {
    static const MarkdownParser parser;
    return parser;
}

// Drops the checkbox positions; parseDocument keeps them.
BlockList MarkdownParser::parse(const QString& text) const {
    return parseDocument(text).blocks;
}

MarkdownDocument MarkdownParser::parseDocument(const QString& text) const {
    MarkdownDocument document;
    parseFrom(text, ParseCheckpoint{}, document, nullptr);
    return document;
}

// Resuming is valid only while the text up to the checkpoint's seenEnd is unchanged, since the
// earlier blocks were decided by reading that far.
void MarkdownParser::parseFrom(const QString& text, const ParseCheckpoint& from,
                               MarkdownDocument& document,
                               std::vector<ParseCheckpoint>* checkpoints) const {
    BlockParser(text, from, document, checkpoints).run();
}

InlineList MarkdownParser::parseInline(QStringView text) const {
    return InlineParser(text).run();
}

// Parses the whole text again, so the result fits exactly this text and goes stale with an edit.
// The index counts from 0 in document order, through quotes as well.
std::optional<TaskItemSource> taskItemSource(const QString& text, int checkboxIndex) {
    const auto document = MarkdownParser::instance().parseDocument(text);
    // The negative test comes first, because the cast would turn -1 into a huge unsigned value.
    if (checkboxIndex < 0 || static_cast<std::size_t>(checkboxIndex) >= document.taskItems.size())
        return std::nullopt;
    return document.taskItems[checkboxIndex];
}
