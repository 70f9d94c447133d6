// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QString>

#include <vector>

namespace devservice {

struct DemoNote {
    QString path;
    QString text;
};

// The notes a new user's folder starts with: one with tasks, one with relative and wiki links,
// one with front matter, in folders.
const std::vector<DemoNote>& demoNotes();

// The two memories a new user starts with.
const std::vector<QString>& demoMemories();

} // namespace devservice
