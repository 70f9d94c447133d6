// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The rows over the message input, each only while its condition holds: the history's
// progress, the three banners, and the dots of the bottom progress line.
ColumnLayout {
    id: root

    required property ConnectionStatus status

    // Hidden as a whole when no row shows: Qt 6.4's layout keeps the height of rows that were
    // hidden once every row of it is hidden.
    visible: status.showHistoryProgress || status.isReconnecting || status.isRateLimited
             || status.hasServerError || status.showBottomProgress
    spacing: 0

    // The row spans the bar and centres the spinner in it: a layout inside a layout grows no
    // wider than its rows allow, and a spinner alone does not grow, so the bar would shrink to
    // the spinner's width at the column's left.
    Item {
        Layout.fillWidth: true
        implicitHeight: historyProgress.implicitHeight + 16
        visible: root.status.showHistoryProgress

        BusyIndicator {
            id: historyProgress
            objectName: "historyProgress"
            anchors.centerIn: parent
            running: parent.visible
            Accessible.name: "Loading the conversation"
        }
    }
    // Qt 6.4's qmllint cannot follow this file's ids into a delegate or a component property
    // (the bound components of later versions can); every id used below is this file's own.
    // qmllint disable unqualified
    Loader {
        Layout.fillWidth: true
        active: root.status.isReconnecting
        visible: active
        sourceComponent: ReconnectStatusWidget {
            status: root.status
        }
    }
    Loader {
        Layout.fillWidth: true
        active: root.status.isRateLimited
        visible: active
        sourceComponent: RateLimitStatusWidget {
            status: root.status
        }
    }
    Loader {
        Layout.fillWidth: true
        active: root.status.hasServerError
        visible: active
        sourceComponent: ServerErrorStatusWidget {
            status: root.status
        }
    }
    // Built only while shown, so that the dots' tick re-evaluates nothing while they are hidden.
    Loader {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        active: root.status.showBottomProgress
        visible: active
        sourceComponent: Label {
            objectName: "ellipsis"
            text: root.status.ellipsis
            font.family: Theme.monospaceFamily
            horizontalAlignment: Text.AlignLeft
            Accessible.name: "Working"
        }
    }
    // qmllint enable unqualified
}
