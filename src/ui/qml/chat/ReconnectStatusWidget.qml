// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The band shown while the live channel is being reconnected, with its countdown.
Rectangle {
    id: root

    required property ConnectionStatus status

    color: Theme.tertiaryContainer
    implicitHeight: row.implicitHeight + 16
    Accessible.role: Accessible.Notification
    Accessible.name: status.reconnectText

    // The message input is disabled while the band shows: when the band comes and the keyboard
    // is on no control (it was in the input), it goes to the band's action, so that Enter or
    // Space reconnects, and shows there as reached with Tab.
    Component.onCompleted: {
        if (!root.Window.window)
            return
        const current = root.Window.window.activeFocusItem
        if (!current || !current.activeFocusOnTab)
            reconnectNow.forceActiveFocus(Qt.TabFocusReason)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        Label {
            objectName: "reconnectText"
            Layout.fillWidth: true
            text: root.status.reconnectText
            color: Theme.textOnTertiaryContainer
            font.pixelSize: Theme.labelSize
            wrapMode: Text.Wrap
        }
        FilledButton {
            id: reconnectNow
            objectName: "reconnectNow"
            text: "Reconnect Now"
            Accessible.name: "Reconnect Now"
            onClicked: root.status.reconnectNow()
        }
    }
}
