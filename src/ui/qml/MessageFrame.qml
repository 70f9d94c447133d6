import QtQuick
import QtQuick.Layouts

import Tarvo

// The margins around an entry that is not a dialogue bubble, and its time line below.
ColumnLayout {
    id: root

    property string timeText
    required property Component body

    spacing: 0

    Loader {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: root.timeText.length > 0 ? 2 : 4
        sourceComponent: root.body
    }
    MessageTimeLine {
        Layout.leftMargin: 8
        Layout.bottomMargin: 4
        displayTime: root.timeText
        tokenUsage: ""
    }
}
