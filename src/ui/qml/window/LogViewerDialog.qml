// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The recent lines of the application log, selectable, with the file's path to copy.
Dialog {
    id: root

    required property NotificationService notifications

    objectName: "logViewer"
    title: "Application Logs"
    modal: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: Math.min(parent ? parent.width - 48 : 800, 900)
    visible: notifications.logsVisible
    closePolicy: Popup.CloseOnEscape
    background: RaisedBackground {
        radius: 2
        color: Theme.surface
    }
    onRejected: notifications.closeLogs()
    // The newest lines are what a person opens the log for.
    onOpened: logView.flickable.contentY = Math.max(0, logView.flickable.contentHeight
                                                     - logView.flickable.height)

    // The content is 400 high whatever the log's length, less in a short window, whose edges
    // the dialog keeps 24 off; the text scrolls inside it.
    contentHeight: 400
    height: parent ? Math.min(implicitHeight, parent.height - 48) : implicitHeight

    ColumnLayout {
        objectName: "logsContent"
        anchors.fill: parent
        spacing: 8

        Label {
            text: root.notifications.logsLocation
            font.pixelSize: Theme.bodySmallSize
            font.italic: true
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.outlineVariant
        }
        ScrollView {
            id: logView

            readonly property Flickable flickable: contentItem as Flickable

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            TextArea {
                objectName: "logsText"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: root.notifications.logsText
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.bodySmallSize
                background: null
                Accessible.name: "Application log"
            }
        }
    }

    footer: DialogButtonBox {
        TextButton {
            text: "Copy Path"
            visible: root.notifications.logFilePath.length > 0
            onClicked: root.notifications.copyLogPath()
        }
        TextButton {
            objectName: "closeLogs"
            text: "Close"
            onClicked: root.notifications.closeLogs()
        }
    }
}
