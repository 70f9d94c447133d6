#include "markdown/markdown_renderer.h"

#include "markdown/text_direction.h"

#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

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
// marks, checkbox glyphs) and blocks (spacers, the quote bar, rules). Selected text reads past it.
constexpr int ownMark = QTextFormat::UserProperty + 1;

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

constexpr qreal pieceSpacing = 4;
constexpr qreal quoteChildSpacing = 8;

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

// The empty block that a frame needs before it when it opens the document, a quote, or follows
// another frame: it takes no height.
void makeSpacer(QTextCursor& cursor) {
    QTextBlockFormat format = marked(QTextBlockFormat());
    format.setLineHeight(0, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(format);
    QTextCharFormat charFormat;
    charFormat.setProperty(QTextFormat::FontPixelSize, 1);
    cursor.setBlockCharFormat(charFormat);
}

std::int64_t wrappingAdd(std::int64_t a, std::size_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + b);
}

} // namespace

MarkdownRenderer::MarkdownRenderer(MarkdownTheme theme)
    : theme_(std::move(theme)) {}

void MarkdownRenderer::setTheme(MarkdownTheme theme) {
    theme_ = std::move(theme);
    pieces_.clear();
}

void MarkdownRenderer::setCheckboxStates(std::optional<std::vector<bool>> states) {
    if (states == checkboxStates_)
        return;
    checkboxStates_ = std::move(states);
    pieces_.clear();
}

void MarkdownRenderer::render(QTextDocument& document, const QString& markdown) {
    const bool rtl = isRtlText(markdown);
    if (document_ != &document || document.revision() != revision_ || rtl != rtl_ ||
        pieces_.empty()) {
        rtl_ = rtl;
        renderAll(document, markdown);
        return;
    }
    if (markdown == text_)
        return;

    const auto* a = reinterpret_cast<const char16_t*>(text_.constData());
    const auto* b = reinterpret_cast<const char16_t*>(markdown.constData());
    const qsizetype limit = std::min(text_.size(), markdown.size());
    const qsizetype common = std::mismatch(a, a + limit, b).first - a;

    std::size_t keep = 0;
    while (keep + 1 < checkpoints_.size() && checkpoints_[keep + 1].seenEnd <= common)
        ++keep;
    checkpoints_.resize(keep + 1);
    const ParseCheckpoint from = checkpoints_.back();
    parsed_.blocks.resize(from.blockCount);
    parsed_.taskItems.resize(from.taskCount);
    MarkdownParser::instance().parseFrom(markdown, from, parsed_, &checkpoints_);

    const Piece piece = pieces_[from.blockCount];
    pieces_.resize(from.blockCount);
    links_.resize(piece.linkCount);
    checkboxes_.resize(piece.checkboxCount);

    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(piece.cut);
    // Removing the rest from the end of an empty block hands that block the format of the block
    // that followed it. The block at the cut goes back to what it was before the piece: its own
    // formats, or those of the empty block it was when the piece started in it.
    const QTextBlockFormat blockFormat = piece.fresh ? piece.blockFormat : cursor.blockFormat();
    const QTextCharFormat blockCharFormat =
        piece.fresh ? piece.blockCharFormat : cursor.blockCharFormat();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockFormat(blockFormat);
    cursor.setBlockCharFormat(blockCharFormat);
    renderFrom(cursor, piece.fresh, from.blockCount);
    cursor.endEditBlock();
    text_ = markdown;
    revision_ = document.revision();
}

void MarkdownRenderer::renderAll(QTextDocument& document, const QString& markdown) {
    document_ = &document;
    text_ = markdown;
    parsed_ = {};
    checkpoints_.clear();
    MarkdownParser::instance().parseFrom(markdown, ParseCheckpoint{}, parsed_, &checkpoints_);
    pieces_.clear();
    links_.clear();
    checkboxes_.clear();

    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    renderFrom(cursor, true, 0);
    cursor.endEditBlock();
    revision_ = document.revision();
}

void MarkdownRenderer::renderFrom(QTextCursor& cursor, bool fresh, std::size_t firstBlock) {
    cursor_ = cursor;
    fresh_ = fresh;
    for (std::size_t k = firstBlock; k <= parsed_.blocks.size(); ++k) {
        flushText();
        pieces_.push_back({cursor_.position(), fresh_,
                           fresh_ ? cursor_.blockFormat() : QTextBlockFormat(),
                           fresh_ ? cursor_.blockCharFormat() : QTextCharFormat(), links_.size(),
                           checkboxes_.size()});
        if (k < parsed_.blocks.size())
            renderBlock(*parsed_.blocks[k], 0);
    }
    cursor_ = QTextCursor();
}

void MarkdownRenderer::renderBlocks(const BlockList& blocks, int quoteDepth) {
    for (const auto& block : blocks)
        renderBlock(*block, quoteDepth);
}

