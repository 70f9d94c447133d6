// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

// A flat button whose label reads as written: the style would set it in capitals.
Button {
    flat: true
    font.capitalization: Font.MixedCase
    Accessible.name: text
    // HACK(Qt 6.4): Press from the accessibility interface does nothing on a Controls button;
    // a handler of the press action makes it do what a click does.
    Accessible.onPressAction: if (enabled) clicked()
    // HACK(Qt 6.4): a disabled control is reported enabled and sensitive; the description says
    // that it is unavailable.
    Accessible.description: enabled ? "" : "unavailable"
    // Enter presses it as Space does.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                clicked()
            event.accepted = true
        }
    }
}
