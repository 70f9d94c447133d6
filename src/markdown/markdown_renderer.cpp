// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "markdown/markdown_renderer.h"

#include "markdown/text_direction.h"

#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

const QColor darkText(0, 0, 0, 222); // black at 87 %
const QColor linkBlue(0x21, 0x96, 0xF3);
const QColor embedRed(0xF4, 0x43, 0x36);
const QColor lightGrey(0xE0, 0xE0, 0xE0);
const QColor codeBackground(0xF5, 0xF5, 0xF5);
const QColor codeSpanBackground(0xE8, 0xE8, 0xE8);
const QString monospace = QStringLiteral("monospace");
const QString rightToLeftMark = QStringLiteral("\u200F");

// Marks what the renderer draws that is not text of the markdown: characters (right-to-left
// marks, checkbox glyphs, the inset of code lines) and blocks (spacers, the quote bar, rules, the
// space above and below code). Selected text reads past it.
constexpr int ownMark = QTextFormat::UserProperty + 1;

// Marks the blocks that hold a code block's lines. The empty blocks above and below each code
// block keep two code blocks in a row apart.
constexpr int codeLineMark = QTextFormat::UserProperty + 2;

// Marks the line breaks between the lines of code that share a block; copied, each is a "\n".
constexpr int codeBreakMark = QTextFormat::UserProperty + 5;
const QString codeLineBreak = QStringLiteral("\u2028");

template <class Format> Format marked(Format format) {
    format.setProperty(ownMark, true);
    return format;
}

// The text layout wraps a word wider than the line by measuring it again from each line's start,
// which takes time quadratic in the word's length: a long address or a pasted blob without blanks
// would freeze the view. A run this long without whitespace gets a zero-width break opportunity
// (marked as the renderer's own), so no word is longer; ordinary words never are.
constexpr int longestWord = 64;
const QString breakOpportunity = QStringLiteral("\u200B");

// A text view lays out, builds and paints a block whole whenever any of it is in view or changes,
// so one paragraph or code line of a megabyte would cost a megabyte on every frame. A block that
// grows past this many characters goes on, at its next break opportunity, in a block of its own
// that reads as the same one: no indent, no space between them, no line break when copied.
constexpr int longestBlock = 2048;
constexpr int continuationMark = QTextFormat::UserProperty + 3;
// Lines of code share a block up to this length: few blocks, and a growing code block lays out
// again only its last few lines.
constexpr int longestCodeBlock = 512;
// The bottom margin of a block whose text goes on in the next, which has the margin instead.
constexpr int heldMargin = QTextFormat::UserProperty + 4;

constexpr qreal pieceSpacing = 4;
constexpr qreal quoteChildSpacing = 8;

// A code block's inner space at the left. The box is the background of the code's own blocks,
// which the text view paints from the left edge of the first line, so the first line starts at
// the edge and a space as wide as the inset takes its text in; wrapped lines are held in by the
// margin. The space does not break (a break after it would leave a long first word a line of its
// own) and has a font so small that its width is its letter spacing.
constexpr qreal codeInset = 12;
const QString codeInsetSpace = QStringLiteral("\u00A0");
// The empty blocks above and below the code, in the box's colour: a font of this size gives them
// a height of about 12.
constexpr int codePadPixelSize = 10;

// insertText turns these into block or frame breaks; inside one block of the markdown they are
// shown as blanks, so a text can never change the shape of the document.
bool breaksBlock(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\n' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

QString withinBlock(QStringView text) {
    QString out = text.toString();
    if (std::any_of(text.begin(), text.end(), breaksBlock))
        std::replace_if(out.begin(), out.end(), breaksBlock, QChar(u' '));
    return out;
}

QTextCharFormat headingFormat(int level, qreal scale) {
    static constexpr int sizes[] = {28, 22, 19, 17, 15, 13};
    QTextCharFormat format;
    format.setForeground(darkText);
    if (level >= 1 && level <= 6) {
        format.setProperty(QTextFormat::FontPixelSize, qRound(sizes[level - 1] * scale));
        format.setFontWeight(700);
    }
    return format;
}

// The formats of a quote's box and of the empty blocks around it, made once instead of for every
// quote, and found among the document's formats at their shared data.
struct BoxFormats {
    QTextTableFormat table[2]; // at the top level, in a quote
    QTextTableCellFormat bar;
    QTextTableCellFormat body;
    QTextBlockFormat spacer;
    QTextCharFormat spacerChar;
};

const BoxFormats& boxFormats() {
    static const BoxFormats formats = [] {
        BoxFormats f;
        for (int inQuote = 0; inQuote < 2; ++inQuote) {
            QTextTableFormat& table = f.table[inQuote];
            table.setBorder(0);
            table.setBorderStyle(QTextFrameFormat::BorderStyle_None);
            table.setCellSpacing(0);
            table.setCellPadding(0);
            table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            table.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 4),
                                             QTextLength(QTextLength::VariableLength, 0)});
            table.setBottomMargin(pieceSpacing + (inQuote ? quoteChildSpacing : 0));
            table.setLayoutDirection(Qt::LeftToRight);
        }
        f.bar.setBackground(lightGrey);
        f.body.setLeftPadding(12);
        f.body.setTopPadding(8);
        f.body.setBottomPadding(8);
        f.spacer = marked(QTextBlockFormat());
        f.spacer.setLineHeight(0, QTextBlockFormat::FixedHeight);
        f.spacerChar.setProperty(QTextFormat::FontPixelSize, 1);
        return f;
    }();
    return formats;
}

