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

std::string toStd(const QString& text);
QString toQt(const std::string& text);

// Compact JSON as UTF-8; text that is not valid UTF-8 is replaced rather than thrown on.
QByteArray dumpJson(const Json& value);
std::optional<Json> parseJson(QByteArrayView text);

} // namespace devservice
