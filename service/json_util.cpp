// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "json_util.h"

namespace devservice {

std::string toStd(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return {utf8.constData(), static_cast<std::size_t>(utf8.size())};
}

QString toQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray dumpJson(const Json& value) {
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return {text.data(), static_cast<qsizetype>(text.size())};
}

ParsedJson parseJson(QByteArrayView text) {
    bool tooDeep = false;
    // The callback's depth counts the arrays and objects around the one that starts; a value it
    // refuses is skipped without being built.
    const auto refuseDeep = [&tooDeep](int depth, Json::parse_event_t event, const Json&) {
        if (depth >= kMaxJsonNesting && (event == Json::parse_event_t::object_start ||
                                         event == Json::parse_event_t::array_start)) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    Json value = Json::parse(text.begin(), text.end(), refuseDeep, false);
    if (tooDeep) {
        return {std::nullopt, true};
    }
    if (value.is_discarded()) {
        return {};
    }
    return {std::move(value), false};
}

} // namespace devservice
