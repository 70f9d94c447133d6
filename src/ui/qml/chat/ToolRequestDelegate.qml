// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// A tool call in the list: its panel, which opens on the arguments.
MessageFrame {
    id: root

    required property ChatTimeline timeline
    required property int index
    required property string messageId
    required property string text
    required property bool rtl
    required property string toolTitle
    required property var toolSections
    required property bool expanded

    width: ListView.view.width

    ToolRequestPanel {
        timeline: root.timeline
        row: root.index
        messageId: root.messageId
        title: root.toolTitle
        expanded: root.expanded
        text: root.text
        rtl: root.rtl
        toolSections: root.toolSections
    }
}
