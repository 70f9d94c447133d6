// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

pragma Singleton

import QtQuick

// Colour roles and text sizes of the whole program. Colours are the tonal palette of the seed
// 673AB7 with the two fixed containers; every text size is its base size times `textScale`.
// The roles for content drawn on a colour are named textOnX: a property named onX would be taken
// for a signal handler.
QtObject {
    readonly property color primary: "#68548E"
    readonly property color textOnPrimary: "#FFFFFF"
    readonly property color primaryContainer: "#BBDEFB"
    readonly property color textOnPrimaryContainer: "#230F46"
    readonly property color secondary: "#635B70"
    readonly property color textOnSecondary: "#FFFFFF"
    readonly property color secondaryContainer: "#EEEEEE"
    readonly property color textOnSecondaryContainer: "#1F182B"
    readonly property color tertiary: "#7E525D"
    readonly property color tertiaryContainer: "#FFD9E1"
    readonly property color textOnTertiaryContainer: "#31101B"
    readonly property color inversePrimary: "#D3BCFD"
    readonly property color error: "#BA1A1A"
    readonly property color textOnError: "#FFFFFF"
    readonly property color errorContainer: "#FFDAD6"
    readonly property color textOnErrorContainer: "#410002"
    readonly property color surface: "#FEF7FF"
    readonly property color background: "#FEF7FF"
    readonly property color textOnSurface: "#1D1B20"
    readonly property color textOnBackground: "#1D1B20"
    readonly property color surfaceVariant: "#E7E0EB"
    readonly property color textOnSurfaceVariant: "#49454E"
    readonly property color outline: "#7A757F"
    readonly property color outlineVariant: "#CBC4CF"
    // Tooltips: tones 20 and 95 of the seed's neutral palette, as the toolkit draws them.
    readonly property color inverseSurface: "#322F35"
    readonly property color textOnInverseSurface: "#F5EFF7"
    // Borders and dividers drawn in the outline colour at 30 %.
    readonly property color outlineFaint: Qt.rgba(0.478, 0.459, 0.498, 0.3)
    // The blue of links in the assistant's messages.
    readonly property color link: "#1565C0"
    // The selected conversation: a light tint of the primary container.
    readonly property color selectedRow: Qt.rgba(0.733, 0.871, 0.984, 0.5)
    // Find: the other matches of the text looked for, and a short text that holds the current
    // one (a title, an error line), which shows no selection.
    readonly property color findMark: Qt.rgba(1, 0.8, 0.1, 0.35)
    readonly property color findCurrentMark: Qt.rgba(1, 0.6, 0, 0.55)
    // The 600 shade of the standard green swatch.
    readonly property color success: "#43A047"

    readonly property real textScale: 1.2
    readonly property int bodySize: Math.round(14 * textScale)
    readonly property int bodySmallSize: Math.round(12 * textScale)
    readonly property int labelSize: Math.round(14 * textScale)
    readonly property int labelMediumSize: Math.round(12 * textScale)
    readonly property int labelSmallSize: Math.round(11 * textScale)
    readonly property int titleSmallSize: Math.round(14 * textScale)
    readonly property int titleMediumSize: Math.round(16 * textScale)
    readonly property int titleSize: Math.round(22 * textScale)
    readonly property int headlineSmallSize: Math.round(24 * textScale)
    readonly property string monospaceFamily: "DejaVu Sans Mono"
    // The family that the markdown renderer draws code in; markdown is edited in it too.
    readonly property string codeFamily: "monospace"
}
