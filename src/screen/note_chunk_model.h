// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "screen/text_finder.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <vector>

// The shown note in pieces that the note view lays out one at a time, as they scroll into view:
// the toolkit lays out a rich text whole and walks all of it on every frame, so one view of a
// 1 MB note freezes the window for seconds. A note up to kWholeNoteLimit is one piece; a longer
// one is cut between top-level blocks into pieces of at least kPieceSize. A piece that stays
// longer than kRichLimit (one block that cannot be cut, such as a huge list or one long line) is
// shown as plain text, in rows of at most kPlainRowSize cut at line ends where there are any:
// one long line without spaces costs the toolkit seconds to lay out whole. A changed text
// changes only the rows whose piece changed.
class NoteChunkModel : public QAbstractListModel, public SearchSource {
    Q_OBJECT

public:
    enum Role {
        MarkdownRole = Qt::UserRole + 1,
        // The piece is shown as its plain source text.
        PlainRole,
        // The first row of a block shown as plain text, which says so.
        PlainStartRole,
        // The number of the piece's first checkbox in the whole note.
        CheckboxOffsetRole,
        CheckboxStatesRole,
    };
    Q_ENUM(Role)

    static constexpr qsizetype kWholeNoteLimit = 32 * 1024;
    static constexpr qsizetype kPieceSize = 8 * 1024;
    static constexpr qsizetype kRichLimit = 64 * 1024;
    static constexpr qsizetype kPlainRowSize = 4 * 1024;

    using QAbstractListModel::QAbstractListModel;

    // `checkboxStates` are those of the whole text, one per checkbox in reading order.
    void setText(const QString& text, const QList<bool>& checkboxStates);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A piece reads as its rendered text, or as its source where it is shown as plain text.
    RowKey searchKey(int row) const override;
    QList<SearchField> searchFields(int row) const override;

    struct Piece {
        QString markdown;
        bool plain = false;
        bool plainStart = false;
        int checkboxOffset = 0;
        QList<bool> checkboxStates;
        friend bool operator==(const Piece&, const Piece&) = default;
    };
    static std::vector<Piece> cut(const QString& text, const QList<bool>& checkboxStates);

private:
    std::vector<Piece> pieces_;
};
