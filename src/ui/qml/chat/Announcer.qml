// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0
import QtQuick

// Says a short text to a screen reader once, without showing anything.
//
// HACK(Qt 6.4): Qt 6.4 has no event that asks a screen reader to speak a text (later versions
// have an announcement event), and a text that only changes is not spoken. Orca speaks a
// notification when it is shown: the announcer is a notification of no size that shows with each
// text.
Item {
    id: root

    property string spoken: ""

    function say(text) {
        visible = false
        spoken = text
        visible = true
        hide.restart()
    }

    width: 0
    height: 0
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: spoken

    // Gone again after a while, so that it is not found later among what the window shows.
    Timer {
        id: hide
        interval: 5000
        onTriggered: root.visible = false
    }
}
