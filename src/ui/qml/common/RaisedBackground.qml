// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

// The surface of a bar, a drawer, a menu or a dialog with a soft shadow under it, drawn without
// a layer: the style's shadows are layer effects, which the software scene graph leaves out
// together with the surface they belong to.
Rectangle {
    id: root

    // Where the shadow falls, in pixels from the surface.
    property real shadowX: 1
    property real shadowY: 3

    Rectangle {
        z: -1
        x: root.shadowX
        y: root.shadowY
        width: root.width
        height: root.height
        radius: root.radius
        color: Qt.rgba(0, 0, 0, 0.18)
    }
}
