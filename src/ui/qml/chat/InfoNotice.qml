// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// A small notice of the program's own ("Reconnected", "Please wait...").
Item {
    id: root

    required property string text
    required property bool rtl
    required property string accessibleLabel
    // The text holds the current match of find.
    property bool findCurrent: false

    implicitHeight: label.implicitHeight + 8
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleLabel + ": " + text

    Label {
        id: label
        x: 8
        y: 4
        width: parent.width - 16
        objectName: "infoText"
        text: root.text
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: Theme.labelSmallSize
        font.italic: true
        color: Theme.textOnSurfaceVariant
        horizontalAlignment: root.rtl ? Text.AlignRight : Text.AlignLeft
        background: Rectangle {
            visible: root.findCurrent
            color: Theme.findCurrentMark
            radius: 2
        }
    }
}
