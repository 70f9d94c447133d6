import QtQuick
import QtQuick.Controls.Material

// A flat button whose label reads as written: the style would set it in capitals.
Button {
    flat: true
    font.capitalization: Font.MixedCase
    Accessible.name: text
}
