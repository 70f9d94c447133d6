// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import Qt.labs.qmlmodels

import Tarvo

// The body while a note or the memory list is shown: progress, the raw editor, the note drawn
// as markdown, or the memories. The note comes in the pieces that its model cut it into, each
// laid out when it scrolls into view.
FocusScope {
    id: root

    required property NotesPanelState notes

    BusyIndicator {
        anchors.centerIn: parent
        visible: root.notes.reader.noteView === NoteReader.Progress
        running: visible
    }

    Rectangle {
        id: editorFrame
        anchors.fill: parent
        anchors.margins: 12
        visible: root.notes.reader.noteView === NoteReader.RawEditor
        radius: 4
        color: "transparent"
        border.width: editor.activeFocus ? 2 : 1
        border.color: editor.activeFocus ? Theme.primary : Theme.outline

        ScrollView {
            anchors.fill: parent
            anchors.margins: 2
            focus: editorFrame.visible

            TextArea {
                id: editor
                objectName: "rawEditor"
                focus: true
                text: root.notes.editor.rawNoteController.text
                onTextChanged: root.notes.editor.rawNoteController.text = text
                placeholderText: "Enter content..."
                wrapMode: TextEdit.Wrap
                verticalAlignment: TextEdit.AlignTop
                font.family: Theme.codeFamily
                font.pixelSize: Theme.bodySize
                background: null
                padding: 10
                Accessible.name: "Raw markdown of the note"

                Keys.onPressed: event => {
                    if (event.matches(StandardKey.Save)) {
                        root.notes.editor.handleSaveAction()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Escape
                               || (event.key === Qt.Key_Left
                                   && (event.modifiers & Qt.AltModifier))) {
                        root.notes.editor.cancelRawEdit()
                        event.accepted = true
                    }
                }
            }
        }
    }

    Label {
        anchors.centerIn: parent
        visible: root.notes.reader.noteView === NoteReader.NoContent
        text: "No content or failed to load."
        color: Theme.textOnSurfaceVariant
    }

    ListView {
        id: pieces
        objectName: "notePieces"
        anchors.fill: parent
        // Above the find bar, so that a match it scrolls to is not under the bar.
        anchors.bottomMargin: findBar.visible ? findBar.height + 16 : 0
        visible: root.notes.reader.noteView === NoteReader.Markdown
        focus: visible
        model: root.notes.reader.chunks
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        pixelAligned: true
        topMargin: 12
        bottomMargin: 12
        cacheBuffer: 400
        activeFocusOnTab: true
        Accessible.name: root.notes.title

        ScrollBar.vertical: ScrollBar {
            id: pieceBar
        }
        Keys.onUpPressed: pieceBar.decrease()
        Keys.onDownPressed: pieceBar.increase()

        delegate: DelegateChooser {
            role: "plain"

            DelegateChoice {
                roleValue: false

                SelectableMarkdown {
                    id: piece

                    required property string pieceMarkdown
                    required property var pieceCheckboxStates
                    required property int checkboxOffset
                    required property int index
                    readonly property TextFinder finder: root.notes.reader.finder

                    findText: finder.markedText
                    findCurrent: finder.currentRow === index && finder.currentField === "text"
                                 ? finder.currentOccurrence : -1

                    markdown: piece.pieceMarkdown
                    checkboxStates: piece.pieceCheckboxStates

                    width: ListView.view.width
                    leftPadding: 16
                    rightPadding: 16
                    checkboxesEnabled: true
                    copyMessage: () => piece.copyText(root.notes.reader.content)
                    linkColor: Theme.primary
                    onTapLink: url => root.notes.reader.handleLinkTap(url)
                    onCheckboxToggle: (index, newValue) => root.notes.reader.handleCheckboxToggleAtIndex(
                                          piece.checkboxOffset + index, newValue)
                    onTextSelected: text => root.notes.reader.onTextSelected(text)
                    onQuoteRequested: text => root.notes.reader.quoteInChat(text)

                    // From the keyboard: Tab into the note, the arrows move the caret, and
                    // Enter or Space follows the link or ticks the box at the caret.
                    cursorVisible: activeFocus
                    Keys.onReturnPressed: event => event.accepted = piece.activateAtCursor()
                    Keys.onEnterPressed: event => event.accepted = piece.activateAtCursor()
                    Keys.onSpacePressed: event => event.accepted = piece.activateAtCursor()
                }
            }

            DelegateChoice {
                roleValue: true

                Column {
                    id: plainPiece

                    required property string pieceMarkdown
                    required property bool plainStart

                    width: ListView.view.width
                    spacing: 4

                    Label {
                        x: 16
                        visible: plainPiece.plainStart
                        width: parent.width - 32
                        text: "This part of the note is too long to draw quickly and is shown "
                              + "as plain text."
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.bodySmallSize
                        font.italic: true
                        color: Theme.textOnSurfaceVariant
                    }
                    TextEdit {
                        x: 16
                        width: parent.width - 32
                        text: plainPiece.pieceMarkdown
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        selectByKeyboard: true
                        persistentSelection: true
                        wrapMode: TextEdit.Wrap
                        color: Theme.textOnSurface
                        font.pixelSize: Theme.bodySize
                        Accessible.role: Accessible.StaticText
                        onSelectedTextChanged: {
                            if (selectedText.length > 0)
                                root.notes.reader.onTextSelected(selectedText)
                        }
                    }
                }
            }
        }
    }

    FindBar {
        id: findBar
        objectName: "noteFindBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        z: 1
        visible: finder.isOpen && root.notes.reader.noteView === NoteReader.Markdown
        finder: root.notes.reader.finder
        placeholder: "Find in note"
        onClosed: pieces.forceActiveFocus()
    }

    // Find went to a match: its piece is built if it was not and brought into sight; the
    // piece's text view then scrolls to the match inside it.
    Connections {
        target: root.notes.reader.finder
        function onCurrentMoved() {
            if (root.notes.reader.finder.currentRow >= 0)
                pieces.positionViewAtIndex(root.notes.reader.finder.currentRow, ListView.Contain)
        }
    }

    Label {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: root.notes.reader.noteView === NoteReader.MemoryList
                 && root.notes.reader.memories.message.length > 0
        text: root.notes.reader.memories.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.textOnSurfaceVariant
    }

    ListView {
        objectName: "memoryList"
        anchors.fill: parent
        visible: root.notes.reader.noteView === NoteReader.MemoryList
                 && root.notes.reader.memories.message.length === 0
        focus: visible
        model: root.notes.reader.memories
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        pixelAligned: true
        topMargin: 12
        bottomMargin: 12
        activeFocusOnTab: true
        Accessible.name: "Memory"

        ScrollBar.vertical: ScrollBar {}

        delegate: MemoryItem {
            width: ListView.view.width
            notes: root.notes
        }
    }
}
