// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/chat_message.h"
#include "chat/json_reads.h"
#include "chat/json_type_error.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// The messages of the live channel: one JSON object per text frame. Inbound members are read
// with the typed reads of json_reads; outbound messages are built here with their members in the
// order the service expects.
namespace channel_protocol {

// Frames nested deeper than this are refused as they are read: writing or copying a JSON value
// recurses once per level.
constexpr int kMaxNesting = 256;
// The largest inbound message that the channel takes; a larger one closes the channel, since
// buffering it would cost several times its size. A long conversation's history stays far below.
constexpr qint64 kMaxMessageBytes = 256 * 1024 * 1024;

// Takes the elements of a frame's top-level "history" array one at a time, as the frame is read,
// so that a huge history never exists as a whole document beside the records made of it.
class HistorySink {
public:
    virtual ~HistorySink() = default;
    // A top-level "history" member begins; like a repeated member of the decoded object, it
    // replaces what an earlier one gave.
    virtual void reset() = 0;
    virtual void entry(Json&& element) = 0;
};

// Decodes one inbound frame. Throws JsonTypeError when the text is not JSON, not an object, or
// nested too deeply. With a sink, the elements of a top-level "history" array go to it, and the
// result's "history" is an empty array.
Json decodeFrame(const QString& text, HistorySink* history = nullptr);
// The same for a frame's UTF-8 bytes, as the channel hands them on.
Json decodeUtf8Frame(QByteArrayView utf8, HistorySink* history = nullptr);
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
