// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// Find: a field that finds as it is typed in, the count, Previous and Next, and a close button.
// Enter and F3 go to the next match, Shift with either to the previous one; Esc closes the bar.
// Ctrl+C in the field copies the current match when nothing of the field is selected.
Rectangle {
    id: root

    required property TextFinder finder
    property string placeholder: "Find in conversation"
    readonly property alias field: field

    // The bar closed with the keyboard in it: the caller gives the keyboard back.
    signal closed

    function takeFocus() {
        field.forceActiveFocus()
        field.selectAll()
    }

    function close() {
        root.finder.close()
        root.closed()
    }

    visible: finder.isOpen
    implicitHeight: visible ? row.implicitHeight + 8 : 0
    color: Theme.surfaceVariant
    radius: 8
    Accessible.role: Accessible.ToolBar
    Accessible.name: "Find"

    Connections {
        target: root.finder
        function onOpened() {
            root.takeFocus()
        }
    }

    // The copy of the current match goes through a view model's clipboard access.
    MarkdownViewModel {
        id: clipboard
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 4
        spacing: 4

        TextField {
            id: field
            objectName: "findField"
            Layout.fillWidth: true
            placeholderText: root.placeholder
            text: root.finder.query
            selectByMouse: true
            font.pixelSize: Theme.bodySize
            Accessible.name: "Find"
            onTextEdited: root.finder.query = text

            Keys.onPressed: event => {
                const back = (event.modifiers & Qt.ShiftModifier) !== 0
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                        || event.key === Qt.Key_F3) {
                    if (back)
                        root.finder.previous()
                    else
                        root.finder.next()
                    event.accepted = true
                } else if (event.key === Qt.Key_Escape) {
                    root.close()
                    event.accepted = true
                } else if (event.matches(StandardKey.Copy) && field.selectedText.length === 0
                           && root.finder.currentText.length > 0) {
                    clipboard.copyText(root.finder.currentText)
                    event.accepted = true
                }
            }
        }
        Label {
            objectName: "findCount"
            text: root.finder.countText
            color: Theme.textOnSurfaceVariant
            font.pixelSize: Theme.labelMediumSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // The matches run from the newest entry up: the next one is above.
        HeaderButton {
            objectName: "findNext"
            tip: "Next"
            icon.source: "qrc:/Tarvo/expand_less.svg"
            implicitWidth: 40
            enabled: root.finder.count > 0
            onClicked: root.finder.next()
        }
        HeaderButton {
            objectName: "findPrevious"
            tip: "Previous"
            icon.source: "qrc:/Tarvo/expand_more.svg"
            implicitWidth: 40
            enabled: root.finder.count > 0
            onClicked: root.finder.previous()
        }
        HeaderButton {
            objectName: "findClose"
            tip: "Close Find"
            implicitWidth: 40
            icon.source: "qrc:/Tarvo/close.svg"
            onClicked: root.close()
        }
    }
}
