// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "text_viewport.h"

TextViewport::TextViewport(QQuickItem* parent)
    : QQuickItem(parent) {
    setFlag(ItemIsViewport);
    setFlag(ItemObservesViewport);
}

QRectF TextViewport::clipRect() const {
    // What the enclosing viewport shows of this item, in its coordinates.
    QRectF shown = QQuickItem::clipRect();
    if (shown.isEmpty())
        return shown;
    if (shown.top() <= 0)
        shown.setTop(std::min(1.0, shown.bottom()));
    if (shown.bottom() >= height())
        shown.setBottom(std::max(shown.top(), height() - 1));
    return shown;
}
