// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTextDocument>
#include <QtQml/qqmlregistration.h>

// HACK (Qt 6.4): a TextEdit lays its text out in a direction of its own choosing, that of the
// text's first strong character or, for an empty text, that of the keyboard's input method, and
// has no property to set it (horizontalAlignment and LayoutMirroring only move the lines). So a
// quoted Hebrew line shows its ">" at the right, "1 مرحبا" runs right to left, and after a Hebrew
// keyboard the caret of an empty input stands at the right. A block's own layout direction
// outranks that choice: this gives every block of the document the direction asked for, aligned
// to the side it starts from, as the text changes, and has the view measure its caret again (it
// would stay where the view's own choice put it until the next key). The text keeps no mark of
// it: what the user copies or sends is what they typed.
class WritingDirection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A TextEdit or TextArea.
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged)

public:
    using QObject::QObject;

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);
    bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool rightToLeft);

signals:
    void targetChanged();
    void rightToLeftChanged();

private:
    // Gives the blocks from the one holding `from` to the one holding `to` the direction.
    void apply(int from, int to);
    void applyToAll();
    void placeCaret();

    QPointer<QQuickItem> target_;
    QPointer<QTextDocument> text_;
    bool rightToLeft_ = false;
    // The part of the text that changed since the document last said it changed.
    int changedFrom_ = -1;
    int changedTo_ = -1;
};
