#pragma once

#include <QDateTime>
#include <QString>
#include <compare>
#include <optional>
#include <cstddef>

/// A point in time to the microsecond, flagged as UTC or local.
///
/// Records keep times at this precision; the database stores whole seconds and
/// hands them back as local times, the JSON forms use milliseconds.
class DateTime {
public:
    DateTime() = default;

    static DateTime now();
    static DateTime nowUtc();
    static DateTime fromMicrosecondsSinceEpoch(qint64 micros, bool utc = false);
    static DateTime fromMillisecondsSinceEpoch(qint64 millis, bool utc = false);
    static DateTime fromSecondsSinceEpoch(qint64 seconds, bool utc = false);
    static DateTime fromQDateTime(const QDateTime& dt);
    /// Local date and time from broken-down parts (month 1..12).
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0, int microsecond = 0);
    /// Parses ISO 8601 text ("2024-05-01T08:30:00.000Z", offsets, or local without zone).
    static std::optional<DateTime> parseIso8601(const QString& text);

    qint64 microsecondsSinceEpoch() const { return m_micros; }
    /// Milliseconds since the epoch, the fraction of a millisecond dropped.
    qint64 millisecondsSinceEpoch() const { return m_micros / 1000; }
    /// Whole seconds since the epoch, the fraction of a second dropped.
    qint64 secondsSinceEpoch() const { return m_micros / 1000000; }
    bool isUtc() const { return m_utc; }

    DateTime toUtc() const { return fromMicrosecondsSinceEpoch(m_micros, true); }
    DateTime toLocal() const { return fromMicrosecondsSinceEpoch(m_micros, false); }
    QDateTime toQDateTime() const;

    DateTime addMicroseconds(qint64 micros) const { return fromMicrosecondsSinceEpoch(m_micros + micros, m_utc); }
    DateTime addMilliseconds(qint64 millis) const { return addMicroseconds(millis * 1000); }
    DateTime addSeconds(qint64 seconds) const { return addMicroseconds(seconds * 1000000); }

    /// "2024-05-01 08:30:00.000", microseconds appended when not zero, "Z" for UTC.
    QString toString() const;
    /// "2024-05-01T08:30:00.000", microseconds appended when not zero, "Z" for UTC.
    QString toIso8601() const;

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    int microsecond() const;

    /// Same instant and both UTC or both local.
    bool operator==(const DateTime& other) const = default;
    /// Orders by instant only.
    std::strong_ordering compareInstant(const DateTime& other) const { return m_micros <=> other.m_micros; }
    bool isBefore(const DateTime& other) const { return m_micros < other.m_micros; }
    bool isAfter(const DateTime& other) const { return m_micros > other.m_micros; }

private:
    DateTime(qint64 micros, bool utc) : m_micros(micros), m_utc(utc) {}
    QString format(QChar separator) const;

    qint64 m_micros = 0;
    bool m_utc = false;
};

size_t qHash(const DateTime& dt, size_t seed = 0) noexcept;

/// "05.03.2026": day and month with two digits, the year as it stands, in
/// the time's own zone (UTC or local).
QString formatDateDotted(const DateTime& dt);
/// "05.03.": day and month with two digits, each followed by a point.
QString formatDayMonthDotted(const DateTime& dt);
