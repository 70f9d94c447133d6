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

// The matches of `needle` in what a rendered document reads as (see markdownPlainText), as
// document positions [start, end), in reading order.
std::vector<std::pair<int, int>> findInRenderedDocument(const QTextDocument& document,
                                                        QStringView needle);
