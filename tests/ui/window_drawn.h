// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Whether a window has drawn what changed in it, for the view tests that look at a frame or count
// the frames that follow one. No public API tells it: a change in an item, a polish or an
// animation's step asks the window for a frame, and drawing that frame clears the request.

#include <QQuickWindow>
#include <QtGui/private/qwindow_p.h>

namespace view_support {

inline bool drawn(QQuickWindow* window) {
    return !QWindowPrivate::get(window)->updateRequestPending;
}

} // namespace view_support
