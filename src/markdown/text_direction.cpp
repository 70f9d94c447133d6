// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "markdown/text_direction.h"

#include "markdown/markdown_parser.h"

namespace {

// The code point at `i` (a surrogate pair combined) and how many code units it takes.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype& units) {
    const char16_t h = text[i].unicode();
    // An unpaired surrogate falls through as one unit, so the scan still moves on and never reads
    // past the end of the text.
    if ((h & 0xFC00) == 0xD800 && i + 1 < text.size()) {
        const char16_t l = text[i + 1].unicode();
        if ((l & 0xFC00) == 0xDC00) {
            units = 2;
            // For U+1F600, stored as D83D DE00: 0x3D << 10 is 0xF400, plus 0x10000 is 0x1F400,
            // plus 0x200 is 0x1F600.
            return (char32_t(h & 0x3FF) << 10) + 0x10000 + (l & 0x3FF);
        }
    }
    units = 1;
    return h;
}

} // namespace

Qt::LayoutDirection detectTextDirection(QStringView text, qsizetype* decidedEnd) {
    qsizetype units = 1;
    for (qsizetype i = 0; i < text.size(); i += units) {
        const char32_t c = codePointAt(text, i, units);
        const bool rtl = (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFEFF);
        // ASCII digits decide too: a text that opens with "12" is left-to-right even when Hebrew
        // follows. Spaces, punctuation and code points outside these ranges are passed over.
        if (rtl || (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) ||
            (c >= 0x30 && c <= 0x39) || (c >= 0x0370 && c <= 0x052F) ||
            (c >= 0x1E00 && c <= 0x1FFF)) {
            // For "- a" this is 3, one past the letter.
            if (decidedEnd)
                *decidedEnd = i + units;
            return rtl ? Qt::RightToLeft : Qt::LeftToRight;
        }
    }
    if (decidedEnd)
        *decidedEnd = -1;
    return Qt::LeftToRight;
}

Qt::LayoutDirection detectTextDirection(QStringView text) {
    return detectTextDirection(text, nullptr);
}

bool isRtlText(QStringView text) {
    return detectTextDirection(text) == Qt::RightToLeft;
}

Qt::LayoutDirection getTextDirection(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && isMarkdownWhitespace(text[i]))
        ++i;
    if (i == text.size())
        return Qt::LeftToRight;
    qsizetype units = 1;
    const char32_t c = codePointAt(text, i, units);
    // Nothing after this code point is looked at, so "- " before Hebrew gives left-to-right here,
    // where detectTextDirection would go on to the Hebrew.
    return c >= 0x0590 && c <= 0x06FF ? Qt::RightToLeft : Qt::LeftToRight;
}
