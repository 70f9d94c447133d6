// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

import Tarvo

// The message bar, drawn over every drawer and dialog and over the dim layer of a modal one:
// those are popups with the default z of 0, so the bar is a popup above them. It takes no
// keyboard and never closes itself; a click on it is its own, and a click beside it reaches what
// is there, as if it were not open. It shows for as long as it exists.
Popup {
    id: root

    required property NotificationService notifications

    x: 16
    y: parent ? parent.height - height - 16 : 0
    width: parent ? parent.width - 32 : 0
    z: 1000
    padding: 0
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    background: null
    // Shown and gone at once: the style's scale and fade would move a bar read at a glance.
    enter: null
    exit: null
    visible: true

    contentItem: NotificationBar {
        notifications: root.notifications
    }
}
