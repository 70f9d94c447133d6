// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0
#include "screen/text_finder.h"

#include "markdown/markdown_plain_text.h"

#include <QMetaObject>

#include <tuple>

// Searches the texts of a model's top-level rows and steps through the matches. While the search
// is open, model signals keep `rows_` parallel to the model and queue an update, which re-reads
// changed rows, counts matches per field and has rebuild flatten the counts into `matches_`.
// `current_` indexes that list, or is -1 when it is empty. noteCurrent records what the current
// match belongs to, so that the next rebuild can find it again, and announce signals only when a
// displayed value differs.
TextFinder::TextFinder(QAbstractItemModel& model, const SearchSource& source, QObject* parent)
    : QObject(parent)
    , model_(model)
    , source_(source) {
    watch();
}

// Connected once for the object's lifetime. While closed the handlers do nothing, because open()
// sizes `rows_` afresh. Signals with a valid parent concern child rows, which are not searched.
void TextFinder::watch() {
    connect(&model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!open_ || parent.isValid())
                    return;
                // Blank rows keep the later entries at their model index; without them every
                // following match would name the wrong row. For first 2 and last 4, three go in at
                // index 2.
                rows_.insert(rows_.begin() + first, static_cast<std::size_t>(last - first + 1),
                             Row{});
                scheduleUpdate();
            });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!open_ || parent.isValid())
                    return;
                // `last` is inclusive but erase() takes an exclusive end, hence the 1: removing
                // rows 2 to 4 erases [2, 5).
                rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
                scheduleUpdate();
            });
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (open_)
                    markDirty(topLeft.row(), bottomRight.row());
            });
    // After a reset, a new layout or a move, the old positions say nothing about the new ones, so
    // every row is read again.
    const auto readAll = [this] {
        if (!open_)
            return;
        rows_.assign(static_cast<std::size_t>(model_.rowCount()), Row{});
        scheduleUpdate();
    };
    connect(&model_, &QAbstractItemModel::modelReset, this, readAll);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, readAll);
    connect(&model_, &QAbstractItemModel::rowsMoved, this, readAll);
}

void TextFinder::markDirty(int first, int last) {
    for (int row = std::max(first, 0); row <= last && row < static_cast<int>(rows_.size()); ++row)
        rows_[static_cast<std::size_t>(row)].dirty = true;
    scheduleUpdate();
}

void TextFinder::scheduleUpdate() {
    // Only the first request finds the flag down and posts a call. Ten changes in one turn of the
    // event loop thus cost one update.
    if (std::exchange(updateQueued_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct update() or a close() may have lowered the flag since the call was posted;
            // then there is nothing left to do.
            if (updateQueued_)
                update();
        },
        Qt::QueuedConnection);
}

void TextFinder::setQuery(const QString& query) {
    if (query_ == query)
        return;
    query_ = query;
    key_ = searchKey(query);
    // Makes the next update recount all rows, including those whose text is unchanged, and start
    // from the first match.
    queryChanged_ = true;
    emit queryChanged();
    if (open_) {
        emit markedTextChanged();
        // Typing shows its count at once, not a turn later.
        update();
    }
}

void TextFinder::open() {
    // Opening again keeps the matches and the position and only repeats the signal.
    if (open_) {
        emit opened();
        return;
    }
    open_ = true;
    rows_.assign(static_cast<std::size_t>(model_.rowCount()), Row{});
    // The query may have been set while closed, and the fresh rows have no counts yet.
    queryChanged_ = true;
    emit isOpenChanged();
    emit markedTextChanged();
    update();
    emit opened();
}

void TextFinder::close() {
    if (!open_)
        return;
    open_ = false;
    // Turns an update that is still queued into a no-op. The query stays, so the next open()
    // searches for it again.
    updateQueued_ = false;
    // The texts are kept only while they are searched.
    rows_ = {};
    matches_.clear();
    current_ = -1;
    noteCurrent();
    emit isOpenChanged();
    emit markedTextChanged();
    announce();
}

void TextFinder::recount(Row& row) const {
    row.counts.assign(static_cast<std::size_t>(row.fields.size()), 0);
    // An empty key must stop here: indexOf() would find it at once and the loop below would never
    // advance.
    if (key_.isEmpty())
        return;
    for (qsizetype k = 0; k < row.folded.size(); ++k) {
        const QString& text = row.folded[k];
        int found = 0;
        // Matches don't overlap, since each search resumes after the whole key: "aa" in "aaaa" is
        // found at 0 and 2, giving 2. currentText() must step the same way.
        for (qsizetype at = text.indexOf(key_); at >= 0; at = text.indexOf(key_, at + key_.size()))
            ++found;
        row.counts[static_cast<std::size_t>(k)] = found;
    }
}

