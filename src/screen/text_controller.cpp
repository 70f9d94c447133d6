#include "screen/text_controller.h"

void TextController::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    emit textChanged();
}
