// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "channel/websocket_message_handler_service.h"

#include "channel/channel_protocol.h"
#include "chat/conversation_info.h"
#include "chat/conversation_service.h"
#include "chat/message_service.h"
#include "resilience/app_state_service.h"
#include "shell/logger.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace json_reads;

namespace {

// Turns the frames of the live channel into changes of the message list, the conversation list and
// the progress and connection state. A frame is decoded first, its history records being built
// while it is read; dispatch then filters it by conversation and hands it by "type" to a handler,
// and handleGenericMessage takes types without a branch of their own. A JsonTypeError thrown on
// the way ends in handleDecoded, which drops the frame, so handlers read and check members before
// they change state. The message list runs newest first: its front is the latest entry. Entries
// mostly enter it through addMessage, which does nothing while the screen is not mounted.
Q_LOGGING_CATEGORY(lcChannel, "tarvo.channel")

const QString kStreaming = QStringLiteral("assistant_streaming");
// Marks a tool_request that completes an entry begun by tool_build_start. What follows the prefix
// is the build's message_id: "ui_tool_req_abc" leads handleToolRequest to the entry recorded under
// "abc".
const QString kToolRequestPrefix = QStringLiteral("ui_tool_req_");

// Types that are never dropped for belonging to another conversation.
bool bypassesConversationFilter(const QString& type) {
    // load_history has to pass because it is what changes the current conversation, and
    // conversation_activity because it has an effect only for a conversation that is not the
    // current one.
    return type == QLatin1String("load_history") ||
           type == QLatin1String("conversations_updated") || type == QLatin1String("ping") ||
           type == QLatin1String("conversation_activity") ||
           type == QLatin1String("conversation_status");
}

std::shared_ptr<ChatMessage> makeEntry(ChatMessageFields fields) {
    return std::make_shared<ChatMessage>(std::move(fields));
}

// One entry of a conversation's history as the message list holds it, with a fresh id.
std::shared_ptr<ChatMessage> historyRecord(Json& item) {
    if (!item.is_object()) {
        throw JsonTypeError("a history entry is not an object");
    }
    QString text = readTextForm(item, "text").value_or(QString());
    // Text decoded from UTF-8 may hold more room than characters; a long history keeps every one.
    text.squeeze();
    const bool isUser = readBool(item, "isUser").value_or(false);
    const std::optional<QString> kind = readTextForm(item, "type");
    // Only the presence is kept here, since the object itself is moved out of the item further
    // down.
    const bool hasToolInfo = readObject(item, "toolInfo") != nullptr;
    std::optional<QString> timestamp = readTextForm(item, "timestamp");
    QString type = QStringLiteral("assistant");
    // isUser wins over the item's own type: isUser true with type "tool_result" gives "user".
    // Otherwise a missing type or "text" gives "assistant", and any other type is taken as it
    // stands.
    if (isUser) {
        type = QStringLiteral("user");
    } else if (kind && *kind != QLatin1String("text")) {
        type = *kind;
    }
    // The tool data is moved, not copied, which is why the item comes in as a non-const reference;
    // its "toolInfo" must not be read after this.
    return makeEntry({.isUser = isUser,
                      .type = std::move(type),
                      .freshId = true,
                      .toolInfo = hasToolInfo ? std::optional<Json>(std::move(item["toolInfo"]))
                                              : std::optional<Json>(),
                      .text = std::move(text),
                      .timestamp = std::move(timestamp)});
}

// Tells whether the decoded frame is the one type whose history records are used. A missing or
// non-string "type" answers false instead of throwing, leaving the reading of it to dispatch.
bool isLoadHistory(const Json& data) {
    const Json* type = member(data, "type");
    return type && type->is_string() && type->get_ref<const std::string&>() == "load_history";
}

// A member that has no null form: when it is there at all, it must be a string.
std::optional<QString> readPresentString(const Json& data, std::string_view key) {
    // find also yields a member whose value is null, so "response": null throws and drops the
    // frame, while an absent "response" gives none and lets handleGenericMessage try its next
    // case.
    const auto found = data.find(key);
    if (found == data.end()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        throw JsonTypeError("\"" + std::string(key) + "\" is not a string");
    }
    return toQString(found->get_ref<const std::string&>());
}

} // namespace

