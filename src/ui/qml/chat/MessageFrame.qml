// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// The margins around an entry that is not a dialogue bubble, and its time line below.
Item {
    id: root

    property string timeText
    // The entry itself, declared inside the frame: it takes the frame's width and is as tall as
    // it makes itself. It comes before the time line among the frame's items, the order in which
    // Tab and a screen reader go through them.
    default required property Item content

    implicitHeight: timeText.length > 0 ? timeLine.y + timeLine.height + 4 : entry.height + 8

    Item {
        id: entry
        y: 4
        width: root.width
        height: root.content.height
        children: [root.content]
    }
    Binding {
        target: root.content
        property: "width"
        value: entry.width
    }
    MessageTimeLine {
        id: timeLine
        x: 8
        y: entry.y + entry.height + 2
        displayTime: root.timeText
        tokenUsage: ""
    }
}
