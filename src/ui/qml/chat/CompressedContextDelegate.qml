// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

import QtQuick

import Tarvo

// Where the service compressed the conversation, in the list.
CompressedDivider {
    width: ListView.view.width
}
