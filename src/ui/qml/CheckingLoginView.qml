import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// Shown while the start-up check for a stored sign-in runs.
Item {
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Checking stored login..."
        }
    }
}
