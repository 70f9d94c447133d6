// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// A tool's result in a box: JSON as structured markdown with an inner space of 8, anything else
// as markdown unchanged, without inner space.
Rectangle {
    id: root

    required property string markdown
    required property bool structured
    required property color textColor
    property alias findText: view.findText
    property alias findCurrent: view.findCurrent

    signal tapLink(string url)
    signal textSelected(string text)
    signal quoteRequested(string text)

    implicitHeight: view.implicitHeight + (structured ? 16 : 0)
    color: Theme.surface
    radius: 4
    border.width: 1
    border.color: Theme.outlineFaint

    SelectableMarkdown {
        id: view
        objectName: "toolResult"
        x: root.structured ? 8 : 0
        y: root.structured ? 8 : 0
        width: root.width - (root.structured ? 16 : 0)
        markdown: root.markdown
        color: root.textColor
        codeColor: root.textColor
        font.pixelSize: Theme.bodySmallSize
        onTapLink: url => root.tapLink(url)
        onTextSelected: text => root.textSelected(text)
        onQuoteRequested: text => root.quoteRequested(text)
    }
}
