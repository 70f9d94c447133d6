// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/chat_message.h"

#include <QString>

#include <optional>
#include <string_view>

// Typed reads of one member of a JSON object. An absent member and a null one read as none; a
// member of another JSON type throws JsonTypeError, which ends the handling of the whole value.
// A number with a fraction or an exponent is not an integer.
namespace json_reads {

// The member, or null when it is absent or null.
const Json* member(const Json& object, std::string_view key);

std::optional<QString> readString(const Json& object, std::string_view key);
std::optional<qint64> readInteger(const Json& object, std::string_view key);
std::optional<bool> readBool(const Json& object, std::string_view key);
// The member when it is an object.
const Json* readObject(const Json& object, std::string_view key);
// The member when it is an array.
const Json* readArray(const Json& object, std::string_view key);
// Any value, turned into text: a string as itself, anything else as compact JSON.
std::optional<QString> readTextForm(const Json& object, std::string_view key);

QString textForm(const Json& value);
QString toQString(const std::string& utf8);
std::string toUtf8(const QString& text);
// Compact JSON; text that is not valid UTF-8 is replaced rather than thrown on.
QString compactJson(const Json& value);

} // namespace json_reads
