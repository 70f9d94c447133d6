// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace devservice {

// Ordered, so that frames keep the member order in which they are written.
using Json = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are refused, as the client refuses such frames.
constexpr int kMaxJsonNesting = 256;

std::string toStd(const QString& text);
QString toQt(const std::string& text);

// Compact JSON as UTF-8; text that is not valid UTF-8 is replaced rather than thrown on.
QByteArray dumpJson(const Json& value);

struct ParsedJson {
    // None when the text is not JSON or nests too deep.
    std::optional<Json> value;
    bool tooDeep = false;
};
// Refuses nesting past kMaxJsonNesting while it reads, before anything that deep is built:
// copying, comparing or printing a value recurses once per level.
ParsedJson parseJson(QByteArrayView text);

} // namespace devservice
