// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "markdown/markdown_model.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

// Where a checkbox came from: the index of its source line, and the column (UTF-16 code units)
// of the mark between its brackets on that line. Changing that one character ticks or unticks
// exactly this box, even inside a quote.
struct TaskItemSource {
    int line = 0;
    qsizetype markColumn = 0;
    friend bool operator==(const TaskItemSource&, const TaskItemSource&) = default;
};

struct MarkdownDocument {
    BlockList blocks;
    // One entry per TaskListItemElement, in reading order (quotes included): entry k is where
    // checkbox k came from.
    std::vector<TaskItemSource> taskItems;
};

// A place between two top-level blocks where the walk over the lines can resume. The blocks
// before it depend only on the text up to `seenEnd`: a changed text whose first `seenEnd` code
// units are unchanged gives the same blocks there, so only the rest needs parsing again.
struct ParseCheckpoint {
    int line = 0;          // the line the walk resumes at
    qsizetype offset = 0;  // where that line starts in the text
    qsizetype seenEnd = 0; // end of what the blocks before looked at (past the text: length+1)
    std::size_t blockCount = 0;
    std::size_t taskCount = 0;
};

// The program's markdown dialect: a line-based block grammar over the lines of the text, with
// inline markup inside paragraphs, headings and list items. Stateless. Every step runs in time
// linear in the length of the text, however the markers are arranged.
class MarkdownParser {
public:
    static const MarkdownParser& instance();

    BlockList parse(const QString& text) const;
    MarkdownDocument parseDocument(const QString& text) const;

    // Parses `text` from the checkpoint `from` on into `document`, which holds exactly the
    // blocks and task items before `from`. When `checkpoints` is given, a checkpoint is added to
    // it at the start of every top-level block (and after the last).
    void parseFrom(const QString& text, const ParseCheckpoint& from, MarkdownDocument& document,
                   std::vector<ParseCheckpoint>* checkpoints) const;

    InlineList parseInline(QStringView text) const;
};

// The whitespace of the dialect: what trimming removes and what the patterns call a blank.
bool isMarkdownWhitespace(QChar c);

// Checkbox number -> its source; nothing when the text has fewer checkboxes.
std::optional<TaskItemSource> taskItemSource(const QString& text, int checkboxIndex);
