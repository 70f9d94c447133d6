// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "tree_dump.h"

#include <QStringList>

namespace {

// Turns a parsed markdown tree into one line of text, so that tests can compare trees as strings.
// dumpBlocks and dumpInlines walk their lists, switch on the kind of each element and join the
// parts with blanks. Nesting comes from recursion: quotes call dumpBlocks again, and blocks with
// inline content, list items, emphasis and links go through dumpInlines. Text and code pass
// through quoted, which keeps their content apart from the brackets of the dump.
QString quoted(const QString& s) {
    QString out = "\"";
    for (QChar c : s) {
        // A literal backslash is doubled, so a backslash followed by n in the text dumps
        // differently from a real line break, which becomes a single backslash and n.
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + '"';
}

QString items(const ListItemList& list) {
    QStringList parts;
    for (const auto& item : list)
        parts << "[" + dumpInlines(item->children) + "]";
    return parts.join(' ');
}

} // namespace

QString dumpInlines(const InlineList& inlines) {
    QStringList parts;
    for (const auto& e : inlines) {
        switch (e->kind()) {
        case MarkdownElement::Kind::text:
            parts << quoted(as<TextElement>(*e).text);
            break;
        case MarkdownElement::Kind::emphasis: {
            const auto& em = as<EmphasisElement>(*e);
            // The number of asterisks is the enum value plus one: value 0 gives *[...] and value 1
            // gives **[...]. Reordering the enum would change the dumps.
            parts << QString(int(em.type) + 1, '*') + "[" + dumpInlines(em.children) + "]";
            break;
        }
        case MarkdownElement::Kind::codeSpan:
            parts << "`" + quoted(as<CodeSpanElement>(*e).code);
            break;
        case MarkdownElement::Kind::link: {
            const auto& link = as<LinkElement>(*e);
            parts << "L<" + link.url + ">[" + dumpInlines(link.children) + "]";
            break;
        }
        // A kind without a case still leaves a mark, so the number of parts matches the number of
        // elements.
        default:
            parts << "?";
        }
    }
    return parts.join(' ');
}

QString dumpBlocks(const BlockList& blocks) {
    QStringList parts;
    for (const auto& b : blocks) {
        switch (b->kind()) {
        case MarkdownElement::Kind::heading: {
            const auto& h = as<HeadingElement>(*b);
            parts << "H" + QString::number(h.level) + "[" + dumpInlines(h.children) + "]";
            break;
        }
        case MarkdownElement::Kind::paragraph:
            parts << "P[" + dumpInlines(as<ParagraphElement>(*b).children) + "]";
            break;
        case MarkdownElement::Kind::blockquote:
            parts << "Q{" + dumpBlocks(as<BlockquoteElement>(*b).children) + "}";
            break;
        case MarkdownElement::Kind::codeBlock:
            parts << "Code" + quoted(as<CodeBlockElement>(*b).code);
            break;
        case MarkdownElement::Kind::horizontalRule:
            parts << "HR";
            break;
        case MarkdownElement::Kind::listBlock: {
            const auto& l = as<ListBlockElement>(*b);
            parts << "UL" + QString::number(l.level) + "(" + items(l.items) + ")";
            break;
        }
        case MarkdownElement::Kind::orderedListBlock: {
            const auto& l = as<OrderedListBlockElement>(*b);
            // The start number is part of the picture: a level 1 list starting at 3 begins with
            // OL1@3(, so it differs from the same items counted from 1.
            parts << "OL" + QString::number(l.level) + "@" + QString::number(l.startNumber) + "(" +
                         items(l.items) + ")";
            break;
        }
        case MarkdownElement::Kind::taskListItem: {
            const auto& t = as<TaskListItemElement>(*b);
            parts << QString(t.isChecked ? "T[x]" : "T[ ]") + "[" + dumpInlines(t.children) + "]";
            break;
        }
        default:
            parts << "?";
        }
    }
    return parts.join(' ');
}
