// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Well-formed frames of every type: the input picks each frame's type, which members it carries
// and their values, most of the time of the type the member expects and otherwise of any JSON
// type (a fraction for an integer, an object for a text, and so on). Now and then a frame is cut
// short, and the clock moves on so that the rate-limit countdown runs.

#include "dispatcher_harness.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns fuzzer bytes into a sequence of JSON frames and clock steps for one DispatcherHarness. The
// entry point's loop and FrameBuilder draw from the same FuzzedDataProvider, so the order of the
// draws decides what an input means. frame() picks a type and member names, memberValue() maps a
// name to a shape and recurses through objectOf() and arrayOf() with a growing depth, and
// anyValue() stops that recursion. The finished object is dumped to text and fed to the harness,
// which checks the stores after each step and aborts on a broken rule.
struct TypeMembers {
    const char* type;
    // Empty for ping, so a reader has to test for that before drawing an index.
    std::vector<const char*> members;
};

// The inbound types in the order the dispatcher tests them, with the members each one reads.
const std::vector<TypeMembers> kTypes = {
    {"load_history", {"conversation_id", "history"}},
    {"user_message_received", {"conversation_id", "message", "timestamp"}},
    {"message_start", {"conversation_id", "message_id", "timestamp"}},
    {"message_delta", {"conversation_id", "delta", "message_id"}},
    {"message_end", {"conversation_id", "token_usage"}},
    {"rate_limit_retry",
     {"conversation_id", "attempt", "max_attempts", "retry_delay_seconds", "error_message"}},
    {"server_error_retry", {"conversation_id", "error_message"}},
    {"message_error", {"conversation_id", "error_message", "timestamp"}},
    {"credit_balance_error", {"conversation_id", "error_message", "timestamp"}},
    {"tool_build_start", {"conversation_id", "message_id", "tools"}},
    {"tool_build_delta", {"conversation_id", "message_id", "tool_id", "arguments_delta"}},
    {"tool_exec_start", {"conversation_id"}},
    {"tool_approval_request",
     {"conversation_id", "tool_call_id", "tool_name", "arguments", "timestamp"}},
    {"tool_approval_response", {"conversation_id", "tool_call_id", "approved"}},
    {"conversations_updated", {"action", "conversation"}},
    {"conversation_activity", {"conversation_id"}},
    {"conversation_status", {"conversation_id", "is_processing"}},
    {"ping", {}},
    {"tool_request", {"conversation_id", "message_id", "message", "toolInfo", "timestamp"}},
    {"tool_result", {"conversation_id", "result", "tool_call_id", "tool", "is_error", "timestamp"}},
    {"error", {"conversation_id", "error", "timestamp"}},
    // A type the dispatcher does not name; frames without a type read the same members.
    {"assistant_reply", {"conversation_id", "response", "error", "timestamp"}},
};

// Shared by frame() and anyValue(), so that a type also meets members it does not read. "type" is
// listed too: when frame() draws it, the value overwrites the type already set.
const std::array kAnyMember = {
    "type",   "conversation_id", "history",  "message", "timestamp",   "message_id",
    "delta",  "token_usage",     "tools",    "tool_id", "response",    "arguments_delta",
    "result", "tool_call_id",    "approved", "error",   "conversation"};

// Texts that steer the handlers: tool ids that match, the completion prefix, kinds, the
// connection notices, JSON held in a text, and non-ASCII text.
const std::array kTexts = {"",
                           "A",
                           "B",
                           "b1",
                           "ui_tool_req_b1",
                           "ui_tool_req_",
                           "created",
                           "renamed",
                           "user",
                           "assistant",
                           "assistant_streaming",
                           "text",
                           "info",
                           "tool_request",
                           "compressed_context",
                           "Reconnected successfully!",
                           "Connecting...",
                           "{\"path\": \"/a\", \"n\": [1, 2.5, null]}",
                           "[1, {\"a\": {}}]",
                           "{\"open\": ",
                           "null",
                           "2024-03-07T14:05:09Z",
                           "Sätze und Wörter",
                           "שלום עולם",
                           "\xF0\x9F\x98\x80 emoji"};

// Holds nothing but the provider, so one frame affects the next only through the bytes it has used
// up.
class FrameBuilder {
public:
    explicit FrameBuilder(FuzzedDataProvider& in)
        : in_(in) {}

