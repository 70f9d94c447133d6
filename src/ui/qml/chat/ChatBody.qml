// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Layouts

import Tarvo

// The chat's column: the message list over the status bar and the input area.
ColumnLayout {
    id: root

    required property ChatTimeline timeline
    required property ConversationsState conversations
    required property ConnectionStatus status
    property real maximumInputHeight: 300
    readonly property alias input: inputArea.input
    readonly property alias messageList: messageList
    readonly property alias findBar: findBar

    // The keyboard to the message input, now or as soon as it is enabled.
    function takeInputFocus() {
        inputArea.takeFocus()
    }

    // Opens the find bar over the input, or takes the keyboard to it again.
    function openFind() {
        root.timeline.finder.open()
    }

    spacing: 0

    ChatMessageList {
        id: messageList
        Layout.fillWidth: true
        Layout.fillHeight: true
        timeline: root.timeline
        conversations: root.conversations
    }
    ChatStatusBar {
        id: statusBar
        objectName: "statusBar"
        Layout.fillWidth: true
        Layout.fillHeight: false
        status: root.status
    }
    FindBar {
        id: findBar
        objectName: "chatFindBar"
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        Layout.topMargin: visible ? 4 : 0
        finder: root.timeline.finder
        onClosed: root.takeInputFocus()
    }
    ChatInputArea {
        id: inputArea
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.margins: 8
        timeline: root.timeline
        maximumInputHeight: root.maximumInputHeight
        onPageKeyPressed: up => messageList.scrollPage(up)
    }

    // A banner whose action had the keyboard went: the keyboard fell into the status bar, and
    // goes back to the input when the input is enabled (else the input takes it once it is).
    function fellIntoStatusBar(item) {
        if (!item || item.activeFocusOnTab)
            return false
        for (let above = item; above; above = above.parent) {
            if (above === statusBar)
                return true
        }
        return false
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            if (inputArea.input.enabled
                    && root.fellIntoStatusBar(root.Window.window.activeFocusItem))
                inputArea.input.forceActiveFocus()
        }
    }

    // A click anywhere in the body takes the quote button away.
    TapHandler {
        onTapped: root.timeline.handleTapOutsideSelection()
    }
}