WebSocketMessageHandlerService::WebSocketMessageHandlerService(
    MessageService& messageService, ConversationService& conversationService,
    ConnectionStateService& connectionState, AppStateService& appState, QObject* parent)
    : QObject(parent)
    , messageService_(messageService)
    , conversationService_(conversationService)
    , connectionState_(connectionState)
    , appState_(appState) {}

bool WebSocketMessageHandlerService::isScreenMounted() const {
    return connectionState_.isScreenMounted;
}

// Adds one entry and asks for a redraw. While the screen is not mounted the entry is discarded,
// not queued, though state that the calling handler changed stays changed.
void WebSocketMessageHandlerService::addMessage(std::shared_ptr<ChatMessage> message) {
    if (!isScreenMounted()) {
        return;
    }
    messageService_.addMessage(std::move(message));
    redraw();
}

void WebSocketMessageHandlerService::finalizeStreamingMessage() {
    if (!isScreenMounted()) {
        return;
    }
    messageService_.finalizeStreamingMessage();
    redraw();
}

// Recognises the status entries by their "info" type and by English words in their text,
// case-sensitively, so a change of those texts elsewhere has to be matched here.
void WebSocketMessageHandlerService::removeConnectionStatusMessages() {
    if (!isScreenMounted()) {
        return;
    }
    messageService_.messages.removeIf([](const std::shared_ptr<ChatMessage>& message) {
        return message->type() == QLatin1String("info") &&
               (message->text().contains(QLatin1String("Connecting...")) ||
                message->text().contains(QLatin1String("Reconnected")));
    });
    redraw();
}

// The records of a frame's history, made while the frame is read, each entry's document released
// once its record exists. A malformed entry is remembered and fails the frame only if it turns
// out to be a "load_history".
class WebSocketMessageHandlerService::HistoryRecords : public channel_protocol::HistorySink {
public:
    void reset() override {
        // Set even when the array turns out empty, so handleDecoded learns that the member existed
        // and not merely that it had entries.
        seen = true;
        records = {};
        // An earlier "history" member's failure goes with its records; only the last repeated
        // member counts.
        error.reset();
    }

    void entry(Json&& element) override {
        // After the first malformed entry the rest are skipped, since a load_history frame will be
        // refused as a whole.
        if (error) {
            return;
        }
        // Catching here lets the decoder read on to the end. The frame's type may come after its
        // history, and for another type the shape of these elements does not matter.
        try {
            records.push_back(historyRecord(element));
        } catch (const JsonTypeError& failure) {
            error = failure.what();
            records = {};
        }
    }

    bool seen = false;
    // Oldest first, as the service sends them.
    QList<std::shared_ptr<ChatMessage>> records;
    // The text of the first failure, thrown again by handleLoadHistory.
    std::optional<std::string> error;
};

// Passes the decoding as a function because handleDecoded may need to run it twice on the same
// text.
void WebSocketMessageHandlerService::handleMessage(const QString& text) {
    handleDecoded(
        [&text](HistoryRecords* history) { return channel_protocol::decodeFrame(text, history); });
}

// The view does not own its bytes, so they must stay valid until this call returns; a second
// decoding may read them again.
void WebSocketMessageHandlerService::handleUtf8Message(QByteArrayView utf8) {
    handleDecoded([utf8](HistoryRecords* history) {
        return channel_protocol::decodeUtf8Frame(utf8, history);
    });
}

