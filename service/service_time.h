// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QDateTime>
#include <QString>

namespace devservice {

// The service's time stamp of "now", "YYYY-MM-DD HH:MM:SS.ffffff", in the named IANA zone
// (the user's reported zone); the system's zone when the name is empty or unknown.
QString serviceTimestamp(const QString& timeZoneName);

// An ISO 8601 date-time in UTC with milliseconds and "Z", for file times and memories.
QString isoTimestamp(const QDateTime& time);

} // namespace devservice
