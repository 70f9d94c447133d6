// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// Where the service compressed the conversation: a divider with its label.
Item {
    implicitHeight: row.implicitHeight + 32
    Accessible.role: Accessible.Separator
    Accessible.name: "Conversation Compressed"

    RowLayout {
        id: row
        x: 8
        y: 16
        width: parent.width - 16
        spacing: 12

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.outlineFaint
        }
        Label {
            text: "Conversation Compressed"
            font.pixelSize: Theme.labelSmallSize
            font.italic: true
            color: Theme.outline
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.outlineFaint
        }
    }
}
