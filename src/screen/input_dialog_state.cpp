#include "screen/input_dialog_state.h"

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
