// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWindow>

#include <optional>

// A screen as the window is placed on it: its area less the desktop's panels, in the window's
// own (device-independent) coordinates, and the device pixels to one of those.
struct DisplayArea {
    QRect available;
    qreal scale = 1.0;
};

// Where the window opens. Without a remembered geometry: the default size, shrunk to the
// available area of the screen it opens on (`opening`, an index into `screens`) less a margin,
// centred there. A remembered geometry stays where it was while it lies wholly on a screen;
// else it is brought onto the screen it shares most with (or, off every screen, the nearest)
// and shrunk to fit. The window is never smaller than `minimum`; a screen smaller than that
// shows the window's top-left corner, where its title bar is.
QRect fitWindow(const QList<DisplayArea>& screens, qsizetype opening,
                const std::optional<QRect>& remembered, QSize defaultSize, QSize minimum);

// Brings the window back with the size, place and maximised state it had when it was last
// closed, fitted to the screens there are now (see fitWindow). They live in the user's config
// folder (tarvo/tarvo.conf), and nothing else does.
class WindowGeometry : public QObject {
    Q_OBJECT

public:
    // Places the window at once, taking its size as the default and its minimum size; saves
    // when the window closes.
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
