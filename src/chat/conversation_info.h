#pragma once

#include "chat/chat_message.h"

#include <QString>

// One conversation of the conversation list.
struct ConversationInfo {
    qint64 id = 0;
    QString name;
    qint64 unread = 0;

    // Reads the service's conversation object; throws JsonTypeError when a member has another
    // JSON type than allowed ("id" a required integer; "name" and "created_at" text or null;
    // "unread" an integer or null). A number with a fraction or an exponent is not an integer.
    static ConversationInfo fromJson(const Json& object);

    // The name as the list and the title show it: a name of any length is the user's, but what
    // is laid out stops after this many characters.
    static constexpr qsizetype kShownNameLength = 200;
    static QString shownName(const QString& name);

    friend bool operator==(const ConversationInfo&, const ConversationInfo&) = default;
};
