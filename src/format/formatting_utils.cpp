// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "format/formatting_utils.h"

#include "markdown/markdown_parser.h"
#include "notes/url_utils.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Nesting past this depth is cut short as "{…}" or "[…]": a result nested a million levels deep
// would otherwise exhaust the stack and grow the text by the square of its depth.
constexpr int maxDepth = 64;

// Text of nothing but whitespace moves `begin` up to `end`, so the second loop does not run and
// the result is empty.
QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isMarkdownWhitespace(text[begin]))
        ++begin;
    while (end > begin && isMarkdownWhitespace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Turns "read_file" into "Read File". Only the first letter of a word changes, so "getURL" becomes
// "GetURL". Doubled separators give empty words, which the join turns back into spaces.
QString titleCase(const QString& text) {
    QStringList words = QString(text).replace(u'_', u' ').split(u' ');
    for (QString& word : words) {
        if (!word.isEmpty())
            word = QString(word[0]).toUpper() + word.mid(1);
    }
    return words.join(u' ');
}

// The shortest text that reads back as the same double, laid out as the service's own
// language writes numbers: "1.0", "0.001", "1e+21", "1.5e-7".
QString doubleText(double value) {
    // Zero is handled apart because the sign test at the end, `value < 0`, is false for negative
    // zero and would lose its sign.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buffer[64];
    // Without a precision, `to_chars` writes the fewest digits that read back exactly. The sign is
    // left off here and put back at the end.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value),
                                      std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const auto e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // The number of digits before the decimal point, zero or negative for small values. 1234.5 is
    // written as "1.2345e+03", which gives the digits "12345" and a point of 4.
    const int point = std::stoi(scientific.substr(e + 1)) + 1;
    const int count = int(digits.size());
    std::string out;
    // Whole numbers: 100 has the digit "1" and a point of 3, so two zeros and ".0" are added. 1e21
    // has a point of 22 and falls through to the exponent form.
    if (count <= point && point <= 21) {
        out = digits + std::string(point - count, '0') + ".0";
    } else if (0 < point && point <= 21) {
        // The point falls among the digits, as in "1234.5".
        out = digits.substr(0, point) + "." + digits.substr(point);
    } else if (-6 < point && point <= 0) {
        // 0.001 has a point of -2, so two zeros go before the digit. The smallest power of ten
        // written this way is 0.000001; 1e-7 takes the exponent form.
        out = "0." + std::string(-point, '0') + digits;
    } else {
        out = digits.substr(0, 1);
        // Appending in place: g++ 12 at -O3 flags '"." + std::string' with a false -Wrestrict.
        if (count > 1)
            out.append(".").append(digits, 1);
        // The exponent is one less than the point, as one digit stands before the dot. Its sign is
        // written separately, so 1.5e-7 has no padded zero.
        out += (point - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(point - 1));
    }
    return QString::fromStdString(value < 0 ? "-" + out : out);
}

// Meant for scalars: an object or array gives empty text, so callers that may hold one must handle
// it first.
QString textForm(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return doubleText(value.get<double>());
    default:
        return {};
    }
}

std::optional<Json> decodeJson(const QString& text) {
    // The false turns exceptions off, so malformed text comes back as a discarded value.
    Json decoded = Json::parse(text.toStdString(), nullptr, false);
    if (decoded.is_discarded())
        return std::nullopt;
    return decoded;
}

QString plural(std::int64_t n, const char* unit) {
    QString text = QString::number(n) + u' ' + QLatin1StringView(unit);
    if (n != 1)
        text += u's';
    return text + QStringLiteral(" ago");
}

} // namespace

