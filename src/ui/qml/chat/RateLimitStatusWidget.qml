// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The band shown while the service waits out a rate limit; the service retries by itself.
Rectangle {
    id: root

    required property ConnectionStatus status

    color: Theme.errorContainer
    implicitHeight: column.implicitHeight + 16
    Accessible.role: Accessible.Notification
    Accessible.name: status.rateLimitText

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 4

        Label {
            objectName: "rateLimitText"
            Layout.fillWidth: true
            text: root.status.rateLimitText
            color: Theme.textOnErrorContainer
            font.pixelSize: Theme.labelSize
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "rateLimitMessage"
            Layout.fillWidth: true
            visible: root.status.rateLimitMessage.length > 0
            text: root.status.rateLimitMessage
            textFormat: Text.PlainText
            color: Theme.textOnErrorContainer
            opacity: 0.8
            font.pixelSize: Theme.labelSmallSize
            font.italic: true
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
