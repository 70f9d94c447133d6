// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The band shown while a server error waits for the user's retry; its message can be selected
// and copied, and scrolls once it is taller than 140.
Rectangle {
    id: root

    required property ConnectionStatus status

    color: Theme.errorContainer
    implicitHeight: row.implicitHeight + 16
    Accessible.role: Accessible.Notification
    Accessible.name: "Server error occurred. " + status.serverErrorMessage

    // The message input is disabled while the band shows: when the band comes and the keyboard
    // is on no control (it was in the input), it goes to the band's action, so that Enter or
    // Space retries, and shows there as reached with Tab.
    Component.onCompleted: {
        if (!root.Window.window)
            return
        const current = root.Window.window.activeFocusItem
        if (!current || !current.activeFocusOnTab)
            retry.forceActiveFocus(Qt.TabFocusReason)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Label {
                Layout.fillWidth: true
                text: "Server error occurred."
                color: Theme.textOnErrorContainer
                font.pixelSize: Theme.labelSize
            }
            ScrollView {
                id: scroll
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(message.implicitHeight, 140)
                visible: root.status.serverErrorMessage.length > 0
                clip: true
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                TextEdit {
                    id: message
                    objectName: "serverErrorMessage"
                    width: scroll.availableWidth
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    activeFocusOnTab: true
                    wrapMode: TextEdit.Wrap
                    text: root.status.serverErrorMessage
                    textFormat: TextEdit.PlainText
                    color: Theme.textOnErrorContainer
                    opacity: 0.8
                    font.pixelSize: Theme.labelSmallSize
                    font.italic: true
                    horizontalAlignment: TextEdit.AlignLeft
                    Accessible.name: text

                    // The service's text reads left to right whatever its script.
                    WritingDirection {
                        target: message
                        rightToLeft: false
                    }
                }
            }
        }
        FilledButton {
            id: retry
            objectName: "retry"
            text: "Retry"
            Accessible.name: "Retry"
            onClicked: root.status.retryServerError()
        }
    }
}
