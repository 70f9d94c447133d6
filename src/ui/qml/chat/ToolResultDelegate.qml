// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// A tool's result in the list: its panel, which opens on the result.
MessageFrame {
    id: root

    required property ChatTimeline timeline
    required property int index
    required property string messageId
    required property string toolTitle
    required property bool expanded
    required property bool isError
    required property string resultMarkdown
    required property bool resultStructured

    width: ListView.view.width

    ToolResultPanel {
        timeline: root.timeline
        row: root.index
        messageId: root.messageId
        title: root.toolTitle
        expanded: root.expanded
        isError: root.isError
        resultMarkdown: root.resultMarkdown
        resultStructured: root.resultStructured
    }
}
