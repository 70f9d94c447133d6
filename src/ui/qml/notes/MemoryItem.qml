// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// One memory: a clock, its date and its short id over its selectable text, with a thin divider
// above every memory but the first.
ColumnLayout {
    id: root

    required property NotesPanelState notes
    required property int index
    required property string dateLabel
    required property string idLabel
    required property string text
    required property bool hasText

    spacing: 8

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitHeight: 1
        visible: root.index > 0
        color: Theme.outlineVariant
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 6

        Image {
            width: 16
            height: 16
            source: "qrc:/Tarvo/schedule.svg"
            sourceSize.width: 16
            sourceSize.height: 16
        }
        Label {
            Layout.fillWidth: true
            text: root.dateLabel
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.bodySmallSize
            color: Theme.textOnSurfaceVariant
        }
        Label {
            text: root.idLabel
            textFormat: Text.PlainText
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.bodySmallSize
            color: Theme.textOnSurfaceVariant
        }
    }

    TextEdit {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 8
        objectName: "memoryText"
        text: root.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        persistentSelection: true
        wrapMode: TextEdit.Wrap
        color: root.hasText ? Theme.textOnSurface : Theme.textOnSurfaceVariant
        font.pixelSize: Theme.bodySize
        font.italic: !root.hasText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        onSelectedTextChanged: {
            if (selectedText.length > 0)
                root.notes.reader.onTextSelected(selectedText)
        }
    }
}
