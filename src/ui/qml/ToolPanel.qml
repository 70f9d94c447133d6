import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// A collapsible panel of a tool call or result: its title on a compact header; the contents are
// built only while the panel is open. Its open state is the store's, written back through the
// timeline.
Rectangle {
    id: root

    required property ChatTimeline timeline
    required property string messageId
    required property string title
    required property bool expanded
    property color titleColor: Theme.textOnSurfaceVariant
    property alias contents: body.sourceComponent

    implicitHeight: column.implicitHeight
    radius: 8
    color: Theme.surfaceVariant
    Accessible.role: Accessible.ListItem
    Accessible.name: "Tool, " + title

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        ItemDelegate {
            id: header
            objectName: "toolPanelHeader"
            Layout.fillWidth: true
            implicitHeight: 36
            padding: 8
            leftPadding: 12
            // Reached with Tab like every other control of the window.
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: root.title + (root.expanded ? ", open" : ", closed")
            onClicked: root.timeline.setExpanded(root.messageId, !root.expanded)
            Keys.onReturnPressed: clicked()
            contentItem: RowLayout {
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    text: root.title
                    color: root.titleColor
                    font.pixelSize: Theme.labelSmallSize
                    elide: Text.ElideRight
                }
                Image {
                    source: "qrc:/Tarvo/expand_more.svg"
                    sourceSize.width: 18
                    sourceSize.height: 18
                    rotation: root.expanded ? 180 : 0
                    Accessible.ignored: true
                }
            }
        }

        Loader {
            id: body
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            active: root.expanded
            visible: active
        }
    }
}
