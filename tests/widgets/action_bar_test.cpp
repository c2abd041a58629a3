/*
 * Checks how an action bar shares its width between a main button, actions shown directly and an
 * overflow menu. The tests resize a bar and read back the number of visible actions, the menu's
 * contents and the scale of the main button.
 */
#include "widgets/action_bar.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

// The result stays between 0 and the second argument: 10 gives 0, and 5000 gives 3 and no more.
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
    // With the main button fixed at 200, only the bar's width decides what fits: 300 leaves at
    // most 100 for actions, 400 at most 200.
    primary->setFixedWidth(200);
    QString picked;
    AdaptiveActionBar bar(primary,
                          {{QIcon(), "Rückseite aus Geschichte", "fromStory"}, {QIcon(), "Bearbeiten", "edit", false},
                           {QIcon(), "Layout", "layout"}},
                          {{"pdf", "Als PDF"}});
    QObject::connect(&bar, &AdaptiveActionBar::triggered, [&](const QString& v) { picked = v; });
    bar.resize(300, 56);
    bar.show();
    EXPECT_EQ(bar.visibleCount(), 0);
    QList<QAction*> items = bar.overflowMenu()->actions();
    // Three actions that did not fit, the divider and the PDF entry make five, so the divider is
    // at index 3 and the entry at 4.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "Rückseite aus Geschichte");
    EXPECT_FALSE(items[1]->isEnabled());  // not enabled
    EXPECT_TRUE(items[3]->isSeparator());
    items[4]->trigger();
    EXPECT_EQ(picked, "pdf");

    bar.resize(400, 56);
    EXPECT_EQ(bar.visibleCount(), 2);
    // The list is a copy, so it has to be read again after a resize. Two actions are visible now,
    // which leaves "Layout", the divider and the entry.
    items = bar.overflowMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Layout");

    bar.resize(1000, 56);
    EXPECT_EQ(bar.visibleCount(), 3);
    ASSERT_EQ(bar.overflowMenu()->actions().size(), 1);  // no divider without overflow
}

// A style sheet's font outranks setFont: a main button too wide for its bar
// must still hold its whole text, drawn smaller, never cut at its edges.
TEST(AdaptiveActionBar, AShrunkMainButtonKeepsItsWholeTextInside)
{
    // As the app's theme sets it, for every button.
    const QString before = qApp->styleSheet();
    // This applies to the whole application, so the old sheet is put back at the end to keep it
    // out of later tests.
    qApp->setStyleSheet(QStringLiteral(
        "QPushButton { font-size: 30pt; padding: 4px 24px; background: white; color: black; border: none; }"));
    auto* primary = new QPushButton(QStringLiteral("✨  Erstellen"));
    AdaptiveActionBar bar(primary, {{QIcon(), "Layout", "layout"}}, {});
    // Looks at the three outermost pixel columns on each side. The text is black on white, so a
    // grey value below 128 there means that a glyph has reached the edge.
    const auto edgesClear = [primary] {
        const QImage face = primary->grab().toImage();
        for (int x : {0, 1, 2, face.width() - 3, face.width() - 2, face.width() - 1})
            for (int y = 0; y < face.height(); ++y)
                if (qGray(face.pixel(x, y)) < 128)
                    return false;
        return true;
    };
    bar.resize(200, 56);
    bar.show();
    EXPECT_LT(bar.primaryScale(), 1.0);
    // At least 56 of the bar's 200 pixels stay free beside the main button, so it may take 144 at
    // most.
    EXPECT_LE(primary->width(), 200 - 56);
    EXPECT_TRUE(edgesClear()) << "the text runs over the main button's edges";

    bar.resize(1000, 56);
    EXPECT_EQ(bar.primaryScale(), 1.0);
    EXPECT_TRUE(edgesClear());
    qApp->setStyleSheet(before);
}
