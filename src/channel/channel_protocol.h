#pragma once

#include "chat/chat_message.h"
#include "chat/json_reads.h"
#include "chat/json_type_error.h"

#include <QString>

#include <optional>

// The messages of the live channel: one JSON object per text frame. Inbound members are read
// with the typed reads of json_reads; outbound messages are built here with their members in the
// order the service expects.
namespace channel_protocol {

// Frames nested deeper than this are refused before they are parsed: writing or copying a JSON
// value recurses once per level.
constexpr int kMaxNesting = 256;
// The longest frame that is read, in characters. A long conversation's history is the user's
// data and may be large, so only a frame past this generous bound is dropped.
constexpr qsizetype kMaxFrameChars = qsizetype{256} * 1024 * 1024;

// Decodes one inbound frame. Throws JsonTypeError when the text is not JSON, not an object, or
// nested too deeply.
Json decodeFrame(const QString& text);
// Any JSON value held in a text; none when the text is not JSON or is nested too deeply.
std::optional<Json> parseJsonText(const std::string& utf8);

// The user's chat message: exactly "message" and "conversation_id", no "type".
Json chatMessage(const QString& message, std::optional<qint64> conversationId);
// "type" first, then the given members in their order.
Json typedMessage(const QString& type, const Json& members = Json::object());
Json toolApprovalResponse(const QString& toolCallId, bool approved,
                          std::optional<qint64> conversationId);
Json cancelConversationRun(std::optional<qint64> conversationId);
Json switchConversation(qint64 conversationId);
Json reloadConversation(qint64 conversationId);

// The frame text of an outbound message: compact JSON.
QString encode(const Json& message);

} // namespace channel_protocol
