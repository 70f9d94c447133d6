// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "markdown/markdown_model.h"
#include "markdown/markdown_parser.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>
#include <optional>
#include <vector>

// The styles a caller may give. Unset properties of a character format fall back to the
// document's default font and colour.
struct MarkdownTheme {
    // Paragraphs, list items and their markers, task items, link text.
    QTextCharFormat baseStyle;
    // Code blocks; without it the "monospace" family in the dark text colour.
    std::optional<QTextCharFormat> codeBlockStyle;
    // Only its foreground colour is used, as the colour of links; without it blue.
    std::optional<QTextCharFormat> linkStyle;
    // Horizontal rules; without it grey E0E0E0.
    std::optional<QColor> ruleColor;
    // Multiplies the heading sizes, which are the renderer's own and not the theme's.
    qreal textScale = 1.0;
};

// What an anchor of a rendered document stands for. Hrefs are the renderer's own ("link:3",
// "checkbox:0"), so no url written in a text can pass for a checkbox.
struct MarkdownAnchor {
    enum class Kind { link, embed, checkbox };
    Kind kind = Kind::link;
    int index = 0; // into linkUrls() for links and embeds, the checkbox number for checkboxes
};

struct RenderedCheckbox {
    TaskItemSource source;
    bool shownChecked = false;
    // The item's text without markup, as the checkbox callback reports it.
    QString plainText;
};

// Fills a QTextDocument with a markdown text through QTextCursor; text of the markdown is only
// ever inserted as text. It keeps what it built: rendering a changed text into the same
// document parses again only from the first top-level block that the change can reach, and
// changes the document only from the first difference in what that block draws, so a reply
// that grows while it streams costs its last block, not the whole. The document ends up the same
// as a fresh render of the new text. Code blocks and rules are blocks of the root frame, not
// frames of their own, since each frame inserted costs time linear in the frames before it.
class MarkdownRenderer {
public:
    explicit MarkdownRenderer(MarkdownTheme theme = {});

    void setTheme(MarkdownTheme theme);
    // Entry k overrides the state shown for checkbox k; nothing means every box shows its source.
    void setCheckboxStates(std::optional<std::vector<bool>> states);
    // The direction of the whole text; Qt::LayoutDirectionAuto, the default, takes it from the
    // text's first strong character. A part of a longer text is drawn in the direction of all of
    // it.
    void setDirection(Qt::LayoutDirection direction);

    // Gives the document its layout first, when it has none, so that what the render changes is
    // laid out in one pass.
    void render(QTextDocument& document, const QString& markdown);

    bool isRtl() const { return rtl_; }
    const std::vector<QString>& linkUrls() const { return links_; }
    const std::vector<RenderedCheckbox>& checkboxes() const { return checkboxes_; }
    // Whether a block paints across the whole width of the text (a code block's box, a rule),
    // which a view that hugs the text's lines would cut off.
    bool paintsFullWidth() const { return fullWidthBlocks_ > 0; }

    static std::optional<MarkdownAnchor> anchor(const QString& href);
    static QString inlineElementsToPlainText(const InlineList& inlines);
    // The text between two positions of a rendered document as a selection there reads it: its
    // blocks joined with "\n", link texts included, without what the renderer adds of its own
    // (right-to-left marks, checkbox glyphs, rules and the empty blocks that hold boxes in place).
    // With `positions`, the document position of each of its characters is appended there.
    static QString plainText(const QTextDocument& document, int start, int end,
                             std::vector<int>* positions = nullptr);
    // The whole rendered text as a screen reader speaks it: its plain text, with each task-list
    // checkbox read out as "checked" or "not checked" before its item.
    static QString spokenText(const QTextDocument& document);
    // The code of the code block at `position` of a rendered document, its lines as written and
    // without the fences; none outside a code block.
    static std::optional<QString> codeBlockText(const QTextDocument& document, int position);

    // Quotes deeper than this are drawn inside the innermost box of this depth. A quote box is a
    // table, and the layout measures a table's cells twice, so the cost of the text inside
    // doubles with every level: 2000 lines four deep take 150 ms, eight deep over 2 s.
    static constexpr int maxQuoteDepth = 4;

private:
    struct Piece {
        int cut = 0;        // document position where the piece starts
        bool fresh = false; // the block at `cut` is empty and the piece starts in it
        bool afterBox = false;
        // The formats of the block at `cut` before the piece was drawn; the piece gives a fresh
        // block formats of its own.
        QTextBlockFormat blockFormat;
        QTextCharFormat blockCharFormat;
        std::size_t linkCount = 0;
        std::size_t checkboxCount = 0;
        int fullWidthBlocks = 0;
        std::size_t edit = 0; // its first entry in edits_, for the pieces from recordFrom_ on
    };

