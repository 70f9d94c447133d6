// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// HACK(Qt 6.4): Accessible.ignored leaves an item's children in the accessibility tree, so the
// controls under a modal popup stay readable and pressable by a screen reader, while the pointer
// and the keyboard cannot reach them. Installs a window's accessible object that behaves as Qt's
// own, except that while a modal popup is open it lists only that popup and the popups over it:
// the page and every layer below leave the tree, and come back once the popup closes. Call it
// before the first window shows; a window keeps the object it was first given.
void installModalWindowAccessible();
