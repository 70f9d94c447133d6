// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// A tool that waits for the user's consent: its name, its arguments, and Reject and Approve,
// both disabled when the request carries no call id. Tab reaches both; Enter or Space answers.
Rectangle {
    id: root
    objectName: "approvalCard"

    required property ChatTimeline timeline
    required property string approvalText
    required property string approvalCallId
    required property string approvalArguments
    required property string accessibleLabel
    // The entry's row in the list, for find.
    property int row: -1

    function findOccurrence(field) {
        const finder = root.timeline.finder
        return finder.currentRow === root.row && finder.currentField === field
                ? finder.currentOccurrence : -1
    }

    readonly property bool answerable: approvalCallId.length > 0
    // Whether the card takes the keyboard as it is built: it has just arrived.
    property bool takesFocus: false

    signal focusTaken

    // The card goes once it is answered: an answer given from the keyboard leaves the keyboard
    // in the message input rather than nowhere.
    function keepFocus(hadFocus) {
        if (hadFocus)
            timeline.messageController.requestFocus()
    }

    Component.onCompleted: {
        if (takesFocus && answerable) {
            focusTaken()
            takeFocus.start()
        }
    }

    // Once the list has placed the row, which takes the keyboard with it, and only if the
    // keyboard still waits in the empty input.
    Timer {
        id: takeFocus
        interval: 0
        onTriggered: {
            const focused = root.Window.activeFocusItem
            if (focused && focused.objectName === "messageInput"
                    && root.timeline.messageController.text.length === 0)
                root.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    implicitHeight: column.implicitHeight + 24
    color: Theme.surfaceVariant
    border.width: activeFocus ? 2 : 0
    border.color: Theme.primary
    // The card is a stop of its own before its buttons, and says what it asks with the
    // arguments, so that a screen reader reads the whole request before the answers.
    activeFocusOnTab: true
    Accessible.role: Accessible.Grouping
    Accessible.name: argumentsView.accessibleText.length > 0
                     ? accessibleLabel + " Arguments: " + argumentsView.accessibleText
                     : accessibleLabel
    Accessible.focusable: true

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 0

        Label {
            Layout.fillWidth: true
            text: "Tool Approval Required"
            font.pixelSize: Theme.titleSmallSize
            font.bold: true
            color: Theme.textOnSurfaceVariant
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 8
            objectName: "approvalText"
            text: root.approvalText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize
            color: Theme.textOnSurfaceVariant
            background: Rectangle {
                visible: root.findOccurrence("approval") >= 0
                color: Theme.findCurrentMark
                radius: 2
            }
        }
        Label {
            Layout.topMargin: 12
            text: "Arguments:"
            font.pixelSize: Theme.labelMediumSize
            font.bold: true
            color: Theme.textOnSurfaceVariant
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 4
            implicitHeight: argumentsView.implicitHeight + 16
            color: Theme.surface
            radius: 4
            border.width: 1
            border.color: Theme.outlineFaint

            MarkdownWidget {
                id: argumentsView
                objectName: "approvalArguments"
                x: 8
                y: 8
                width: parent.width - 16
                padding: 0
                markdown: root.approvalArguments
                findText: root.timeline.finder.markedText
                findCurrent: root.findOccurrence("arguments")
                color: Theme.textOnSurface
                codeColor: Theme.textOnSurface
                font.pixelSize: Theme.bodySmallSize
                activeFocusOnTab: false
                onTapLink: url => root.timeline.handleLinkTap(url)
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 16
            spacing: 8

            TextButton {
                objectName: "rejectButton"
                text: "Reject"
                enabled: root.answerable
                Material.foreground: Theme.error
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    const hadFocus = activeFocus
                    root.timeline.rejectToolApproval(root.approvalCallId)
                    root.keepFocus(hadFocus)
                }
            }
            FilledButton {
                objectName: "approveButton"
                text: "Approve"
                enabled: root.answerable
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    const hadFocus = activeFocus
                    root.timeline.approveToolApproval(root.approvalCallId)
                    root.keepFocus(hadFocus)
                }
            }
        }
    }
}