// The empty block that a frame needs before it when it opens the document, a quote, or follows
// another frame: it takes no height. The first block of a table's cell has the cell's format as
// its character format, which the quote sets once the cell is full.
void makeSpacer(QTextCursor& cursor, bool startsCell) {
    cursor.setBlockFormat(boxFormats().spacer);
    if (startsCell)
        return;
    cursor.setBlockCharFormat(boxFormats().spacerChar);
}

qsizetype commonPrefix(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    // Whole stretches first: memcmp runs far faster than a loop over code units.
    constexpr qsizetype stretch = 2048;
    qsizetype i = 0;
    while (i + stretch <= n && std::memcmp(x + i, y + i, stretch * sizeof(char16_t)) == 0)
        i += stretch;
    return std::mismatch(x + i, x + n, y + i).first - x;
}

std::int64_t wrappingAdd(std::int64_t a, std::size_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + b);
}

} // namespace

MarkdownRenderer::MarkdownRenderer(MarkdownTheme theme)
    : theme_(std::move(theme)) {}

void MarkdownRenderer::setTheme(MarkdownTheme theme) {
    theme_ = std::move(theme);
    codeFormats_.reset();
    pieces_.clear();
}

void MarkdownRenderer::setCheckboxStates(std::optional<std::vector<bool>> states) {
    if (states == checkboxStates_)
        return;
    checkboxStates_ = std::move(states);
    pieces_.clear();
}

void MarkdownRenderer::setDirection(Qt::LayoutDirection direction) {
    if (direction == direction_)
        return;
    direction_ = direction;
    pieces_.clear();
}

void MarkdownRenderer::render(QTextDocument& document, const QString& markdown) {
    // The layout is there before the document changes, so that Qt lays each change out in one
    // pass. A document that gets its layout only once it is full is laid out lazily, a few
    // thousand characters a step, and every step walks each top-level frame (each quote's box)
    // three times over: many quotes took time quadratic in their number.
    document.documentLayout();
    if (document_ != &document || document.revision() != revision_ || pieces_.empty()) {
        renderAll(document, markdown);
        return;
    }
    const qsizetype common = commonPrefix(text_, markdown);
    if (common == text_.size() && common == markdown.size())
        return;
    // Only the code units from the change on can decide the direction anew: those before it
    // held no code point with one, or the decision stands.
    if (directionEnd_ < 0 || common < directionEnd_) {
        const qsizetype from = std::max<qsizetype>(0, common - 1);
        const bool rtl =
            detectTextDirection(QStringView(markdown).mid(from), &directionEnd_) == Qt::RightToLeft;
        if (directionEnd_ >= 0)
            directionEnd_ += from;
        if (rtl != rtl_) {
            renderAll(document, markdown);
            return;
        }
    }

    checkpoints_.resize(resumePoint(common) + 1);
    const ParseCheckpoint from = checkpoints_.back();
    parsed_.blocks.resize(from.blockCount);
    parsed_.taskItems.resize(from.taskCount);
    MarkdownParser::instance().parseFrom(markdown, from, parsed_, &checkpoints_);
    // A copy of its own, changed in place: sharing the caller's text would make the caller's
    // next append copy all of it.
    text_.truncate(common);
    text_ += QStringView(markdown).mid(common);

    const Piece piece = pieces_[from.blockCount];
    pieces_.resize(from.blockCount);
    links_.resize(piece.linkCount);
    checkboxes_.resize(piece.checkboxCount);
    fullWidthBlocks_ = piece.fullWidthBlocks;

    cursor_ = QTextCursor(&document);
    cursor_.beginEditBlock();
    fresh_ = piece.fresh;
    freshStartsCell_ = false;
    afterBox_ = piece.afterBox;
    freshBlockFormat_ = piece.blockFormat;
    freshCharFormat_ = piece.blockCharFormat;
    // The blocks from the piece on are drawn again. Where the last render kept its edits, the
    // drawing is held against them and the document changes from the first difference on;
    // otherwise everything from the piece on goes.
    replaying_ = from.blockCount >= recordFrom_;
    replayed_ = replaying_ ? piece.edit : 0;
    if (!replaying_) {
        edits_.clear();
        cutAt(piece.cut);
    }
    recordFrom_ = checkpoints_[resumePoint(markdown.size())].blockCount;
    renderFrom(from.blockCount);
    if (replaying_ && replayed_ < edits_.size())
        diverge();
    finishRender();
}

