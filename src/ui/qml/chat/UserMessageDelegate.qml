// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// The user's message in the list, in a dialogue bubble; the bubble declares the roles it shows.
MessageBubble {
    width: ListView.view.width
}
