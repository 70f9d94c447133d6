// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/writing_direction.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <utility>

void WritingDirection::setTarget(QQuickItem* target) {
    if (target_ == target)
        return;
    if (text_)
        text_->disconnect(this);
    target_ = target;
    auto* document =
        target ? target->property("textDocument").value<QQuickTextDocument*>() : nullptr;
    text_ = document ? document->textDocument() : nullptr;
    if (text_) {
        // The document says what changed, then that it changed: the blocks are set once the
        // change is over, not while the text view is still taking it in.
        connect(text_, &QTextDocument::contentsChange, this, [this](int from, int, int added) {
            changedFrom_ = changedFrom_ < 0 ? from : std::min(changedFrom_, from);
            changedTo_ = std::max(changedTo_, from + added);
        });
        connect(text_, &QTextDocument::contentsChanged, this, [this] {
            if (changedFrom_ < 0)
                return;
            const int from = std::exchange(changedFrom_, -1);
            const int to = std::exchange(changedTo_, -1);
            apply(from, to);
        });
        applyToAll();
    }
    emit targetChanged();
}

void WritingDirection::setRightToLeft(bool rightToLeft) {
    if (rightToLeft_ == rightToLeft)
        return;
    rightToLeft_ = rightToLeft;
    applyToAll();
    emit rightToLeftChanged();
}

void WritingDirection::applyToAll() {
    if (text_)
        apply(0, text_->characterCount());
}

void WritingDirection::apply(int from, int to) {
    const Qt::LayoutDirection direction = rightToLeft_ ? Qt::RightToLeft : Qt::LeftToRight;
    // Left in the block's own direction is the side it starts from. It outranks the text
    // view's alignment, which that view mirrors when it takes the text for right to left.
    const Qt::Alignment start = Qt::AlignLeft;
    QTextCursor cursor;
    bool joined = false;
    bool undoPaused = false;
    const QTextBlock end = text_->findBlock(to).next();
    for (QTextBlock block = text_->findBlock(from); block.isValid() && block != end;
         block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.layoutDirection() == direction &&
            format.hasProperty(QTextFormat::BlockAlignment) && format.alignment() == start)
            continue;
        if (cursor.isNull()) {
            cursor = QTextCursor(text_);
            // Undone with the edit that turned the text, so that Undo brings back both. A text
            // set anew has no steps yet, and its direction is not one.
            if (text_->isUndoAvailable() || text_->isRedoAvailable()) {
                joined = true;
                cursor.joinPreviousEditBlock();
            } else if (text_->isUndoRedoEnabled()) {
                undoPaused = true;
                text_->setUndoRedoEnabled(false);
            }
        }
        format.setLayoutDirection(direction);
        format.setAlignment(start);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    if (joined)
        cursor.endEditBlock();
    if (undoPaused)
        text_->setUndoRedoEnabled(true);
    placeCaret();
}

// Setting the view's selection again, as it is, has it measure the caret anew. Not while an
// input method composes: that would end the composing.
void WritingDirection::placeCaret() {
    if (!target_ || target_->property("inputMethodComposing").toBool())
        return;
    const int position = target_->property("cursorPosition").toInt();
    const int start = target_->property("selectionStart").toInt();
    const int end = target_->property("selectionEnd").toInt();
    const int anchor = position == start ? end : start;
    QMetaObject::invokeMethod(target_, "select", Q_ARG(int, anchor), Q_ARG(int, position));
}
