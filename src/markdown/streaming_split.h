// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QString>
#include <Qt>

// A reply that streams in, cut in two: the head, whose top-level blocks no text appended later
// can change, and the tail after it, which the next appends change. A text view of the toolkit
// walks all of its document on every change, so one view of a long reply costs more on every
// frame as the reply grows; shown as a head that no longer changes and a tail, a change costs
// what the tail costs. The cut moves on once the tail has grown past kTailLimit, to the start of
// the last top-level block that can still change; a text up to that size is not cut.
class StreamingSplit {
public:
    static constexpr qsizetype kTailLimit = 8 * 1024;

    // `text` is the whole reply so far; one that does not go on from the head starts over.
    // Returns whether the cut moved.
    bool update(const QString& text);
    void reset();

    // The length of the head; 0 while the text is not cut.
    qsizetype cut() const { return cut_; }
    const QString& head() const { return head_; }
    // The direction the whole text has by its head: that of the head's first strong character,
    // or auto when the head has none and the tail decides.
    Qt::LayoutDirection headDirection() const { return headDirection_; }

private:
    QString head_;
    qsizetype cut_ = 0;
    // A tail with no block that is done yet is parsed again only once the text reaches this.
    qsizetype retryAt_ = 0;
    Qt::LayoutDirection headDirection_ = Qt::LayoutDirectionAuto;
};
