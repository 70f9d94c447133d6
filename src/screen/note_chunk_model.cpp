// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/note_chunk_model.h"

#include "markdown/markdown_parser.h"
#include "markdown/markdown_plain_text.h"

#include <algorithm>

// Turns a note's markdown into list rows and serves the view and the search from them. New text is
// cut first, without touching the rows, and then compared with them, so that only the differing
// rows are reported to the view. A rich piece carries its slice of the checkbox states and the
// number of checkboxes before it, so it can be drawn without the rest of the note. The pieces
// joined in row order give the whole text again.
std::vector<NoteChunkModel::Piece> NoteChunkModel::cut(const QString& text,
                                                       const QList<bool>& checkboxStates) {
    if (text.isEmpty())
        return {};
    if (text.size() <= kWholeNoteLimit)
        return {{text, false, false, 0, checkboxStates}};
    // A checkpoint stands where a top-level block starts: a piece that starts there parses
    // alone into the blocks that the whole text has from there on.
    MarkdownDocument document;
    std::vector<ParseCheckpoint> checkpoints;
    // Parsing starts at the beginning of the text. The document serves here just for its count of
    // task items, which closes the last piece.
    MarkdownParser::instance().parseFrom(text, ParseCheckpoint{}, document, &checkpoints);
    std::vector<Piece> pieces;
    qsizetype start = 0;
    qsizetype startTask = 0;
    const auto add = [&](qsizetype end, qsizetype endTask) {
        const int offset = static_cast<int>(startTask);
        // mid clips to the list, so too few states give a shorter slice, not a read past the end.
        QList<bool> states = checkboxStates.mid(startTask, endTask - startTask);
        if (end - start <= kRichLimit) {
            pieces.push_back({text.mid(start, end - start), false, false, offset, states});
        } else {
            // The block's checkboxes go with its first row; plain rows draw none.
            for (qsizetype row = start; row < end;) {
                // A block of 70000 units without line feeds becomes 17 rows of 4096 and one of
                // 368.
                qsizetype rowEnd = std::min(row + kPlainRowSize, end);
                if (rowEnd < end) {
                    const qsizetype lineEnd = text.lastIndexOf(QLatin1Char('\n'), rowEnd - 1);
                    // A line feed in the first half of the row is passed over, so that short lines
                    // do not make tiny rows. The feed stays at the end of its row.
                    if (lineEnd >= row + kPlainRowSize / 2)
                        rowEnd = lineEnd + 1;
                    else if (text.at(rowEnd - 1).isHighSurrogate())
                        --rowEnd;
                }
                pieces.push_back({text.mid(row, rowEnd - row), true, row == start, offset,
                                  row == start ? states : QList<bool>()});
                row = rowEnd;
            }
        }
        start = end;
        startTask = endTask;
    };
    for (const ParseCheckpoint& checkpoint : checkpoints) {
        const qsizetype offset = std::min(checkpoint.offset, text.size());
        // With checkpoints at 5000, 9000, 12000 and 20000 the cuts fall at 9000 and 20000; 12000
        // is only 3000 past the last cut. One at the text's end is skipped, as it would leave an
        // empty last piece.
        if (offset - start >= kPieceSize && offset < text.size())
            add(offset, static_cast<qsizetype>(checkpoint.taskCount));
    }
    add(text.size(), static_cast<qsizetype>(document.taskItems.size()));
    return pieces;
}

void NoteChunkModel::setText(const QString& text, const QList<bool>& checkboxStates) {
    std::vector<Piece> next = cut(text, checkboxStates);
    if (pieces_.empty() || next.empty()) {
        // Another note: the view starts again at its top.
        beginResetModel();
        pieces_ = std::move(next);
        endResetModel();
        return;
    }
    // The same note changed (a tick, a save): only the rows between the unchanged ends change,
    // so the view keeps its place and lays out again only what changed.
    const std::size_t shorter = std::min(pieces_.size(), next.size());
    std::size_t front = 0;
    while (front < shorter && pieces_[front] == next[front])
        ++front;
    std::size_t back = 0;
    // The bound keeps the two unchanged ends from sharing a piece. Going from A A to A A A, front
    // is 2 and back 0, so one row is inserted at row 2.
    while (back < shorter - front &&
           pieces_[pieces_.size() - 1 - back] == next[next.size() - 1 - back])
        ++back;
    const int first = static_cast<int>(front);
    const int oldCount = static_cast<int>(pieces_.size() - front - back);
    const int newCount = static_cast<int>(next.size() - front - back);
    if (oldCount == newCount) {
        if (oldCount == 0)
            return;
        std::move(next.begin() + first, next.begin() + first + newCount, pieces_.begin() + first);
        // Without a role list, dataChanged tells the view that any role may differ.
        emit dataChanged(index(first), index(first + newCount - 1));
        return;
    }
    // With unequal counts the middle is not matched row by row: three changed pieces that become
    // two are removed as three and inserted as two, at the same place.
    if (oldCount > 0) {
        beginRemoveRows({}, first, first + oldCount - 1);
        pieces_.erase(pieces_.begin() + first, pieces_.begin() + first + oldCount);
        endRemoveRows();
    }
    if (newCount > 0) {
        beginInsertRows({}, first, first + newCount - 1);
        pieces_.insert(pieces_.begin() + first, std::make_move_iterator(next.begin() + first),
                       std::make_move_iterator(next.begin() + first + newCount));
        endInsertRows();
    }
}

void NoteChunkModel::clear() {
    if (pieces_.empty())
        return;
    beginResetModel();
    pieces_.clear();
    endResetModel();
}

int NoteChunkModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(pieces_.size());
}

QVariant NoteChunkModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Piece& piece = pieces_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case MarkdownRole:
        return piece.markdown;
    case PlainRole:
        return piece.plain;
    case PlainStartRole:
        return piece.plainStart;
    case CheckboxOffsetRole:
        return piece.checkboxOffset;
    case CheckboxStatesRole:
        return QVariant::fromValue(piece.checkboxStates);
    default:
        return {};
    }
}

QHash<int, QByteArray> NoteChunkModel::roleNames() const {
    // Named apart from the markdown view's own properties, which the delegate binds to them.
    return {{MarkdownRole, "pieceMarkdown"},
            {PlainRole, "plain"},
            {PlainStartRole, "plainStart"},
            {CheckboxOffsetRole, "checkboxOffset"},
            {CheckboxStatesRole, "pieceCheckboxStates"}};
}

SearchSource::RowKey NoteChunkModel::searchKey(int row) const {
    const Piece& piece = pieces_[static_cast<std::size_t>(row)];
    // A piece replaced in place keeps its address, so the hash tells the change. The plain flag is
    // mixed in because the same markdown reads differently as source.
    return {&piece, qHash(piece.markdown) ^ static_cast<std::uint64_t>(piece.plain)};
}

QList<SearchField> NoteChunkModel::searchFields(int row) const {
    const Piece& piece = pieces_[static_cast<std::size_t>(row)];
    return {
        {QStringLiteral("text"), piece.plain ? piece.markdown : markdownPlainText(piece.markdown)}};
}
