// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import Qt.labs.qmlmodels

import Tarvo

// The conversation, newest entry at the bottom. It stays on the newest entry while the user is
// there; once they scroll up to read, new text does not move what they read, and a button jumps
// back. Pulling past the top (a drag or the wheel) refreshes the conversation list. A send goes
// back to the newest entry, where its message or the notice about it shows. The keys: a page at
// a time from anywhere in the chat (the chat's keys call `scrollPage`), Ctrl+Home and Ctrl+End
// to the oldest entry loaded and to the newest, Up and Down by a step where the entry that has
// the keyboard does not use them (a message's text moves its caret), and Tab through the rows
// in the order they are seen.
Item {
    id: root

    required property ChatTimeline timeline
    required property ConversationsState conversations

    readonly property alias listView: list
    // What Up and Down scroll by: about two lines of text.
    readonly property real lineStep: Theme.bodySize * 3

    // Whether the view keeps to the newest entry: the user leaves it by scrolling away and comes
    // back by scrolling to the end or with the button. While it holds, the view follows a reply
    // that grows, a new entry and a change of the view's own height (a banner coming or going).
    property bool keepsToNewest: true
    // A request for approval that arrives while the keyboard waits in the empty message input
    // takes the keyboard to its card, which a screen reader then reads; one that arrives while
    // the user types, and a finished reply, are announced.
    property bool approvalTakesFocus: false

    Connections {
        target: root.timeline
        function onApprovalRequested(conversationName, toolName) {
            const focused = root.Window.activeFocusItem
            root.approvalTakesFocus = focused !== null && focused.objectName === "messageInput"
                                      && root.timeline.messageController.text.length === 0
            if (!root.approvalTakesFocus)
                announcer.say(toolName + " needs approval")
        }
        // The first line of the markdown, without the marks of a heading, a quote or a list.
        function onReplyFinished(conversationName, firstLine) {
            announcer.say("Reply: " + firstLine.replace(/^[#>*+\-\s]+/, ""))
        }
    }

    Announcer {
        id: announcer
        objectName: "announcer"
    }
    onKeepsToNewestChanged: {
        if (!keepsToNewest)
            noteReadRow()
    }
    // Another conversation opens at its newest entry.
    readonly property double conversationId: conversations.currentConversationId
    onConversationIdChanged: jumpToNewest()

    function jumpToNewest() {
        keepsToNewest = true
        list.positionViewAtBeginning()
    }

    function goToOldest() {
        list.positionViewAtEnd()
        takeUserMove()
    }

    // A page, less a step that stays in view to read on from.
    function scrollPage(up) {
        scrollBy((up ? -1 : 1) * Math.max(list.height - lineStep, lineStep))
    }

    function scrollBy(distance) {
        // The view's extent as it is after the rows added or grown since its last layout.
        list.forceLayout()
        const top = list.originY
        const bottom = list.originY + list.contentHeight - list.height
        if (bottom <= top)
            return
        list.contentY = Math.max(top, Math.min(bottom, list.contentY + distance))
        takeUserMove()
    }

    // A move of the user's own has ended (a drag, a flick, a key): the view keeps to the newest
    // entry again when it ended there, and holds what is read otherwise.
    function takeUserMove() {
        keepsToNewest = list.atYEnd
        if (!keepsToNewest)
            noteReadRow()
    }

    Connections {
        target: root.timeline
        function onSent() {
            root.jumpToNewest()
        }
    }

    // Find went to a match: its entry is built if it was not, and brought into sight; its text
    // view then scrolls to the match inside it. The view holds there, as after a scroll.
    Connections {
        target: root.timeline.finder
        function onCurrentMoved() {
            const row = root.timeline.finder.currentRow
            if (row < 0)
                return
            list.positionViewAtIndex(row, ListView.Contain)
            root.takeUserMove()
        }
    }

    Keys.onPressed: event => {
        if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
            return
        if (event.key === Qt.Key_Up)
            scrollBy(-lineStep)
        else if (event.key === Qt.Key_Down)
            scrollBy(lineStep)
        else
            return
        event.accepted = true
    }

    // HACK (Qt 6.4): Tab follows the order in which the rows were built; see ListKeyboard,
    // which also takes Ctrl+Home and Ctrl+End from a message's text.
    ListKeyboard {
        view: list
        onScrolled: root.takeUserMove()
        onEndKeyPressed: home => {
            if (home)
                root.goToOldest()
            else
                root.jumpToNewest()
        }
    }

    // The row at the top of the view while the user reads away from the newest entry, where it
    // stood and how far its top is from the view's. The list lays out from the newest entry up,
    // so a reply growing below what is read, or a new entry, pushes the rows above it up and out
    // of the reader's eyes; the view then moves along with the row.
    property Item readRow: null
    property real readRowY: 0
    property real readRowOffset: 0

    function noteReadRow() {
        readRow = list.itemAt(list.width / 2, list.contentY + 1)
        readRowY = readRow ? readRow.y : 0
        readRowOffset = readRowY - list.contentY
    }

    // The view moved (the user, a scroll) or the rows did (the list laying them out again): only
    // the second is undone.
    function keepReadRow() {
        // A move of the user's own is taken as it ends.
        if (keepsToNewest || list.moving)
            return
        if (readRow && readRow.y !== readRowY) {
            const contentY = readRow.y - readRowOffset
            if (contentY !== list.contentY)
                list.contentY = contentY
        }
        noteReadRow()
    }

    // Called on every change of the view's size or contents; the view's own idea of its end is
    // brought up to date only after such a change, so the check waits for it.
    function followNewest() {
        if (keepsToNewest)
            followLater.restart()
    }

    Timer {
        id: followLater
        interval: 0
        onTriggered: {
            if (root.keepsToNewest && !list.moving && !list.atYEnd)
                list.positionViewAtBeginning()
        }
    }

    Label {
        anchors.centerIn: parent
        visible: list.count === 0
        text: "Send a message to start chatting!"
        color: Theme.textOnSurfaceVariant
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        anchors.margins: 8
        // The scroll bar has a column of its own at the right, so that it covers no bubble.
        anchors.rightMargin: scrollBar.width
        verticalLayoutDirection: ListView.BottomToTop
        boundsBehavior: Flickable.DragOverBounds
        pixelAligned: true
        // No rows beyond the view: the list builds those a slice at a time between frames, and
        // every slice draws the window again with nothing new in view. A row coming into view
        // is built in the frame that shows it.
        cacheBuffer: 0
        clip: true
        model: root.timeline.model
        activeFocusOnTab: false
        // Up and Down scroll the view instead of moving a current row that nothing shows.
        keyNavigationEnabled: false
        Accessible.role: Accessible.List
        Accessible.name: "Messages"
        // Dragging the bar scrolls without moving the list, so the view leaves the newest entry
        // when the bar is pressed; otherwise every change of the list's height (a reply growing,
        // a delegate built on the way) would pull it back under the pointer.
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            objectName: "messageScrollBar"
            parent: root
            x: root.width - width
            y: list.y
            height: list.height
            onPressedChanged: root.keepsToNewest = !pressed && list.atYEnd
        }

        onMovementEnded: root.takeUserMove()
        onContentYChanged: root.keepReadRow()
        onHeightChanged: root.followNewest()
        onContentHeightChanged: {
            root.keepReadRow()
            root.followNewest()
        }
        onCountChanged: root.followNewest()

        // A drag past the oldest entry.
        onVerticalOvershootChanged: {
            if (verticalOvershoot < -60)
                root.conversations.refreshFromList()
        }

        // Qt 6.4's qmllint cannot follow this file's ids into a delegate or a component property
        // (the bound components of later versions can); every id used below is this file's own.
        // qmllint disable unqualified
        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: MessageListModel.User
                UserMessageDelegate { timeline: root.timeline }
            }
            DelegateChoice {
                roleValue: MessageListModel.Assistant
                AssistantMessageDelegate { timeline: root.timeline }
            }
            DelegateChoice {
                roleValue: MessageListModel.AssistantStreaming
                AssistantMessageDelegate { timeline: root.timeline }
            }
            DelegateChoice {
                roleValue: MessageListModel.ToolRequest
                ToolRequestDelegate { timeline: root.timeline }
            }
            DelegateChoice {
                roleValue: MessageListModel.ToolResult
                ToolResultDelegate { timeline: root.timeline }
            }
            DelegateChoice {
                roleValue: MessageListModel.ToolApprovalRequest
                ToolApprovalDelegate {
                    timeline: root.timeline
                    takesFocus: root.approvalTakesFocus
                    onFocusTaken: root.approvalTakesFocus = false
                }
            }
            DelegateChoice {
                roleValue: MessageListModel.Error
                ErrorDelegate { timeline: root.timeline }
            }
            DelegateChoice {
                roleValue: MessageListModel.Info
                InfoDelegate { timeline: root.timeline }
            }
            DelegateChoice {
                roleValue: MessageListModel.CompressedContext
                CompressedContextDelegate {}
            }
            // Other, and any kind that has no choice of its own, reads as a reply.
            DelegateChoice {
                AssistantMessageDelegate { timeline: root.timeline }
            }
        }
        // qmllint enable unqualified
    }

    // The wheel past the oldest entry.
    WheelHandler {
        target: null
        enabled: list.atYBeginning && list.count > 0
        onWheel: event => {
            if (event.angleDelta.y > 0)
                root.conversations.refreshFromList()
        }
    }

    RefreshSpinner {
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.conversations.isRefreshing
    }

    JumpToNewestButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        visible: list.count > 0 && !list.atYEnd
        onClicked: root.jumpToNewest()
    }
}
