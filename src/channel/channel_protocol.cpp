// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "channel/channel_protocol.h"

#include <array>
#include <iterator>
#include <vector>

namespace channel_protocol {

namespace {

// Turns received frames into JSON and builds the messages to send. Frame text is streamed as bytes
// into a parser whose events drive a builder; the builder limits nesting and passes history
// elements to a sink one by one, so that a long history never sits whole in the document. QString
// frames go through an iterator that makes UTF-8 on the fly, byte frames go in directly, and both
// must end as a JSON object. Outgoing messages other than the chat message share one helper that
// puts their type first.
Json idOrNull(std::optional<qint64> id) {
    return id ? Json(*id) : Json(nullptr);
}

// The UTF-8 bytes of UTF-16 text, one at a time, as QString::toUtf8 writes them (a lone
// surrogate becomes '?'), so that a frame is parsed without a UTF-8 copy of it.
class Utf8Reader {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    Utf8Reader(const char16_t* at, const char16_t* end)
        : at_(at)
        , end_(end) {
        load();
    }

    char operator*() const { return bytes_[index_]; }
    // Moves to the next character only when the bytes of the current one are used up, by two units
    // after a surrogate pair and by one otherwise.
    Utf8Reader& operator++() {
        if (++index_ == length_) {
            at_ += units_;
            load();
        }
        return *this;
    }
    // The index counts too, because all bytes of one character share the same position. Past the
    // last character load sets it to 0, which makes the reader equal to one built at the end.
    bool operator==(const Utf8Reader& other) const {
        return at_ == other.at_ && index_ == other.index_;
    }

private:
    void put(char32_t byte) {
        bytes_[static_cast<std::size_t>(length_++)] = static_cast<char>(byte);
    }

    void load() {
        index_ = 0;
        length_ = 0;
        units_ = 1;
        // At the end no byte is loaded, so the reader may be compared but not read.
        if (at_ == end_) {
            return;
        }
        const char32_t unit = at_[0];
        if (unit < 0x80) {
            put(unit);
        } else if (unit < 0x800) {
            // U+00E9 becomes C3 A9: the upper bits go into the first byte, the low six into the
            // second.
            put(0xC0 | (unit >> 6));
            put(0x80 | (unit & 0x3F));
        } else if (unit >= 0xD800 && unit < 0xDC00 && at_ + 1 < end_ && at_[1] >= 0xDC00 &&
                   at_[1] < 0xE000) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            const char32_t point = 0x10000 + ((unit - 0xD800) << 10) + (at_[1] - 0xDC00);
            units_ = 2;
            put(0xF0 | (point >> 18));
            put(0x80 | ((point >> 12) & 0x3F));
            put(0x80 | ((point >> 6) & 0x3F));
            put(0x80 | (point & 0x3F));
        } else if (unit >= 0xD800 && unit < 0xE000) {
            put('?');
        } else {
            // U+20AC becomes E2 82 AC; surrogates were taken by the branches above and cannot get
            // here.
            put(0xE0 | (unit >> 12));
            put(0x80 | ((unit >> 6) & 0x3F));
            put(0x80 | (unit & 0x3F));
        }
    }

