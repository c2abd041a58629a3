/*
 * Checks how a name is split into an accent run and an ink run, and that the wordmark's colours
 * follow the palette unless they were given explicitly.
 */
#include "widgets/app_wordmark.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(AppWordmark, SplitsTheNameIntoTwoRuns)
{
    struct Case {
        QString name;
        bool twoLines;
        QString accent, ink;
    };
    // The accent run is the first two characters. With two lines, only the first blank becomes a
    // line break: "Mein Buch Haus" gives "Me" and "in\nBuch Haus".
    const std::vector<Case> cases{
        {"Bilvaro", false, "Bi", "lvaro"},
        {"Bilvaro", true, "Bi", "lvaro"},  // no blank, so one line
        {"Mein Buch Haus", true, "Me", "in\nBuch Haus"},
        {"Mein Buch", false, "Me", "in Buch"},
    };
    for (const Case& c : cases) {
        const WordmarkRuns runs = wordmarkRuns(c.name, c.twoLines);
        EXPECT_EQ(runs.accentRun, c.accent);
        EXPECT_EQ(runs.inkRun, c.ink);
    }
}

TEST(AppWordmark, DefaultColoursFollowThePalette)
{
    AppWordmark themed;
    // The ink colour comes first and the accent second, as the expectations below show.
    AppWordmark fixed(28, QColor(Qt::black), QColor(Qt::red));
    QPalette p = themed.palette();
    p.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    p.setColor(QPalette::WindowText, QColor(0x65, 0x43, 0x21));
    themed.setPalette(p);
    fixed.setPalette(p);
    EXPECT_EQ(themed.accentColor(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(themed.inkColor(), QColor(0x65, 0x43, 0x21));
    EXPECT_EQ(fixed.accentColor(), QColor(Qt::red));
    EXPECT_EQ(fixed.inkColor(), QColor(Qt::black));
    EXPECT_GT(themed.sizeHint().width(), 0);
}
