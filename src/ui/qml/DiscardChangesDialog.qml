import QtQuick
import QtQuick.Controls.Material

import Tarvo

// Asked when Escape leaves a raw edit whose text differs from the note's.
Dialog {
    id: root

    required property NotesPanelState notes

    title: "Discard changes?"
    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 360, 360)
    visible: notes.isAskingToDiscard
    closePolicy: Popup.CloseOnEscape
    onRejected: notes.keepRawEdit()

    Label {
        width: root.availableWidth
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
