// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "chat/conversation_info.h"

#include "chat/json_type_error.h"

#include <algorithm>
#include <limits>

namespace {

// Treats an explicit null like an absent member, so callers test one pointer. It points into
// `object` and must not outlive it.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// The unsigned case goes first because `is_number_integer` is true for unsigned values too.
// 9223372036854775808 is one past the signed limit and throws here, where a plain cast would turn
// it negative.
qint64 readInteger(const Json& value, const char* key) {
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            throw JsonTypeError(std::string("\"") + key + "\" does not fit a 64-bit integer");
        }
        return static_cast<qint64>(unsignedValue);
    }
    if (!value.is_number_integer()) {
        throw JsonTypeError(std::string("\"") + key + "\" is not an integer");
    }
    return value.get<qint64>();
}

// Decodes no more of the name than it takes to fill the shown length: four bytes or more of
// UTF-8 per character and some more make sure that a cut sequence at the end is never kept.
QString shownName(const std::string& utf8) {
    constexpr qsizetype kMax = ConversationInfo::kMaxNameLength;
    const auto prefix = std::min(utf8.size(), static_cast<std::size_t>(kMax) * 4 + 4);
    const QString name = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(prefix));
    // A shortened prefix means that text was left out, so the name must then be cut. The limit
    // counts UTF-16 units, not bytes.
    if (name.size() <= kMax && prefix == utf8.size()) {
        return name;
    }
    qsizetype cut = kMax;
    // A character outside the basic plane takes two units. If its first half is unit 200, only 199
    // units are kept, since half a pair is not valid text.
    if (name.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return name.left(cut) + QChar(0x2026);
}

} // namespace

ConversationInfo ConversationInfo::fromJson(const Json& object) {
    if (!object.is_object()) {
        throw JsonTypeError("a conversation is not a JSON object");
    }
    const Json* id = member(object, "id");
    if (!id) {
        throw JsonTypeError("\"id\" is missing");
    }
    ConversationInfo info;
    info.id = readInteger(*id, "id");

    if (const Json* name = member(object, "name")) {
        if (!name->is_string()) {
            throw JsonTypeError("\"name\" is not a string");
        }
        info.name = shownName(name->get_ref<const std::string&>());
    } else {
        // With id 42 and no name this gives "Conversation 42". An empty string is a name and stays
        // empty.
        info.name = QStringLiteral("Conversation ") + QString::number(info.id);
    }

    // Only the type is checked; the value is not stored.
    if (const Json* createdAt = member(object, "created_at");
        createdAt && !createdAt->is_string()) {
        throw JsonTypeError("\"created_at\" is not a string");
    }

    if (const Json* unread = member(object, "unread")) {
        info.unread = readInteger(*unread, "unread");
    }
    return info;
}