// Decodes and dispatches one frame, and is where failures stop: any std::exception from decoding
// or from a handler is logged and the frame abandoned. Changes a handler made before throwing are
// not rolled back.
void WebSocketMessageHandlerService::handleDecoded(
    const std::function<Json(HistoryRecords*)>& decode) {
    try {
        HistoryRecords history;
        Json data = decode(&history);
        // Checked only after decoding, since members come in any order and "type" may follow
        // "history".
        if (history.seen && !isLoadHistory(data)) {
            // Another type with a "history" member: read again whole, as any other frame.
            history = HistoryRecords();
            // Without a sink the array stays in the document, so handleGenericMessage can show the
            // frame complete if it has to report it as unexpected.
            data = decode(nullptr);
        }
        dispatch(data, history);
    } catch (const std::exception& error) {
        qCWarning(lcChannel) << "Dropped a channel frame:" << error.what();
    }
}

void WebSocketMessageHandlerService::dispatch(const Json& data, HistoryRecords& history) {
    const std::optional<QString> type = readString(data, "type");
    const std::optional<qint64> conversationId = readInteger(data, "conversation_id");

    // A frame is dropped only when both ids are known and differ: with conversation 7 open, one
    // for 9 is dropped, while one without an id passes, as does every frame when no conversation
    // is current. A frame without a type is filtered too.
    if (!type || !bypassesConversationFilter(*type)) {
        const auto& current = conversationService_.currentConversationId;
        if (conversationId && current && *conversationId != *current) {
            return;
        }
    }

    if (!type) {
        handleGenericMessage(data, type);
        return;
    }
    const QString& t = *type;
    auto& connection = connectionState_;
    if (t == QLatin1String("load_history")) {
        handleLoadHistory(data, history);
    } else if (t == QLatin1String("user_message_received")) {
        handleUserMessageReceived(data);
    } else if (t == QLatin1String("message_start")) {
        handleMessageStart(data);
    } else if (t == QLatin1String("message_delta")) {
        handleMessageDelta(data);
    } else if (t == QLatin1String("message_end")) {
        handleMessageEnd(data);
    } else if (t == QLatin1String("rate_limit_retry")) {
        connection.handleRateLimitRetry(data, appState_.timerService);
    } else if (t == QLatin1String("server_error_retry")) {
        connection.handleServerErrorRetry(data);
    } else if (t == QLatin1String("message_error")) {
        connection.handleMessageError(data, messageService_);
    } else if (t == QLatin1String("credit_balance_error")) {
        connection.handleCreditBalanceError(data, messageService_);
    } else if (t == QLatin1String("tool_build_start")) {
        handleToolBuildStart(data);
    } else if (t == QLatin1String("tool_build_delta")) {
        handleToolBuildDelta(data);
    } else if (t == QLatin1String("tool_exec_start")) {
        handleToolExecStart(data);
    } else if (t == QLatin1String("tool_approval_request")) {
        handleToolApprovalRequest(data);
    } else if (t == QLatin1String("tool_approval_response")) {
        handleToolApprovalResponse(data);
    } else if (t == QLatin1String("conversations_updated")) {
        handleConversationsUpdated(data);
    } else if (t == QLatin1String("conversation_activity")) {
        handleConversationActivity(data);
    } else if (t == QLatin1String("conversation_status")) {
        handleConversationStatus(data);
    } else if (t == QLatin1String("ping")) {
        // Ignored on purpose: without this branch a ping would fall through to
        // handleGenericMessage and appear in the list as an unexpected message.
        return;
    } else {
        handleGenericMessage(data, type);
    }
}

