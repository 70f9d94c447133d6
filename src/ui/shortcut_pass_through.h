// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A read-only text view takes every key that could be a shortcut for itself while it has the
// focus, so the window's shortcuts (Ctrl+N, Ctrl+K, F5, Esc) would do nothing after a click on
// a message. This hands those keys back to the window; the view keeps what it uses: copying,
// selecting all and moving or extending the selection.
class ShortcutPassThrough : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    using QObject::QObject;

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);

    // Whether a text view keeps `key` for itself rather than letting the window's shortcut
    // have it.
    static bool keptByView(const QKeyEvent& key);

signals:
    void targetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> target_;
};