void TextFinder::update() {
    updateQueued_ = false;
    if (!open_)
        return;
    const bool queryChanged = std::exchange(queryChanged_, false);
    for (int index = 0; index < static_cast<int>(rows_.size()); ++index) {
        Row& row = rows_[static_cast<std::size_t>(index)];
        bool reread = false;
        if (row.dirty || !row.read) {
            const SearchSource::RowKey key = source_.searchKey(index);
            // A changed row whose key is still equal keeps its texts and counts, which saves
            // reading and folding them again.
            if (!row.read || !(key == row.key)) {
                row.key = key;
                row.fields = source_.searchFields(index);
                row.folded.clear();
                for (const SearchField& field : row.fields)
                    row.folded.append(searchKey(field.text));
                row.read = true;
                reread = true;
            }
            row.dirty = false;
        }
        if (reread || queryChanged)
            recount(row);
    }
    rebuild(!queryChanged);
    // Signalled for a new query but not for changed rows, so new content alone does not report a
    // move.
    if (queryChanged && current_ >= 0)
        emit currentMoved();
}

void TextFinder::rebuild(bool keepCurrent) {
    // The current match by what it is rather than where: rows come and go around it.
    const bool keep = keepCurrent && current_ >= 0;
    const int oldCurrent = current_;
    const QString field = keep ? currentField_ : QString();
    const int occurrence = keep ? matches_[static_cast<std::size_t>(current_)].occurrence : 0;
    const void* identity = keep ? currentIdentity_ : nullptr;

    matches_.clear();
    for (int index = 0; index < static_cast<int>(rows_.size()); ++index) {
        const Row& row = rows_[static_cast<std::size_t>(index)];
        // The order is row, field, then occurrence. Counts of 2, 0 and 1 in row 3 give (3,0,0),
        // (3,0,1) and (3,2,0).
        for (std::size_t k = 0; k < row.counts.size(); ++k) {
            for (int n = 0; n < row.counts[k]; ++n)
                matches_.push_back({index, static_cast<int>(k), n});
        }
    }

    current_ = matches_.empty() ? -1 : 0;
    if (keep && !matches_.empty()) {
        // Gone: the match that took its place in the order, or the last.
        current_ = std::clamp(oldCurrent, 0, count() - 1);
        // Looks for the same row identity, field name and occurrence, which overrides the clamped
        // position if found. If not, old position 4 among three remaining matches becomes 2.
        for (int k = 0; k < count(); ++k) {
            const Match& match = matches_[static_cast<std::size_t>(k)];
            const Row& row = rows_[static_cast<std::size_t>(match.row)];
            if (row.key.identity == identity && match.occurrence == occurrence &&
                row.fields[match.field].name == field) {
                current_ = k;
                break;
            }
        }
    }
    // noteCurrent goes first because announce reads the field name that it stores.
    noteCurrent();
    announce();
}

void TextFinder::announce() {
    auto shown = std::make_tuple(countText(), currentRow(), currentField(), currentOccurrence());
    if (shown == shown_)
        return;
    shown_ = std::move(shown);
    emit resultsChanged();
}

void TextFinder::noteCurrent() {
    if (current_ < 0) {
        currentIdentity_ = nullptr;
        currentField_.clear();
        return;
    }
    const Match& match = matches_[static_cast<std::size_t>(current_)];
    const Row& row = rows_[static_cast<std::size_t>(match.row)];
    currentIdentity_ = row.key.identity;
    currentField_ = row.fields[match.field].name;
}

void TextFinder::move(int step) {
    if (!open_)
        return;
    // What was typed or changed just now counts before the step.
    if (updateQueued_)
        update();
    if (matches_.empty())
        return;
    // Adding count() keeps the sum from going negative, as % would keep the sign. With five
    // matches, previous from 0 gives (0 - 1 + 5) % 5 = 4, and next from 4 gives 0.
    current_ = (current_ + step + count()) % count();
    noteCurrent();
    announce();
    // Sent even when a single match wraps onto itself and announce stays silent.
    emit currentMoved();
}

void TextFinder::next() {
    move(1);
}

void TextFinder::previous() {
    move(-1);
}

QString TextFinder::countText() const {
    if (!open_ || query_.isEmpty())
        return {};
    if (matches_.empty())
        return QStringLiteral("No results");
    return QStringLiteral("%1 of %2").arg(current_ + 1).arg(count());
}

int TextFinder::currentRow() const {
    return current_ >= 0 ? matches_[static_cast<std::size_t>(current_)].row : -1;
}

QString TextFinder::currentField() const {
    return current_ >= 0 ? currentField_ : QString();
}

int TextFinder::currentOccurrence() const {
    return current_ >= 0 ? matches_[static_cast<std::size_t>(current_)].occurrence : -1;
}

// Gives the current match as the original text spells it, not in its folded form.
QString TextFinder::currentText() const {
    if (current_ < 0)
        return {};
    const Match& match = matches_[static_cast<std::size_t>(current_)];
    const QString& text = rows_[static_cast<std::size_t>(match.row)].fields[match.field].text;
    const SearchText folded = searchText(text);
    qsizetype at = -1;
    // Occurrences count from 0, so occurrence 2 takes three searches.
    for (int n = 0; n <= match.occurrence; ++n)
        at = folded.text.indexOf(key_, at < 0 ? 0 : at + key_.size());
    if (at < 0)
        return {};
    // Positions found in the folded text are turned back into positions in the original before
    // cutting.
    const auto [start, end] = matchInOriginal(text, folded, at, key_.size());
    return text.mid(start, end - start);
}
