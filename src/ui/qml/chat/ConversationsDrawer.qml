// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The drawer of conversations at the leading edge: "New Conversation", a filter field, and one
// row per conversation with its unread count; the current one is shown selected.
Drawer {
    id: root

    required property ConversationsState conversations

    // Opens with the filter field focused, for Ctrl+K.
    function openWithFilter() {
        open()
        filter.forceActiveFocus()
    }

    edge: Qt.LeftEdge
    // HACK(Qt 6.4): a drawer has no title to name it, and Qt 6.4 warns that Accessible is not
    // attached to an item; the popup passes the name on to the dialog a screen reader meets.
    Accessible.name: "Conversations"
    background: RaisedBackground {
        color: Theme.surface
        shadowX: 2
        shadowY: 0
    }
    width: Math.min(304, parent ? parent.width * 0.85 : 304)
    // The keyboard's row starts on the current conversation, in view, not where it was left
    // last time.
    onAboutToShow: {
        list.currentIndex = root.conversations.model.openingRow()
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }
    onOpened: root.conversations.openConversationsDrawer()
    onClosed: {
        root.conversations.closeConversationsDrawer()
        root.conversations.model.filterText = ""
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            implicitHeight: 56
            Material.background: Theme.inversePrimary
            Material.foreground: Theme.textOnSurface
            background: Rectangle {
                color: Theme.inversePrimary
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                text: "Conversations"
                font.pixelSize: Theme.titleSize
            }
        }

        ItemDelegate {
            objectName: "newConversation"
            Layout.fillWidth: true
            text: "New Conversation"
            icon.source: "qrc:/Tarvo/add.svg"
            // Reached with Tab like every other control of the window.
            focusPolicy: Qt.StrongFocus
            Accessible.name: "New Conversation"
            // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: root.conversations.createNewConversation()
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.outlineVariant
        }

        TextField {
            id: filter
            objectName: "conversationFilter"
            Layout.fillWidth: true
            Layout.margins: 8
            // In line with the rows' texts.
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            placeholderText: "Filter conversations"
            text: root.conversations.model.filterText
            onTextEdited: root.conversations.model.filterText = text
            Accessible.name: "Filter conversations"
            Keys.onDownPressed: list.incrementCurrentIndex()
            Keys.onUpPressed: list.decrementCurrentIndex()
            onAccepted: {
                const id = root.conversations.model.idToOpen(list.currentIndex)
                if (id >= 0)
                    root.conversations.switchConversation(id)
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: root.conversations.isLoading
                running: visible
            }

            Label {
                anchors.centerIn: parent
                visible: !root.conversations.isLoading && list.count === 0
                text: root.conversations.model.emptyText
            }

            ListView {
                id: list
                objectName: "conversationList"
                anchors.fill: parent
                visible: !root.conversations.isLoading
                clip: true
                model: root.conversations.model
                currentIndex: 0
                keyNavigationEnabled: true
                // The filter can take the current row away; Enter then takes the first one.
                onCountChanged: {
                    if (currentIndex < 0 && count > 0)
                        currentIndex = 0
                }
                activeFocusOnTab: true
                Accessible.name: "Conversations"
                Accessible.role: Accessible.List

                // Qt 6.4's qmllint cannot follow this file's ids into a delegate (the bound
                // components of later versions can); every id used below is this file's own.
                // qmllint disable unqualified
                delegate: ItemDelegate {
                    id: row

                    required property int index
                    required property var conversationId
                    required property string displayText
                    required property int unread
                    required property bool isCurrent

                    width: ListView.view.width
                    // The row that Enter opens is marked while typing in the filter too.
                    highlighted: ListView.isCurrentItem && (list.activeFocus || filter.activeFocus)
                    Accessible.name: displayText + (isCurrent ? ", current" : "")
                    Accessible.selectable: true
                    Accessible.selected: isCurrent
                    // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
                    Accessible.onPressAction: if (enabled) clicked()
                    onClicked: root.conversations.switchConversation(conversationId)
                    Keys.onReturnPressed: clicked()

                    background: Rectangle {
                        color: row.isCurrent ? Theme.selectedRow
                               : row.highlighted || row.hovered ? Theme.surfaceVariant
                               : "transparent"
                        // The open conversation's tint would hide the mark, so it gets a frame.
                        border.width: row.highlighted && row.isCurrent ? 2 : 0
                        border.color: Theme.primary
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        Rectangle {
                            visible: row.unread > 0
                            implicitWidth: 8
                            implicitHeight: 8
                            radius: 4
                            color: Theme.error
                        }
                        Label {
                            Layout.fillWidth: true
                            objectName: "conversationName"
                            text: row.displayText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
