// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// The whole content of the notes drawer: the header, edge handle and body of the panel, the
// quote button over a selection in the note, and the question before a changed raw edit goes.
FocusScope {
    id: root

    required property NotesPanelState notes
    required property TextSelectionService selection

    NotesPanelContent {
        anchors.fill: parent
        focus: true
        notes: root.notes
    }

    QuoteButton {
        selection: root.selection
        visible: root.selection.visible && root.selection.inNotes
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: root.selection.rightOffset
        anchors.bottomMargin: root.selection.bottomOffset
        z: 2
    }

    DiscardChangesDialog {
        notes: root.notes
    }
    NoteConflictDialog {
        notes: root.notes
    }
}
