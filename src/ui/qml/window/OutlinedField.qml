// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// An outlined text field with a leading icon and a label that rests in the field while it is
// empty and moves onto the outline once the field has text or focus.
FocusScope {
    id: root

    required property TextController controller
    required property string label
    required property url icon
    property alias echoMode: input.echoMode
    property alias passwordCharacter: input.passwordCharacter
    property alias inputMethodHints: input.inputMethodHints
    readonly property alias input: input

    signal accepted

    implicitHeight: 56
    activeFocusOnTab: true
    Accessible.name: label

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.width: input.activeFocus ? 2 : 1
        border.color: !root.enabled ? Theme.outlineVariant
                                    : input.activeFocus ? Theme.primary : Theme.outline
    }

    Label {
        id: floatingLabel
        readonly property bool raised: input.activeFocus || input.text.length > 0
        x: raised ? 12 : leadingIcon.x + leadingIcon.width + 12
        y: raised ? -height / 2 : (root.height - height) / 2
        leftPadding: raised ? 4 : 0
        rightPadding: raised ? 4 : 0
        text: root.label
        font.pixelSize: raised ? Theme.bodySmallSize : Theme.bodySize
        color: !root.enabled ? Theme.outline
                             : input.activeFocus ? Theme.primary : Theme.textOnSurfaceVariant
        background: Rectangle {
            color: Theme.surface
            visible: floatingLabel.raised
        }
    }

    Image {
        id: leadingIcon
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        asynchronous: true
        source: root.icon
        sourceSize.width: 24
        sourceSize.height: 24
        opacity: root.enabled ? 1 : 0.5
    }

    TextField {
        id: input
        anchors.left: leadingIcon.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        focus: true
        background: null
        topPadding: 0
        bottomPadding: 0
        leftPadding: 0
        font.pixelSize: Theme.bodySize
        text: root.controller.text
        onTextEdited: root.controller.text = text
        onAccepted: root.accepted()
        Accessible.name: root.label
    }
}
