// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl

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

        // HACK(Qt 6.4): the style's ripple fades its highlight in (120 ms) and out (333 ms, from
        // full) on the render thread, by a clock of its own, and asks for frames of its own
        // beside the window's: a wheel scroll under a resting pointer, sweeping headers under it,
        // drew a third more frames. The same fade in the window's animations shares the scroll's
        // frames (and the software scene graph draws it in its place, where it drew the ripple's
        // circle at the window's corner); the ripple keeps the press's wave.
        property real shade: 0
        readonly property bool shaded: enabled && (down || visualFocus || hovered)
        onShadedChanged: {
            const starting = shaded ? shadeIn : shadeOut
            const stopping = shaded ? shadeOut : shadeIn
            stopping.stop()
            starting.start()
        }
        background: Item {
            Rectangle {
                anchors.fill: parent
                color: header.Material.rippleColor
                opacity: header.shade
                visible: opacity > 0
            }
            Ripple {
                width: parent.width
                height: parent.height
                clip: visible
                pressed: header.pressed
                anchor: header
                active: false
                color: header.Material.rippleColor
            }
        }
        NumberAnimation {
            id: shadeIn
            target: header
            property: "shade"
            from: 0
            to: 1
            duration: 120
        }
        NumberAnimation {
            id: shadeOut
            target: header
            property: "shade"
            from: 1
            to: 0
            duration: 333
        }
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