// Replaces the whole message list with the frame's records and makes its conversation the current
// one. The checks come first; after them the old list, tool state, streaming state and error flags
// are all given up together.
void WebSocketMessageHandlerService::handleLoadHistory(const Json& data, HistoryRecords& history) {
    const std::optional<qint64> conversationId = readInteger(data, "conversation_id");
    // Called for its type check alone: the elements went to the sink, so the array left in the
    // data is empty.
    readArray(data, "history");
    // Every entry was read before the list changes, so a malformed history changes nothing.
    if (history.error) {
        throw JsonTypeError(*history.error);
    }
    QList<std::shared_ptr<ChatMessage>> built = std::move(history.records);
    // The records arrive oldest first and the list runs newest first, so [m1, m2, m3] becomes [m3,
    // m2, m1].
    std::reverse(built.begin(), built.end());

    redraw();
    messageService_.clearMessages();
    messageService_.messages = std::move(built);

    // From here on dispatch filters against this id. A history without an id leaves no current
    // conversation, and then nothing is filtered.
    conversationService_.currentConversationId = conversationId;
    conversationService_.isLoadingHistory = false;
    if (conversationId) {
        conversationService_.markConversationRead(*conversationId);
    }
    // Has to follow the installation of the new list, since it searches the list as it stands.
    removeConnectionStatusMessages();
    // Tool and streaming state refers to entries that were just replaced; the new records have
    // fresh ids that it cannot name.
    messageService_.clearToolState();
    messageService_.clearStreamingState();
    connectionState_.isRateLimited = false;
    connectionState_.rateLimitRetryTime.reset();
    connectionState_.hasServerError = false;
    connectionState_.serverErrorMessage.clear();
}

void WebSocketMessageHandlerService::handleUserMessageReceived(const Json& data) {
    std::optional<QString> timestamp = readString(data, "timestamp");
    const std::optional<QString> message = readString(data, "message");
    auto& messages = messageService_.messages;
    // An untimed user entry at the front is taken to be the message now confirmed, so it gets the
    // timestamp and no second entry is added. The match rests on position and missing timestamp;
    // the texts are not compared.
    if (!messages.isEmpty() && messages.front()->isUser() && !messages.front()->timestamp()) {
        redraw();
        messages.front()->setTimestamp(std::move(timestamp));
        return;
    }
    // With no entry to stamp and no text to show, there is nothing to add.
    if (!message || message->isEmpty()) {
        return;
    }
    addMessage(makeEntry(
        {.isUser = true, .type = "user", .text = *message, .timestamp = std::move(timestamp)}));
}

void WebSocketMessageHandlerService::handleMessageStart(const Json& data) {
    std::optional<QString> messageId = readString(data, "message_id");
    std::optional<QString> timestamp = readString(data, "timestamp");
    // The earlier stream must be closed before its id and text are overwritten below, as they
    // still describe the earlier entry.
    if (messageService_.streamingMessageId) {
        AppLogger::warning(
            QStringLiteral("New message_start received before previous stream ended."));
        finalizeStreamingMessage();
    }
    redraw();
    messageService_.streamingMessageId = std::move(messageId);
    // Emptied together with the creation of an empty entry, so both lengths start at 0 and the
    // first delta finds them in step.
    messageService_.streamingText.clear();
    messageService_.messages.prepend(makeEntry({.isUser = false,
                                                .type = kStreaming,
                                                .text = QString(),
                                                .timestamp = std::move(timestamp)}));
}

void WebSocketMessageHandlerService::handleMessageDelta(const Json& data) {
    // Checked before anything changes, so a delta of the wrong type leaves both texts as they
    // were. A missing delta is accepted and adds nothing.
    const Json* delta = member(data, "delta");
    if (delta && !delta->is_string()) {
        throw JsonTypeError("\"delta\" is not a string");
    }
    // A message the user sent while the reply streams sits above it; the reply goes on filling
    // its own entry.
    ChatMessage* entry = messageService_.streamingEntry();
    if (!entry) {
        AppLogger::warning(
            QStringLiteral("Received message_delta without an active streaming message."));
        return;
    }
    redraw();
    // Both texts grow by the piece alone; the entry is rewritten whole only when it was not the
    // one that the stream has been filling, which its length tells.
    const bool inStep = entry->text().size() == messageService_.streamingText.size();
    // The lengths were compared before either text grew. With both at 3, a piece of 2 is appended
    // to each, giving 5 and 5. With the entry at 0 and the stream at 5, the stream grows to 7 and
    // the entry is then set to all 7.
    if (delta) {
        const std::string& piece = delta->get_ref<const std::string&>();
        const QString text = toQString(piece);
        messageService_.streamingText.append(text);
        if (inStep) {
            entry->appendText(text);
            return;
        }
    }
    if (!inStep) {
        entry->setText(messageService_.streamingText);
    }
}

