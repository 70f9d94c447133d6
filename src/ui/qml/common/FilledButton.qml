// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// A raised button in the primary colour, drawn without the style's shadow layer, so that it
// looks the same on every scene graph backend.
Button {
    id: root

    topInset: 0
    bottomInset: 0
    leftPadding: 20
    rightPadding: 20
    implicitHeight: 40
    Accessible.name: text
    // HACK(Qt 6.4): Press from the accessibility interface does nothing on a Controls button;
    // a handler of the press action makes it do what a click does.
    Accessible.onPressAction: if (enabled) clicked()
    // HACK(Qt 6.4): a disabled control is reported enabled and sensitive; the description says
    // that it is unavailable.
    Accessible.description: enabled ? "" : "unavailable"
    // Enter presses it as Space does.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                clicked()
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: root.height / 2
        color: root.enabled ? Theme.primary
                            : Qt.rgba(Theme.textOnSurface.r, Theme.textOnSurface.g,
                                      Theme.textOnSurface.b, 0.12)
        border.width: root.visualFocus ? 2 : 0
        border.color: Theme.textOnPrimaryContainer
        opacity: root.down ? 0.85 : 1
    }
    contentItem: Label {
        text: root.text
        font.pixelSize: Theme.labelSize
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: root.enabled ? Theme.textOnPrimary
                            : Qt.rgba(Theme.textOnSurface.r, Theme.textOnSurface.g,
                                      Theme.textOnSurface.b, 0.38)
    }
}
