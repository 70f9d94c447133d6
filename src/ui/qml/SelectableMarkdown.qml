import QtQuick
import QtQuick.Controls.Material

import Tarvo

// A rendered markdown text that the user selects with the mouse or the keyboard. Each new
// non-empty selection is reported with its plain text; the context menu (right click or the
// Menu key) copies, selects all, copies the entry's source and quotes. Ctrl+C copies the
// selection as plain text with the link texts.
MarkdownWidget {
    id: root

    // What "Copy Message" puts on the clipboard: the entry's markdown source.
    property string source: markdown
    property string accessibleName: ""

    signal textSelected(string text)
    signal quoteRequested(string text)

    padding: 0
    activeFocusOnTab: true
    persistentSelection: true
    selectByKeyboard: true
    Accessible.name: accessibleName.length > 0 ? accessibleName : markdown

    onSelectedPlainTextChanged: {
        if (selectedPlainText.trim().length > 0)
            textSelected(selectedPlainText)
    }

    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy)) {
            copySelection()
            event.accepted = true
        } else if (event.key === Qt.Key_Menu) {
            contextMenu.popup(root.cursorRectangle.x, root.cursorRectangle.y)
            event.accepted = true
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => contextMenu.popup(eventPoint.position.x, eventPoint.position.y)
    }

    Menu {
        id: contextMenu
        background: RaisedBackground {
            implicitWidth: 200
            implicitHeight: 48
            radius: 3
            color: Theme.surface
        }
        MenuItem {
            text: "Copy"
            enabled: root.selectedPlainText.length > 0
            onTriggered: root.copySelection()
        }
        MenuItem {
            text: "Select All"
            onTriggered: root.selectAll()
        }
        MenuItem {
            text: "Copy Message"
            onTriggered: root.copyText(root.source)
        }
        MenuItem {
            text: "Quote in Chat"
            enabled: root.selectedPlainText.trim().length > 0
            onTriggered: root.quoteRequested(root.selectedPlainText)
        }
    }
}
