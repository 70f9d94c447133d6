// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/text_controller.h"

#include <algorithm>

// Holds a field's text and selection and signals only real changes, which stops a view and its
// controller from echoing the same value back and forth.
void TextController::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    emit textChanged();
    const int length = static_cast<int>(text_.size());
    // With a selection of 3 to 8, a new text of 5 characters gives 3 to 5. Negative ends pass
    // through min() unchanged.
    if (selectionStart_ > length || selectionEnd_ > length)
        setSelection(std::min(selectionStart_, length), std::min(selectionEnd_, length));
}

void TextController::setSelection(int start, int end) {
    if (start == selectionStart_ && end == selectionEnd_)
        return;
    selectionStart_ = start;
    selectionEnd_ = end;
    emit selectionChanged();
}