void MarkdownRenderer::renderBlock(const BlockElement& block, int quoteDepth) {
    using Kind = MarkdownElement::Kind;
    switch (block.kind()) {
    case Kind::paragraph:
        startBlock(blockFormat(quoteDepth), theme_.baseStyle);
        if (rtl_)
            insertText(rightToLeftMark, marked(theme_.baseStyle));
        renderInlines(as<ParagraphElement>(block).children, theme_.baseStyle);
        break;
    case Kind::heading: {
        const auto& heading = as<HeadingElement>(block);
        const QTextCharFormat format = headingFormat(heading.level, theme_.textScale);
        startBlock(blockFormat(quoteDepth), format);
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

void MarkdownRenderer::startBlock(const QTextBlockFormat& format,
                                  const QTextCharFormat& charFormat) {
    flushText();
    wordLength_ = 0;
    if (fresh_) {
        cursor_.setBlockFormat(format);
        cursor_.setBlockCharFormat(charFormat);
        fresh_ = false;
    } else {
        cursor_.insertBlock(format, charFormat);
    }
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
    flushText();
    if (fresh_)
        makeSpacer(cursor_);
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 4), QTextLength(QTextLength::VariableLength, 0)});
    format.setBottomMargin(pieceSpacing + (quoteDepth > 0 ? quoteChildSpacing : 0));
    format.setLayoutDirection(Qt::LeftToRight);
    QTextTable* table = cursor_.insertTable(1, 2, format);

    QTextCursor barCursor = table->cellAt(0, 0).firstCursorPosition();
    makeSpacer(barCursor);
    cursor_ = table->cellAt(0, 1).firstCursorPosition();
    fresh_ = true;
    renderBlocks(quote.children, quoteDepth + 1);
    flushText();

    // A cell's format is the character format of its first block, so it goes on last.
    QTextTableCellFormat bar;
    bar.setBackground(lightGrey);
    table->cellAt(0, 0).setFormat(bar);
    QTextTableCellFormat body;
    body.setLeftPadding(12);
    body.setTopPadding(8);
    body.setBottomPadding(8);
    table->cellAt(0, 1).setFormat(body);
    cursor_.setPosition(table->lastPosition() + 1);
    // The block after a box takes no room until a block of the markdown starts in it.
    makeSpacer(cursor_);
    fresh_ = true;
}

// A frame one unit high filled with the rule colour: the text view paints the background of a
// frame over its whole width, but that of an empty block not at all.
void MarkdownRenderer::renderRule(int quoteDepth) {
    flushText();
    if (fresh_)
        makeSpacer(cursor_);
    QTextFrameFormat format;
    format.setBackground(theme_.ruleColor.value_or(lightGrey));
    format.setBorder(0);
    format.setPadding(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setHeight(QTextLength(QTextLength::FixedLength, 1));
    format.setTopMargin(4);
    format.setBottomMargin(pieceSpacing + 4 + (quoteDepth > 0 ? quoteChildSpacing : 0));
    QTextFrame* frame = cursor_.insertFrame(format);
    makeSpacer(cursor_);
    cursor_.setPosition(frame->lastPosition() + 1);
    makeSpacer(cursor_);
    fresh_ = true;
}

void MarkdownRenderer::renderCodeBlock(const CodeBlockElement& code, int quoteDepth) {
    flushText();
    if (fresh_)
        makeSpacer(cursor_);
    QTextFrameFormat frameFormat;
    frameFormat.setBackground(codeBackground);
    frameFormat.setBorder(1);
    frameFormat.setBorderBrush(lightGrey);
    frameFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    frameFormat.setPadding(12);
    frameFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    frameFormat.setBottomMargin(pieceSpacing + (quoteDepth > 0 ? quoteChildSpacing : 0));
    frameFormat.setLayoutDirection(Qt::LeftToRight);
    QTextFrame* frame = cursor_.insertFrame(frameFormat);

    QTextBlockFormat lineFormat;
    lineFormat.setLayoutDirection(Qt::LeftToRight);
    lineFormat.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    QTextCharFormat textFormat;
    if (theme_.codeBlockStyle) {
        textFormat = *theme_.codeBlockStyle;
    } else {
        textFormat.setFontFamilies({monospace});
        textFormat.setForeground(darkText);
    }
    cursor_.setBlockFormat(lineFormat);
    cursor_.setBlockCharFormat(textFormat);
    const QStringView all(code.code);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = all.indexOf(u'\n', start);
        QStringView line = all.mid(start, end < 0 ? -1 : end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        wordLength_ = 0;
        if (!line.isEmpty())
            insertWrappable(withinBlock(line), textFormat);
        if (end < 0)
            break;
        cursor_.insertBlock(lineFormat, textFormat);
        start = end + 1;
    }
    cursor_.setPosition(frame->lastPosition() + 1);
    // The block after a box takes no room until a block of the markdown starts in it.
    makeSpacer(cursor_);
    fresh_ = true;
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
        startBlock(format, theme_.baseStyle);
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
    startBlock(format, theme_.baseStyle);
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
    insertWrappable(run_, runFormat_);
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

QString MarkdownRenderer::plainText(const QTextDocument& document, int start, int end) {
    if (start > end)
        std::swap(start, end);
    QString out;
    bool first = true;
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.blockFormat().hasProperty(ownMark))
            continue;
        if (!first)
            out += u'\n';
        first = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(ownMark))
                continue;
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from < to)
                out += QStringView(fragment.text()).mid(from - fragment.position(), to - from);
        }
    }
    return out;
}

void MarkdownRenderer::insertWrappable(const QString& text, const QTextCharFormat& format) {
    qsizetype from = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c.isSpace()) {
            wordLength_ = 0;
            continue;
        }
        // A break goes between two characters that do not form one: not inside a surrogate pair,
        // not before a combining mark.
        if (wordLength_ >= longestWord && !c.isLowSurrogate() && !c.isMark()) {
            cursor_.insertText(text.mid(from, k - from), format);
            cursor_.insertText(breakOpportunity, marked(format));
            from = k;
            wordLength_ = 0;
        }
        ++wordLength_;
    }
    if (from == 0)
        cursor_.insertText(text, format);
    else
        cursor_.insertText(text.mid(from), format);
}
