// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// A tool's result: error colours when the tool failed.
ToolPanel {
    id: root

    required property bool isError
    required property string resultMarkdown
    required property bool resultStructured

    color: isError ? Qt.rgba(Theme.errorContainer.r, Theme.errorContainer.g,
                             Theme.errorContainer.b, 0.3)
                   : Theme.surfaceVariant
    titleColor: isError ? Theme.error : Theme.textOnSurfaceVariant

    // Qt 6.4's qmllint cannot follow this file's ids into a delegate or a component property
    // (the bound components of later versions can); every id used below is this file's own.
    // qmllint disable unqualified
    contents: Item {
        implicitHeight: formatter.implicitHeight + 4

        ToolResultFormatter {
            id: formatter
            y: 4
            width: parent.width
            markdown: root.resultMarkdown
            structured: root.resultStructured
            findText: root.timeline.finder.markedText
            findCurrent: root.findOccurrence("result")
            textColor: root.isError ? Theme.textOnErrorContainer : Theme.textOnSurfaceVariant
            onTapLink: url => root.timeline.handleLinkTap(url)
            onTextSelected: text => root.timeline.onTextSelectedWithContext(text, root.messageId)
            onQuoteRequested: text => root.timeline.addSelectedTextAsBlockquoteWithText(text)
        }
    }
    // qmllint enable unqualified
}
