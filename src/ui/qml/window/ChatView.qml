// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Dialogs

import Tarvo

// The signed-in window: the app bar over the body, which is centred and at most 700 wide, the
// conversations drawer at the leading edge and the notes panel at the trailing one.
Page {
    id: root

    required property ChatScreenState screen
    readonly property ConversationsState conversations: screen.conversations
    readonly property NotesPanelState notes: screen.notes
    readonly property TextSelectionService selection: screen.textSelection

    Accessible.name: "Chat"

    header: ChatAppBar {
        conversations: root.conversations
        onOpenDrawer: root.conversations.openConversationsDrawer()
        onToggleNotes: root.notes.toggleNotesPanel()
        onShowLogs: root.screen.showLogs()
        onReload: root.conversations.reloadConversation()
        onLogout: root.screen.signIn.logout()
        onFind: body.openFind()
        onSaveConversation: root.saveConversation()
    }

    ToolTipLook {}

    // The platform's file dialog, in the documents folder on a file named after the
    // conversation.
    function saveConversation() {
        saveDialog.currentFolder = root.screen.timeline.suggestedSaveFolder()
        saveDialog.currentFile = root.screen.timeline.suggestedSaveFile()
        saveDialog.open()
    }

    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        title: "Save Conversation As"
        fileMode: FileDialog.SaveFile
        acceptLabel: "Save"
        defaultSuffix: "md"
        nameFilters: ["Markdown (*.md)", "All files (*)"]
        onAccepted: root.screen.timeline.saveConversationTo(selectedFile)
    }

    // PageUp and PageDown scroll the messages from wherever the keyboard is in the chat; the
    // message input sends them on itself, since its text would take them.
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown)
                && (event.modifiers === Qt.NoModifier || event.modifiers === Qt.KeypadModifier)) {
            body.messageList.scrollPage(event.key === Qt.Key_PageUp)
            event.accepted = true
        }
    }

    ChatBody {
        id: body
        objectName: "chatBody"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(700, parent.width)
        timeline: root.screen.timeline
        conversations: root.conversations
        status: root.screen.connection
        maximumInputHeight: root.height / 2
    }

    ConversationsDrawer {
        id: conversationsDrawer
        objectName: "conversationsDrawer"
        conversations: root.conversations
        // The page's height holds its bar as well: the drawer spans the window, so that its last
        // row is in view.
        height: root.height
        visible: root.conversations.isDrawerOpen
        // Whatever was chosen in the drawer, typing goes on in the message input.
        onClosed: body.takeInputFocus()
    }

    Drawer {
        id: notesDrawer
        objectName: "notesDrawer"
        // HACK(Qt 6.4): named as the conversations drawer is, warning included.
        Accessible.name: "Notes"
        edge: Qt.RightEdge
        background: RaisedBackground {
            color: Theme.surface
            shadowX: -2
            shadowY: 0
        }
        width: root.notes.isExpanded ? root.width * 0.95 : 304
        // The page's height holds its bar as well: the drawer spans the window, so that its
        // bottom, where the quote button of the note stands, is in view.
        height: root.height
        visible: root.notes.isOpen
        // A drag from the window's edge opens the panel as the notes button does.
        onOpened: if (!root.notes.isOpen) root.notes.toggleNotesPanel()
        onClosed: {
            root.notes.closeNotesPanel()
            body.input.forceActiveFocus()
        }

        NotesPanel {
            anchors.fill: parent
            focus: true
            notes: root.notes
            selection: root.selection
        }
        // The open drawer is modal and holds back the window's shortcuts: it closes itself, and
        // finds in the note it shows.
        Shortcut {
            sequence: "Ctrl+Shift+N"
            enabled: notesDrawer.visible
            onActivated: root.notes.toggleNotesPanel()
        }
        Shortcut {
            sequence: "Ctrl+F"
            enabled: notesDrawer.visible && root.notes.reader.noteView === NoteReader.Markdown
            onActivated: root.notes.reader.finder.open()
        }
    }

    QuoteButton {
        selection: root.selection
        visible: root.selection.visible && !root.selection.inNotes
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: root.selection.rightOffset
        anchors.bottomMargin: root.selection.bottomOffset
        z: 5
    }

    // The dialogs are opened only from the signed-in window, so they are built with it; they are
    // placed over the whole page, bar included, not over the part below the bar.
    InputDialog {
        objectName: "inputDialog"
        parent: root
        state: root.screen.dialog
    }

    LogViewerDialog {
        parent: root
        notifications: root.screen.notifications
    }

    Shortcut {
        sequence: "Ctrl+N"
        onActivated: {
            root.conversations.createNewConversation()
            body.takeInputFocus()
        }
    }
    Shortcut {
        sequence: "Ctrl+K"
        onActivated: {
            root.conversations.openConversationsDrawer()
            conversationsDrawer.openWithFilter()
        }
    }
    Shortcut {
        sequence: "Ctrl+Shift+N"
        enabled: !notesDrawer.visible
        onActivated: root.notes.toggleNotesPanel()
    }
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        onActivated: root.conversations.reloadConversation()
    }
    Shortcut {
        sequence: "Ctrl+F"
        enabled: !notesDrawer.visible
        onActivated: body.openFind()
    }
    Shortcut {
        sequence: "Ctrl+Shift+S"
        enabled: root.conversations.isTitleConversation
        onActivated: root.saveConversation()
    }
    Shortcut {
        sequence: "Ctrl+L"
        onActivated: body.takeInputFocus()
    }
    Shortcut {
        sequence: "Esc"
        enabled: root.selection.visible && !conversationsDrawer.visible && !notesDrawer.visible
                 && !body.findBar.field.activeFocus
        onActivated: root.selection.hideSelectionOverlay()
    }
}
