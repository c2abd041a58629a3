#include "widgets/action_bar.h"

#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(AdaptiveActionBar, VisibleCountRule)
{
    EXPECT_EQ(adaptiveVisibleCount(92, 3), 0);
    EXPECT_EQ(adaptiveVisibleCount(192, 3), 2);
    EXPECT_EQ(adaptiveVisibleCount(10, 3), 0);
    EXPECT_EQ(adaptiveVisibleCount(5000, 3), 3);
}

TEST(AdaptiveActionBar, OverflowMenuHoldsWhatDidNotFitThenADividerThenEntries)
{
    auto* primary = new QPushButton;
    primary->setFixedWidth(200);
    QString picked;
    AdaptiveActionBar bar(primary,
                          {{QIcon(), "Rückseite aus Geschichte", [] {}}, {QIcon(), "Bearbeiten", {}},
                           {QIcon(), "Layout", [] {}}},
                          {{"pdf", "Als PDF"}}, [&](const QString& v) { picked = v; });
    bar.resize(300, 56);
    bar.show();
    EXPECT_EQ(bar.visibleCount(), 0);
    QList<QAction*> items = bar.overflowMenu()->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "Rückseite aus Geschichte");
    EXPECT_FALSE(items[1]->isEnabled());  // no callback
    EXPECT_TRUE(items[3]->isSeparator());
    items[4]->trigger();
    EXPECT_EQ(picked, "pdf");

    bar.resize(400, 56);
    EXPECT_EQ(bar.visibleCount(), 2);
    items = bar.overflowMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Layout");

    bar.resize(1000, 56);
    EXPECT_EQ(bar.visibleCount(), 3);
    ASSERT_EQ(bar.overflowMenu()->actions().size(), 1);  // no divider without overflow
}
