/*
 * Checks how DateTime is written as text, parsed back and cut to whole seconds, and how dates and
 * doubles are formatted for display. Most tests run through a table of values with their expected
 * text. Local and UTC values are kept apart throughout, and the dotted date cases rely on the
 * process running in the Europe/Berlin zone.
 */
#include "utils/date_time.h"
#include "utils/number_format.h"

#include <gtest/gtest.h>

TEST(DateTime, TextFormsAndParsing)
{
    struct Case {
        DateTime value;
        const char* text;
        const char* iso;
    };
    // Only UTC values end in "Z". Milliseconds are written even when zero, while microseconds add
    // three more digits only when present: 5 ms and 42 µs give .005042.
    const Case cases[] = {
        {DateTime::local(2024, 5, 1, 8, 30, 0), "2024-05-01 08:30:00.000", "2024-05-01T08:30:00.000"},
        {DateTime::utc(2024, 5, 1, 8, 30, 0, 5), "2024-05-01 08:30:00.005Z", "2024-05-01T08:30:00.005Z"},
        {DateTime::utc(2024, 5, 1, 8, 30, 0, 5, 42), "2024-05-01 08:30:00.005042Z", "2024-05-01T08:30:00.005042Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(c.value.toIso8601(), QString::fromLatin1(c.iso));
        const auto parsed = DateTime::parseIso8601(QString::fromLatin1(c.iso));
        // Asserted because the next line dereferences the optional. The comparison then checks the
        // round trip, with text lacking a "Z" read as local time.
        ASSERT_TRUE(parsed.has_value()) << c.iso;
        EXPECT_EQ(*parsed, c.value) << c.iso;
    }
    EXPECT_FALSE(DateTime::parseIso8601(QStringLiteral("gestern")).has_value());
    // 10:30 at +02:00 is 08:30 UTC. Comparing microseconds since the epoch tests the instant
    // alone, not the zone the parsed value keeps.
    EXPECT_EQ(DateTime::parseIso8601(QStringLiteral("2024-05-01T10:30:00+02:00"))->microsecondsSinceEpoch(),
              DateTime::utc(2024, 5, 1, 8, 30).microsecondsSinceEpoch());
}

TEST(DateTime, DottedGermanDatesUseTheTimesOwnZone)
{
    struct Case {
        DateTime value;
        const char* date;
        const char* dayMonth;
    };
    // The test runs in Europe/Berlin: 23:30 UTC is already the next day there.
    const Case cases[] = {
        {DateTime::utc(2026, 3, 4, 23, 30), "04.03.2026", "04.03."},
        {DateTime::utc(2026, 3, 4, 23, 30).toLocal(), "05.03.2026", "05.03."},
        {DateTime::local(2026, 12, 31, 0, 5), "31.12.2026", "31.12."},
        {DateTime::utc(987, 1, 9), "09.01.987", "09.01."},
    };
    // Day and month are padded to two digits but the year is not, so 987 stays three digits long.
    // Converting the same instant with toLocal() moves it from 4 to 5 March, as 23:30 UTC is 00:30
    // in Berlin.
    for (const Case& c : cases) {
        EXPECT_EQ(formatDateDotted(c.value), QString::fromLatin1(c.date));
        EXPECT_EQ(formatDayMonthDotted(c.value), QString::fromLatin1(c.dayMonth));
    }
}

TEST(DateTime, SecondsDropTheFraction)
{
    const DateTime t = DateTime::local(2024, 5, 1, 8, 30, 15, 750);
    // Going through whole seconds loses the 750 ms, and the value made from them equals a local
    // time. The millisecond count below still holds the fraction.
    EXPECT_EQ(DateTime::fromSecondsSinceEpoch(t.secondsSinceEpoch()), DateTime::local(2024, 5, 1, 8, 30, 15));
    EXPECT_EQ(t.millisecondsSinceEpoch() % 1000, 750);
}

TEST(NumberFormat, ShortestDouble)
{
    // The text is the shortest that reads back as the same double: 0.1 + 0.2 needs 17 digits, 0.35
    // only two. Whole numbers keep ".0", but the exponent form 1e+21 does not get one.
    const std::pair<double, const char*> cases[] = {
        {7.0, "7.0"}, {0.35, "0.35"}, {1.5, "1.5"}, {-2.0, "-2.0"}, {0.1 + 0.2, "0.30000000000000004"}, {1e21, "1e+21"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(numfmt::shortestDouble(value), QString::fromLatin1(text));
}
