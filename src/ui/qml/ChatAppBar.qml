import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The chat view's top bar: the conversation's title in the middle, the actions at the end.
ToolBar {
    id: root

    required property string title
    required property bool isTitleConversation

    signal rename
    signal showLogs
    signal logout

    implicitHeight: 56
    Material.background: Theme.inversePrimary
    Material.foreground: Theme.textOnSurface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                text: root.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.titleSize

                HoverHandler {
                    enabled: root.isTitleConversation
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    enabled: root.isTitleConversation
                    onTapped: root.rename()
                }
            }
        }

        ToolButton {
            id: moreButton
            icon.source: "qrc:/Tarvo/more_vert.svg"
            ToolTip.text: "More options"
            ToolTip.visible: hovered
            ToolTip.delay: Application.styleHints.mousePressAndHoldInterval
            Accessible.name: "More options"
            onClicked: moreMenu.open()

            Menu {
                id: moreMenu
                y: moreButton.height

                MenuItem {
                    text: "View Logs"
                    icon.source: "qrc:/Tarvo/bug.svg"
                    onTriggered: root.showLogs()
                }
                MenuItem {
                    text: "Logout"
                    icon.source: "qrc:/Tarvo/logout.svg"
                    onTriggered: root.logout()
                }
            }
        }
    }
}
