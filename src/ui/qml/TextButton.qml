// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

// A flat button whose label reads as written: the style would set it in capitals.
Button {
    flat: true
    font.capitalization: Font.MixedCase
    Accessible.name: text
    // Enter presses it as Space does.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                clicked()
            event.accepted = true
        }
    }
}
