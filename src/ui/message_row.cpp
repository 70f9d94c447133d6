// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/message_row.h"

#include <QClipboard>
#include <QGuiApplication>

void MessageRow::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    emit textChanged();
    updateParts();
}

void MessageRow::setStreaming(bool streaming) {
    if (streaming_ == streaming)
        return;
    streaming_ = streaming;
    emit streamingChanged();
    updateParts();
}

void MessageRow::copyText() const {
    QGuiApplication::clipboard()->setText(text_);
}

void MessageRow::updateParts() {
    // Taken before the split moves, since the signals below depend on what differs from these
    // values.
    const qsizetype before = split_.cut();
    const Qt::LayoutDirection directionBefore = split_.headDirection();
    if (streaming_)
        split_.update(text_);
    else
        split_.reset();
    const qsizetype cut = split_.cut();
    // With a cut of 0 the head is the whole text and follows every change; otherwise it is
    // replaced only when the cut moves.
    if (cut == 0 || cut != before) {
        headText_ = cut > 0 ? split_.head() : text_;
        emit headTextChanged();
    }
    if (split_.headDirection() != directionBefore)
        emit tailDirectionChanged();
    // The second test clears a leftover tail once: when streaming ends the cut returns to 0, the
    // tail empties, and later calls stay silent.
    if (cut > 0 || !tailText_.isEmpty()) {
        tailText_ = cut > 0 ? text_.sliced(cut) : QString();
        emit tailTextChanged();
    }
}
