// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// A notice of the program's own in the list, and the time it came.
MessageFrame {
    id: root

    required property ChatTimeline timeline
    required property int index
    required property string displayTime
    required property string text
    required property bool rtl
    required property string accessibleLabel

    width: ListView.view.width
    timeText: displayTime

    InfoNotice {
        text: root.text
        findCurrent: root.timeline.finder.currentRow === root.index
        rtl: root.rtl
        accessibleLabel: root.accessibleLabel
    }
}
