// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "service_time.h"

#include <QTimeZone>

#include <chrono>

namespace devservice {

// Formats instants as text, reading the clock once so that the seconds and the fraction belong to
// the same moment.
QString serviceTimestamp(const QString& timeZoneName) {
    using namespace std::chrono;
    const qint64 micros =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    QDateTime time = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
    const QTimeZone zone(timeZoneName.toUtf8());
    time = (!timeZoneName.isEmpty() && zone.isValid()) ? time.toTimeZone(zone) : time.toLocalTime();
    // QDateTime stops at milliseconds, so the fraction comes from the raw count: a remainder of
    // 4200 is padded to "004200".
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('.') +
           QStringLiteral("%1").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}

QString isoTimestamp(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace devservice
