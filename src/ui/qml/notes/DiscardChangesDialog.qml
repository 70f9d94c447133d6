// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// Asked before any way out of a raw edit whose text differs from the note's: what the user was
// doing goes on after Discard and is forgotten after Keep Editing.
Dialog {
    id: root

    required property NotesPanelState notes

    title: "Discard changes?"
    modal: true
    focus: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    // Set as the dialog opens rather than bound: each change of a wrapping dialog's width while
    // the panel is being built works its height out anew from inside its own sizing.
    width: 360
    onAboutToShow: width = Math.min(parent.width - 32, 360)
    visible: notes.editor.isAskingToDiscard
    closePolicy: Popup.CloseOnEscape
    background: RaisedBackground {
        radius: 2
        color: Theme.surface
    }
    onRejected: notes.editor.keepRawEdit()

    // The question wraps in a narrow panel; a fixed content width keeps the dialog's size
    // from depending on the wrapped text's own width.
    contentWidth: availableWidth
    contentItem: Label {
        text: "The note has changes that are not saved."
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        TextButton {
            objectName: "keepEditing"
            text: "Keep Editing"
            onClicked: root.notes.editor.keepRawEdit()
        }
        TextButton {
            objectName: "discardChanges"
            text: "Discard"
            onClicked: root.notes.editor.discardRawEdit()
        }
    }
}