    // One change the renderer made to the document. Those of the blocks that the next append can
    // reach are kept: the update draws these blocks again against them and changes the document
    // only from the first difference on, so a growing code block or paragraph costs its last
    // line, not all of it.
    struct Edit {
        enum class Kind { block, text, box };
        Kind kind = Kind::text;
        int position = 0;             // of the cursor before the change
        bool fresh = false;           // a block that took the empty block at `position`
        QTextBlockFormat blockFormat; // of a block
        QTextCharFormat format;       // of a block's characters, or of a text
        QString text;
    };

    // The formats of a code block, made once per theme.
    struct CodeFormats {
        QTextBlockFormat pad;
        QTextBlockFormat lastPad[2]; // at the top level, in a quote
        QTextBlockFormat line;
        QTextCharFormat padChar;
        QTextCharFormat lineChar;
        QTextCharFormat text;
        QTextCharFormat inset;
        QTextCharFormat longRunBreak;
        QTextCharFormat lineBreak;
    };

    void renderAll(QTextDocument& document, const QString& markdown);
    void renderFrom(std::size_t firstBlock);
    void renderBlock(const BlockElement& block, int quoteDepth);
    void renderBlocks(const BlockList& blocks, int quoteDepth);
    void renderQuote(const BlockquoteElement& quote, int quoteDepth);
    void renderCodeBlock(const CodeBlockElement& code, int quoteDepth);
    void renderRule(int quoteDepth);
    void renderList(const ListItemList& items, int level, const std::int64_t* startNumber,
                    int quoteDepth);
    void renderTask(const TaskListItemElement& task, int quoteDepth);
    void renderInlines(const InlineList& inlines, const QTextCharFormat& format);
    void insertText(const QString& text, const QTextCharFormat& format);
    void flushText();
    void insertWrappable(QStringView text, const QTextCharFormat& format,
                         const QTextCharFormat* breakFormat);
    void startBlock(const QTextBlockFormat& format, const QTextCharFormat& charFormat,
                    bool keepsEmpty);
    void continueBlock();
    void settleContinuedMargins(int firstChange);
    void writeText(QStringView text, const QTextCharFormat& format);
    void beginBox();
    void markFresh();
    void markFreshAfterBox();
    void settleSpacer();
    QTextBlockFormat blockFormat(int quoteDepth) const;
    QTextCharFormat linkFormat(bool embed) const;
    const CodeFormats& codeFormats();

    void finishRender();
    std::size_t resumePoint(qsizetype unchangedPrefix) const;
    int position() const;
    bool replaysBlock(const QTextBlockFormat& format, const QTextCharFormat& charFormat,
                      bool takesFresh);
    bool replaysText(QStringView text, const QTextCharFormat& format);
    void diverge();
    void cutAt(int position);
    void record(Edit edit);

    MarkdownTheme theme_;
    std::optional<std::vector<bool>> checkboxStates_;
    std::optional<CodeFormats> codeFormats_;
    Qt::LayoutDirection direction_ = Qt::LayoutDirectionAuto;

    // What the document shows, kept for the next render.
    QPointer<QTextDocument> document_;
    int revision_ = -1;
    QString text_;
    MarkdownDocument parsed_;
    std::vector<ParseCheckpoint> checkpoints_;
    std::vector<Piece> pieces_; // one per top-level block, and one for the end
    bool rtl_ = false;
    // The code units of the text before this decided its direction; -1 when none did.
    qsizetype directionEnd_ = -1;
    std::vector<QString> links_;
    std::vector<RenderedCheckbox> checkboxes_;
    int fullWidthBlocks_ = 0;
    std::vector<Edit> edits_;    // every change from the piece recordFrom_ to the end
    std::size_t recordFrom_ = 0; // the first piece an append to the text draws again
    int endPosition_ = 0;        // where the last render left the cursor

    // While rendering.
    QTextCursor cursor_;
    bool fresh_ = false;     // the cursor's block is empty and the next block takes it
    bool afterBox_ = false;  // that block follows a quote's box
    bool spacerDue_ = false; // and still has the formats the box left it
    // That block is the first of a quote's cell: its character format is the cell's.
    bool freshStartsCell_ = false;
    QTextBlockFormat freshBlockFormat_;
    QTextCharFormat freshCharFormat_;
    bool replaying_ = false;   // the drawing matches the edits of the last render so far
    std::size_t replayed_ = 0; // while it does, the next of them
    bool recording_ = false;
    int boxDepth_ = 0; // inside a quote's box, whose edits are not kept
    QString run_;
    QTextCharFormat runFormat_;
    int wordLength_ = 0;  // characters since the last whitespace in the current block
    int blockLength_ = 0; // characters in the current block
    // The formats the current block of the markdown started with, for the blocks it goes on in.
    QTextBlockFormat blockFormat_;
    QTextCharFormat blockCharFormat_;
    int firstChange_ = std::numeric_limits<int>::max(); // the first position changed
};
