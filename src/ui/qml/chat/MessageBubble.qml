// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// A dialogue message: the user's on the right in the primary container, with 40 of space on
// the left; everyone else's on the left in the secondary container. The time line follows.
MessageRow {
    id: root

    required property ChatTimeline timeline
    required property string messageId
    required text
    required property int kind
    required property bool isUser
    required property string displayTime
    required property string tokenUsage
    required property string accessibleLabel
    required property int index
    // Which match of find in the text is the current one, -1 when none of them is.
    readonly property TextFinder finder: timeline.finder
    readonly property int findOccurrence: finder.currentRow === index
                                          && finder.currentField === "text"
                                          ? finder.currentOccurrence : -1

    // The time line, when there is one, comes 2 below the frame and 6 above the next entry.
    implicitHeight: displayTime.length > 0 ? timeLine.y + timeLine.height + 6 : frame.height + 8
    streaming: kind === MessageListModel.AssistantStreaming
    // HACK (Qt 6.4): a text grows while the window polishes its items, after the list has laid
    // out its rows, and the list moves the rows that follow only in the next frame: for one frame
    // a streaming reply reaches over the message typed under it. Laying the list out at once
    // puts every row in its place in the frame that is drawn.
    onHeightChanged: if (ListView.view) ListView.view.forceLayout()
    Accessible.role: Accessible.ListItem
    // Who and when; the text views inside read the text.
    Accessible.name: accessibleLabel

    // The text of the bubble, or the part of a long streaming reply that a view shows.
    // Qt 6.4's qmllint cannot follow this file's ids into a component (the bound components of
    // later versions can); every id used below is this file's own.
    // qmllint disable unqualified
    component BubbleText: SelectableMarkdown {
        width: frame.widest - 16
        shownWidth: frame.width - 16
        color: root.isUser ? Theme.textOnPrimaryContainer : Theme.textOnSecondaryContainer
        codeColor: color
        linkColor: root.isUser ? Theme.primary : Theme.link
        ruleColor: Theme.outline
        copyMessage: () => root.copyText()
        onTapLink: url => root.timeline.handleLinkTap(url)
        onTextSelected: text => root.timeline.onTextSelectedWithContext(text, root.messageId)
        onQuoteRequested: text => root.timeline.addSelectedTextAsBlockquoteWithText(text)
        findText: root.finder.markedText
    }
    // qmllint enable unqualified

    // The text views take the whole width left by the margin; the frame hugs the lines they laid
    // out, or takes the whole width where a code box or a rule paints across it.
    Rectangle {
        id: frame
        objectName: "bubbleFrame"
        readonly property real widest: root.width - (root.isUser ? 40 : 0)
        readonly property SelectableMarkdown tailView: tail.item as SelectableMarkdown
        readonly property bool fullWidth: markdown.paintsFullWidth
                                          || (tailView !== null && tailView.paintsFullWidth)
        readonly property real fit: fullWidth ? widest
                                              : Math.min(widest, Math.max(markdown.contentWidth,
                                                                          tailView ? tailView.contentWidth : 0) + 16)
        // Both edges on whole pixels, so that the frame's edge and the text stay sharp.
        x: root.isUser ? Math.round(root.width - fit) : 0
        y: 4
        width: Math.round(root.isUser ? root.width : fit) - x
        height: (tailView ? tailViewport.y + tailView.implicitHeight : markdown.implicitHeight + 8) + 8
        radius: 8
        color: root.isUser ? Theme.primaryContainer : Theme.secondaryContainer

        // The views sit in viewports of their own, so that a long text does not build its nodes
        // again on every frame the list moves it.
        TextViewport {
            x: markdown.rtl ? frame.width - 8 - width : 8
            y: 8
            width: markdown.width
            height: markdown.height

            BubbleText {
                id: markdown
                objectName: "messageText"
                markdown: root.headText
                // A number past its own matches is none of them: it is in the tail.
                findCurrent: root.findOccurrence
            }
        }

        // The tail of a long reply while it streams, under its head.
        TextViewport {
            id: tailViewport
            x: frame.tailView && frame.tailView.rtl ? frame.width - 8 - width : 8
            y: 8 + markdown.implicitHeight + markdown.trailingMargin
            width: tail.width
            height: tail.height

            Loader {
                id: tail
                active: root.hasTail
                // qmllint disable unqualified
                sourceComponent: BubbleText {
                    objectName: "messageTextTail"
                    markdown: root.tailText
                    direction: root.tailDirection
                    findCurrent: root.findOccurrence >= markdown.findCount
                                 ? root.findOccurrence - markdown.findCount : -1
                }
                // qmllint enable unqualified
            }
        }
    }

    MessageTimeLine {
        id: timeLine
        x: root.isUser ? root.width - 8 - width : 8
        y: frame.y + frame.height + 2
        displayTime: root.displayTime
        tokenUsage: root.isUser ? "" : root.tokenUsage
    }
}
