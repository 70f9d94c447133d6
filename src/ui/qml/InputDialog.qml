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

    TextField {
        id: input
        objectName: "dialogField"
        anchors.left: parent.left
        anchors.right: parent.right
        placeholderText: root.state.hint
        horizontalAlignment: root.state.fieldRightToLeft ? TextInput.AlignRight : TextInput.AlignLeft
        text: root.state.field.text
        // An edit leaves no selection; reporting the cursor first keeps the field from
        // fitting the old selection into the new text and selecting what was typed.
        onTextEdited: {
            root.state.field.setSelection(cursorPosition, cursorPosition)
            root.state.field.text = text
        }
        onSelectionStartChanged: root.state.field.setSelection(selectionStart, selectionEnd)
        onSelectionEndChanged: root.state.field.setSelection(selectionStart, selectionEnd)
        onAccepted: root.state.submit()
        Accessible.name: root.state.hint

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
