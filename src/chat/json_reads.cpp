// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "chat/json_reads.h"

#include "chat/json_type_error.h"

#include <limits>

namespace json_reads {

namespace {

// Never returns, so the readers can use the value after their check without an else branch.
[[noreturn]] void wrongType(std::string_view key, const char* expected) {
    throw JsonTypeError("\"" + std::string(key) + "\" is not " + expected);
}

} // namespace

// A value that is not an object reads as one without members, so the readers built on this return
// none for it instead of throwing. The pointer refers into `object`, so it must not be used after
// that value changes or goes away.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

std::optional<QString> readString(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongType(key, "a string");
    }
    return toQString(value->get_ref<const std::string&>());
}

std::optional<qint64> readInteger(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    // Unsigned values also pass `is_number_integer`, so they are range-checked first:
    // 9223372036854775807 is accepted and the next higher number throws instead of wrapping to a
    // negative one.
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            wrongType(key, "a 64-bit integer");
        }
        return static_cast<qint64>(unsignedValue);
    }
    if (!value->is_number_integer()) {
        wrongType(key, "an integer");
    }
    return value->get<qint64>();
}

std::optional<bool> readBool(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        wrongType(key, "a boolean");
    }
    return value->get<bool>();
}

const Json* readObject(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    // The null pointer of an absent member skips the type check and is returned as it is.
    if (value && !value->is_object()) {
        wrongType(key, "an object");
    }
    return value;
}

const Json* readArray(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value && !value->is_array()) {
        wrongType(key, "an array");
    }
    return value;
}

std::optional<QString> readTextForm(const Json& object, std::string_view key) {
    // A null member gives none here, whereas `textForm` called directly on a null value gives the
    // text "null".
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    return textForm(*value);
}

QString textForm(const Json& value) {
    // Strings come out without quotes or escapes, so the string "1" and the number 1 give the same
    // text.
    if (value.is_string()) {
        return toQString(value.get_ref<const std::string&>());
    }
    return compactJson(value);
}

QString toQString(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The explicit size keeps text with an embedded zero character whole.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString compactJson(const Json& value) {
    // The -1 keeps the output on one line, and false leaves non-ASCII characters readable instead
    // of escaping them.
    return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace json_reads
