// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The notes panel: a header bar and the title over a row of the edge handle and the body. The
// body is the tree's progress, the selected note or the memory list, a message, or the folder's
// list. Backspace and Alt+Left go back.
Pane {
    id: root

    required property NotesPanelState notes

    padding: 0
    Material.background: Theme.surface

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Backspace
                || (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier))) {
            root.notes.goBackInNotesPanel()
            event.accepted = true
        }
    }

    // The panel follows the window's writing direction: the handle along the inner edge, the
    // header from the start edge.
    Item {
        anchors.fill: parent
        LayoutMirroring.enabled: root.mirrored
        LayoutMirroring.childrenInherit: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            ToolBar {
                Layout.fillWidth: true
                implicitHeight: 56
                // Flat inside the panel; a raised bar's shadow is also a layer effect that the
                // software renderer leaves out together with the bar's colour.
                Material.elevation: 0
                Material.background: Theme.inversePrimary
                Material.foreground: Theme.textOnSurface

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4
                    spacing: 0

                    HeaderButton {
                        objectName: "notesLeading"
                        tip: root.notes.editor.isEditingRaw ? "Cancel Edit" : "Back"
                        // The arrow points to the window's start edge.
                        icon.source: root.notes.editor.isEditingRaw
                                     ? "qrc:/Tarvo/close.svg"
                                     : root.mirrored ? "qrc:/Tarvo/arrow_forward.svg"
                                                     : "qrc:/Tarvo/arrow_back.svg"
                        // Back while raw editing is "Cancel Edit".
                        onClicked: root.notes.goBackInNotesPanel()
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    HeaderButton {
                        objectName: "editRaw"
                        tip: "Edit Raw Markdown"
                        icon.source: "qrc:/Tarvo/edit.svg"
                        visible: root.notes.showEditButton
                        onClicked: root.notes.editor.toggleEditRawNote()
                    }
                    HeaderButton {
                        objectName: "saveNote"
                        tip: "Save Note"
                        icon.source: "qrc:/Tarvo/save.svg"
                        visible: root.notes.showSaveButton
                        onClicked: root.notes.editor.handleSaveAction()
                    }
                    HeaderButton {
                        objectName: "createNote"
                        tip: "Create New Note"
                        icon.source: "qrc:/Tarvo/note_add.svg"
                        visible: root.notes.browser.showCreateButton
                        onClicked: root.notes.browser.showCreateNoteDialog()
                    }
                    HeaderButton {
                        objectName: "showMemory"
                        tip: "Show Memory"
                        icon.source: "qrc:/Tarvo/memory.svg"
                        visible: root.notes.browser.canShowMemory
                        onClicked: root.notes.browser.showMemory()
                    }
                    HeaderButton {
                        objectName: "refreshNotes"
                        tip: "Refresh Notes List"
                        icon.source: "qrc:/Tarvo/refresh.svg"
                        onClicked: root.notes.browser.refreshNotesList()
                    }
                }
            }

            // The title on a line of its own under the buttons, across the whole panel: beside
            // four buttons, a title in the narrow panel had room for a few letters of a name.
            // It starts under the leading button's icon.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: title.implicitHeight + 12
                color: Theme.inversePrimary

                Label {
                    id: title
                    objectName: "notesTitle"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.top: parent.top
                    width: Math.min(implicitWidth, parent.width - 32)
                    text: root.notes.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.titleMediumSize
                    color: Theme.textOnSurface
                    activeFocusOnTab: root.notes.canRenameFromTitle
                    Accessible.role: root.notes.canRenameFromTitle ? Accessible.Button
                                                                   : Accessible.StaticText
                    Accessible.name: text
                    Keys.onReturnPressed: root.notes.renameFromTitle()
                    // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
                    Accessible.onPressAction: {
                        if (root.notes.canRenameFromTitle)
                            root.notes.renameFromTitle()
                    }
                    Keys.onSpacePressed: root.notes.renameFromTitle()

                    HoverHandler {
                        objectName: "titleHover"
                        enabled: root.notes.canRenameFromTitle
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        enabled: root.notes.canRenameFromTitle
                        onTapped: root.notes.renameFromTitle()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                AbstractButton {
                    id: handle
                    objectName: "expandHandle"
                    Layout.fillHeight: true
                    implicitWidth: 24
                    focusPolicy: Qt.TabFocus
                    text: root.notes.isExpanded ? "Narrow the notes panel"
                                                : "Widen the notes panel"
                    Accessible.name: text
                    ToolTip.text: text
                    // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
                    Accessible.onPressAction: if (enabled) clicked()
                    ToolTip.visible: hovered
                    ToolTip.delay: Application.styleHints.mousePressAndHoldInterval
                    onClicked: root.notes.toggleNotesPanelExpand()

                    background: Rectangle {
                        color: handle.hovered || handle.visualFocus ? Theme.outlineVariant
                                                                    : Theme.surfaceVariant
                    }
                    contentItem: Item {
                        Image {
                            objectName: "chevron"
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            source: "qrc:/Tarvo/chevron_left.svg"
                            sourceSize.width: 24
                            sourceSize.height: 24
                            // The chevron points to the window's start edge while the panel
                            // is narrow, to its end edge while it is wide.
                            mirror: root.notes.isExpanded !== root.mirrored
                        }
                    }
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: root.notes.browser.body === NotesBrowser.TreeProgress
                        running: visible
                    }

                    SelectedNoteView {
                        anchors.fill: parent
                        visible: root.notes.browser.body === NotesBrowser.SelectedNote
                        focus: visible
                        notes: root.notes
                    }

                    // "Empty folder", "Loading...", or why the note failed to load, which
                    // comes from outside and may be long.
                    Label {
                        objectName: "bodyMessage"
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 32)
                        visible: root.notes.browser.body === NotesBrowser.Message
                        text: root.notes.browser.bodyMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.textOnSurfaceVariant
                    }

                    NoteFolderList {
                        anchors.fill: parent
                        visible: root.notes.browser.body === NotesBrowser.List
                        focus: visible
                        notes: root.notes
                    }
                }
            }
        }
    }
}