    Json frame() {
        Json json = Json::object();
        // With the 22 rows of kTypes the range is 0 to 24: 0 to 21 name a row, 22 leaves the type
        // out, 23 makes it null and 24 gives it any value. Adding or moving a row makes the same
        // input bytes build other frames.
        const auto choice = in_.ConsumeIntegralInRange<std::size_t>(0, kTypes.size() + 2);
        // The three choices without a row keep these members, so the row for the unnamed type has
        // to stay last in kTypes.
        const std::vector<const char*>* members = &kTypes.back().members;
        if (choice < kTypes.size()) {
            json["type"] = kTypes[choice].type;
            members = &kTypes[choice].members;
        } else if (choice == kTypes.size() + 1) {
            json["type"] = nullptr;
        } else if (choice == kTypes.size() + 2) {
            json["type"] = anyValue(1);
        }
        // An upper bound on the members: a name drawn twice is assigned twice, and the later value
        // wins.
        const int count = in_.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < count; ++i) {
            // The emptiness test comes first because pick() and the index range both compute
            // size() - 1, which wraps around for an empty list.
            const char* name =
                !members->empty() && in_.ConsumeBool()
                    ? (*members)[in_.ConsumeIntegralInRange<std::size_t>(0, members->size() - 1)]
                    : pick(kAnyMember);
            json[name] = memberValue(name, 0);
        }
        return json;
    }

private:
    template <typename List> const char* pick(const List& list) {
        return list[in_.ConsumeIntegralInRange<std::size_t>(0, list.size() - 1)];
    }

    // One text in four is up to 40 raw bytes from the input, which need not be valid UTF-8; the
    // others come from kTexts. The result also serves as an object key in anyValue().
    std::string text() {
        if (in_.ConsumeIntegralInRange(0, 3) == 0) {
            return in_.ConsumeRandomLengthString(40);
        }
        return pick(kTexts);
    }

    // Half of the draws (4 to 7) give a small number from -1 to 4, a range that includes the ids 1
    // and 2 of the harness's conversations. The others probe the limits: the largest std::uint64_t
    // does not fit in a signed 64-bit integer, so a handler that reads one meets a value out of
    // range.
    Json integer() {
        switch (in_.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return std::numeric_limits<std::int64_t>::max();
        case 1:
            return std::numeric_limits<std::int64_t>::min();
        case 2:
            return std::numeric_limits<std::uint64_t>::max();
        case 3:
            return in_.ConsumeIntegral<std::int64_t>();
        default:
            // Conversation ids and counts that meet each other.
            return in_.ConsumeIntegralInRange(-1, 4);
        }
    }

    Json anyValue(int depth) {
        // From depth 3 on, the range ends at 6 and leaves out the arrays (7, 8) and objects (9),
        // which bounds the nesting. A new container case must stay above 6.
        switch (in_.ConsumeIntegralInRange(0, depth < 3 ? 9 : 6)) {
        case 0:
            return nullptr;
        case 1:
            return in_.ConsumeBool();
        case 2:
            return integer();
        case 3:
            // Written with a fraction, so never an integer, even when it is whole.
            return static_cast<double>(in_.ConsumeIntegralInRange(-2, 70));
        case 4:
            return in_.ConsumeFloatingPoint<double>();
        case 5:
        case 6:
            return text();
        case 7:
        case 8: {
            Json array = Json::array();
            const int size = in_.ConsumeIntegralInRange(0, 3);
            for (int i = 0; i < size; ++i) {
                array.push_back(anyValue(depth + 1));
            }
            return array;
        }
        default: {
            Json object = Json::object();
            const int size = in_.ConsumeIntegralInRange(0, 3);
            for (int i = 0; i < size; ++i) {
                // The right side of an assignment is evaluated first, so the value uses up its
                // bytes before the key does.
                object[in_.ConsumeBool() ? pick(kAnyMember) : text()] = anyValue(depth + 1);
            }
            return object;
        }
        }
    }

    // Leaves out each name with a chance of one in five, so handlers also meet objects with
    // members absent. Values are built one level deeper, which is what brings memberValue() to its
    // depth limit.
    Json objectOf(std::initializer_list<const char*> names, int depth) {
        Json object = Json::object();
        for (const char* name : names) {
            if (in_.ConsumeIntegralInRange(0, 4) != 0) {
                object[name] = memberValue(name, depth + 1);
            }
        }
        return object;
    }

    Json arrayOf(std::initializer_list<const char*> names, int depth) {
        Json array = Json::array();
        const int size = in_.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < size; ++i) {
            // One element in eight may be of any type, so a handler can't count on a list of
            // objects.
            array.push_back(in_.ConsumeIntegralInRange(0, 7) == 0 ? anyValue(depth + 1)
                                                                  : objectOf(names, depth + 1));
        }
        return array;
    }

    // Mostly a value of the member's own shape; otherwise anything.
    Json memberValue(std::string_view name, int depth) {
        // Past depth 3 the name no longer matters and no byte is drawn for the choice. For
        // example, a history at depth 0 has entries whose toolInfo is at 2 and its tools at 3; the
        // members of such a tool are at 5, so they get plain values from anyValue(). Tools
        // directly in a frame have their members at depth 2 and mostly keep their own shapes.
        if (depth > 3 || in_.ConsumeIntegralInRange(0, 3) == 0) {
            return anyValue(depth);
        }
        if (name == "history") {
            return arrayOf({"text", "isUser", "type", "toolInfo", "timestamp"}, depth);
        }
        if (name == "tools") {
            return arrayOf({"id", "tool", "arguments", "input"}, depth);
        }
        if (name == "toolInfo") {
            return objectOf({"tools"}, depth);
        }
        if (name == "token_usage") {
            return objectOf({"new_tokens", "cache_read_tokens"}, depth);
        }
        if (name == "conversation") {
            // "id" is an integer here, unlike a tool call's.
            Json conversation = objectOf({"name", "unread", "created_at"}, depth);
            // Set here because memberValue() would treat the name "id" as a text. It is missing
            // from one conversation in five.
            if (in_.ConsumeIntegralInRange(0, 4) != 0) {
                conversation["id"] = integer();
            }
            return conversation;
        }
        if (name == "arguments" || name == "input") {
            // The text form may itself hold JSON, whole or broken off, as some of kTexts do.
            // Json(...) gives both branches of the conditional the same type.
            return in_.ConsumeBool() ? Json(text()) : objectOf({"path", "text"}, depth);
        }
        if (name == "result") {
            return in_.ConsumeBool() ? Json(text()) : anyValue(depth);
        }
        if (name == "conversation_id" || name == "attempt" || name == "max_attempts" ||
            name == "retry_delay_seconds" || name == "new_tokens" || name == "cache_read_tokens" ||
            name == "unread") {
            return integer();
        }
        if (name == "approved" || name == "is_processing" || name == "isUser" ||
            name == "is_error") {
            return in_.ConsumeBool();
        }
        // Ids of messages and tools, names, timestamps and deltas end here, as does any name
        // without a branch above. A new member of another type needs its own branch, or it will
        // get its proper type only through anyValue().
        return text();
    }

    // Shares its read position with the loop in LLVMFuzzerTestOneInput, and must outlive the
    // builder.
    FuzzedDataProvider& in_;
};

} // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceWarnings();
    return 0;
}

