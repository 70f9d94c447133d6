// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QStringView>
#include <Qt>

// The document rule: the direction of the first code point that carries one; left-to-right when
// none does.
Qt::LayoutDirection detectTextDirection(QStringView text);
// The same, and where it decided: the index past the code point that carries the direction, or
// -1 when none does. A text that keeps the code units before that index keeps its direction.
Qt::LayoutDirection detectTextDirection(QStringView text, qsizetype* decidedEnd);
bool isRtlText(QStringView text);

// The first-character rule: right-to-left exactly when the first code point after leading
// whitespace is Hebrew or Arabic (U+0590 to U+06FF).
Qt::LayoutDirection getTextDirection(QStringView text);
