// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// A rendered markdown text that the user selects with the mouse or the keyboard. Each new
// non-empty selection is reported with its plain text; the context menu (right click or the
// Menu key) copies, selects all, copies the entry's source and quotes. Ctrl+C copies the
// selection as plain text with the link texts.
MarkdownWidget {
    id: root

    // What "Copy Message" does for a view that shows a part of its entry: a function that puts
    // the entry's whole markdown on the clipboard. Without it, the markdown shown is copied. Not
    // a text bound to the entry: a copy of a reply that streams in, kept in a property of QML,
    // would cost the engine's heap a copy on every change.
    property var copyMessage: null
    // The width of the view that is seen, where a frame around it hugs its lines.
    property real shownWidth: width

    signal textSelected(string text)
    signal quoteRequested(string text)

    // Whether the focus came with a click or a drag, which shows itself as the cursor or the
    // selection; focus reached with the keyboard shows a frame.
    property bool focusedByPointer: false
    readonly property bool showsKeyboardFocus: activeFocus && !focusedByPointer
    // The text of the code block where the menu was opened, empty outside one.
    property string menuCodeBlock: ""
    // The context menu, made on its first opening: a list shows many texts and opens few menus.
    property Menu contextMenu: null

    function openMenu(x, y, position) {
        menuCodeBlock = codeBlockAt(position)
        if (!contextMenu)
            contextMenu = contextMenuComponent.createObject(root)
        contextMenu.popup(x, y)
    }

    padding: 0
    activeFocusOnTab: true
    persistentSelection: true
    selectByKeyboard: true

    onActiveFocusChanged: {
        if (!activeFocus)
            focusedByPointer = false
    }
    // A selection of blanks is reported too: it takes the quote button away. The match that
    // find selects offers no quote.
    onSelectedPlainTextChanged: {
        if (selectedPlainText.length > 0 && !selectionIsFindMatch)
            textSelected(selectedPlainText)
    }

    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy)) {
            copySelection()
            event.accepted = true
        } else if (event.key === Qt.Key_Menu) {
            root.openMenu(root.cursorRectangle.x, root.cursorRectangle.y, root.cursorPosition)
            event.accepted = true
        }
    }

    // A press of either button gives the focus by the pointer; a right click opens the menu.
    TapHandler {
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        gesturePolicy: TapHandler.DragThreshold
        onPressedChanged: {
            if (pressed)
                root.focusedByPointer = true
        }
        onTapped: (eventPoint, button) => {
            if (button === Qt.RightButton)
                root.openMenu(eventPoint.position.x, eventPoint.position.y,
                              root.positionAt(eventPoint.position.x, eventPoint.position.y))
        }
    }

    // The keyboard's frame, around the part of the view that is seen: a view whose frame hugs
    // its lines shows only their width, at its start.
    Rectangle {
        objectName: "keyboardFocusFrame"
        x: (root.rtl ? root.width - root.shownWidth : 0) - 4
        y: -4
        width: root.shownWidth + 8
        height: root.height + 8
        visible: root.showsKeyboardFocus
        color: "transparent"
        radius: 4
        border.width: 2
        border.color: Theme.primary
    }

    // Qt 6.4's qmllint cannot follow this file's ids into a component (the bound components of
    // later versions can); every id used below is this file's own.
    // qmllint disable unqualified
    Component {
        id: contextMenuComponent

        Menu {
            // Kept off the window's edges, as the app bar's menu is.
            margins: 8
            background: RaisedBackground {
                implicitWidth: 200
                implicitHeight: 48
                radius: 3
                color: Theme.surface
            }
            // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
            MenuItem {
                text: "Copy"
                Accessible.onPressAction: if (enabled) clicked()
                enabled: root.selectedPlainText.length > 0
                onTriggered: root.copySelection()
            }
            MenuItem {
                text: "Select All"
                Accessible.onPressAction: if (enabled) clicked()
                onTriggered: root.selectAll()
            }
            MenuItem {
                objectName: "copyCodeBlock"
                text: "Copy Code Block"
                Accessible.onPressAction: if (enabled) clicked()
                visible: root.menuCodeBlock.length > 0
                height: visible ? implicitHeight : 0
                // The arrows walk the enabled entries, shown or not: hidden, it is left out.
                enabled: visible
                onTriggered: root.copyText(root.menuCodeBlock)
            }
            MenuItem {
                text: "Copy Message"
                Accessible.onPressAction: if (enabled) clicked()
                onTriggered: {
                    if (root.copyMessage)
                        root.copyMessage()
                    else
                        root.copyText(root.markdown)
                }
            }
            MenuItem {
                text: "Quote in Chat"
                Accessible.onPressAction: if (enabled) clicked()
                enabled: root.selectedPlainText.trim().length > 0
                onTriggered: root.quoteRequested(root.selectedPlainText)
            }
        }
    }
    // qmllint enable unqualified
}