// Closes the stream: the entry becomes an ordinary "assistant" message with its token usage, and
// processing ends. The progress flags are cleared even when no streaming entry is found.
void WebSocketMessageHandlerService::handleMessageEnd(const Json& data) {
    const Json* tokenUsage = readObject(data, "token_usage");
    if (tokenUsage) {
        // These two reads only check the types; the counts themselves stay in the object that is
        // stored. They run first so that malformed usage is refused before the entry is touched.
        readInteger(*tokenUsage, "new_tokens");
        readInteger(*tokenUsage, "cache_read_tokens");
    }
    // Looked up while the stream is still open, ahead of finalizeStreamingMessage.
    if (ChatMessage* entry = messageService_.streamingEntry()) {
        redraw();
        entry->setType(QStringLiteral("assistant"));
        entry->setTokenUsage(tokenUsage ? std::optional<Json>(*tokenUsage) : std::optional<Json>());
    }
    finalizeStreamingMessage();
    redraw();
    auto& progress = appState_.progressState;
    progress.isProcessing = false;
    progress.isCancelling = false;
}

void WebSocketMessageHandlerService::handleConversationsUpdated(const Json& data) {
    const std::optional<QString> action = readString(data, "action");
    const Json* conversation = readObject(data, "conversation");
    if (!conversation) {
        return;
    }
    // Decoded before any change, so a malformed conversation leaves the list alone.
    const ConversationInfo info = ConversationInfo::fromJson(*conversation);
    redraw();
    auto& store = conversationService_;
    const auto sameId = [&info](const ConversationInfo& c) { return c.id == info.id; };
    if (action == QLatin1String("created")) {
        // A repeated "created" for a listed id is ignored, which keeps ids from appearing twice.
        if (std::none_of(store.conversations.cbegin(), store.conversations.cend(), sameId)) {
            QList<ConversationInfo> list;
            list.reserve(store.conversations.size() + 1);
            list.push_back(info);
            list.append(store.conversations);
            store.conversations = std::move(list);
            // An existing count is kept, because a conversation_activity frame may have counted
            // unread messages before the conversation was listed.
            if (!store.unreadCounts.contains(info.id)) {
                store.unreadCounts.insert(info.id, 0);
            }
        }
    } else if (action == QLatin1String("renamed")) {
        const auto found =
            std::find_if(store.conversations.begin(), store.conversations.end(), sameId);
        // The whole record is replaced, not just its title, and a conversation that is not listed
        // is ignored.
        if (found != store.conversations.end()) {
            *found = info;
        }
    }
}

void WebSocketMessageHandlerService::handleConversationActivity(const Json& data) {
    const std::optional<qint64> conversationId = readInteger(data, "conversation_id");
    if (!conversationId) {
        return;
    }
    // Activity in the open conversation is not unread. When none is open the comparison also
    // differs, so the activity counts.
    if (conversationService_.currentConversationId != conversationId) {
        redraw();
        conversationService_.incrementUnread(*conversationId);
    }
}

void WebSocketMessageHandlerService::handleConversationStatus(const Json& data) {
    const bool isProcessing = readBool(data, "is_processing").value_or(false);
    redraw();
    auto& progress = appState_.progressState;
    progress.isProcessing = isProcessing;
    // A pending cancellation is over only once processing has stopped; a status that still reports
    // processing leaves the flag set.
    if (!isProcessing && progress.isCancelling) {
        progress.isCancelling = false;
    }
}

