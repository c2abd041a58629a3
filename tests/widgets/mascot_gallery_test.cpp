/*
 * Renders the microphone, mascot, skeleton and book grid views under the light theme, saves a shot
 * of each group and runs the shared look check on it. Timers are manual and phases or values are
 * set by hand, so each picture shows a fixed moment of its animation. Only the mascot block has to
 * wait, since its frames are loaded in the background.
 */
#include "widgets/mascot_animation.h"
#include "widgets/pum_mascot.h"
#include "widgets/pum_microphone.h"
#include "widgets/skeleton_views.h"
#include "widgets/status_views.h"

#include "support/manual_timers.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include "theme/app_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

// Writes PNGs of the mascot and placeholder views when BILVARO_SHOT_DIR is set
// (run under Xvfb to look at them); otherwise it only checks that they render.
namespace {

/// Frames of a small hopping mascot, drawn with the mascot's own drawing.
std::optional<QByteArray> galleryFrame(const QString& path)
{
    // Answers for any animation name, so a library using this loader doesn't report a missing one.
    if (path.endsWith(QStringLiteral("frames.json")))
        return QByteArray(R"({"frames": ["0.png", "1.png", "2.png"], "fps": 6})");
    // The frame number is the file name without its ending: ".../2.png" gives 2.
    const int i = path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
    QImage img(96, 96, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Each frame lifts the mascot by 4 pixels, with its top at 8, 4 and 0, so it stays inside the
    // 96 pixel image.
    paintPumMascot(p, QRectF(8, 8 - 4 * i, 80, 80));
    // Painting has to be finished before the image is encoded.
    p.end();
    return pngBytes(img);
}

} // namespace

TEST(MascotViewGallery, RendersTheViews)
{
    uicheck::ThemeScope look;
    // The theme changes the palette of the whole application, so the old one is kept and put back
    // at the end for tests that follow.
    const QPalette before = QApplication::palette();
    applyAppTheme(*qApp, AppTheme::light(0xFF3F6FD8, std::nullopt));
    // Declared outside the blocks, so it outlives the views that hold a pointer to it.
    ManualTimerSource timers;
    {
        QWidget row;
        auto* l = new QHBoxLayout(&row);
        for (auto [v, back] : {std::pair{0.0, false}, {0.3, false}, {0.8, true}}) {
            auto* mic = new PumMicrophone(&row, &timers);
            mic->setValue(v, back);
            l->addWidget(mic);
        }
        saveWidgetShot(row, "pum_microphone");
        uicheck::expectUiClean(row, "pum_microphone");
    }
    {
        MascotAnimationLibrary library(&galleryFrame);
        QWidget row;
        auto* l = new QHBoxLayout(&row);
        auto* playing = new MascotAnimation(QStringLiteral("warten"), 80, nullptr, &row, &timers, &library);
        // Uses the shared library on purpose: galleryFrame would supply frames for "fehlt" too,
        // and the fallback would not appear.
        auto* fallback = new MascotAnimation(QStringLiteral("fehlt"), 80, createSpinnerArc(44, 5, nullptr), &row,
                                             &timers, &MascotAnimationLibrary::shared());
        l->addWidget(playing);
        l->addWidget(fallback);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !playing->isLoading() && !fallback->isLoading(); }));
        // One tick moves the playing view to its second frame, so the shot shows it in mid-hop.
        timers.advance(playing->tickInterval());
        EXPECT_EQ(playing->frameIndex(), 1);
        EXPECT_TRUE(fallback->showsFallback());
        saveWidgetShot(row, "mascot_animation");
        uicheck::expectUiClean(row, "mascot_animation");
    }
    {
        QWidget row;
        row.resize(700, 60);
        auto* l = new QHBoxLayout(&row);
        for (double t : {0.1, 0.4, 0.5, 0.6}) {
            auto* s = new Skeleton(160, 48, 20, &row, &timers);
            s->setPhase(t);
            l->addWidget(s);
        }
        saveWidgetShot(row, "skeleton");
        uicheck::expectUiClean(row, "skeleton");
    }
    {
        SkeletonBookGrid grid(8, nullptr, &timers);
        // The height is worked out from the same width and tile count as the grid, so all rows fit
        // in the shot.
        grid.resize(1100, SkeletonBookGrid::gridHeight(1100, 8));
        grid.show();
        int i = 0;
        // Neighbouring tiles are 0.04 apart, from 0.35 for the first to 0.63 for the eighth, which
        // shows the shimmer at different stages in one picture.
        for (Skeleton* s : grid.tiles())
            s->setPhase(0.35 + 0.04 * i++);
        saveWidgetShot(grid, "skeleton_book_grid");
        uicheck::expectUiClean(grid, "skeleton_book_grid");
    }
    QApplication::setPalette(before);
}
