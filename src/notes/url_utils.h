// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QString>

#include <optional>

// True when the text starts with "http://" or "https://" (exact case).
bool isUrl(const QString& text);

// True when a link target is to be opened as a note of the notes tree rather than as an outside
// address. A web address is always outside, also when its path ends in ".md".
bool isLocalNoteLink(const QString& target);

// The note path that a note link (ending in ".md") names, relative to the folder of the selected
// note, or to the current folder when no note (or the memory view) is shown.
QString resolveNotePath(const QString& noteLink, const QString& currentFolderPath,
                        const std::optional<QString>& selectedNotePath);
