// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringView>
#include <QTextDocument>

#include <utility>
#include <vector>

// What a rendered markdown text reads as, without rendering it: the text that a selection of the
// whole rendered document copies (MarkdownRenderer::plainText), blocks joined with "\n", list
// markers included, the renderer's own marks left out. A search counts its matches in this text,
// and a view that shows the text finds the same matches, in the same order, in its document.
QString markdownPlainText(const QString& markdown);

// A text as find compares it: case folded and without diacritics (the combining marks of its
// decomposed letters), so that "cafe" finds "Café" and a Hebrew word finds it with its vowel
// points. The one rule of matching for the search and for the views that mark its matches:
// a match is an exact match of two folded texts.
QString searchKey(QStringView text);

// The folded text with, for each of its characters, the index of the character of `text` it
// comes from.
struct SearchText {
    QString text;
    std::vector<qsizetype> origin;
};
SearchText searchText(QStringView text);

// The stretch [start, end) of `text` that the match at `at` of `needleLength` characters in its
// folded text covers, the diacritics after its last letter included.
std::pair<qsizetype, qsizetype> matchInOriginal(QStringView text, const SearchText& folded,
                                                qsizetype at, qsizetype needleLength);

// What a rendered document reads as (see markdownPlainText), with the document position of each
// of its characters, and folded for find: read once per render, searched on every key typed.
struct RenderedText {
    QString text;
    std::vector<int> positions;
    SearchText folded;
};
RenderedText renderedText(const QTextDocument& document);

// The matches of `needle` (not folded) in `rendered`, as document positions [start, end), in
// reading order.
std::vector<std::pair<int, int>> findInRenderedText(const RenderedText& rendered,
                                                    QStringView needle);
