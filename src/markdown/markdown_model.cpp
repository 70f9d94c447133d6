// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "markdown/markdown_model.h"

BlockquoteElement::~BlockquoteElement() {
    // A quote nested a hundred thousand times deep must not take the stack with it: nested quotes
    // that nobody else holds hand their children over before they go.
    BlockList pending = std::move(children);
    while (!pending.empty()) {
        BlockPtr block = std::move(pending.back());
        pending.pop_back();
        if (block->kind() == Kind::blockquote && block.use_count() == 1) {
            auto& quote = const_cast<BlockquoteElement&>(as<BlockquoteElement>(*block));
            for (auto& child : quote.children)
                pending.push_back(std::move(child));
            quote.children.clear();
        }
    }
}

const std::shared_ptr<const HorizontalRuleElement>& HorizontalRuleElement::instance() {
    static const auto rule = std::make_shared<const HorizontalRuleElement>();
    return rule;
}
