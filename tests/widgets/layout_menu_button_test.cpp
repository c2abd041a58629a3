/*
 * Checks the menu of LayoutMenuButton against the stored layout switches. Triggering an entry in
 * one button's menu changes the value in LayoutVisibilityProvider, which every open button
 * follows, and LayoutPrefs keeps it in a folder that a second instance can read back.
 */
#include "widgets/layout_menu_button.h"

#include "providers/layout_visibility_provider.h"
#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Lists the entries by their data values, not their visible texts, with "---" for a separator, so
// one comparison covers both order and grouping.
QStringList layoutMenuValues(const LayoutMenuButton& button)
{
    QStringList out;
    for (QAction* a : button.layoutMenu()->actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->data().toString());
    return out;
}

// Gives nullptr if no entry carries the value; the test uses the result directly, so the value
// must be in that menu.
QAction* layoutMenuEntry(const LayoutMenuButton& button, const QString& value)
{
    for (QAction* a : button.layoutMenu()->actions()) {
        if (a->data().toString() == value)
            return a;
    }
    return nullptr;
}

} // namespace

TEST(LayoutMenuButton, EntriesFlipTheStoredSwitchesAndFollowTheProvider)
{
    ManualTimerSource timers;
    TestTempDir dir;
    LayoutPrefs prefs(timers);
    prefs.load(dir.path());
    LayoutVisibilityProvider visibility(prefs);
    // The second argument decides whether the "list" entry is offered: true has it, false leaves
    // it out.
    LayoutMenuButton embedded(&visibility, true);
    LayoutMenuButton standalone(&visibility, false);

    EXPECT_EQ(layoutMenuValues(embedded),
              QStringList({"list", "flipper", "illustration", "iterations", "subjects", "text", "---", "help"}));
    EXPECT_EQ(layoutMenuValues(standalone),
              QStringList({"flipper", "illustration", "iterations", "subjects", "text", "---", "help"}));
    EXPECT_EQ(embedded.toolTip(), "Layoutbereiche ein-/ausblenden");
    // Qt reads a single ampersand in an action text as a shortcut mark, so a visible one is
    // doubled.
    EXPECT_EQ(layoutMenuEntry(embedded, "text")->text(), "Text && Bildidee");
    for (QAction* a : embedded.layoutMenu()->actions())
        EXPECT_TRUE(a->isSeparator() || a->isChecked());  // every switch defaults to shown

    layoutMenuEntry(standalone, "iterations")->trigger();
    EXPECT_FALSE(visibility.showIterations());
    EXPECT_FALSE(layoutMenuEntry(embedded, "iterations")->isChecked());
    EXPECT_FALSE(layoutMenuEntry(standalone, "iterations")->isChecked());

    layoutMenuEntry(embedded, "help")->trigger();
    layoutMenuEntry(embedded, "list")->trigger();
    EXPECT_FALSE(visibility.showHelpTexts());
    EXPECT_FALSE(visibility.showSceneList());

    // The switches survive a restart.
    LayoutPrefs reread(timers);
    reread.load(dir.path());
    // The fallback passed is true, so false can only come from the stored file.
    EXPECT_FALSE(reread.flag("layout.show.iterations", true));
    EXPECT_FALSE(reread.flag("layout.show.helpTexts", true));
    EXPECT_FALSE(reread.flag("layout.show.sceneList", true));

    layoutMenuEntry(standalone, "iterations")->trigger();
    EXPECT_TRUE(visibility.showIterations());
    EXPECT_TRUE(layoutMenuEntry(embedded, "iterations")->isChecked());
}
