#include "ui/message_row.h"

void MessageRow::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    emit textChanged();
}
