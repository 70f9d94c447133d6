// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// An error of the conversation, in the error colours.
Rectangle {
    id: root

    required property string text
    required property bool rtl
    required property string accessibleLabel
    // The text holds the current match of find.
    property bool findCurrent: false

    implicitHeight: label.implicitHeight + 16
    radius: 8
    color: Theme.errorContainer
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleLabel + ": " + text

    Label {
        id: label
        x: 8
        y: 8
        width: parent.width - 16
        objectName: "errorText"
        text: root.text
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: Theme.error
        font.pixelSize: Theme.bodySize
        horizontalAlignment: root.rtl ? Text.AlignRight : Text.AlignLeft
        background: Rectangle {
            visible: root.findCurrent
            color: Theme.findCurrentMark
            radius: 2
        }
    }
}