// Accepts the extended and the compact form, with the time and the zone optional. In "20240307"
// the year first grabs six digits, then gives two back so that month and day can match. Returns
// none for text of another shape or for an impossible date or time.
std::optional<QDateTime> parseIso8601(const QString& text) {
    static const QRegularExpression pattern(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
        R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)");
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // A group that did not take part is empty and reads as 0, so a date without a time means
    // midnight.
    const auto number = [&](int group) { return m.captured(group).toInt(); };
    int year = number(1);
    if (year <= 0)
        --year; // the calendar of ISO 8601 has a year 0, Qt's does not
    const QDate date(year, number(2), number(3));
    int ms = 0;
    if (m.hasCaptured(7))
        ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(number(4), number(5), number(6), ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result;
    // No zone means local time, a Z means UTC, and a signed offset gets its own fixed zone.
    if (!m.hasCaptured(8)) {
        result = QDateTime(date, time);
    } else if (!m.hasCaptured(9)) {
        result = QDateTime(date, time, QTimeZone::utc());
    } else {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int sign = m.captured(9) == QStringLiteral("-") ? -1 : 1;
        // "-05:30" gives -19800 seconds. The sign covers hours and minutes alike.
        result = QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    }
    // Catches what passed the checks above, such as an offset beyond the range that QTimeZone
    // supports.
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QString formatRelativeTime(const QString& dateTime, const QDateTime& now) {
    const auto then = parseIso8601(dateTime);
    // Text that cannot be read as a date is shown unchanged.
    if (!then)
        return dateTime;
    // Compares instants, so the two times may be in different zones. A time in the future gives a
    // negative number and reads as "just now".
    const qint64 seconds = then->msecsTo(now) / 1000;
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return plural(seconds / 60, "minute");
    if (seconds < 86400)
        return plural(seconds / 3600, "hour");
    const qint64 days = seconds / 86400;
    if (days < 7)
        return plural(days, "day");
    // Weeks, months and years are plain divisions by 7, 30 and 365 days, rounded down: 29 days are
    // 4 weeks, 364 days are 12 months and 729 days are 1 year.
    if (days < 30)
        return plural(days / 7, "week");
    if (days < 365)
        return plural(days / 30, "month");
    return plural(days / 365, "year");
}

QString formatRelativeTime(const QString& dateTime, const Clock& clock) {
    return formatRelativeTime(dateTime, clock.now());
}

QString formatTimestampForDisplay(const QString& timestamp, const QDateTime& now) {
    // Expects date and time parted by a space; further pieces are ignored. Text without a space is
    // returned as it is, even when it uses a T.
    const QStringList pieces = timestamp.split(u' ');
    if (pieces.size() < 2)
        return timestamp;
    const auto value = parseIso8601(pieces[0] + u'T' + pieces[1]);
    if (!value)
        return timestamp;
    // A fixed locale keeps the month names and AM/PM in English whatever the system's language.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QDate date = value->date();
    const QDate today = now.toLocalTime().date();
    const QString clockTime = locale.toString(*value, QStringLiteral("h:mm AP"));
    // The further away the day, the more is shown: "2:05 PM" today, "Mar 7 2:05 PM" in the same
    // year and "Mar 7, 2024 2:05 PM" otherwise.
    if (date.year() != today.year())
        return locale.toString(*value, QStringLiteral("MMM d, ")) + QString::number(date.year()) +
               u' ' + clockTime;
    if (date.month() != today.month() || date.day() != today.day())
        return locale.toString(*value, QStringLiteral("MMM d ")) + clockTime;
    return clockTime;
}

QString formatTimestampForDisplay(const QString& timestamp, const Clock& clock) {
    return formatTimestampForDisplay(timestamp, clock.now());
}

QString formatTokenUsageForDisplay(const Json& usage) {
    // A count that is not an integer counts as none, so a strange usage record still shows.
    const auto count = [&](const char* key) -> const Json* {
        if (!usage.is_object())
            return nullptr;
        const auto it = usage.find(key);
        // The pointer refers into `usage`, which outlives its use here.
        return it != usage.end() && it->is_number_integer() ? &*it : nullptr;
    };
    const Json* fresh = count("new_tokens");
    const Json* cached = count("cache_read_tokens");
    QString text = QStringLiteral("💰 ") + (fresh ? textForm(*fresh) : QStringLiteral("0")) +
                   QStringLiteral(" new tokens");
    // Signed and unsigned counts are read by their own type, since a huge unsigned one would look
    // negative as signed. The cached part is left out below 1: counts of 12 and 3 give "12 new
    // tokens (3 cached)", while 12 and 0 end after "tokens".
    if (cached && (cached->is_number_unsigned() ? cached->get<std::uint64_t>() >= 1
                                                : cached->get<std::int64_t>() >= 1))
        text += QStringLiteral(" (") + textForm(*cached) + QStringLiteral(" cached)");
    return text;
}

QString formatToolName(const QString& name) {
    return titleCase(name);
}

QString formatArgumentsAsMarkdown(const Json& arguments) {
    if (arguments.is_null() || (arguments.is_object() && arguments.empty()))
        return QStringLiteral("*No arguments*");
    QString buffer;
    formatObjectAsMarkdown(arguments, buffer, 0);
    // Each member starts with two line breaks, so the text would otherwise open with blank lines.
    return trimmed(buffer);
}

// Appends to one shared buffer while it descends; `depth` sets both the indent, two spaces a
// level, and the cut-off. The caller's text in the buffer is kept.
void formatObjectAsMarkdown(const Json& value, QString& buffer, int depth) {
    const QString indent(2 * depth, u' ');
    // Scalars are still written at this depth, because they do not descend further.
    if (depth >= maxDepth && value.is_structured()) {
        buffer +=
            indent + (value.is_object() ? QStringLiteral("{…}") : QStringLiteral("[…]")) + u'\n';
        return;
    }
    if (value.is_object()) {
        for (const auto& [key, entry] : value.items()) {
            const QString label = titleCase(QString::fromStdString(key));
            const QString head = QStringLiteral("\n\n") + indent + QStringLiteral("**") + label;
            if (entry.is_structured()) {
                buffer += head + QStringLiteral(":**\n");
                formatObjectAsMarkdown(entry, buffer, depth + 1);
                continue;
            }
            const QString text = textForm(entry);
            // Other scalars, URLs and single-line strings of up to 50 characters stay beside their
            // label. Such a short string is not tried as JSON, so "[1]" is shown as written.
            if (!entry.is_string() || isUrl(text) || (text.size() < 51 && !text.contains(u'\n'))) {
                buffer += head + QStringLiteral(":** ") + text + u'\n';
                continue;
            }
            // A longer string may itself hold JSON and is then laid out like a nested value. Going
            // one level deeper makes JSON packed inside strings count towards the depth limit too.
            if (const auto decoded = decodeJson(text)) {
                buffer += head + QStringLiteral(":**\n");
                formatObjectAsMarkdown(*decoded, buffer, depth + 1);
            } else {
                buffer +=
                    head + QStringLiteral(":**\n\n\n") + indent + text + QStringLiteral("\n\n");
            }
        }
    } else if (value.is_array()) {
        int position = 0;
        for (const auto& item : value) {
            // Counts scalars as well, so the object in [1, {"a": 2}] is labelled "Item 2".
            ++position;
            if (item.is_structured()) {
                buffer += indent + QStringLiteral("- **Item ") + QString::number(position) +
                          QStringLiteral(":**\n");
                formatObjectAsMarkdown(item, buffer, depth + 1);
            } else {
                buffer += indent + QStringLiteral("- ") + textForm(item) + u'\n';
            }
        }
    } else {
        // Reached for a scalar at the top or one decoded from a string.
        buffer += indent + textForm(value) + u'\n';
    }
}

QString stripYamlFrontmatter(const QString& text) {
    const QStringList lines = text.split(u'\n');
    // Splitting gives at least one piece even for empty text, so the first line exists.
    // Frontmatter counts only when it opens the text.
    if (trimmed(lines[0]) != QStringLiteral("---"))
        return text;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        // Keeps what follows the closing marker: the lines "---", "a: 1", "---", "Body" leave
        // "Body". Without a closing marker the text is returned whole.
        if (trimmed(lines[k]) == QStringLiteral("---"))
            return lines.mid(k + 1).join(u'\n');
    }
    return text;
}

// The flag tells whether the text was rebuilt from JSON. A bare "42" is valid JSON and gives true,
// while "hello" is not and comes back unchanged with false.
ToolResultMarkdown toolResultMarkdown(const QString& resultText) {
    const auto decoded = decodeJson(resultText);
    if (!decoded)
        return {resultText, false};
    QString buffer;
    formatObjectAsMarkdown(*decoded, buffer, 0);
    return {trimmed(buffer), true};
}
