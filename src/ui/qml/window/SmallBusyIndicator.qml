// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick
import QtQuick.Controls.Material

// A 24-pixel spinner in a file of its own, so that a Loader that shows it for a while loads the
// style's indicator only then.
BusyIndicator {
    running: true
    width: 24
    height: 24
}
