import QtQuick
import QtQuick.Controls.Material

import Tarvo

// Asked when Escape leaves a raw edit whose text differs from the note's.
Dialog {
    id: root

    required property NotesPanelState notes

    title: "Discard changes?"
    modal: true
    // The dim behind sets it apart; a shadow is a layer effect that the software renderer
    // draws as nothing, taking the dialog's background with it.
    Material.elevation: 0
    focus: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: Math.min(parent ? parent.width - 32 : 360, 360)
    visible: notes.isAskingToDiscard
    closePolicy: Popup.CloseOnEscape
    onRejected: notes.keepRawEdit()

    // The question wraps in a narrow panel; a fixed content width keeps the dialog's size
    // from depending on the wrapped text's own width.
    contentWidth: availableWidth
    contentItem: Label {
        text: "The note has changes that are not saved."
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: "keepEditing"
            text: "Keep Editing"
            flat: true
            onClicked: root.notes.keepRawEdit()
        }
        Button {
            objectName: "discardChanges"
            text: "Discard"
            flat: true
            onClicked: root.notes.discardRawEdit()
        }
    }
}
