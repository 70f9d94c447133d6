// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "ui/modal_window_accessible.h"

#include <QQuickItem>
#include <private/qaccessiblequickview_p.h>

namespace {

// The window with Qt Quick's own children, less those under the topmost modal popup.
class ModalWindowAccessible : public QAccessibleQuickWindow {
public:
    using QAccessibleQuickWindow::QAccessibleQuickWindow;

    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QList<QAccessibleInterface*> shownChildren() const;
};

// The item of the open popup that `item` is or lies in, or null outside the window's overlay. A
// popup's own item may be left out of the tree, its children standing in its place.
QQuickItem* popupItemOf(QQuickItem* item) {
    for (; item && item->parentItem(); item = item->parentItem()) {
        if (item->parentItem()->inherits("QQuickOverlay")) {
            QObject* popup = item->parent();
            return item->isVisible() && popup && popup->inherits("QQuickPopup") ? item : nullptr;
        }
    }
    return nullptr;
}

QAccessibleInterface* windowFactory(const QString&, QObject* object) {
    // Asked with the most derived class first: answering there comes before Qt Quick's own
    // factory, which answers for QQuickWindow alone.
    if (auto* window = qobject_cast<QQuickWindow*>(object))
        return new ModalWindowAccessible(window);
    return nullptr;
}

} // namespace

void installModalWindowAccessible() {
    QAccessible::installFactory(&windowFactory);
}

QList<QAccessibleInterface*> ModalWindowAccessible::shownChildren() const {
    QList<QAccessibleInterface*> all;
    const int count = QAccessibleQuickWindow::childCount();
    for (int k = 0; k < count; ++k) {
        if (QAccessibleInterface* node = QAccessibleQuickWindow::child(k))
            all << node;
    }
    // The popup item under each child, or null for the page. The overlay stacks its popups by
    // z, and among equals the later one over the earlier.
    QList<QQuickItem*> layers;
    QQuickItem* top = nullptr;
    for (QAccessibleInterface* node : std::as_const(all)) {
        QQuickItem* layer = popupItemOf(qobject_cast<QQuickItem*>(node->object()));
        layers << layer;
        if (layer && layer->parent()->property("modal").toBool() &&
            (!top || layer->z() >= top->z()))
            top = layer;
    }
    if (!top)
        return all;
    const QList<QQuickItem*> stacked = top->parentItem()->childItems();
    const qsizetype topIndex = stacked.indexOf(top);
    QList<QAccessibleInterface*> shown;
    for (qsizetype k = 0; k < all.size(); ++k) {
        QQuickItem* layer = layers[k];
        if (layer && (layer == top || layer->z() > top->z() ||
                      (layer->z() == top->z() && stacked.indexOf(layer) > topIndex)))
            shown << all[k];
    }
    return shown;
}

QAccessibleInterface* ModalWindowAccessible::child(int index) const {
    return shownChildren().value(index);
}

int ModalWindowAccessible::childCount() const {
    return int(shownChildren().size());
}

int ModalWindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return int(shownChildren().indexOf(const_cast<QAccessibleInterface*>(child)));
}

QAccessibleInterface* ModalWindowAccessible::childAt(int x, int y) const {
    const QList<QAccessibleInterface*> shown = shownChildren();
    // The one drawn on top comes last.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if ((*it)->rect().contains(x, y))
            return *it;
    }
    return nullptr;
}
