// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/list_keyboard.h"

#include <QKeyEvent>
#include <QMetaEnum>
#include <QQuickWindow>

namespace {

// The controls that Tab stops at, as Qt's own chain takes them: shown, enabled, on the chain.
void collectControls(QQuickItem* item, QList<QQuickItem*>& controls) {
    if (!item->isVisible())
        return;
    if (item->isEnabled() && item->activeFocusOnTab())
        controls << item;
    for (QQuickItem* child : item->childItems())
        collectControls(child, controls);
}

// The first control of `row` in tree order going down the screen, or the last going up.
QQuickItem* edgeControl(QQuickItem* row, bool down) {
    QList<QQuickItem*> controls;
    collectControls(row, controls);
    if (controls.isEmpty())
        return nullptr;
    return down ? controls.first() : controls.last();
}

// The value of a ListView enumeration's key, as the view's own type declares it.
int enumValue(const QObject* view, const char* enumeration, const char* key) {
    const QMetaObject* type = view->metaObject();
    return type->enumerator(type->indexOfEnumerator(enumeration)).keyToValue(key);
}

} // namespace

void ListKeyboard::setView(QQuickItem* view) {
    if (view_ == view)
        return;
    if (view_)
        disconnect(view_, nullptr, this, nullptr);
    view_ = view;
    watchWindow(view_ ? view_->window() : nullptr);
    if (view_)
        connect(view_, &QQuickItem::windowChanged, this, &ListKeyboard::watchWindow);
    emit viewChanged();
}

void ListKeyboard::watchWindow(QQuickWindow* window) {
    if (window_ == window)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
}

bool ListKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::KeyPress || !view_)
        return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if ((key.key() == Qt::Key_Home || key.key() == Qt::Key_End) &&
        modifiers == Qt::ControlModifier && window_->activeFocusItem() &&
        contains(window_->activeFocusItem())) {
        emit endKeyPressed(key.key() == Qt::Key_Home);
        return true;
    }
    return moveTab(key);
}

bool ListKeyboard::moveTab(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    bool down = true;
    if (key.key() == Qt::Key_Backtab ||
        (key.key() == Qt::Key_Tab && (key.modifiers() & Qt::ShiftModifier)))
        down = false;
    else if (key.key() != Qt::Key_Tab)
        return false;
    QQuickItem* current = window_->activeFocusItem();
    if (!current)
        return false;
    QQuickItem* next = target(current, down);
    if (!next)
        return false;
    next->forceActiveFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (contains(next))
        reveal(next);
    return true;
}

bool ListKeyboard::contains(const QQuickItem* item) const {
    return item == view_ || view_->isAncestorOf(item);
}

QQuickItem* ListKeyboard::contentItem() const {
    return view_->property("contentItem").value<QQuickItem*>();
}

QQuickItem* ListKeyboard::rowOf(QQuickItem* item) const {
    const QQuickItem* content = contentItem();
    for (QQuickItem* row = item; row; row = row->parentItem()) {
        if (row->parentItem() == content)
            return row;
    }
    return nullptr;
}

int ListKeyboard::indexOf(QQuickItem* row) const {
    int index = -1;
    QMetaObject::invokeMethod(view_, "indexAt", Q_RETURN_ARG(int, index),
                              Q_ARG(qreal, row->x() + row->width() / 2),
                              Q_ARG(qreal, row->y() + row->height() / 2));
    QQuickItem* shown = nullptr;
    if (index >= 0)
        QMetaObject::invokeMethod(view_, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, shown),
                                  Q_ARG(int, index));
    return shown == row ? index : -1;
}

int ListKeyboard::step(int index, bool down) const {
    // ListView.BottomToTop lays the rows out from index 0 at the bottom upwards.
    const bool bottomToTop = view_->property("verticalLayoutDirection").toInt() ==
                             enumValue(view_, "VerticalLayoutDirection", "BottomToTop");
    return index + (down == bottomToTop ? -1 : 1);
}

bool ListKeyboard::isShown(const QQuickItem* item) const {
    const QRectF shown = item->mapRectToItem(view_, item->boundingRect());
    return shown.bottom() > 0 && shown.top() < view_->height();
}

QQuickItem* ListKeyboard::target(QQuickItem* current, bool down) {
    if (!contains(current)) {
        QQuickItem* next = current->nextItemInFocusChain(down);
        if (!next || !contains(next))
            return nullptr;
        if (QQuickItem* entry = entryControl(down))
            return entry;
        return pastList(current, down);
    }
    QQuickItem* row = rowOf(current);
    const int index = row ? indexOf(row) : -1;
    // The keyboard stayed on a row that the user scrolled away from, or on the list itself: it
    // goes on from what the view shows.
    if (index < 0 || !isShown(row)) {
        if (QQuickItem* entry = entryControl(down))
            return entry;
        return pastList(current, down);
    }
    QQuickItem* next = current->nextItemInFocusChain(down);
    if (next && next != current && row->isAncestorOf(next))
        return next;
    if (QQuickItem* control = controlFrom(step(index, down), down))
        return control;
    return pastList(current, down);
}

QQuickItem* ListKeyboard::controlFrom(int index, bool down) {
    const int count = view_->property("count").toInt();
    const int contain = enumValue(view_, "PositionMode", "Contain");
    for (int i = index; i >= 0 && i < count; i = step(i, down)) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(view_, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                  Q_ARG(int, i));
        if (!row) {
            QMetaObject::invokeMethod(view_, "positionViewAtIndex", Q_ARG(int, i),
                                      Q_ARG(int, contain));
            QMetaObject::invokeMethod(view_, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                      Q_ARG(int, i));
            emit scrolled();
        }
        if (QQuickItem* control = row ? edgeControl(row, down) : nullptr)
            return control;
    }
    return nullptr;
}

QQuickItem* ListKeyboard::entryControl(bool down) {
    // The row shown nearest the edge the keyboard comes from: the top going down.
    QQuickItem* entry = nullptr;
    for (QQuickItem* row : contentItem()->childItems()) {
        if (!row->isVisible() || !isShown(row) || indexOf(row) < 0)
            continue;
        if (!entry || (down ? row->y() < entry->y() : row->y() > entry->y()))
            entry = row;
    }
    return entry ? controlFrom(indexOf(entry), down) : nullptr;
}

QQuickItem* ListKeyboard::pastList(QQuickItem* from, bool down) const {
    // The chain is a ring; `from` may be off it (the list itself holds the keyboard), so the walk
    // ends where it first came back to.
    QQuickItem* first = nullptr;
    for (QQuickItem* item = from->nextItemInFocusChain(down); item && item != first;
         item = item->nextItemInFocusChain(down)) {
        if (!contains(item))
            return item;
        if (!first)
            first = item;
    }
    return nullptr;
}

void ListKeyboard::reveal(QQuickItem* item) {
    const QRectF shown = item->mapRectToItem(view_, item->boundingRect());
    const qreal height = view_->height();
    qreal by = 0;
    if (shown.height() <= height) {
        if (shown.top() < 0)
            by = shown.top();
        else if (shown.bottom() > height)
            by = shown.bottom() - height;
    } else if (shown.bottom() <= 0) {
        // Taller than the view: it fills the view from its edge nearest to where it was.
        by = shown.bottom() - height;
    } else if (shown.top() >= height) {
        by = shown.top();
    }
    if (by == 0)
        return;
    view_->setProperty("contentY", view_->property("contentY").toReal() + by);
    emit scrolled();
}
