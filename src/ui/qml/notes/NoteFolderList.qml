// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The entries of the folder shown: a folder or document icon, the name, and for files how long
// ago they changed; a screen reader hears a folder row as "projects, folder". A tap or Enter
// opens the entry; Up and Down move between entries.
ListView {
    id: root

    required property NotesPanelState notes

    objectName: "folderList"
    model: notes.browser.entries
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    pixelAligned: true
    keyNavigationEnabled: true
    highlightMoveDuration: 0
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.name: "Notes"

    // A new folder is a new list: the keyboard starts again at its first entry.
    onCountChanged: currentIndex = count > 0 ? 0 : -1
    Connections {
        target: root.model
        function onModelReset() {
            root.currentIndex = root.count > 0 ? 0 : -1
        }
    }

    Keys.onReturnPressed: notes.browser.openEntry(currentIndex)
    Keys.onEnterPressed: notes.browser.openEntry(currentIndex)

    ScrollBar.vertical: ScrollBar {}

    delegate: ItemDelegate {
        id: row

        required property int index
        required property string name
        required property bool isFolder
        required property string relativeTime
        required property string accessibleName

        width: ListView.view.width
        focusPolicy: Qt.NoFocus
        highlighted: ListView.isCurrentItem && root.activeFocus
        text: name
        Accessible.name: accessibleName
        // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
        Accessible.onPressAction: if (enabled) clicked()
        onClicked: root.notes.browser.openEntry(index)

        contentItem: RowLayout {
            spacing: 16

            Image {
                Layout.alignment: Qt.AlignVCenter
                width: 24
                height: 24
                source: row.isFolder ? "qrc:/Tarvo/folder.svg" : "qrc:/Tarvo/document.svg"
                sourceSize.width: 24
                sourceSize.height: 24
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    Layout.fillWidth: true
                    objectName: "entryName"
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.bodySize
                }
                Label {
                    Layout.fillWidth: true
                    visible: !row.isFolder
                    text: row.relativeTime
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.bodySmallSize
                    color: Theme.textOnSurfaceVariant
                }
            }
        }
    }
}
