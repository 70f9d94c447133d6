// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// The spinning arc of a refresh, with a stroke of 2.5.
Item {
    id: root

    implicitWidth: 32
    implicitHeight: 32
    Accessible.role: Accessible.Animation
    Accessible.name: "Refreshing"

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.lineWidth = 2.5
            context.strokeStyle = Theme.primary
            context.beginPath()
            context.arc(width / 2, height / 2, width / 2 - 3, 0, Math.PI * 1.5)
            context.stroke()
        }
        RotationAnimator on rotation {
            running: root.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
