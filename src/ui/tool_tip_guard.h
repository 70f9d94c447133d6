// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// HACK (Qt 6.4): the items under a modal popup still take hover, so the button that opened a
// dialog (or the drawer, or a menu) stays hovered, and its tooltip shows again over the dialog as
// the dialog opens. This keeps the window's shared tooltip closed while the keyboard is in
// another layer of the window than the item it is shown for: the window's page or one popup of
// its overlay.
class ToolTipGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The shared ToolTip, a popup.
    Q_PROPERTY(QObject* toolTip READ toolTip WRITE setToolTip NOTIFY toolTipChanged)
    // The window's overlay, which holds the popups.
    Q_PROPERTY(QQuickItem* overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)

public:
    using QObject::QObject;

    QObject* toolTip() const { return toolTip_; }
    void setToolTip(QObject* toolTip);
    QQuickItem* overlay() const { return overlay_; }
    void setOverlay(QQuickItem* overlay);

signals:
    void toolTipChanged();
    void overlayChanged();

private slots:
    void check();

private:
    // The popup of the overlay that holds `item`, or null for the window's page.
    QQuickItem* layerOf(QQuickItem* item) const;

    QPointer<QObject> toolTip_;
    QPointer<QQuickItem> overlay_;
    QPointer<QQuickWindow> window_;
};
