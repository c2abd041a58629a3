#include "widgets/skeleton_views.h"

#include "support/manual_timers.h"

#include <gtest/gtest.h>

namespace {

QPalette skeletonPalette()
{
    QPalette p;
    p.setColor(QPalette::Base, QColor(0xFF808080));    // highest surface container
    p.setColor(QPalette::Window, QColor(0xFFFFFFFF));  // surface
    return p;
}

} // namespace

TEST(Skeleton, ShimmerBandCrossesOncePerPeriodAndLeavesPlainBaseAtTheEnds)
{
    ManualTimerSource timers;
    Skeleton view(300, 40, 0, nullptr, &timers);
    view.setPalette(skeletonPalette());
    view.show();
    EXPECT_TRUE(view.isAnimating());

    auto pixelAt = [&](int x) { return view.grab().toImage().pixelColor(x, 20).red(); };
    auto brightest = [&] {
        const QImage img = view.grab().toImage();
        int best = 0;
        for (int x = 0; x < img.width(); ++x)
            best = std::max(best, img.pixelColor(x, 20).red());
        return best;
    };
    // Halfway through the period the band is in the middle (the frame timer ticks every 16 ms).
    timers.advance(600);
    EXPECT_NEAR(view.phase(), 0.5, 0.015);
    EXPECT_GT(pixelAt(150), 225);
    EXPECT_NEAR(pixelAt(10), 128, 2);
    const double halfway = view.phase();
    // Before 0.85/3 of the period and after 2.15/3 nothing is lit.
    view.setPhase(0.27);
    EXPECT_NEAR(brightest(), 128, 2);
    view.setPhase(0.73);
    EXPECT_NEAR(brightest(), 128, 2);
    view.setPhase(0.30);
    EXPECT_GT(brightest(), 140);
    // Halfway between the left edge and the middle at 1/3: the band's centre sits on the left edge.
    view.setPhase(1.0 / 3);
    EXPECT_GT(pixelAt(0), 240);
    // The period repeats: 1200 ms later the phase is the same.
    timers.advance(1200);
    EXPECT_NEAR(view.phase(), halfway, 1e-9);
    EXPECT_DOUBLE_EQ(Skeleton::shimmerShift(0), -1.5);
    EXPECT_DOUBLE_EQ(Skeleton::shimmerShift(1), 1.5);
}

TEST(SkeletonBookGrid, TilesAreLaidOutLikeTheBookGrid)
{
    // 1100 px: 1060 usable, ceil(1060 / 261) = 5 columns of (1060 - 64) / 5 = 199.2 px.
    const QList<QRect> rects = SkeletonBookGrid::tileRects(1100, 8);
    ASSERT_EQ(rects.size(), 8);
    EXPECT_EQ(rects[0].topLeft(), QPoint(20, 16));
    EXPECT_NEAR(rects[0].width(), 199, 1);
    EXPECT_NEAR(rects[0].height(), 199.2 / 0.74, 1);
    EXPECT_NEAR(rects[1].left() - rects[0].right() - 1, 16, 1);
    EXPECT_EQ(rects[5].left(), 20);  // second row
    EXPECT_NEAR(rects[5].top() - rects[0].bottom() - 1, 16, 1);
    EXPECT_NEAR(rects[4].right() + 1, 1100 - 20, 1);
    for (int width : {300, 560, 800, 1100, 1600})
        for (const QRect& r : SkeletonBookGrid::tileRects(width, 8))
            EXPECT_LE(r.width(), 245) << width;
    // Two rows of 5 tiles at 1100 px, with 96 px below the last one.
    EXPECT_NEAR(SkeletonBookGrid::gridHeight(1100, 8), 16 + 2 * 199.2 / 0.74 + 16 + 96, 1);
    // A narrow window keeps one column.
    EXPECT_EQ(SkeletonBookGrid::tileRects(100, 2)[1].left(), 20);

    ManualTimerSource timers;
    SkeletonBookGrid grid(8, nullptr, &timers);
    grid.resize(1100, SkeletonBookGrid::gridHeight(1100, 8));
    grid.show();
    ASSERT_EQ(grid.tiles().size(), 8);
    EXPECT_EQ(grid.tiles()[7]->geometry(), rects[7]);
    EXPECT_TRUE(grid.tiles()[7]->isAnimating());
}
