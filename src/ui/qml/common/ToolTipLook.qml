// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Templates as T

import Tarvo

// The window's one shared tooltip, which every ToolTip of the window's items shows.
// HACK (Qt 6.4): the Material style draws it in its dark theme but with the foreground of the
// item it is shown for: the window's dark text, on its own grey at 90 %, about 3.3 to 1. This
// gives it the theme's inverse surface, opaque, with the text colour drawn on it. ToolTipGuard
// keeps it from showing over a dialog.
Item {
    id: root

    readonly property T.ToolTip shared: T.ToolTip.toolTip
    readonly property Item overlay: T.Overlay.overlay

    Binding {
        target: root.shared.contentItem
        property: "color"
        value: Theme.textOnInverseSurface
    }
    Binding {
        target: root.shared.background
        property: "color"
        value: Theme.inverseSurface
    }
    Binding {
        target: root.shared.background
        property: "opacity"
        value: 1
    }

    ToolTipGuard {
        toolTip: root.shared
        overlay: root.overlay
    }
}
