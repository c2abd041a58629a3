/*
 * Checks that layout flags and the dismissed hint are written to a directory and read back by a
 * second set of objects, as after a restart. The first pair lives in its own block, so it is
 * destroyed before the second pair loads.
 */
#include "providers/layout_visibility_provider.h"

#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(LayoutVisibilityProviderTest, FlagsAndTheDismissedHintSurviveARestart)
{
    TestTempDir dir;
    // The clock is never advanced, so the changes must be on disk by the end of the first block
    // without any timer firing.
    ManualTimerSource timers;
    {
        LayoutPrefs prefs(timers);
        prefs.load(dir.path());
        LayoutVisibilityProvider layout(prefs);
        EXPECT_TRUE(layout.showSceneList() && layout.showIllustration() && layout.showText()
                    && layout.showIterations() && layout.showSubjects() && layout.showSceneFlipper()
                    && layout.showHelpTexts());
        EXPECT_FALSE(layout.isHintDismissed());
        int changes = 0;
        QObject::connect(&layout, &LayoutVisibilityProvider::changed, [&] { ++changes; });
        layout.setShowIterations(false);
        layout.dismissHint();
        layout.setShowHelpTexts(false);
        layout.setShowHelpTexts(true);
        // Four calls, four notifications: setting the help texts back to true counts as a change
        // of its own.
        EXPECT_EQ(changes, 4);
        EXPECT_TRUE(layout.isHintDismissed());
    }
    LayoutPrefs prefs(timers);
    prefs.load(dir.path());
    LayoutVisibilityProvider layout(prefs);
    EXPECT_FALSE(layout.showIterations());
    EXPECT_TRUE(layout.showSceneList());
    EXPECT_TRUE(layout.showHelpTexts());
    EXPECT_TRUE(layout.isHintDismissed());
}

} // namespace
