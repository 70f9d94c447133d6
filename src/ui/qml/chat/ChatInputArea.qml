// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The message input with its Send/Stop button. The text lives in the timeline's controller;
// Enter sends through the timeline's key handler, Shift+Enter starts a new line. The input grows
// with its text up to half the window's height and scrolls inside beyond that. Up and Down move
// its cursor; PageUp and PageDown scroll the message list, as in other chat programs.
RowLayout {
    id: root

    required property ChatTimeline timeline
    // Half the window's height.
    property real maximumInputHeight: 300
    readonly property alias input: input
    // The input is disabled while there is nothing to send to (signing in, a conversation
    // loading); when it had the keyboard then, or nothing has had it since, it takes it back as
    // soon as it is enabled, so that typing goes on where it was. A control that has the keyboard
    // meanwhile (the drawer's filter) keeps it.
    property bool takesFocusWhenEnabled: true
    // The keyboard was asked for (Ctrl+L, a quote, an answered approval) while the input was
    // disabled: it goes to the input once it is enabled, wherever it is then.
    property bool focusAsked: false

    // PageUp (`up`) or PageDown in the input.
    signal pageKeyPressed(bool up)

    function takeFocus() {
        if (input.enabled) {
            input.forceActiveFocus()
        } else {
            takesFocusWhenEnabled = true
            focusAsked = true
        }
    }

    spacing: 8

    Component.onCompleted: {
        if (input.enabled)
            input.forceActiveFocus()
    }

    ScrollView {
        id: scroll
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(input.implicitHeight, root.maximumInputHeight)
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        // Where the keyboard is left while the input is disabled.
        Accessible.name: "Message input"

        TextArea {
            id: input
            objectName: "messageInput"
            readonly property TextController controller: root.timeline.messageController

            enabled: root.timeline.canSend
            placeholderText: root.timeline.inputHint
            wrapMode: TextEdit.Wrap
            font.pixelSize: Theme.bodySize
            inputMethodHints: Qt.ImhMultiLine
            persistentSelection: true
            text: controller.text
            horizontalAlignment: root.timeline.isInputRtl ? TextEdit.AlignRight : TextEdit.AlignLeft
            Accessible.name: "Message"
            // HACK(Qt 6.4): disabled is not reported, as on FilledButton; the description says it.
            Accessible.description: enabled ? placeholderText : placeholderText + ", unavailable"
            leftPadding: 12
            rightPadding: 12
            topPadding: 12
            bottomPadding: 12
            // The style's cursor, but one that stops blinking when the input is left alone.
            // Qt 6.4's qmllint cannot follow this file's ids into a component property (the
            // bound components of later versions can).
            // qmllint disable unqualified
            cursorDelegate: InputCursor {
                field: root.input
            }
            // qmllint enable unqualified
            background: Rectangle {
                radius: 4
                color: root.timeline.canSend
                       ? "transparent"
                       : Qt.rgba(Theme.surfaceVariant.r, Theme.surfaceVariant.g,
                                 Theme.surfaceVariant.b, 0.5)
                border.width: input.activeFocus ? 2 : 1
                border.color: input.activeFocus ? Theme.primary : Theme.outline
            }

            onActiveFocusChanged: {
                root.takesFocusWhenEnabled = activeFocus || !enabled
                // The cursor item blinks on a timer of its own. The text area's own blink
                // draws nothing beside it but would redraw the window as often again; it stops
                // when the cursor flag is cleared, which the text area sets again at every
                // focus. Typing and the input method do not read the flag.
                if (activeFocus)
                    cursorVisible = false
            }
            onEnabledChanged: {
                const current = Window.activeFocusItem
                if (enabled && (root.focusAsked || root.takesFocusWhenEnabled
                                && (!current || !current.activeFocusOnTab)))
                    forceActiveFocus()
                if (enabled)
                    root.focusAsked = false
            }
            onTextChanged: {
                if (text !== controller.text)
                    controller.text = text
            }
            onSelectionStartChanged: controller.setSelection(selectionStart, selectionEnd)
            onSelectionEndChanged: controller.setSelection(selectionStart, selectionEnd)
            onCursorPositionChanged: controller.setSelection(selectionStart, selectionEnd)
            // Tab moves on, as everywhere else in the window, instead of typing a tab.
            Keys.onTabPressed: input.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: input.nextItemInFocusChain(false).forceActiveFocus(
                                       Qt.BacktabFocusReason)
            Keys.onPressed: event => {
                if ((event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown)
                        && (event.modifiers === Qt.NoModifier
                            || event.modifiers === Qt.KeypadModifier)) {
                    root.pageKeyPressed(event.key === Qt.Key_PageUp)
                    event.accepted = true
                } else if (root.timeline.handleKeyEvent(event.key, event.modifiers,
                                                        event.isAutoRepeat,
                                                        input.inputMethodComposing)) {
                    event.accepted = true
                }
            }

            WritingDirection {
                target: input
                rightToLeft: root.timeline.isInputRtl
            }

            Connections {
                target: input.controller
                function onSelectionChanged() {
                    const c = input.controller
                    if (c.selectionStart >= 0 && c.selectionEnd >= 0
                            && (c.selectionStart !== input.selectionStart
                                || c.selectionEnd !== input.selectionEnd))
                        input.select(c.selectionStart, c.selectionEnd)
                }
                function onFocusRequested() {
                    root.takeFocus()
                }
            }
        }
    }

    RoundButton {
        objectName: "sendButton"
        Layout.alignment: Qt.AlignBottom
        Layout.bottomMargin: 5
        flat: true
        enabled: root.timeline.canSend
        icon.source: root.timeline.isProcessing ? "qrc:/Tarvo/stop.svg" : "qrc:/Tarvo/send.svg"
        icon.color: enabled ? Theme.primary : Theme.outline
        readonly property string label: root.timeline.isProcessing ? "Stop" : "Send"
        ToolTip.text: label
        ToolTip.visible: hovered
        ToolTip.delay: Application.styleHints.mousePressAndHoldInterval
        Accessible.name: label
        // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
        Accessible.onPressAction: if (enabled) clicked()
        // HACK(Qt 6.4): disabled is not reported, as on FilledButton; the description says it.
        Accessible.description: enabled ? "" : "unavailable"
        // Enter presses it as Space does.
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                if (!event.isAutoRepeat)
                    clicked()
                event.accepted = true
            }
        }
        onClicked: root.timeline.pressSendButton()
    }
}