void MarkdownRenderer::renderAll(QTextDocument& document, const QString& markdown) {
    document_ = &document;
    text_ = markdown;
    if (direction_ == Qt::LayoutDirectionAuto) {
        rtl_ = detectTextDirection(markdown, &directionEnd_) == Qt::RightToLeft;
    } else {
        rtl_ = direction_ == Qt::RightToLeft;
        directionEnd_ = 0; // decided before the first code unit: no change of the text moves it
    }
    parsed_ = {};
    checkpoints_.clear();
    MarkdownParser::instance().parseFrom(markdown, ParseCheckpoint{}, parsed_, &checkpoints_);
    pieces_.clear();
    links_.clear();
    checkboxes_.clear();
    fullWidthBlocks_ = 0;
    edits_.clear();
    recordFrom_ = checkpoints_[resumePoint(markdown.size())].blockCount;
    replaying_ = false;

    document.setUndoRedoEnabled(false);
    document.clear();
    cursor_ = QTextCursor(&document);
    cursor_.beginEditBlock();
    firstChange_ = 0;
    markFresh();
    renderFrom(0);
    finishRender();
}

void MarkdownRenderer::finishRender() {
    settleSpacer();
    endPosition_ = position();
    replaying_ = false;
    if (firstChange_ < std::numeric_limits<int>::max())
        settleContinuedMargins(firstChange_);
    // Only the edits from the first piece that an append draws again are kept.
    const std::size_t drop = pieces_[recordFrom_].edit;
    if (drop > 0) {
        edits_.erase(edits_.begin(), edits_.begin() + std::ptrdiff_t(drop));
        for (std::size_t k = recordFrom_; k < pieces_.size(); ++k)
            pieces_[k].edit -= drop;
    }
    cursor_.endEditBlock();
    firstChange_ = std::numeric_limits<int>::max();
    revision_ = cursor_.document()->revision();
    cursor_ = QTextCursor();
}

// The last checkpoint that a change after the first `unchangedPrefix` code units leaves valid.
std::size_t MarkdownRenderer::resumePoint(qsizetype unchangedPrefix) const {
    const auto after =
        std::upper_bound(checkpoints_.begin() + 1, checkpoints_.end(), unchangedPrefix,
                         [](qsizetype prefix, const ParseCheckpoint& checkpoint) {
                             return prefix < checkpoint.seenEnd;
                         });
    return static_cast<std::size_t>(after - checkpoints_.begin()) - 1;
}

void MarkdownRenderer::renderFrom(std::size_t firstBlock) {
    for (std::size_t k = firstBlock; k <= parsed_.blocks.size(); ++k) {
        flushText();
        recording_ = k >= recordFrom_;
        Piece piece;
        piece.cut = position();
        piece.fresh = fresh_;
        if (fresh_) {
            piece.afterBox = afterBox_;
            piece.blockFormat = freshBlockFormat_;
            piece.blockCharFormat = freshCharFormat_;
        }
        piece.linkCount = links_.size();
        piece.checkboxCount = checkboxes_.size();
        piece.fullWidthBlocks = fullWidthBlocks_;
        piece.edit = replaying_ ? replayed_ : edits_.size();
        pieces_.push_back(std::move(piece));
        if (k < parsed_.blocks.size())
            renderBlock(*parsed_.blocks[k], 0);
    }
}

// Where the next change goes: the cursor, or while the drawing matches the last render, where
// that render made the change that comes next.
int MarkdownRenderer::position() const {
    if (!replaying_)
        return cursor_.position();
    return replayed_ < edits_.size() ? edits_[replayed_].position : endPosition_;
}

// Whether the next change of the last render was this one, which then needs no doing. The
// formats of code lines are the renderer's own copies from one render to the next, so that
// comparing them ends at their shared data.
bool MarkdownRenderer::replaysBlock(const QTextBlockFormat& format,
                                    const QTextCharFormat& charFormat, bool takesFresh) {
    if (!replaying_)
        return false;
    if (replayed_ < edits_.size()) {
        const Edit& edit = edits_[replayed_];
        if (edit.kind == Edit::Kind::block && edit.fresh == takesFresh &&
            edit.blockFormat == format && edit.format == charFormat) {
            ++replayed_;
            return true;
        }
    }
    diverge();
    return false;
}

