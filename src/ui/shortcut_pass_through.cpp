// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/shortcut_pass_through.h"

#include <QKeyEvent>

// Filters the events of one target item so that keys the view does not need reach the window's
// shortcuts. Qt offers a key to the focused item as a ShortcutOverride first; eventFilter()
// withholds that offer unless keptByView() claims the key. The filter moves with the target, so
// the old item is released first.
void ShortcutPassThrough::setTarget(QQuickItem* target) {
    if (target_ == target)
        return;
    if (target_)
        target_->removeEventFilter(this);
    target_ = target;
    if (target_)
        target_->installEventFilter(this);
    emit targetChanged();
}

bool ShortcutPassThrough::keptByView(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll))
        return true;
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

bool ShortcutPassThrough::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_ || event->type() != QEvent::ShortcutOverride)
        return false;
    if (keptByView(*static_cast<QKeyEvent*>(event)))
        return false;
    // Not accepted: the key goes on to the window's shortcuts.
    event->ignore();
    // True stops the event here; the view's own handler would accept it and so claim the key.
    return true;
}
