import QtQuick

import Tarvo

// A dialogue message: the user's on the right in the primary container, with 40 of space on
// the left; everyone else's on the left in the secondary container. The time line follows.
MessageRow {
    id: root

    required property ChatTimeline timeline
    required property string messageId
    required text
    required property bool isUser
    required property string displayTime
    required property string tokenUsage
    required property string accessibleLabel

    // The time line, when there is one, comes 2 below the frame and 6 above the next entry.
    implicitHeight: displayTime.length > 0 ? timeLine.y + timeLine.height + 6 : frame.height + 8
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleLabel + ": " + text

    // The text view takes the whole width left by the margin; the frame hugs the lines it laid
    // out.
    Rectangle {
        id: frame
        readonly property real widest: root.width - (root.isUser ? 40 : 0)
        readonly property real fit: Math.min(widest, markdown.contentWidth + 16)
        // Both edges on whole pixels, so that the frame's edge and the text stay sharp.
        x: root.isUser ? Math.round(root.width - fit) : 0
        y: 4
        width: Math.round(root.isUser ? root.width : fit) - x
        height: markdown.implicitHeight + 16
        radius: 8
        color: root.isUser ? Theme.primaryContainer : Theme.secondaryContainer

        SelectableMarkdown {
            id: markdown
            objectName: "messageText"
            x: rtl ? frame.width - 8 - width : 8
            y: 8
            width: frame.widest - 16
            markdown: root.text
            color: root.isUser ? Theme.textOnPrimaryContainer : Theme.textOnSecondaryContainer
            codeColor: color
            linkColor: root.isUser ? Theme.primary : Theme.link
            ruleColor: Theme.outline
            Accessible.name: root.accessibleLabel + ": " + root.text
            onTapLink: url => root.timeline.handleLinkTap(url)
            onTextSelected: text => root.timeline.onTextSelectedWithContext(text, root.messageId)
            onQuoteRequested: text => root.timeline.addSelectedTextAsBlockquoteWithText(text)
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