bool MarkdownRenderer::replaysText(QStringView text, const QTextCharFormat& format) {
    if (!replaying_)
        return false;
    if (replayed_ < edits_.size()) {
        const Edit& edit = edits_[replayed_];
        if (edit.kind == Edit::Kind::text && edit.text == text && edit.format == format) {
            ++replayed_;
            return true;
        }
    }
    diverge();
    return false;
}

// The drawing departs from the last render here: what that render drew from here on goes.
void MarkdownRenderer::diverge() {
    cutAt(position());
    edits_.resize(replayed_);
    replaying_ = false;
}

void MarkdownRenderer::cutAt(int position) {
    firstChange_ = std::min(firstChange_, position);
    cursor_.setPosition(position);
    // Removing the rest from the end of an empty block hands that block the format of the block
    // that followed it. The block at the cut keeps its formats, or when the drawing is to start
    // in it, goes back to those it had as an empty block.
    const QTextBlockFormat blockFormat = fresh_ ? freshBlockFormat_ : cursor_.blockFormat();
    const QTextCharFormat charFormat = fresh_ ? freshCharFormat_ : cursor_.blockCharFormat();
    cursor_.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor_.removeSelectedText();
    if (cursor_.blockFormat() != blockFormat)
        cursor_.setBlockFormat(blockFormat);
    if (cursor_.blockCharFormat() != charFormat)
        cursor_.setBlockCharFormat(charFormat);
}

void MarkdownRenderer::record(Edit edit) {
    if (recording_ && boxDepth_ == 0)
        edits_.push_back(std::move(edit));
}

// The cursor's block is empty, and the next block of the markdown starts in it.
void MarkdownRenderer::markFresh() {
    fresh_ = true;
    freshStartsCell_ = false;
    afterBox_ = false;
    freshBlockFormat_ = cursor_.blockFormat();
    freshCharFormat_ = cursor_.blockCharFormat();
}

// The cursor's block follows a box and takes no room until a block of the markdown starts in it.
// It gets the formats of an empty block only when none does: a block that takes it replaces them,
// and giving them first cost two changes of the document per quote.
void MarkdownRenderer::markFreshAfterBox() {
    fresh_ = true;
    freshStartsCell_ = false;
    afterBox_ = true;
    freshBlockFormat_ = boxFormats().spacer;
    freshCharFormat_ = boxFormats().spacerChar;
    spacerDue_ = true;
}

// The block after a box that no block of the markdown took becomes an empty one.
void MarkdownRenderer::settleSpacer() {
    if (!spacerDue_)
        return;
    makeSpacer(cursor_, false);
    spacerDue_ = false;
}

void MarkdownRenderer::renderBlocks(const BlockList& blocks, int quoteDepth) {
    for (const auto& block : blocks)
        renderBlock(*block, quoteDepth);
}

void MarkdownRenderer::renderBlock(const BlockElement& block, int quoteDepth) {
    using Kind = MarkdownElement::Kind;
    switch (block.kind()) {
    case Kind::paragraph:
        startBlock(blockFormat(quoteDepth), theme_.baseStyle, false);
        if (rtl_)
            insertText(rightToLeftMark, marked(theme_.baseStyle));
        renderInlines(as<ParagraphElement>(block).children, theme_.baseStyle);
        break;
    case Kind::heading: {
        const auto& heading = as<HeadingElement>(block);
        const QTextCharFormat format = headingFormat(heading.level, theme_.textScale);
        startBlock(blockFormat(quoteDepth), format, false);
        if (rtl_)
            insertText(rightToLeftMark, marked(format));
        renderInlines(heading.children, format);
        break;
    }
    case Kind::blockquote:
        renderQuote(as<BlockquoteElement>(block), quoteDepth);
        break;
    case Kind::codeBlock:
        renderCodeBlock(as<CodeBlockElement>(block), quoteDepth);
        break;
    case Kind::horizontalRule:
        renderRule(quoteDepth);
        break;
    case Kind::listBlock: {
        const auto& list = as<ListBlockElement>(block);
        renderList(list.items, list.level, nullptr, quoteDepth);
        break;
    }
    case Kind::orderedListBlock: {
        const auto& list = as<OrderedListBlockElement>(block);
        renderList(list.items, list.level, &list.startNumber, quoteDepth);
        break;
    }
    case Kind::taskListItem:
        renderTask(as<TaskListItemElement>(block), quoteDepth);
        break;
    default:
        break;
    }
}

QTextBlockFormat MarkdownRenderer::blockFormat(int quoteDepth) const {
    QTextBlockFormat format;
    format.setLayoutDirection(rtl_ ? Qt::RightToLeft : Qt::LeftToRight);
    format.setAlignment(Qt::AlignLeading);
    format.setBottomMargin(pieceSpacing + (quoteDepth > 0 ? quoteChildSpacing : 0));
    return format;
}

