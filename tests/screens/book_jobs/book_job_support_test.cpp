/*
 * Pins the helpers that format and estimate book jobs at the values where their rounding or rule
 * switches.
 */
#include "screens/book_jobs/book_job_support.h"

#include <gtest/gtest.h>

TEST(BookJobFormats, PictureSizes)
{
    struct Case {
        qint64 bytes;
        bool german;
        const char* shown;
    };
    // One byte below 1 MB still counts as KB: 1048575 / 1024 rounds to 1024. At 10 MB one decimal
    // is left instead of two.
    const Case cases[] = {
        {0, true, "0 KB"},
        {1048575, true, "1024 KB"},
        {1048576, true, "1,00 MB"},
        {1048576, false, "1.00 MB"},
        {10485760, true, "10,0 MB"},
        {5 * 1048576 + 524288, true, "5,50 MB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatImageSize(c.bytes, c.german), QString::fromUtf8(c.shown)) << c.bytes;
}

TEST(BookJobFormats, ProgressPercentRoundsHalfAwayFromZero)
{
    EXPECT_EQ(jobProgressSuffix(3, 7), QStringLiteral(" · 43 %"));
    EXPECT_EQ(jobProgressPercent(1, 8), 13) << "12.5 goes up";
    EXPECT_EQ(jobProgressPercent(7, 7), 100);
    EXPECT_EQ(jobProgressSuffix(0, 0), QString()) << "no share without a total";
}

TEST(BookJobFormats, PrintRenderMinutesAndSlideInWidths)
{
    // At 37.5 s a picture, 5 take 3.125 minutes and round up to 4.
    EXPECT_EQ(printRenderMinutes(5), 4) << "187.5 s";
    EXPECT_EQ(printRenderMinutes(1), 1);
    EXPECT_EQ(printRenderMinutes(8), 5) << "exactly 300 s";
    EXPECT_EQ(printRenderMinutes(0), 0);
    // Full width below 600, two thirds from 600 (999 gives 666), half from 1000.
    EXPECT_EQ(managerSlideInWidth(599), 599);
    EXPECT_EQ(managerSlideInWidth(600), 400);
    EXPECT_EQ(managerSlideInWidth(999), 666);
    EXPECT_EQ(managerSlideInWidth(1000), 500);
}
