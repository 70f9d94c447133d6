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

// Whether `text` holds `needle`, ignoring case. The one rule of matching for the search and for
// the views that mark its matches.
qsizetype indexOfMatch(QStringView text, QStringView needle, qsizetype from);

// What a rendered document reads as (see markdownPlainText), with the document position of each
// of its characters: read once per render, searched on every key typed.
struct RenderedText {
    QString text;
    std::vector<int> positions;
};
RenderedText renderedText(const QTextDocument& document);

// The matches of `needle` in `rendered`, as document positions [start, end), in reading order.
std::vector<std::pair<int, int>> findInRenderedText(const RenderedText& rendered,
                                                    QStringView needle);