// `keepsEmpty`: the block gets no text (a code block's inner space, a rule). The empty block that
// follows a box is laid out beside the box's end; such a block does not take it.
void MarkdownRenderer::startBlock(const QTextBlockFormat& format, const QTextCharFormat& charFormat,
                                  bool keepsEmpty) {
    flushText();
    wordLength_ = 0;
    blockLength_ = 0;
    blockFormat_ = format;
    blockCharFormat_ = charFormat;
    const bool takesFresh = fresh_ && !(keepsEmpty && afterBox_);
    if (!replaysBlock(format, charFormat, takesFresh)) {
        record({Edit::Kind::block, cursor_.position(), takesFresh, format, charFormat, {}});
        if (takesFresh) {
            cursor_.setBlockFormat(format);
            if (!freshStartsCell_)
                cursor_.setBlockCharFormat(charFormat);
            spacerDue_ = false;
        } else {
            settleSpacer();
            cursor_.insertBlock(format, charFormat);
        }
    }
    fresh_ = false;
    freshStartsCell_ = false;
}

void MarkdownRenderer::continueBlock() {
    QTextBlockFormat format = blockFormat_;
    format.setTextIndent(0);
    format.setTopMargin(0);
    format.setProperty(continuationMark, true);
    if (!replaysBlock(format, blockCharFormat_, false)) {
        record({Edit::Kind::block, cursor_.position(), false, format, blockCharFormat_, {}});
        cursor_.insertBlock(format, blockCharFormat_);
    }
    blockLength_ = 0;
}

// Only the last block of a run of continued ones keeps the space below it. Called once the
// drawing is done, from the block before the first change on: a cut may have taken the
// continuation of a block that held its margin.
void MarkdownRenderer::settleContinuedMargins(int firstChange) {
    QTextDocument& document = *cursor_.document();
    QTextBlock block =
        document.findBlock(std::clamp(firstChange - 1, 0, document.characterCount() - 1));
    if (block.previous().isValid())
        block = block.previous();
    for (; block.isValid(); block = block.next()) {
        const QTextBlock next = block.next();
        const bool continued = next.isValid() && next.blockFormat().hasProperty(continuationMark);
        QTextBlockFormat format = block.blockFormat();
        if (continued == format.hasProperty(heldMargin))
            continue;
        // A block without a margin of its own holds -1, and gets none back.
        if (continued) {
            format.setProperty(heldMargin, format.hasProperty(QTextFormat::BlockBottomMargin)
                                               ? format.bottomMargin()
                                               : -1.0);
            format.setBottomMargin(0);
        } else {
            const qreal margin = format.doubleProperty(heldMargin);
            if (margin < 0)
                format.clearProperty(QTextFormat::BlockBottomMargin);
            else
                format.setBottomMargin(margin);
            format.clearProperty(heldMargin);
        }
        QTextCursor(block).setBlockFormat(format);
    }
}

void MarkdownRenderer::writeText(QStringView text, const QTextCharFormat& format) {
    blockLength_ += int(text.size());
    if (text.isEmpty() || replaysText(text, format))
        return;
    QString copy = text.toString();
    const int at = cursor_.position();
    cursor_.insertText(copy, format);
    record({Edit::Kind::text, at, false, {}, format, std::move(copy)});
}

// A quote's box: drawn whole, never held against the last render.
void MarkdownRenderer::beginBox() {
    flushText();
    if (replaying_)
        diverge();
    record({Edit::Kind::box, cursor_.position(), fresh_, {}, {}, {}});
}

void MarkdownRenderer::renderQuote(const BlockquoteElement& quote, int quoteDepth) {
    if (quoteDepth >= maxQuoteDepth) {
        // Drawn flat inside the innermost box, in reading order, without recursion.
        std::vector<std::pair<const BlockList*, std::size_t>> stack{{&quote.children, 0}};
        while (!stack.empty()) {
            auto& [blocks, next] = stack.back();
            if (next == blocks->size()) {
                stack.pop_back();
                continue;
            }
            const BlockElement& child = *(*blocks)[next++];
            if (child.kind() == MarkdownElement::Kind::blockquote)
                stack.emplace_back(&as<BlockquoteElement>(child).children, 0);
            else
                renderBlock(child, quoteDepth);
        }
        return;
    }
    beginBox();
    ++boxDepth_;
    if (fresh_) {
        makeSpacer(cursor_, freshStartsCell_);
        spacerDue_ = false;
    }
    const BoxFormats& formats = boxFormats();
    QTextTable* table = cursor_.insertTable(1, 2, formats.table[quoteDepth > 0]);

    QTextCursor barCursor = table->cellAt(0, 0).firstCursorPosition();
    makeSpacer(barCursor, true);
    cursor_ = table->cellAt(0, 1).firstCursorPosition();
    markFresh();
    freshStartsCell_ = true;
    renderBlocks(quote.children, quoteDepth + 1);
    flushText();
    settleSpacer();

    // A cell's format is the character format of its first block, so it goes on last.
    table->cellAt(0, 0).setFormat(formats.bar);
    table->cellAt(0, 1).setFormat(formats.body);
    cursor_.setPosition(table->lastPosition() + 1);
    markFreshAfterBox();
    --boxDepth_;
}