// Builds an entry for types without their own branch in dispatch, trying the known types, then
// "response", then "error", and falling back to an error entry that shows the raw JSON. A frame
// without a type can match only "response" or the fallback.
void WebSocketMessageHandlerService::handleGenericMessage(const Json& data,
                                                          const std::optional<QString>& type) {
    std::shared_ptr<ChatMessage> entry;
    if (type == QLatin1String("tool_request")) {
        entry = handleToolRequest(data);
        // None means that handleToolRequest has already updated an entry in place. Without the
        // return, the fallback below would report the frame as unexpected.
        if (!entry) {
            return;
        }
    } else if (type == QLatin1String("tool_result")) {
        entry = handleToolResult(data);
    } else if (type == QLatin1String("error")) {
        const QString text =
            readTextForm(data, "error").value_or(QStringLiteral("Unknown server error"));
        std::optional<QString> timestamp = readString(data, "timestamp");
        redraw();
        connectionState_.hasServerError = true;
        connectionState_.serverErrorMessage = text;
        // A server error ends the running work: no stream is active, no tool call is awaited and
        // processing stops.
        messageService_.streamingMessageId.reset();
        messageService_.pendingToolCallIds.clear();
        appState_.progressState.isProcessing = false;
        entry = makeEntry(
            {.isUser = false, .type = "error", .text = text, .timestamp = std::move(timestamp)});
    } else if (const auto response = readPresentString(data, "response")) {
        entry = makeEntry({.isUser = false,
                           .type = "assistant",
                           .text = *response,
                           .timestamp = readString(data, "timestamp")});
    } else if (type) {
        // An unknown type carrying an "error" text is shown as an error entry only; unlike the
        // "error" type, it changes no connection or progress state.
        if (const auto error = readPresentString(data, "error")) {
            entry = makeEntry({.isUser = false,
                               .type = "error",
                               .text = *error,
                               .timestamp = readString(data, "timestamp")});
        }
    }
    if (!entry) {
        const QString json = compactJson(data);
        // The log gets an excerpt, whereas the list entry below carries the JSON in full.
        AppLogger::warning(QStringLiteral("Received unexpected message structure: ") +
                           AppLogger::excerpt(json));
        entry = makeEntry({.isUser = false,
                           .type = "error",
                           .text = QStringLiteral("Received unexpected message: ") + json});
    }
    addMessage(std::move(entry));
}

void WebSocketMessageHandlerService::handleToolBuildStart(const Json& data) {
    const std::optional<QString> messageId = readString(data, "message_id");
    const Json* tools = readArray(data, "tools");

    // Tool maps and ids are gathered in locals first, so a malformed call throws before the
    // pending ids are replaced.
    Json toolMaps = Json::array();
    QList<QString> callIds;
    if (tools) {
        for (const Json& call : *tools) {
            if (!call.is_object()) {
                throw JsonTypeError("a tool call is not an object");
            }
            const std::optional<QString> id = readString(call, "id");
            // A call without a usable id is still shown in the entry but is not awaited as
            // pending.
            if (id && !id->isEmpty()) {
                callIds.push_back(*id);
            }
            Json map = Json::object();
            // The key is tested first because reading an absent key from a const JSON object is
            // not allowed; an absent id or tool is stored as null.
            map["id"] = call.contains("id") ? call["id"] : Json(nullptr);
            map["tool"] = call.contains("tool") ? call["tool"] : Json(nullptr);
            const Json* arguments = member(call, "arguments");
            // Starts as an empty string when there are no arguments, so that handleToolBuildDelta
            // can append to it.
            map["input"] = arguments ? *arguments : Json("");
            toolMaps.push_back(std::move(map));
        }
    }

    redraw();
    // The new build's ids replace the earlier ones instead of joining them.
    messageService_.pendingToolCallIds.clear();
    for (const QString& id : std::as_const(callIds)) {
        messageService_.pendingToolCallIds.insert(id);
    }
    Json toolInfo = Json::object();
    toolInfo["tools"] = std::move(toolMaps);
    auto entry = makeEntry(
        {.isUser = false, .type = "tool_request", .toolInfo = std::move(toolInfo), .text = ""});
    // The shared pointer is copied in, not moved, because the entry's id is needed just below.
    addMessage(entry);
    if (messageId && entry->id()) {
        // Links the build to its entry: handleToolBuildDelta looks it up by message_id, and
        // handleToolRequest by the id behind its prefix.
        messageService_.toolMessageIds.insert(*messageId, *entry->id());
    }
}

