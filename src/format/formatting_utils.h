// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "clock/clock.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// Pure text functions that turn service data into what the views show. None of them fails: a
// text that cannot be read comes back unchanged.

// "just now", "5 minutes ago", "1 year ago": the age of an ISO 8601 date-time at `now`.
QString formatRelativeTime(const QString& dateTime, const QDateTime& now);
QString formatRelativeTime(const QString& dateTime, const Clock& clock);

// A message time of the form "date time": the clock time in en_US ("2:05 PM"), with the month
// and day when it is not today, and the year too when it is not this year.
QString formatTimestampForDisplay(const QString& timestamp, const QDateTime& now);
QString formatTimestampForDisplay(const QString& timestamp, const Clock& clock);

// "💰 12 new tokens (3 cached)" from "new_tokens" and "cache_read_tokens".
QString formatTokenUsageForDisplay(const Json& usage);

// "read_file" -> "Read File".
QString formatToolName(const QString& name);

// Tool arguments as markdown: one bold label per argument, nested values below their label.
QString formatArgumentsAsMarkdown(const Json& arguments);

// Appends `value` as markdown to `buffer`, indented by two spaces per `depth`.
void formatObjectAsMarkdown(const Json& value, QString& buffer, int depth);

// The note without a leading block between two "---" lines.
QString stripYamlFrontmatter(const QString& text);

// What the tool result view shows: a result that is JSON as structured markdown, anything else
// as it came.
struct ToolResultMarkdown {
    QString markdown;
    bool structured = false; // shown with an inner space of 8 when true
};
ToolResultMarkdown toolResultMarkdown(const QString& resultText);

// ISO 8601 as the service writes it: a date, optionally a time ("T" or a blank between) with 1
// to 6 fractional digits, optionally "Z" or an offset. Without a zone the time is local.
std::optional<QDateTime> parseIso8601(const QString& text);
