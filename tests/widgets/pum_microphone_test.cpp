#include "widgets/pum_microphone.h"

#include "support/manual_timers.h"

#include <gtest/gtest.h>

TEST(PumMicrophone, SceneAtTheEndsAndHalfway)
{
    struct Case {
        double v;
        bool backwards;
        double left;
        double micX;
        double turn;
    };
    const std::vector<Case> cases{
        {0.0, false, 8, 8 + 63.84, -0.6},
        {1.0, false, 196, 196 + 63.84, -0.6},
        {1.0, true, 196, 196 + 12.16, 0.6},
        {0.5, true, 102, 102 + 12.16, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const auto s = PumMicrophone::sceneAt(c.v, c.backwards);
        EXPECT_NEAR(s.mascotLeft, c.left, 1e-6);
        EXPECT_NEAR(s.mic.x(), c.micX, 1e-6);
        EXPECT_EQ(s.mirrored, c.backwards);
        EXPECT_DOUBLE_EQ(s.micTurn, c.turn);
        // At both ends and halfway the hop is on the ground.
        EXPECT_NEAR(s.mascotTop, 0, 1e-6);
        EXPECT_NEAR(s.mic.y(), 38, 1e-6);
    }
    // The ease-in-out curve: a quarter of the way in time is well short of a quarter of the way.
    EXPECT_LT(PumMicrophone::sceneAt(0.25, false).mascotLeft, 8 + 188 * 0.2);
    // A hop lifts the mascot by at most 4 pixels, the microphone with it.
    double highest = 0;
    for (int i = 0; i <= 200; ++i) {
        const auto s = PumMicrophone::sceneAt(i / 200.0, false);
        highest = std::min(highest, s.mascotTop);
        EXPECT_NEAR(s.mic.y() - 38, s.mascotTop, 1e-9);
    }
    EXPECT_NEAR(highest, -4, 0.05);
}

TEST(PumMicrophone, NotesRiseFromTheRawValueHalfACycleApart)
{
    const auto s = PumMicrophone::sceneAt(0.125, false);  // phase 0.25 and 0.75
    EXPECT_NEAR(s.noteOpacity[0], 0.8 * 0.75, 1e-9);
    EXPECT_NEAR(s.noteOpacity[1], 0.8 * 0.25, 1e-9);
    EXPECT_NEAR(s.noteTopLeft[0].y(), s.mic.y() - 10 - 26 * 0.25, 1e-9);
    EXPECT_NEAR(s.noteTopLeft[1].x(), s.mic.x() + 14, 1e-9);
    // Twice per crossing: at v 0.5 the first note starts again at the microphone.
    EXPECT_NEAR(PumMicrophone::sceneAt(0.5, false).noteOpacity[0], 0.8, 1e-9);
}

TEST(PumMicrophone, ControllerRunsForwardsThenBackwardsWithoutEnd)
{
    ManualTimerSource timers;
    PumMicrophone view(nullptr, &timers);
    view.show();
    EXPECT_EQ(view.size(), QSize(280, 132));
    timers.advance(1600);
    EXPECT_NEAR(view.value(), 0.5, 0.01);
    EXPECT_FALSE(view.runningBackwards());
    timers.advance(1600 + 800);
    EXPECT_NEAR(view.value(), 0.75, 0.01);
    EXPECT_TRUE(view.runningBackwards());
    timers.advance(2400 + 320);
    EXPECT_NEAR(view.value(), 0.1, 0.01);
    EXPECT_FALSE(view.runningBackwards());
}
