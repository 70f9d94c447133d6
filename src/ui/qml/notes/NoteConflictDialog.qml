// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// Asked when a save finds that the note changed elsewhere since it was loaded. Escape goes back
// to the editor, with the edit kept.
Dialog {
    id: root

    required property NotesPanelState notes

    title: "This note was changed elsewhere."
    modal: true
    focus: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    // Set as the dialog opens rather than bound, as the discard dialog does.
    width: 360
    onAboutToShow: width = Math.min(parent.width - 32, 360)
    visible: notes.editor.isAskingAboutConflict
    closePolicy: Popup.CloseOnEscape
    background: RaisedBackground {
        radius: 2
        color: Theme.surface
    }
    onRejected: notes.editor.keepChangedNote()

    contentWidth: availableWidth
    contentItem: Label {
        text: "Reload shows the note as it is now, without your edit. Overwrite saves your edit over it."
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        TextButton {
            objectName: "reloadChangedNote"
            text: "Reload"
            onClicked: root.notes.editor.reloadChangedNote()
        }
        TextButton {
            objectName: "overwriteChangedNote"
            text: "Overwrite"
            onClicked: root.notes.editor.overwriteChangedNote()
        }
    }
}
