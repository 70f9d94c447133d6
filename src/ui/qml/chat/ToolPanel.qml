// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// A collapsible panel of a tool call or result: its title on a compact header; the contents are
// built only while the panel is open. Its open state is the store's, written back through the
// timeline.
Rectangle {
    id: root

    required property ChatTimeline timeline
    required property string messageId
    required property string title
    required property bool expanded
    property color titleColor: Theme.textOnSurfaceVariant
    property alias contents: body.sourceComponent
    // The entry's row in the list, for find.
    property int row: -1

    // Which match of find in the entry's text `field` is the current one, -1 when none is.
    function findOccurrence(field) {
        const finder = root.timeline.finder
        return finder.currentRow === root.row && finder.currentField === field
                ? finder.currentOccurrence : -1
    }

    implicitHeight: body.active ? body.y + body.height + 12 : header.height
    radius: 8
    color: Theme.surfaceVariant
    Accessible.role: Accessible.ListItem
    Accessible.name: "Tool, " + title

    ItemDelegate {
        id: header
        objectName: "toolPanelHeader"
        width: root.width
        implicitHeight: 36
        padding: 8
        leftPadding: 12
        // Reached with Tab like every other control of the window.
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: root.title
        // Qt 6.4 passes no expanded state on; the description says it.
        Accessible.description: root.expanded ? "expanded" : "collapsed"
        // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
        Accessible.onPressAction: if (enabled) clicked()
        onClicked: root.timeline.setExpanded(root.messageId, !root.expanded)
        Keys.onReturnPressed: clicked()
        contentItem: Item {
            Label {
                anchors.left: parent.left
                anchors.right: parent.right
                // The icon's 18 and a space of 8.
                anchors.rightMargin: 26
                anchors.verticalCenter: parent.verticalCenter
                objectName: "toolTitle"
                text: root.title
                textFormat: Text.PlainText
                color: root.titleColor
                font.pixelSize: Theme.labelSmallSize
                elide: Text.ElideRight
                background: Rectangle {
                    visible: root.findOccurrence("title") >= 0
                    color: Theme.findCurrentMark
                    radius: 2
                }
            }
            Image {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/Tarvo/expand_more.svg"
                sourceSize.width: 18
                sourceSize.height: 18
                rotation: root.expanded ? 180 : 0
                Accessible.ignored: true
            }
        }
    }

    Loader {
        id: body
        x: 12
        y: header.height
        width: root.width - 24
        active: root.expanded
        visible: active
    }
}