// A block the text view underlines with a line across its width, in the colour of the block's
// background.
void MarkdownRenderer::renderRule(int quoteDepth) {
    ++fullWidthBlocks_;
    QTextBlockFormat format = marked(QTextBlockFormat());
    format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                       QTextLength(QTextLength::PercentageLength, 100));
    format.setBackground(theme_.ruleColor.value_or(lightGrey));
    format.setTopMargin(4);
    format.setBottomMargin(pieceSpacing + 4 + (quoteDepth > 0 ? quoteChildSpacing : 0));
    QTextCharFormat charFormat;
    charFormat.setProperty(QTextFormat::FontPixelSize, 1);
    startBlock(format, charFormat, true);
}

const MarkdownRenderer::CodeFormats& MarkdownRenderer::codeFormats() {
    if (codeFormats_)
        return *codeFormats_;
    CodeFormats& f = codeFormats_.emplace();
    if (theme_.codeBlockStyle) {
        f.text = *theme_.codeBlockStyle;
    } else {
        f.text.setFontFamilies({monospace});
        f.text.setForeground(darkText);
    }
    f.inset = marked(f.text);
    f.inset.setProperty(QTextFormat::FontPixelSize, 1);
    f.inset.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    f.inset.setFontLetterSpacing(codeInset);
    f.longRunBreak = marked(f.text);
    f.lineBreak = f.text;
    f.lineBreak.setProperty(codeBreakMark, true);
    f.pad = marked(QTextBlockFormat());
    f.pad.setLayoutDirection(Qt::LeftToRight);
    f.pad.setBackground(codeBackground);
    for (int inQuote = 0; inQuote < 2; ++inQuote) {
        f.lastPad[inQuote] = f.pad;
        f.lastPad[inQuote].setBottomMargin(pieceSpacing + (inQuote ? quoteChildSpacing : 0));
    }
    f.padChar.setFontFamilies({monospace});
    f.padChar.setProperty(QTextFormat::FontPixelSize, codePadPixelSize);
    f.padChar.setBackground(codeBackground);
    f.line.setProperty(codeLineMark, true);
    f.line.setLayoutDirection(Qt::LeftToRight);
    f.line.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    f.line.setBackground(codeBackground);
    f.line.setLeftMargin(codeInset);
    f.line.setTextIndent(-codeInset);
    f.lineChar = f.text;
    f.lineChar.setBackground(codeBackground);
    return f;
}

