// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

// The round button that takes the message list back to its newest entry.
RoundButton {
    objectName: "jumpToNewest"
    icon.source: "qrc:/Tarvo/arrow_downward.svg"
    Material.elevation: 4
    ToolTip.text: "Jump to newest"
    ToolTip.visible: hovered
    ToolTip.delay: Application.styleHints.mousePressAndHoldInterval
    Accessible.name: "Jump to newest"
    // HACK(Qt 6.4): Press does what a click does, as on FilledButton.
    Accessible.onPressAction: if (enabled) clicked()
    // Enter presses it as Space does.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                clicked()
            event.accepted = true
        }
    }
}
