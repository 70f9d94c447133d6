// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "markdown/streaming_split.h"

#include "markdown/markdown_parser.h"
#include "markdown/text_direction.h"

#include <QStringView>

#include <vector>

bool StreamingSplit::update(const QString& text) {
    if (cut_ > 0 && (text.size() <= cut_ || QStringView(text).first(cut_) != head_))
        reset();
    const qsizetype tail = text.size() - cut_;
    if (tail <= kTailLimit || text.size() < retryAt_)
        return false;

    const QString tailText = text.sliced(cut_);
    MarkdownDocument document;
    std::vector<ParseCheckpoint> checkpoints;
    MarkdownParser::instance().parseFrom(tailText, ParseCheckpoint{}, document, &checkpoints);
    // The blocks before a checkpoint are final once they looked at nothing past the text: an
    // append keeps every code unit they depend on. The tail keeps the last character that is not
    // blank: a tail of blank lines alone would show as an empty line under the head.
    qsizetype lastContent = tail - 1;
    while (lastContent >= 0 && tailText.at(lastContent).isSpace())
        --lastContent;
    qsizetype step = 0;
    for (const ParseCheckpoint& checkpoint : checkpoints) {
        if (checkpoint.offset > 0 && checkpoint.offset <= lastContent && checkpoint.seenEnd <= tail)
            step = checkpoint.offset;
    }
    if (step == 0) {
        retryAt_ = text.size() + kTailLimit / 2;
        return false;
    }
    cut_ += step;
    head_ = text.first(cut_);
    retryAt_ = 0;
    qsizetype decidedEnd = -1;
    const Qt::LayoutDirection direction = detectTextDirection(head_, &decidedEnd);
    headDirection_ = decidedEnd < 0 ? Qt::LayoutDirectionAuto : direction;
    return true;
}

void StreamingSplit::reset() {
    head_.clear();
    cut_ = 0;
    retryAt_ = 0;
    headDirection_ = Qt::LayoutDirectionAuto;
}
