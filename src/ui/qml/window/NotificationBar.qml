// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// The floating message bar at the bottom of the window; the service decides what it shows and
// for how long.
Rectangle {
    id: root

    required property NotificationService notifications

    readonly property color textColor: notifications.kind === "error" ? Theme.textOnErrorContainer
                                       : notifications.kind === "success" ? Theme.textOnPrimary
                                       : Theme.textOnSecondaryContainer

    visible: notifications.visible
    radius: 4
    implicitHeight: message.implicitHeight + 28
    color: notifications.kind === "error" ? Theme.errorContainer
           : notifications.kind === "success" ? Theme.success : Theme.secondaryContainer

    Accessible.role: Accessible.Notification
    Accessible.name: notifications.text

    Label {
        id: message
        objectName: "notificationText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        text: root.notifications.text
        textFormat: Text.PlainText
        color: root.textColor
        wrapMode: Text.Wrap
    }

    TapHandler {
        onTapped: root.notifications.dismiss()
    }
}