// The code's lines go into blocks with the box's background, each block holding a few lines,
// separated by line breaks of the renderer's own: a text view walks
// every block of its document on each change, so a block per line would make a long reply's
// every frame cost its code. The text view paints a block's background when its character
// format has one, a printed document when its block format has.
void MarkdownRenderer::renderCodeBlock(const CodeBlockElement& code, int quoteDepth) {
    ++fullWidthBlocks_;
    const CodeFormats& f = codeFormats();
    startBlock(f.pad, f.padChar, true);
    const QStringView all(code.code);
    qsizetype start = 0;
    bool first = true;
    while (true) {
        const qsizetype end = all.indexOf(u'\n', start);
        QStringView line = all.mid(start, end < 0 ? -1 : end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (first || blockLength_ + line.size() >= longestCodeBlock) {
            startBlock(f.line, f.lineChar, false);
            // An empty line keeps no space: its height is that of its block's font. Only a
            // block's first line starts at the edge; the others start at the margin.
            if (!line.isEmpty())
                writeText(codeInsetSpace, f.inset);
        } else {
            writeText(codeLineBreak, f.lineBreak);
            wordLength_ = 0;
        }
        first = false;
        if (std::any_of(line.begin(), line.end(), breaksBlock))
            insertWrappable(withinBlock(line), f.text, &f.longRunBreak);
        else
            insertWrappable(line, f.text, &f.longRunBreak);
        if (end < 0)
            break;
        start = end + 1;
    }
    startBlock(f.lastPad[quoteDepth > 0], f.padChar, true);
}

void MarkdownRenderer::renderList(const ListItemList& items, int level,
                                  const std::int64_t* startNumber, int quoteDepth) {
    for (std::size_t k = 0; k < items.size(); ++k) {
        QTextBlockFormat format = blockFormat(quoteDepth);
        if (k + 1 < items.size())
            format.setBottomMargin(0);
        format.setLeftMargin(level * 20 + (rtl_ ? 0 : 20));
        format.setRightMargin(rtl_ ? 20 : 0);
        format.setTextIndent(-20);
        startBlock(format, theme_.baseStyle, false);
        insertText(startNumber
                       ? QString::number(wrappingAdd(*startNumber, k)) + QStringLiteral(". ")
                       : QStringLiteral("• "),
                   theme_.baseStyle);
        renderInlines(items[k]->children, theme_.baseStyle);
    }
}

void MarkdownRenderer::renderTask(const TaskListItemElement& task, int quoteDepth) {
    const std::size_t index = checkboxes_.size();
    const bool shown = checkboxStates_ && index < checkboxStates_->size()
                           ? (*checkboxStates_)[index]
                           : task.isChecked;
    checkboxes_.push_back(
        {parsed_.taskItems[index], shown, inlineElementsToPlainText(task.children)});

    QTextBlockFormat format = blockFormat(quoteDepth);
    format.setLeftMargin(rtl_ ? 0 : 24);
    format.setRightMargin(rtl_ ? 24 : 0);
    format.setTextIndent(-24);
    startBlock(format, theme_.baseStyle, false);
    QTextCharFormat box = marked(theme_.baseStyle);
    box.setAnchor(true);
    box.setAnchorHref(QStringLiteral("checkbox:") + QString::number(index));
    insertText(shown ? QStringLiteral("\u2611") : QStringLiteral("\u2610"), box);
    insertText(QStringLiteral(" "), marked(theme_.baseStyle));
    renderInlines(task.children, theme_.baseStyle);
}

QTextCharFormat MarkdownRenderer::linkFormat(bool embed) const {
    QTextCharFormat format = theme_.baseStyle;
    QColor color = linkBlue;
    if (embed)
        color = embedRed;
    else if (theme_.linkStyle && theme_.linkStyle->hasProperty(QTextFormat::ForegroundBrush))
        color = theme_.linkStyle->foreground().color();
    format.setForeground(color);
    format.setAnchor(true);
    return format;
}

void MarkdownRenderer::renderInlines(const InlineList& inlines, const QTextCharFormat& format) {
    using Kind = MarkdownElement::Kind;
    for (const auto& element : inlines) {
        switch (element->kind()) {
        case Kind::text:
            insertText(as<TextElement>(*element).text, format);
            break;
        case Kind::emphasis: {
            const auto& emphasis = as<EmphasisElement>(*element);
            QTextCharFormat styled = format;
            if (emphasis.type != EmphasisType::bold)
                styled.setFontItalic(true);
            if (emphasis.type != EmphasisType::italic)
                styled.setFontWeight(700);
            renderInlines(emphasis.children, styled);
            break;
        }
        case Kind::codeSpan: {
            QTextCharFormat code = format;
            code.setFontFamilies({monospace});
            code.setBackground(codeSpanBackground);
            insertText(as<CodeSpanElement>(*element).code, code);
            break;
        }
        case Kind::link: {
            const auto& link = as<LinkElement>(*element);
            QTextCharFormat anchor = linkFormat(link.isEmbed());
            anchor.setAnchorHref(
                (link.isEmbed() ? QStringLiteral("embed:") : QStringLiteral("link:")) +
                QString::number(links_.size()));
            links_.push_back(link.url);
            renderInlines(link.children, anchor);
            break;
        }
        default:
            break;
        }
    }
}

void MarkdownRenderer::insertText(const QString& text, const QTextCharFormat& format) {
    if (text.isEmpty())
        return;
    if (!run_.isEmpty() && !(runFormat_ == format))
        flushText();
    if (run_.isEmpty())
        runFormat_ = format;
    if (std::any_of(text.begin(), text.end(), breaksBlock))
        run_ += withinBlock(text);
    else
        run_ += text;
}

void MarkdownRenderer::flushText() {
    if (run_.isEmpty())
        return;
    insertWrappable(run_, runFormat_, nullptr);
    run_.clear();
}

std::optional<MarkdownAnchor> MarkdownRenderer::anchor(const QString& href) {
    static const std::pair<QLatin1StringView, MarkdownAnchor::Kind> kinds[] = {
        {QLatin1StringView("link:"), MarkdownAnchor::Kind::link},
        {QLatin1StringView("embed:"), MarkdownAnchor::Kind::embed},
        {QLatin1StringView("checkbox:"), MarkdownAnchor::Kind::checkbox},
    };
    for (const auto& [prefix, kind] : kinds) {
        if (!href.startsWith(prefix))
            continue;
        bool ok = false;
        const int index = QStringView(href).mid(prefix.size()).toInt(&ok);
        if (!ok || index < 0)
            return std::nullopt;
        return MarkdownAnchor{kind, index};
    }
    return std::nullopt;
}

QString MarkdownRenderer::inlineElementsToPlainText(const InlineList& inlines) {
    using Kind = MarkdownElement::Kind;
    QString out;
    for (const auto& element : inlines) {
        switch (element->kind()) {
        case Kind::text:
            out += as<TextElement>(*element).text;
            break;
        case Kind::codeSpan:
            out += as<CodeSpanElement>(*element).code;
            break;
        case Kind::emphasis:
            out += inlineElementsToPlainText(as<EmphasisElement>(*element).children);
            break;
        case Kind::link:
            out += inlineElementsToPlainText(as<LinkElement>(*element).children);
            break;
        default:
            break;
        }
    }
    return out;
}

namespace {

QString documentText(const QTextDocument& document, int start, int end, bool spokenBoxes,
                     std::vector<int>* positions) {
    if (start > end)
        std::swap(start, end);
    QString out;
    bool first = true;
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.blockFormat().hasProperty(ownMark))
            continue;
        if (!first && !block.blockFormat().hasProperty(continuationMark)) {
            out += u'\n';
            if (positions)
                positions->push_back(block.position());
        }
        first = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(ownMark)) {
                if (spokenBoxes && fragment.position() >= start &&
                    fragment.charFormat().isAnchor() &&
                    fragment.charFormat().anchorHref().startsWith(QLatin1StringView("checkbox:")))
                    out += fragment.text() == QStringLiteral("\u2611")
                               ? QStringLiteral("checked, ")
                               : QStringLiteral("not checked, ");
                continue;
            }
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            if (fragment.charFormat().hasProperty(codeBreakMark))
                out += QString(to - from, u'\n');
            else
                out += QStringView(fragment.text()).mid(from - fragment.position(), to - from);
            if (positions) {
                for (int at = from; at < to; ++at)
                    positions->push_back(at);
            }
        }
    }
    return out;
}

} // namespace

