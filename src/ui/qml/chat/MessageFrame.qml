// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// The margins around an entry that is not a dialogue bubble, and its time line below.
Item {
    id: root

    property string timeText
    required property Component body

    implicitHeight: timeText.length > 0 ? timeLine.y + timeLine.height + 4 : entry.height + 8

    Loader {
        id: entry
        y: 4
        width: root.width
        sourceComponent: root.body
    }
    MessageTimeLine {
        id: timeLine
        x: 8
        y: entry.y + entry.height + 2
        displayTime: root.timeText
        tokenUsage: ""
    }
}