    const char16_t* at_;
    const char16_t* end_;
    std::array<char, 4> bytes_{};
    int length_ = 0;
    int index_ = 0;
    int units_ = 1;
};

// Builds the document from the parser's events, as nlohmann's own builder does, but refuses a
// level past kMaxNesting and hands each element of a top-level "history" array to the sink
// once it is complete, keeping an empty array in its place.
class DocumentBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit DocumentBuilder(HistorySink* history)
        : history_(history) {}

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool flag) { return value(Json(flag)); }
    bool number_integer(number_integer_t number) { return value(Json(number)); }
    bool number_unsigned(number_unsigned_t number) { return value(Json(number)); }
    bool number_float(number_float_t number, const string_t&) { return value(Json(number)); }
    bool string(string_t& text) { return value(Json(std::move(text))); }
    bool binary(binary_t& bytes) { return value(Json::binary(std::move(bytes))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        // One open level means that the key belongs to the outermost object, so a deeper "history"
        // is built as ordinary data. The sink is reset on the key, before the value's kind is
        // known, hence also for a null and again for a repeated key.
        nextIsHistory_ = history_ && levels_.size() == 1 && name == "history";
        if (nextIsHistory_) {
            history_->reset();
        }
        key_ = std::move(name);
        return true;
    }

    // Returning false makes the parse fail, which the caller sees as no document.
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

    Json take() { return std::move(root_); }

private:
    struct Level {
        // Points into root_ or element_. It stays valid because a container gets no further item
        // while a child of it is open; a push to the parent could move the child.
        Json* container;
        // The top-level "history" array: its elements are built apart and handed on.
        bool history = false;
    };

    Json* place(Json&& item) {
        if (levels_.empty()) {
            root_ = std::move(item);
            return &root_;
        }
        Level& top = levels_.back();
        if (top.history) {
            element_ = std::move(item);
            return &element_;
        }
        if (top.container->is_object()) {
            // A repeated key overwrites its slot: {"a":1,"a":2} ends with 2.
            Json& slot = (*top.container)[key_];
            slot = std::move(item);
            return &slot;
        }
        top.container->push_back(std::move(item));
        return &top.container->back();
    }

    void handOnCompleteElement() {
        // With "history":[{"id":1}] the 1 has the inner object on top, so nothing happens; the
        // closing brace removes that level, the array is on top again and the finished object is
        // handed on.
        if (!levels_.empty() && levels_.back().history) {
            history_->entry(std::move(element_));
            element_ = Json();
        }
    }

    bool value(Json&& item) {
        nextIsHistory_ = false;
        place(std::move(item));
        handOnCompleteElement();
        return true;
    }

    bool open(Json&& container) {
        // Checked before the push, so exactly kMaxNesting levels can be open and the next one ends
        // the parse.
        if (levels_.size() >= static_cast<std::size_t>(kMaxNesting)) {
            return false;
        }
        // Only an array is streamed; a "history" that holds an object stays in the document like
        // other members.
        const bool history = nextIsHistory_ && container.is_array();
        nextIsHistory_ = false;
        levels_.push_back({place(std::move(container)), history});
        return true;
    }

    bool close() {
        // The level goes first, so that the check after it looks at the parent of what has just
        // been completed.
        levels_.pop_back();
        handOnCompleteElement();
        return true;
    }

    HistorySink* history_;
    Json root_;
    Json element_;
    std::vector<Level> levels_;
    string_t key_;
    bool nextIsHistory_ = false;
};

template <class Iterator>
std::optional<Json> parse(Iterator begin, Iterator end, HistorySink* history) {
    DocumentBuilder builder(history);
    // Input after the first value also counts as failure. Elements handed to the sink before an
    // error are not taken back here.
    if (!Json::sax_parse(std::move(begin), std::move(end), &builder)) {
        return std::nullopt;
    }
    return builder.take();
}

Json frameObject(std::optional<Json> decoded) {
    // No value means that parsing failed, whereas the text null parses and is refused by the
    // object check below.
    if (!decoded) {
        throw JsonTypeError("the frame is not JSON or is nested too deeply");
    }
    if (!decoded->is_object()) {
        throw JsonTypeError("the frame is not a JSON object");
    }
    return std::move(*decoded);
}

} // namespace

std::optional<Json> parseJsonText(const std::string& utf8) {
    return parse(utf8.cbegin(), utf8.cend(), nullptr);
}

Json decodeFrame(const QString& text, HistorySink* history) {
    const auto* begin = reinterpret_cast<const char16_t*>(text.constData());
    const auto* end = begin + text.size();
    return frameObject(parse(Utf8Reader(begin, end), Utf8Reader(end, end), history));
}

Json decodeUtf8Frame(QByteArrayView utf8, HistorySink* history) {
    return frameObject(parse(utf8.begin(), utf8.end(), history));
}

Json chatMessage(const QString& message, std::optional<qint64> conversationId) {
    Json json = Json::object();
    json["message"] = json_reads::toUtf8(message);
    // A missing id is sent as an explicit null, not left out; an id of 0 still goes out as a
    // number.
    json["conversation_id"] = idOrNull(conversationId);
    return json;
}

Json typedMessage(const QString& type, const Json& members) {
    Json json = Json::object();
    json["type"] = json_reads::toUtf8(type);
    // Copied after the type, in their own order; a member named "type" would replace the value set
    // above.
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
