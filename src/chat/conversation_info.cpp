#include "chat/conversation_info.h"

#include "chat/json_type_error.h"

#include <limits>

namespace {

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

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
        info.name = QString::fromStdString(name->get<std::string>());
    } else {
        info.name = QStringLiteral("Conversation ") + QString::number(info.id);
    }

    if (const Json* createdAt = member(object, "created_at");
        createdAt && !createdAt->is_string()) {
        throw JsonTypeError("\"created_at\" is not a string");
    }

    if (const Json* unread = member(object, "unread")) {
        info.unread = readInteger(*unread, "unread");
    }
    return info;
}

QString ConversationInfo::shownName(const QString& name) {
    if (name.size() <= kShownNameLength) {
        return name;
    }
    qsizetype keep = kShownNameLength;
    if (name.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    return name.left(keep) + QStringLiteral("…");
}