QString MarkdownRenderer::plainText(const QTextDocument& document, int start, int end,
                                    std::vector<int>* positions) {
    return documentText(document, start, end, false, positions);
}

QString MarkdownRenderer::spokenText(const QTextDocument& document) {
    QString text = documentText(document, 0, document.characterCount(), true, nullptr);
    // A hard line break is a line separator inside its block.
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

std::optional<QString> MarkdownRenderer::codeBlockText(const QTextDocument& document,
                                                       int position) {
    const auto isCodeLine = [](const QTextBlock& block) {
        return block.isValid() && block.blockFormat().hasProperty(codeLineMark);
    };
    QTextBlock first = document.findBlock(position);
    if (!isCodeLine(first))
        return std::nullopt;
    while (isCodeLine(first.previous()))
        first = first.previous();
    QTextBlock last = first;
    while (isCodeLine(last.next()))
        last = last.next();
    return plainText(document, first.position(), last.position() + last.length() - 1);
}

// `breakFormat` is `format` marked as the renderer's own, when the caller has it.
void MarkdownRenderer::insertWrappable(QStringView text, const QTextCharFormat& format,
                                       const QTextCharFormat* breakFormat) {
    if (wordLength_ + text.size() <= longestWord && blockLength_ + text.size() <= longestBlock) {
        // No word can grow too long in it: only the length of its last one counts.
        qsizetype k = text.size();
        while (k > 0 && !text[k - 1].isSpace())
            --k;
        wordLength_ = int((k == 0 ? wordLength_ : 0) + text.size() - k);
        writeText(text, format);
        return;
    }
    std::optional<QTextCharFormat> ownBreakFormat;
    qsizetype from = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c.isSpace()) {
            wordLength_ = 0;
            // A long block goes on after a blank, where its line could break anyway.
            if (blockLength_ + (k + 1 - from) >= longestBlock && k + 1 < text.size()) {
                writeText(text.mid(from, k + 1 - from), format);
                continueBlock();
                from = k + 1;
            }
            continue;
        }
        // A break goes between two characters that do not form one: not inside a surrogate pair,
        // not before a combining mark.
        if (wordLength_ >= longestWord && !c.isLowSurrogate() && !c.isMark()) {
            writeText(text.mid(from, k - from), format);
            if (blockLength_ >= longestBlock) {
                continueBlock();
            } else {
                if (!breakFormat)
                    breakFormat = &ownBreakFormat.emplace(marked(format));
                writeText(breakOpportunity, *breakFormat);
            }
            from = k;
            wordLength_ = 0;
        }
        ++wordLength_;
    }
    writeText(text.mid(from), format);
}
