// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/input_dialog_state.h"

#include "markdown/text_direction.h"

InputDialogState::InputDialogState(QObject* parent)
    : QObject(parent) {
    // Typing and the texts that the program sets alike.
    connect(&field_, &TextController::textChanged, this, [this] {
        const bool rightToLeft = getTextDirection(field_.text()) == Qt::RightToLeft;
        if (rightToLeft == fieldRightToLeft_)
            return;
        fieldRightToLeft_ = rightToLeft;
        emit fieldDirectionChanged();
    });
}

void InputDialogState::open(Content content, std::function<void()> onSubmit) {
    content_ = std::move(content);
    onSubmit_ = std::move(onSubmit);
    field_.setText(content_.text);
    field_.setSelection(static_cast<int>(content_.text.size()),
                        static_cast<int>(content_.text.size()));
    visible_ = true;
    emit changed();
    field_.requestFocus();
}

void InputDialogState::close() {
    if (!visible_)
        return;
    visible_ = false;
    onSubmit_ = nullptr;
    emit changed();
}

void InputDialogState::submit() {
    if (visible_ && onSubmit_) {
        // The action may close the dialog and with it drop itself.
        const auto action = onSubmit_;
        action();
    }
}
