/*
 * Keeps a point in time as microseconds since the epoch plus a UTC flag, and leaves calendar work
 * to QDateTime. As QDateTime stops at milliseconds, the remaining microseconds are split off
 * before a conversion and added back by hand when parsing, building or formatting. The flag never
 * shifts the instant; it only selects the zone in which the parts and texts are read.
 */
#include "utils/date_time.h"

#include <QTimeZone>
#include <chrono>
#include <optional>

namespace {

// Rounds towards minus infinity, where C++ division rounds towards zero: floorDiv(-1500, 1000) is
// -2, not -1. Times before 1970 need this.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// For a positive b the result lies in 0 to b - 1, also for negative a: floorMod(-1500, 1000) is
// 500, which fits floorDiv's -2.
qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

} // namespace

DateTime DateTime::now()
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return DateTime(micros, false);
}

DateTime DateTime::nowUtc() { return now().toUtc(); }

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 micros, bool utc) { return DateTime(micros, utc); }

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 millis, bool utc) { return DateTime(millis * 1000, utc); }

DateTime DateTime::fromSecondsSinceEpoch(qint64 seconds, bool utc) { return DateTime(seconds * 1000000, utc); }

DateTime DateTime::fromQDateTime(const QDateTime& dt)
{
    // Only a time whose spec is Qt::UTC gets the flag; one with a fixed offset keeps its instant
    // but is flagged local, unlike in parseIso8601.
    return DateTime(dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond)
{
    const QDateTime dt(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::LocalTime);
    return DateTime(dt.toMSecsSinceEpoch() * 1000 + microsecond, false);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond)
{
    const QDateTime dt(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::UTC);
    return DateTime(dt.toMSecsSinceEpoch() * 1000 + microsecond, true);
}

std::optional<DateTime> DateTime::parseIso8601(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Qt rounds a longer fraction to milliseconds (".999600" becomes the next
    // second); it gets the first three digits only, the rest is added below.
    QString qtText = t;
    if (const int dot = t.indexOf(QLatin1Char('.'), t.indexOf(QLatin1Char(':'))); dot >= 0) {
        int end = dot + 1;
        while (end < t.size() && t.at(end).isDigit())
            ++end;
        // Keeps the point and three digits and rejoins the zone behind the fraction:
        // "08:30:00.999600Z" becomes "08:30:00.999Z".
        if (end - dot - 1 > 3)
            qtText = t.left(dot + 4) + t.mid(end);
    }
    QDateTime dt = QDateTime::fromString(qtText, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(qtText, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    // Keep the sub-millisecond digits Qt drops.
    qint64 extraMicros = 0;
    const int dot = t.indexOf(QLatin1Char('.'), t.indexOf(QLatin1Char(':')));
    if (dot >= 0) {
        int end = dot + 1;
        while (end < t.size() && t.at(end).isDigit())
            ++end;
        const QString digits = t.mid(dot + 1, end - dot - 1);
        if (digits.size() > 3) {
            // Takes the fourth to sixth digit and pads on the right, since these are decimal
            // places: ".1234" leaves "4", which means 400 microseconds. Digits after the sixth are
            // cut off.
            QString micro = digits.mid(3, 3);
            while (micro.size() < 3)
                micro.append(QLatin1Char('0'));
            extraMicros = micro.toLongLong();
        }
    }
    // A text with an offset is flagged UTC and its offset is not kept: "10:30:00+02:00" reads back
    // as 08:30 UTC.
    const bool utc = dt.timeSpec() == Qt::UTC || dt.timeSpec() == Qt::OffsetFromUTC;
    return DateTime(dt.toMSecsSinceEpoch() * 1000 + extraMicros, utc);
}

QDateTime DateTime::toQDateTime() const
{
    // Flooring pairs with the floorMod in format() and microsecond(): -1 microsecond becomes
    // millisecond -1 plus 999 microseconds.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_micros, 1000), m_utc ? Qt::UTC : Qt::LocalTime);
}

QString DateTime::format(QChar separator) const
{
    const QDateTime dt = toQDateTime();
    QString out = dt.toString(QStringLiteral("yyyy-MM-dd")) + separator
        + dt.toString(QStringLiteral("HH:mm:ss.zzz"));
    const qint64 micros = floorMod(m_micros, 1000);
    // The three digits directly follow the milliseconds, so the zero padding matters: .123 and 45
    // microseconds give ".123045".
    if (micros != 0)
        out += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    if (m_utc)
        out += QLatin1Char('Z');
    return out;
}

QString DateTime::toString() const { return format(QLatin1Char(' ')); }

QString DateTime::toIso8601() const { return format(QLatin1Char('T')); }

int DateTime::year() const { return toQDateTime().date().year(); }
int DateTime::month() const { return toQDateTime().date().month(); }
int DateTime::day() const { return toQDateTime().date().day(); }
int DateTime::hour() const { return toQDateTime().time().hour(); }
int DateTime::minute() const { return toQDateTime().time().minute(); }
int DateTime::second() const { return toQDateTime().time().second(); }
int DateTime::millisecond() const { return toQDateTime().time().msec(); }
int DateTime::microsecond() const { return static_cast<int>(floorMod(m_micros, 1000)); }

size_t qHash(const DateTime& dt, size_t seed) noexcept
{
    // Mixes in the flag because operator== also tells a UTC time from a local one at the same
    // instant.
    return ::qHash(dt.microsecondsSinceEpoch(), seed) ^ (dt.isUtc() ? 0x9e3779b9u : 0u);
}

QString formatDateDotted(const DateTime& dt)
{
    return formatDayMonthDotted(dt) + QString::number(dt.year());
}

QString formatDayMonthDotted(const DateTime& dt)
{
    return QStringLiteral("%1.%2.").arg(dt.day(), 2, 10, QLatin1Char('0')).arg(dt.month(), 2, 10, QLatin1Char('0'));
}