// Appends a piece of argument text to one tool of an entry made by tool_build_start. A delta whose
// build is unknown, or whose entry is no longer listed, is ignored.
void WebSocketMessageHandlerService::handleToolBuildDelta(const Json& data) {
    const std::optional<QString> messageId = readString(data, "message_id");
    const std::optional<QString> toolId = readString(data, "tool_id");
    const Json* argumentsDelta = member(data, "arguments_delta");
    if (argumentsDelta && !argumentsDelta->is_string()) {
        throw JsonTypeError("\"arguments_delta\" is not a string");
    }
    if (!messageId) {
        return;
    }
    const auto recorded = messageService_.toolMessageIds.constFind(*messageId);
    if (recorded == messageService_.toolMessageIds.cend()) {
        return;
    }
    const auto entry = findById(*recorded);
    if (!entry) {
        return;
    }
    const std::string wantedId = toolId ? toUtf8(*toolId) : std::string();
    // Without a tool_id the first object in the list matches; with one, only a tool whose string
    // "id" is equal does.
    const auto matches = [&](const Json& tool) {
        if (!tool.is_object()) {
            return false;
        }
        if (!toolId) {
            return true;
        }
        const auto id = tool.find("id");
        return id != tool.end() && id->is_string() && id->get_ref<const std::string&>() == wantedId;
    };
    const Json* tools = entry->toolInfo() ? member(*entry->toolInfo(), "tools") : nullptr;
    // The match is established before updateToolInfo, so the find_if inside it always lands on an
    // element and may be dereferenced without an end check.
    if (tools && tools->is_array() && std::any_of(tools->begin(), tools->end(), matches)) {
        entry->updateToolInfo([&](Json& info) {
            Json& list = info["tools"];
            Json& tool = *std::find_if(list.begin(), list.end(), matches);
            Json& input = tool["input"];
            // Pieces can only be appended to text, so null becomes an empty string and any other
            // value its JSON form. From "" the pieces {"a": and 1} add up to {"a":1}, which is
            // text until the finished tool_request replaces it.
            if (!input.is_string()) {
                input = input.is_null() ? std::string() : input.dump();
            }
            if (argumentsDelta) {
                input.get_ref<std::string&>() += argumentsDelta->get_ref<const std::string&>();
            }
        });
    }
    redraw();
}

void WebSocketMessageHandlerService::handleToolExecStart(const Json&) {
    redraw();
    appState_.progressState.isProcessing = true;
}

void WebSocketMessageHandlerService::handleToolApprovalRequest(const Json& data) {
    const std::optional<QString> toolCallId = readString(data, "tool_call_id");
    const std::optional<QString> toolName = readString(data, "tool_name");
    const Json* arguments = readObject(data, "arguments");
    std::optional<QString> timestamp = readString(data, "timestamp");
    // The id, the name and the arguments are all required; without any one of them no approval
    // entry is shown.
    if (!toolCallId || !toolName || !arguments) {
        return;
    }
    Json approvalData = Json::object();
    approvalData["tool_call_id"] = toUtf8(*toolCallId);
    approvalData["tool_name"] = toUtf8(*toolName);
    approvalData["arguments"] = *arguments;
    addMessage(makeEntry({.isUser = false,
                          .type = "tool_approval_request",
                          .approvalData = std::move(approvalData),
                          .text = QStringLiteral("Tool approval needed for ") + *toolName,
                          .timestamp = std::move(timestamp)}));
}

// Only logs the decision; neither the message list nor the pending calls change.
void WebSocketMessageHandlerService::handleToolApprovalResponse(const Json& data) {
    const std::optional<QString> toolCallId = readString(data, "tool_call_id");
    const std::optional<bool> approved = readBool(data, "approved");
    if (!toolCallId || !approved) {
        return;
    }
    AppLogger::info(QStringLiteral("Tool approval ") +
                    (*approved ? QStringLiteral("approved") : QStringLiteral("rejected")) +
                    QStringLiteral(" for call ") + AppLogger::excerpt(*toolCallId));
}

