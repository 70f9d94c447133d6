// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/tool_tip_guard.h"

void ToolTipGuard::setToolTip(QObject* toolTip) {
    if (toolTip_ == toolTip)
        return;
    if (toolTip_)
        toolTip_->disconnect(this);
    toolTip_ = toolTip;
    // It may open again while it fades out, without being hidden in between.
    if (toolTip_)
        connect(toolTip_, SIGNAL(aboutToShow()), this, SLOT(check()));
    emit toolTipChanged();
}

void ToolTipGuard::setOverlay(QQuickItem* overlay) {
    if (overlay_ == overlay)
        return;
    if (window_)
        window_->disconnect(this);
    overlay_ = overlay;
    window_ = overlay ? overlay->window() : nullptr;
    if (window_)
        connect(window_, &QQuickWindow::activeFocusItemChanged, this, &ToolTipGuard::check);
    emit overlayChanged();
}

void ToolTipGuard::check() {
    if (!toolTip_ || !window_)
        return;
    auto* shownFor = toolTip_->property("parent").value<QQuickItem*>();
    // A popup about to show goes on showing if closed now: it closes as soon as it is open,
    // before it has faded in.
    if (layerOf(shownFor) != layerOf(window_->activeFocusItem()))
        QMetaObject::invokeMethod(toolTip_, "close", Qt::QueuedConnection);
}

QQuickItem* ToolTipGuard::layerOf(QQuickItem* item) const {
    for (; item; item = item->parentItem()) {
        if (item->parentItem() == overlay_)
            return item;
    }
    return nullptr;
}
