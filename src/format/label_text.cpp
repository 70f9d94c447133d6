// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "format/label_text.h"

#include <QLocale>
#include <QTextBoundaryFinder>

namespace {

bool isLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// Where the first `bounds.characters` characters or `bounds.lines` lines end, whichever comes
// first; text.size() when the whole text fits. Reads no further than the cut.
qsizetype cutPosition(const QString& text, LabelBounds bounds) {
    const qsizetype limit = std::min(text.size(), bounds.characters);
    int lines = 1;
    for (qsizetype i = 0; i < limit; ++i) {
        const QChar c = text.at(i);
        if (!isLineBreak(c))
            continue;
        // "\r\n" is one break.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        if (++lines > bounds.lines)
            return c == QLatin1Char('\r') && text.at(i) == QLatin1Char('\n') ? i - 1 : i;
    }
    return text.size() <= bounds.characters ? text.size() : bounds.characters;
}

// The last boundary between two graphemes at or before `position`, so that a cut keeps no
// half of a surrogate pair and no letter without its marks. Only the text around the cut is
// looked at.
qsizetype graphemeBoundaryAtOrBefore(const QString& text, qsizetype position) {
    constexpr qsizetype kContext = 64;
    const qsizetype length = std::min(text.size(), position + kContext);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), length);
    finder.setPosition(position);
    if (finder.isAtBoundary())
        return position;
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}

} // namespace

QString labelText(const QString& text, LabelBounds bounds) {
    const qsizetype cut = cutPosition(text, bounds);
    if (cut >= text.size())
        return text;
    const qsizetype kept = graphemeBoundaryAtOrBefore(text, cut);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return text.left(kept) + QChar(0x2026) + QStringLiteral(" (cut: ") +
           english.toString(text.size()) + QStringLiteral(" characters in all)");
}
