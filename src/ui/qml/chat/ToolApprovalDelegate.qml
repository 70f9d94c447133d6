// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// A tool waiting for the user's consent in the list: its card, and the time it came.
MessageFrame {
    id: root

    required property ChatTimeline timeline
    required property int index
    required property string displayTime
    required property string approvalText
    required property string approvalCallId
    required property string approvalArguments
    required property string accessibleLabel
    // Whether the card takes the keyboard as it is built; it says so once it has.
    property bool takesFocus: false

    signal focusTaken

    width: ListView.view.width
    timeText: displayTime

    ApprovalCard {
        timeline: root.timeline
        row: root.index
        approvalText: root.approvalText
        approvalCallId: root.approvalCallId
        approvalArguments: root.approvalArguments
        accessibleLabel: root.accessibleLabel
        takesFocus: root.takesFocus
        onFocusTaken: root.focusTaken()
    }
}
