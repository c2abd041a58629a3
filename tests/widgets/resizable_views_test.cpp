#include "widgets/resizable_views.h"

#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST(ResizableSplit, LaysOutByFractionAndStoresOnceAfterTheDrag)
{
    ManualTimerSource timers;
    TestTempDir dir;
    LayoutPrefs prefs(timers);
    prefs.load(dir.path());
    ResizableSplit split("split.bookEditor", new QWidget, new QWidget, &prefs, 0.36, 0.22, 0.6);
    split.resize(1010, 400);
    split.show();
    const QList<QWidget*> kids = split.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(split.divider()->geometry(), QRect(360, 0, 10, 400));
    EXPECT_EQ(kids.at(0)->width(), 360);
    EXPECT_EQ(kids.at(1)->geometry(), QRect(370, 0, 640, 400));

    for (int i = 0; i < 10; ++i)
        split.dragBy(10);
    EXPECT_NEAR(split.fraction(), 0.46, 1e-9);
    EXPECT_FALSE(QFile::exists(prefs.filePath()));
    split.endDrag();
    timers.advance(399);
    EXPECT_FALSE(QFile::exists(prefs.filePath()));
    timers.advance(1);
    EXPECT_TRUE(QFile::exists(prefs.filePath()));
    EXPECT_NEAR(prefs.fraction("split.bookEditor", 0), 0.46, 1e-9);

    split.dragBy(5000);
    EXPECT_DOUBLE_EQ(split.fraction(), 0.6);
}

TEST(ResizableSplit, StoredValueIsClamped)
{
    LayoutPrefs prefs;
    prefs.setFraction("split.bookEditor", 0.9);
    ResizableSplit split("split.bookEditor", new QWidget, new QWidget, &prefs, 0.36, 0.22, 0.6);
    EXPECT_DOUBLE_EQ(split.fraction(), 0.6);
}

TEST(ResizableField, HeightIsClampedAndStoredAtDragEnd)
{
    LayoutPrefs prefs;
    prefs.setFraction("field.sceneText", 1000);
    ResizableField stored(new QWidget, "field.sceneText", &prefs, 160);
    EXPECT_DOUBLE_EQ(stored.boxHeight(), 600);
    ResizableField fresh(new QWidget, "field.sceneIdea", &prefs, 96, 64, 600);
    EXPECT_DOUBLE_EQ(fresh.boxHeight(), 96);
    fresh.dragBy(-100);
    EXPECT_DOUBLE_EQ(fresh.boxHeight(), 64);
    EXPECT_DOUBLE_EQ(prefs.fraction("field.sceneIdea", -1), -1);
    fresh.endDrag();
    EXPECT_DOUBLE_EQ(prefs.fraction("field.sceneIdea", -1), 64);
}

TEST(CollapsibleCard, BodyIsBuiltOnFirstOpeningAndKeptWhileFolded)
{
    LayoutPrefs prefs;
    prefs.setFlag("editor.coverExpanded", false);
    int builds = 0;
    CollapsibleCard card("✎", "Cover", "editor.coverExpanded", &prefs, [&] {
        ++builds;
        return new QLineEdit;
    }, true, "Noch kein Cover");
    EXPECT_FALSE(card.isExpanded());
    EXPECT_EQ(card.body(), nullptr);
    EXPECT_EQ(builds, 0);
    card.toggle();
    ASSERT_NE(card.body(), nullptr);
    EXPECT_TRUE(prefs.flag("editor.coverExpanded", false));
    static_cast<QLineEdit*>(card.body())->setText("bleibt");
    card.toggle();
    EXPECT_FALSE(prefs.flag("editor.coverExpanded", true));
    card.toggle();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(static_cast<QLineEdit*>(card.body())->text(), "bleibt");
}
