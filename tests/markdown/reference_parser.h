// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "markdown/markdown_model.h"

#include <QString>

// The block and inline algorithms of the dialect transcribed step by step, with every search
// running to the end of the text and quotes parsed by recursion. Slow on purpose: it is what the
// fast parser is checked against.
namespace reference {

BlockList parse(const QString& text);
InlineList parseInline(const QString& text);

} // namespace reference
