// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/chat_message.h"

#include <QString>

// One conversation of the conversation list.
struct ConversationInfo {
    // Longer names are cut here and end in an ellipsis: a name is shown on one line, and a huge
    // one would cost many times its size in the views.
    static constexpr qsizetype kMaxNameLength = 200;

    qint64 id = 0;
    QString name;
    qint64 unread = 0;

    // Reads the service's conversation object; throws JsonTypeError when a member has another
    // JSON type than allowed ("id" a required integer; "name" and "created_at" text or null;
    // "unread" an integer or null). A number with a fraction or an exponent is not an integer.
    // The name is cut to kMaxNameLength characters.
    static ConversationInfo fromJson(const Json& object);

    friend bool operator==(const ConversationInfo&, const ConversationInfo&) = default;
};
