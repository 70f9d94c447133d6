// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The element tree of a parsed markdown text. Each element owns its children. Elements are only
// handed out as pointers to const, so nothing changes a tree once it is built. Consumers tell the
// classes apart by `kind()`.

enum class EmphasisType { italic, bold, boldItalic };

// The base has no virtual functions, so dynamic_cast cannot tell the classes apart. The Kind that
// each final class passes to the constructor is the only run-time mark of its type, so a new
// element class needs a value of its own.
class MarkdownElement {
public:
    enum class Kind {
        heading,
        paragraph,
        blockquote,
        codeBlock,
        horizontalRule,
        listBlock,
        orderedListBlock,
        listItem,
        taskListItem,
        text,
        emphasis,
        codeSpan,
        link,
    };

    Kind kind() const { return kind_; }

    // Trees share elements through pointers. A copy taken through a base reference would slice:
    // kind_ would come along without the children or text that it promises.
    MarkdownElement(const MarkdownElement&) = delete;
    MarkdownElement& operator=(const MarkdownElement&) = delete;

protected:
    explicit MarkdownElement(Kind kind)
        : kind_(kind) {}
    // Protected and not virtual, so delete on a base pointer does not compile. A shared_ptr made
    // by make_shared for the concrete class remembers how to destroy that class, so a BlockPtr or
    // InlinePtr still frees the whole element.
    ~MarkdownElement() = default;

private:
    Kind kind_;
};

// Keeps the two layers apart at compile time: an inline element does not convert to BlockPtr and
// cannot land in a BlockList.
class BlockElement : public MarkdownElement {
protected:
    using MarkdownElement::MarkdownElement;
    ~BlockElement() = default;
};

class InlineElement : public MarkdownElement {
protected:
    using MarkdownElement::MarkdownElement;
    ~InlineElement() = default;
};

using InlinePtr = std::shared_ptr<const InlineElement>;
using BlockPtr = std::shared_ptr<const BlockElement>;
using InlineList = std::vector<InlinePtr>;
using BlockList = std::vector<BlockPtr>;

// Downcast after checking kind(); the caller has checked.
template <class T, class E> const T& as(const E& element) {
    // Unchecked: a T that does not match kind() is undefined behaviour. The reference is valid
    // only while the element lives.
    return static_cast<const T&>(element);
}

class HeadingElement final : public BlockElement {
public:
    HeadingElement(int level, InlineList children)
        : BlockElement(Kind::heading)
        , level(level)
        , children(std::move(children)) {}
    // The number of '#' that began the line, not capped: seven of them give 7.
    int level;
    InlineList children;
};

class ParagraphElement final : public BlockElement {
public:
    explicit ParagraphElement(InlineList children)
        : BlockElement(Kind::paragraph)
        , children(std::move(children)) {}
    InlineList children;
};

class BlockquoteElement final : public BlockElement {
public:
    explicit BlockquoteElement(BlockList children)
        : BlockElement(Kind::blockquote)
        , children(std::move(children)) {}
    // Quotes nest without bound; tears nested quotes down without recursion.
    ~BlockquoteElement();
    // Not const, because the destructor moves the children out of nested quotes after casting
    // const away. A quote must therefore be created as a non-const object, as
    // make_shared<BlockquoteElement> does.
    BlockList children;
};

class CodeBlockElement final : public BlockElement {
public:
    explicit CodeBlockElement(QString code)
        : BlockElement(Kind::codeBlock)
        , code(std::move(code)) {}
    // The lines between the fences joined by '\n', with no break at the end.
    QString code;
};

class HorizontalRuleElement final : public BlockElement {
public:
    HorizontalRuleElement()
        : BlockElement(Kind::horizontalRule) {}
    // Every rule is this one instance.
    static const std::shared_ptr<const HorizontalRuleElement>& instance();
};

class ListItemElement final : public BlockElement {
public:
    explicit ListItemElement(InlineList children)
        : BlockElement(Kind::listItem)
        , children(std::move(children)) {}
    // Inline content only. A deeper item in the text becomes a list block of its own, next to this
    // one.
    InlineList children;
};

using ListItemList = std::vector<std::shared_ptr<const ListItemElement>>;

class ListBlockElement final : public BlockElement {
public:
    ListBlockElement(ListItemList items, int level)
        : BlockElement(Kind::listBlock)
        , items(std::move(items))
        , level(level) {}
    ListItemList items;
    // Leading whitespace characters halved and rounded down: 3 blanks give 1, 4 give 2. The parser
    // does not nest list blocks, so this alone carries the depth.
    int level;
};

class OrderedListBlockElement final : public BlockElement {
public:
    OrderedListBlockElement(ListItemList items, int level, std::int64_t startNumber)
        : BlockElement(Kind::orderedListBlock)
        , items(std::move(items))
        , level(level)
        , startNumber(startNumber) {}
    ListItemList items;
    int level;
    // The number of the first item. Those written on later items are not kept.
    std::int64_t startNumber;
};

// Stands in the block list by itself, not inside a ListBlockElement, and so carries no level.
class TaskListItemElement final : public BlockElement {
public:
    TaskListItemElement(bool isChecked, InlineList children)
        : BlockElement(Kind::taskListItem)
        , isChecked(isChecked)
        , children(std::move(children)) {}
    bool isChecked;
    InlineList children;
};

class TextElement final : public InlineElement {
public:
    explicit TextElement(QString text)
        : InlineElement(Kind::text)
        , text(std::move(text)) {}
    // The parser shares equal one-character texts, so one element may stand at several places and
    // its address identifies no position.
    QString text;
};

class EmphasisElement final : public InlineElement {
public:
    EmphasisElement(EmphasisType type, InlineList children)
        : InlineElement(Kind::emphasis)
        , type(type)
        , children(std::move(children)) {}
    EmphasisType type;
    InlineList children;
};

class CodeSpanElement final : public InlineElement {
public:
    explicit CodeSpanElement(QString code)
        : InlineElement(Kind::codeSpan)
        , code(std::move(code)) {}
    QString code;
};

class LinkElement final : public InlineElement {
public:
    LinkElement(QString url, InlineList children)
        : InlineElement(Kind::link)
        , url(std::move(url))
        , children(std::move(children)) {}
    // An embed: drawn, never followed.
    bool isEmbed() const { return url.startsWith(u'!'); }
    // For a bare address the same text as its label; for [[My Note]] the derived "my-note.md".
    QString url;
    InlineList children;
};
