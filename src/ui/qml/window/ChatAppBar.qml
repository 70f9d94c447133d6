// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The chat view's top bar: the drawer's menu button, the conversation's title in the middle,
// the notes button and the menu of more options at the end.
ToolBar {
    id: root

    required property ConversationsState conversations

    signal openDrawer
    signal toggleNotes
    signal showLogs
    signal reload
    signal logout
    signal find
    signal saveConversation

    implicitHeight: 56
    Material.background: Theme.inversePrimary
    Material.foreground: Theme.textOnSurface
    background: RaisedBackground {
        color: Theme.inversePrimary
        shadowX: 0
        shadowY: 2
    }

    // The title is centred in the bar, not between the buttons; a long one takes what the wider
    // side's buttons leave on both sides.
    Label {
        id: title
        objectName: "appBarTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Math.max(
                            row.anchors.leftMargin + drawerButton.width,
                            row.anchors.rightMargin + notesButton.width + moreButton.width))
        text: root.conversations.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Theme.titleSize
        // A stop of Tab while it renames, as the notes panel's title is.
        activeFocusOnTab: root.conversations.isTitleConversation
        Keys.onReturnPressed: root.conversations.renameCurrentConversation()
        Keys.onSpacePressed: root.conversations.renameCurrentConversation()
        Accessible.role: root.conversations.isTitleConversation ? Accessible.Button
                                                                : Accessible.StaticText
        Accessible.name: root.conversations.isTitleConversation
                         ? "Rename conversation " + text : text
        // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
        Accessible.onPressAction: {
            if (root.conversations.isTitleConversation)
                root.conversations.renameCurrentConversation()
        }

        HoverHandler {
            enabled: root.conversations.isTitleConversation
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            enabled: root.conversations.isTitleConversation
            onTapped: root.conversations.renameCurrentConversation()
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 0

        HeaderButton {
            id: drawerButton
            objectName: "drawerButton"
            icon.source: "qrc:/Tarvo/menu.svg"
            tip: "Open navigation menu"
            onClicked: root.openDrawer()
        }

        Item {
            Layout.fillWidth: true
        }

        HeaderButton {
            id: notesButton
            objectName: "notesButton"
            icon.source: "qrc:/Tarvo/note.svg"
            tip: "Toggle Notes Panel"
            onClicked: root.toggleNotes()
        }

        HeaderButton {
            id: moreButton
            objectName: "moreButton"
            icon.source: "qrc:/Tarvo/more_vert.svg"
            tip: "More options"
            onClicked: moreMenu.open()

            Menu {
                id: moreMenu
                objectName: "moreMenu"
                // Under the button, its end at the button's end, and off the window's edges.
                x: moreButton.width - width
                y: moreButton.height
                margins: 8

                // Wide enough for "Save Conversation As…" whole.
                background: RaisedBackground {
                    implicitWidth: 300
                    implicitHeight: 48
                    radius: 3
                    color: Theme.surface
                }

                // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
                MenuItem {
                    text: "Find…"
                    icon.source: "qrc:/Tarvo/search.svg"
                    onTriggered: root.find()
                }
                MenuItem {
                    text: "Save Conversation As…"
                    icon.source: "qrc:/Tarvo/save.svg"
                    enabled: root.conversations.isTitleConversation
                    onTriggered: root.saveConversation()
                }
                MenuItem {
                    text: "View Logs"
                    Accessible.onPressAction: clicked()
                    icon.source: "qrc:/Tarvo/bug.svg"
                    onTriggered: root.showLogs()
                }
                MenuItem {
                    text: "Reload"
                    Accessible.onPressAction: clicked()
                    icon.source: "qrc:/Tarvo/refresh.svg"
                    onTriggered: root.reload()
                }
                MenuItem {
                    text: "Logout"
                    Accessible.onPressAction: clicked()
                    icon.source: "qrc:/Tarvo/logout.svg"
                    onTriggered: root.logout()
                }
            }
        }
    }
}
