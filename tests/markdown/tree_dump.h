// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "markdown/markdown_model.h"

#include <QString>

// A one-line picture of an element tree, for comparing trees and reading failures:
// P["a" *["b"]] is a paragraph of the text a and b in italics.
QString dumpInlines(const InlineList& inlines);
QString dumpBlocks(const BlockList& blocks);
