import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

import Tarvo

// The line under an entry: its time and, for a finished reply, its token usage; always left to
// right.
RowLayout {
    id: root

    required property string displayTime
    required property string tokenUsage

    visible: displayTime.length > 0
    spacing: 8
    LayoutMirroring.enabled: false

    Label {
        text: root.displayTime
        font.pixelSize: Theme.labelSmallSize
        color: Theme.textOnSurfaceVariant
        opacity: 0.6
    }
    Label {
        visible: root.tokenUsage.length > 0
        text: root.tokenUsage
        font.pixelSize: Theme.labelSmallSize
        color: Theme.textOnSurfaceVariant
        opacity: 0.6
    }
}
