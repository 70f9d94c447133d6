// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// A tool call: its text, then each tool's formatted name and its arguments in a box.
ToolPanel {
    id: root

    required property string text
    required property bool rtl
    required property var toolSections

    // Qt 6.4's qmllint cannot follow this file's ids into a delegate or a component property
    // (the bound components of later versions can); every id used below is this file's own.
    // qmllint disable unqualified
    contents: ColumnLayout {
        spacing: 4

        Label {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 8
            visible: root.text.length > 0
            objectName: "toolRequestText"
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textOnSurfaceVariant
            font.pixelSize: Theme.labelSmallSize
            horizontalAlignment: root.rtl ? Text.AlignRight : Text.AlignLeft
            background: Rectangle {
                visible: root.findOccurrence("text") >= 0
                color: Theme.findCurrentMark
                radius: 2
            }
        }
        Repeater {
            model: root.toolSections
            delegate: ColumnLayout {
                id: section
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 4

                Label {
                    Layout.fillWidth: true
                    objectName: "toolSectionName"
                    text: section.modelData.name
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.bold: true
                    horizontalAlignment: root.rtl ? Text.AlignRight : Text.AlignLeft
                    background: Rectangle {
                        visible: root.findOccurrence("name:" + section.index) >= 0
                        color: Theme.findCurrentMark
                        radius: 2
                    }
                }
                ToolResultFormatter {
                    Layout.fillWidth: true
                    markdown: section.modelData.markdown
                    structured: true
                    findText: root.timeline.finder.markedText
                    findCurrent: root.findOccurrence("arguments:" + section.index)
                    textColor: Theme.textOnSurface
                    onTapLink: url => root.timeline.handleLinkTap(url)
                    onTextSelected: text => root.timeline.onTextSelectedWithContext(text,
                                                                                    root.messageId)
                    onQuoteRequested: text => root.timeline.addSelectedTextAsBlockquoteWithText(text)
                }
            }
        }
    }
    // qmllint enable unqualified
}
