import QtQuick
import QtQuick.Layouts

import Tarvo

// A dialogue message: the user's on the right in the primary container, with 40 of space on
// the left; everyone else's on the left in the secondary container. The time line follows.
Item {
    id: root

    required property ChatTimeline timeline
    required property string messageId
    required property string text
    required property bool isUser
    required property string displayTime
    required property string tokenUsage
    required property string accessibleLabel

    implicitHeight: column.implicitHeight + 4 + (displayTime.length > 0 ? 2 : 4)
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleLabel + ": " + text

    ColumnLayout {
        id: column
        y: 4
        x: root.isUser ? root.width - width : 0
        width: root.width - (root.isUser ? 40 : 0)
        spacing: 2

        // The text view takes the whole width; the frame hugs the lines it laid out.
        Rectangle {
            id: frame
            Layout.alignment: root.isUser ? Qt.AlignRight : Qt.AlignLeft
            Layout.preferredWidth: Math.min(column.width, markdown.contentWidth + 16)
            implicitHeight: markdown.implicitHeight + 16
            radius: 8
            color: root.isUser ? Theme.primaryContainer : Theme.secondaryContainer

            SelectableMarkdown {
                id: markdown
                objectName: "messageText"
                x: rtl ? frame.width - 8 - width : 8
                y: 8
                width: column.width - 16
                markdown: root.text
                color: root.isUser ? Theme.textOnPrimaryContainer : Theme.textOnSecondaryContainer
                codeColor: color
                linkColor: root.isUser ? Theme.primary : Theme.link
                ruleColor: Theme.outline
                accessibleName: root.accessibleLabel + ": " + root.text
                onTapLink: url => root.timeline.handleLinkTap(url)
                onTextSelected: text => root.timeline.onTextSelectedWithContext(text,
                                                                                root.messageId)
                onQuoteRequested: text => root.timeline.addSelectedTextAsBlockquoteWithText(text)
            }
        }

        MessageTimeLine {
            id: timeLine
            Layout.alignment: root.isUser ? Qt.AlignRight : Qt.AlignLeft
            Layout.leftMargin: root.isUser ? 0 : 8
            Layout.rightMargin: root.isUser ? 8 : 0
            Layout.bottomMargin: 4
            displayTime: root.displayTime
            tokenUsage: root.isUser ? "" : root.tokenUsage
        }
    }
}