// The harness is built anew for each input, so a failure can be replayed from that input alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    FrameBuilder builder(in);
    DispatcherHarness harness;
    // Clock steps count towards the 64 as well. Input that runs out inside a frame does no harm:
    // the provider then returns the low end of each range, false or an empty string, and the frame
    // is completed with those.
    for (int frames = 0; frames < 64 && in.remaining_bytes() > 0; ++frames) {
        // Of 16 values, one moves the clock by up to 90 seconds, one cuts a frame and 14 send it
        // whole.
        switch (in.ConsumeIntegralInRange(0, 15)) {
        case 0:
            harness.advanceClock(std::chrono::milliseconds(in.ConsumeIntegralInRange(0, 90'000)));
            break;
        case 1: {
            // The replace handler turns invalid UTF-8 from text() into U+FFFD; the default one
            // would throw here, outside the dispatcher under test.
            const std::string text =
                builder.frame().dump(-1, ' ', false, Json::error_handler_t::replace);
            // Counts bytes, so a cut can fall inside a multi-byte character. Of the 15 bytes of
            // {"type":"ping"}, a cut of 8 leaves {"type": while 0 gives an empty frame and 15 the
            // whole one.
            const std::size_t cut = in.ConsumeIntegralInRange<std::size_t>(0, text.size());
            harness.feed(QString::fromUtf8(text.data(), static_cast<qsizetype>(cut)));
            break;
        }
        default: {
            const std::string text =
                builder.frame().dump(-1, ' ', false, Json::error_handler_t::replace);
            harness.feed(QString::fromStdString(text));
            break;
        }
        }
    }
    return 0;
}
