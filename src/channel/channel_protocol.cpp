#include "channel/channel_protocol.h"

namespace channel_protocol {

namespace {

Json idOrNull(std::optional<qint64> id) {
    return id ? Json(*id) : Json(nullptr);
}

// The deepest nesting of arrays and objects, counted outside strings. Stops counting once the
// limit is passed.
int nestingDepth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            if (deepest > kMaxNesting) {
                return deepest;
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

} // namespace

std::optional<Json> parseJsonText(const std::string& utf8) {
    if (nestingDepth(utf8) > kMaxNesting) {
        return std::nullopt;
    }
    Json parsed = Json::parse(utf8, nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

Json decodeFrame(const QString& text) {
    std::optional<Json> decoded = parseJsonText(json_reads::toUtf8(text));
    if (!decoded) {
        throw JsonTypeError("the frame is not JSON or is nested too deeply");
    }
    if (!decoded->is_object()) {
        throw JsonTypeError("the frame is not a JSON object");
    }
    return std::move(*decoded);
}

Json chatMessage(const QString& message, std::optional<qint64> conversationId) {
    Json json = Json::object();
    json["message"] = json_reads::toUtf8(message);
    json["conversation_id"] = idOrNull(conversationId);
    return json;
}

Json typedMessage(const QString& type, const Json& members) {
    Json json = Json::object();
    json["type"] = json_reads::toUtf8(type);
    for (const auto& [key, value] : members.items()) {
        json[key] = value;
    }
    return json;
}

Json toolApprovalResponse(const QString& toolCallId, bool approved,
                          std::optional<qint64> conversationId) {
    Json members = Json::object();
    members["tool_call_id"] = json_reads::toUtf8(toolCallId);
    members["approved"] = approved;
    members["conversation_id"] = idOrNull(conversationId);
    return typedMessage(QStringLiteral("tool_approval_response"), members);
}

Json cancelConversationRun(std::optional<qint64> conversationId) {
    Json members = Json::object();
    members["conversation_id"] = idOrNull(conversationId);
    return typedMessage(QStringLiteral("cancel_conversation_run"), members);
}

Json switchConversation(qint64 conversationId) {
    Json members = Json::object();
    members["conversation_id"] = conversationId;
    return typedMessage(QStringLiteral("switch_conversation"), members);
}

Json reloadConversation(qint64 conversationId) {
    Json members = Json::object();
    members["conversation_id"] = conversationId;
    return typedMessage(QStringLiteral("reload_conversation"), members);
}

QString encode(const Json& message) {
    return json_reads::compactJson(message);
}

} // namespace channel_protocol
