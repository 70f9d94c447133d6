// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWindow>

// Brings the window back with the size, place and maximised state it had when it was last
// closed. They live in the user's config folder (tarvo/tarvo.conf), and nothing else does. A
// place that no screen shows any more (a monitor that is gone) becomes the primary screen's
// centre, so the window never opens out of reach.
class WindowGeometry : public QObject {
    Q_OBJECT

public:
    // Restores at once; saves when the window closes.
    explicit WindowGeometry(QWindow* window, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void save() const;
    // Neither maximised, full screen nor minimised.
    bool isNormal() const;

    QPointer<QWindow> window_;
    // The last geometry of the normal state: what the next run starts from, also when this one
    // ends maximised.
    QRect normal_;
};
