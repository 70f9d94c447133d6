// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// The floating "Quote in chat" button over a selection: a small raised card with one icon
// button. Where it sits is the parent's choice, from the offsets that the service gives.
Pane {
    id: root

    required property TextSelectionService selection

    visible: selection.visible
    padding: 0
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    background: Rectangle {
        radius: 8
        color: Theme.textOnPrimary
        border.width: 1
        border.color: Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, 0.3)

        // A soft shadow under the card, drawn without a layer so that every backend shows it.
        Rectangle {
            z: -1
            x: 1
            y: 3
            width: parent.width
            height: parent.height
            radius: parent.radius
            color: Qt.rgba(0, 0, 0, 0.18)
        }
    }

    ToolButton {
        objectName: "quoteButton"
        padding: 0
        implicitWidth: Math.max(20, icon.width)
        implicitHeight: Math.max(22, icon.height)
        icon.source: "qrc:/Tarvo/quote.svg"
        icon.width: 20
        icon.height: 20
        ToolTip.text: "Quote in chat"
        ToolTip.visible: hovered
        ToolTip.delay: Application.styleHints.mousePressAndHoldInterval
        Accessible.name: "Quote in chat"
        // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
        Accessible.onPressAction: if (enabled) clicked()
        // Reached with Tab, but a click leaves the keyboard where it was: in the text whose
        // selection it quotes, or wherever the quote sends it.
        focusPolicy: Qt.TabFocus
        onClicked: root.selection.quoteSelection()
    }
}
