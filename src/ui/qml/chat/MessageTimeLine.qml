// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// The line under an entry: its time and, for a finished reply, its token usage; always left to
// right. Most entries have no token usage, so its text is made only for those that do.
Row {
    id: root

    required property string displayTime
    required property string tokenUsage

    visible: displayTime.length > 0
    spacing: 8
    LayoutMirroring.enabled: false

    // Whole pixels wide, so that what follows starts on a whole pixel and stays sharp.
    Text {
        width: Math.ceil(implicitWidth)
        text: root.displayTime
        font.pixelSize: Theme.labelSmallSize
        color: Theme.textOnSurfaceVariant
        opacity: 0.6
    }
    // Qt 6.4's qmllint cannot follow this file's ids into a component property (the bound
    // components of later versions can); every id used below is this file's own.
    // qmllint disable unqualified
    Loader {
        active: root.tokenUsage.length > 0
        visible: active
        sourceComponent: Text {
            width: Math.ceil(implicitWidth)
            text: root.tokenUsage
            font.pixelSize: Theme.labelSmallSize
            color: Theme.textOnSurfaceVariant
            opacity: 0.6
        }
    }
    // qmllint enable unqualified
}
