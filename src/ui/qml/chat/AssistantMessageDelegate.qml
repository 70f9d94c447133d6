// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// A reply in the list, streaming or finished, in a dialogue bubble; the bubble declares the
// roles it shows. An entry of a kind the list does not know is shown as a reply too.
MessageBubble {
    width: ListView.view.width
}
