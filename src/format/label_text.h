// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QString>

// A wrapping label lays out its whole text at once on the UI thread: a megabyte there takes
// seconds, ten take minutes, and the window draws nothing meanwhile. Every text from outside
// that a plain label shows (errors, banners, notifications, names, titles, memories, dialogs)
// passes through labelText, which keeps the first kMaxLabelCharacters characters and
// kMaxLabelLines lines, cut between two characters as the reader sees them, and says what was
// left out. Copies and the log take the text itself, not this.

inline constexpr qsizetype kMaxLabelCharacters = 2000;
inline constexpr int kMaxLabelLines = 20;

struct LabelBounds {
    qsizetype characters = kMaxLabelCharacters;
    int lines = kMaxLabelLines;
};

// `text` itself when it fits; else its start followed by "… (cut: N characters in all)".
QString labelText(const QString& text, LabelBounds bounds = {});