// Returns a new entry for the caller to add, or null when the request completed an entry begun by
// tool_build_start, which is updated in place so the tool does not appear twice.
std::shared_ptr<ChatMessage> WebSocketMessageHandlerService::handleToolRequest(const Json& data) {
    const std::optional<QString> messageId = readString(data, "message_id");
    std::shared_ptr<ChatMessage> existing;
    if (messageId && messageId->startsWith(kToolRequestPrefix)) {
        const QString buildId = messageId->mid(kToolRequestPrefix.size());
        const auto recorded = messageService_.toolMessageIds.constFind(buildId);
        if (recorded != messageService_.toolMessageIds.cend()) {
            existing = findById(*recorded);
        }
    }
    if (existing) {
        const Json* toolInfo = readObject(data, "toolInfo");
        const std::optional<QString> text = readTextForm(data, "message");
        redraw();
        // Replaces the tool data gathered from deltas; a request without "toolInfo" clears it. The
        // text below, in contrast, is kept when the request brings none.
        existing->setToolInfo(toolInfo ? std::optional<Json>(*toolInfo) : std::optional<Json>());
        if (text) {
            existing->setText(*text);
        }
        redraw();
        appState_.progressState.isProcessing = true;
        return nullptr;
    }
    const QString text =
        readString(data, "message").value_or(QStringLiteral("Tool request initiated"));
    const Json* toolInfo = readObject(data, "toolInfo");
    auto entry =
        makeEntry({.isUser = false,
                   .type = "tool_request",
                   .toolInfo = toolInfo ? std::optional<Json>(*toolInfo) : std::optional<Json>(),
                   .text = text,
                   .timestamp = readString(data, "timestamp")});
    redraw();
    appState_.progressState.isProcessing = true;
    return entry;
}

// Builds the result's entry and takes its call off the pending ones. The caller adds the entry.
std::shared_ptr<ChatMessage> WebSocketMessageHandlerService::handleToolResult(const Json& data) {
    QString resultText = QStringLiteral("null");
    if (const Json* result = member(data, "result")) {
        resultText = textForm(*result);
        // A string result may itself hold JSON: {"a":1} is then shown indented by two spaces,
        // while text that does not parse is shown as it came.
        if (result->is_string()) {
            if (const auto parsed =
                    channel_protocol::parseJsonText(result->get_ref<const std::string&>())) {
                // The replace handler substitutes invalid UTF-8; the default one would throw and
                // lose the whole result.
                resultText = toQString(parsed->dump(2, ' ', false, Json::error_handler_t::replace));
            }
        }
    }
    const std::optional<QString> toolCallId = readString(data, "tool_call_id");
    // Checks the type only; the value is copied into the tool data below, with null standing for
    // an absent member.
    readBool(data, "is_error");
    std::optional<QString> timestamp = readString(data, "timestamp");
    Json toolInfo = Json::object();
    toolInfo["tool"] = data.contains("tool") ? data["tool"] : Json(nullptr);
    toolInfo["is_error"] = data.contains("is_error") ? data["is_error"] : Json(nullptr);
    if (toolCallId) {
        redraw();
        messageService_.pendingToolCallIds.remove(*toolCallId);
    }
    return makeEntry({.isUser = false,
                      .type = "tool_result",
                      .toolInfo = std::move(toolInfo),
                      .text = resultText,
                      .timestamp = std::move(timestamp)});
}

// Searches from the newest entry and gives null when the id is no longer listed, so callers must
// test for it. The shared pointer keeps the entry alive even if the list changes.
std::shared_ptr<ChatMessage> WebSocketMessageHandlerService::findById(const QString& id) const {
    const auto& messages = messageService_.messages;
    const auto found = std::find_if(messages.cbegin(), messages.cend(),
                                    [&id](const auto& m) { return m->hasId(id); });
    return found == messages.cend() ? nullptr : *found;
}
