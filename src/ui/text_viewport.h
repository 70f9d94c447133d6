// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// HACK(Qt 6.4): the viewport of a long text view in a list. A view of a large text builds scene
// nodes only for the blocks its viewport shows, and builds them all again whenever it moves
// while the viewport reaches past the first or the last of them (a private rule of
// QQuickTextEdit::updatePaintNode, which compares its viewport with the region it drew); in a
// list, that is every frame the list moves while the text's start or end is in view, as when a
// reply streams in under it. This item stands between the list and the view: it shows the view
// the part of it that the list shows, a pixel short of the view's own ends, so that moving the
// whole text builds nothing while what the list shows of it stays drawn. Checked on Qt 6.4.2;
// no later version is known to drop the rule.
class TextViewport : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TextViewport(QQuickItem* parent = nullptr);

    QRectF clipRect() const override;
};
