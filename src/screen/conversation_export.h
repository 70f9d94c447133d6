// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "chat/chat_message.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A conversation written out as one markdown file: its name as the title, then each entry from
// the oldest on under a heading with who it is and the service's time stamp, the messages'
// markdown as the service sent it, tool calls, tool results and approval requests as fenced
// blocks.
namespace conversation_export {

// `messages` newest first, as the store holds them.
QString markdown(const QString& conversationName,
                 const QList<std::shared_ptr<ChatMessage>>& messages);

// The file name offered for a conversation: its name without the characters that file systems
// refuse or that would name another folder, and ".md".
QString fileName(const QString& conversationName);

// Writes `text` to `path` whole or not at all; on failure, why, for the user.
std::optional<QString> write(const QString& path, const QString& text);

} // namespace conversation_export
