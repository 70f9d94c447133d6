// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

// A text area's cursor, drawn as the style draws its own. It blinks while the area is used and
// stays on once the area has had no key, click or change of focus for `blinkTimeout`, as
// desktops do (GTK's gtk-cursor-blink-timeout, 10 s by default): every blink draws the window
// again, and a window left alone draws nothing.
Rectangle {
    id: cursor

    required property TextArea field
    property int blinkTimeout: 10000
    property bool awake: true

    // Blinks again, from a shown cursor.
    function wake() {
        awake = true
        opacity = 1
        if (blink.running)
            blink.restart()
        rest.restart()
    }

    objectName: "inputCursor"
    color: field.Material.accentColor
    width: 2
    visible: field.activeFocus && !field.readOnly && field.selectionStart === field.selectionEnd

    Connections {
        target: cursor.field
        function onCursorPositionChanged() {
            cursor.wake()
        }
        function onActiveFocusChanged() {
            cursor.wake()
        }
        function onPressed() {
            cursor.wake()
        }
    }
    // Every key, also one that moves nothing (Shift, an arrow at the end of the text).
    Connections {
        target: cursor.field.Keys
        function onPressed() {
            cursor.wake()
        }
    }

    Timer {
        id: rest
        interval: cursor.blinkTimeout
        running: true
        onTriggered: cursor.awake = false
    }

    Timer {
        id: blink
        running: cursor.awake && cursor.field.activeFocus && !cursor.field.readOnly
                 && interval !== 0
        repeat: true
        interval: Application.styleHints.cursorFlashTime / 2
        onTriggered: cursor.opacity = cursor.opacity === 0 ? 1 : 0
        // Shown when it starts blinking and when it stops.
        onRunningChanged: cursor.opacity = 1
    }
}
