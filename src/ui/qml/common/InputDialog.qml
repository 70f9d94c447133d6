// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// The screen's dialog with one text field: a title, the field with its hint, Cancel and the
// submit button. Enter submits as the button does.
Dialog {
    id: root

    required property InputDialogState state

    title: state.title
    modal: true
    focus: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 3 : 0
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    visible: state.visible
    closePolicy: Popup.CloseOnEscape
    background: RaisedBackground {
        radius: 2
        color: Theme.surface
    }
    onRejected: state.cancel()
    onOpened: input.forceActiveFocus()

    // A text area kept to one line rather than a text field: a field's writing direction cannot
    // be set, an area's can (see WritingDirection). Enter submits, Tab moves on.
    TextArea {
        id: input
        objectName: "dialogField"
        anchors.left: parent.left
        anchors.right: parent.right
        placeholderText: root.state.hint
        wrapMode: TextEdit.Wrap
        horizontalAlignment: root.state.fieldRightToLeft ? TextEdit.AlignRight : TextEdit.AlignLeft
        text: root.state.field.text
        // An edit leaves no selection; reporting the cursor first keeps the field from fitting
        // the old selection into the new text and selecting what was typed.
        onTextChanged: {
            if (text === root.state.field.text)
                return
            root.state.field.setSelection(selectionStart, selectionEnd)
            root.state.field.text = text
        }
        onSelectionStartChanged: root.state.field.setSelection(selectionStart, selectionEnd)
        onSelectionEndChanged: root.state.field.setSelection(selectionStart, selectionEnd)
        onCursorPositionChanged: root.state.field.setSelection(selectionStart, selectionEnd)
        Keys.onReturnPressed: root.state.submit()
        Keys.onEnterPressed: root.state.submit()
        Keys.onTabPressed: input.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        Keys.onBacktabPressed: input.nextItemInFocusChain(false).forceActiveFocus(
                                   Qt.BacktabFocusReason)
        Accessible.name: root.state.hint

        WritingDirection {
            target: input
            rightToLeft: root.state.fieldRightToLeft
        }

        Connections {
            target: root.state.field
            function onSelectionChanged() {
                const field = root.state.field
                // The field's own report comes back here: selecting again would move the
                // cursor to the selection's end while it is half updated.
                if (field.selectionStart >= 0 && field.selectionEnd >= 0
                        && (field.selectionStart !== input.selectionStart
                            || field.selectionEnd !== input.selectionEnd))
                    input.select(field.selectionStart, field.selectionEnd)
            }
            function onFocusRequested() {
                input.forceActiveFocus()
            }
        }
    }

    footer: DialogButtonBox {
        TextButton {
            text: "Cancel"
            onClicked: root.state.cancel()
        }
        TextButton {
            objectName: "dialogSubmit"
            text: root.state.submitText
            onClicked: root.state.submit()
        }
    }
}
