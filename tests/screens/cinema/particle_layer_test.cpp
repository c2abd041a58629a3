/*
 * Checks the particle effects on two levels: the free functions that make, place, colour and paint
 * particles, and the ParticleLayer widget that shows them over time. The function tests pass
 * particles and a loop time t from 0 to just under 1 and compare numbers, colours or recorded
 * drawing. The layer tests advance a ManualTimerSource by hand, which moves the layer's clock, and
 * then grab or show the widget to get a frame. The timer source is declared before the layers that
 * use it, so it outlives them.
 */
#include "screens/cinema/particle_layer.h"

#include "services/cinema/animation_clock.h"
#include "support/manual_timers.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <gtest/gtest.h>

namespace {

// One row of the count table: a kind and the number of particles expected for it in each variant.
struct CountRow {
    SceneParticle kind;
    int cinema;
    int preview;
};
class ParticleCountTable : public ::testing::TestWithParam<CountRow> {};
TEST_P(ParticleCountTable, CountsPerCopy)
{
    const CountRow row = GetParam();
    EXPECT_EQ(makeParticles(row.kind, ParticleVariant::cinema).size(), row.cinema);
    EXPECT_EQ(makeParticles(row.kind, ParticleVariant::preview).size(), row.preview);
}
INSTANTIATE_TEST_SUITE_P(Kinds, ParticleCountTable,
                         ::testing::Values(CountRow{SceneParticle::rain, 35, 45}, CountRow{SceneParticle::snow, 25, 30},
                                           CountRow{SceneParticle::sparks, 18, 20},
                                           CountRow{SceneParticle::leaves, 15, 17},
                                           CountRow{SceneParticle::bubbles, 15, 17},
                                           CountRow{SceneParticle::hearts, 15, 17}));

TEST(Particles, DrawsAreInRangeAndDifferPerKind)
{
    const QList<Particle> snow = makeParticles(SceneParticle::snow, ParticleVariant::cinema);
    for (const Particle& p : snow) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 1);
        EXPECT_GE(p.size, 0.5);
        EXPECT_LT(p.size, 1.5);
        // Unlike the other fields, speed may reach its upper bound: 3 is a valid value, as the
        // leaf colour test also assumes.
        EXPECT_GE(p.speed, 1);
        EXPECT_LE(p.speed, 3);
        EXPECT_GE(p.sway, -0.5);
        EXPECT_LT(p.sway, 0.5);
        EXPECT_GE(p.phase, 0);
        EXPECT_LT(p.phase, 2 * M_PI);
    }
    EXPECT_NE(snow[0].x, makeParticles(SceneParticle::rain, ParticleVariant::cinema)[0].x) << "seeded by kind";
    // The preview draws the same sequence, only more of it.
    const QList<Particle> more = makeParticles(SceneParticle::snow, ParticleVariant::preview);
    // Index 24 is the last of the 25 particles in the cinema copy. An extra or missing draw for an
    // earlier particle would shift the sequence and change this phase.
    EXPECT_EQ(more[24].phase, snow[24].phase);
}

TEST(Particles, TwoLayersOfOneKindShowTheSamePositions)
{
    ManualTimerSource timers;
    ParticleLayer a(SceneParticle::hearts, ParticleVariant::cinema, timers);
    ParticleLayer b(SceneParticle::hearts, ParticleVariant::cinema, timers);
    for (ParticleLayer* l : {&a, &b}) {
        l->resize(400, 300);
        l->show();
    }
    // Both layers are already shown, so this one call moves both clocks by the same amount.
    timers.advance(3000);
    ASSERT_EQ(a.particles().size(), 15);
    ASSERT_EQ(a.clock()->value(), b.clock()->value());
    const double t = a.clock()->value();
    // Guards the comparison below: two layers standing still at t = 0 would match as well and
    // prove nothing.
    EXPECT_GT(t, 0.15);
    for (int i = 0; i < a.particles().size(); ++i) {
        EXPECT_EQ(particlePosition(a.particles()[i], a.kind(), t, QSizeF(a.size())),
                  particlePosition(b.particles()[i], b.kind(), t, QSizeF(b.size())));
    }
    EXPECT_EQ(a.grab().toImage(), b.grab().toImage());
}

TEST(Particles, TheLoopHasNoSeam)
{
    for (SceneParticle kind : {SceneParticle::snow, SceneParticle::rain, SceneParticle::bubbles}) {
        for (const Particle& p : makeParticles(kind, ParticleVariant::cinema)) {
            const QPointF start = particlePosition(p, kind, 0, QSizeF(1000, 1000));
            // t = 1 is the same moment as the next loop's 0, so the end is taken just before it.
            // At speed 3 and height 1000 the missing 1e-9 is worth about 0.000003 pixels, far
            // below the tolerance of 0.01.
            const QPointF end = particlePosition(p, kind, 1 - 1e-9, QSizeF(1000, 1000));
            // The same height, modulo the wrap from the bottom edge to the top.
            const double dy = std::fmod(std::abs(start.y() - end.y()), 1000.0);
            // The shorter way round counts as the distance. A start at 999.999 and an end at 0.001
            // give dy = 999.998, and 1000 - dy = 0.002 passes.
            EXPECT_LT(std::min(dy, 1000 - dy), 0.01);
            const double dx = std::fmod(std::abs(start.x() - end.x()), 1000.0);
            EXPECT_LT(std::min(dx, 1000 - dx), 0.01);
        }
    }
}

TEST(Particles, FallingAndRisingKinds)
{
    // The values are x, y, size, speed, sway and phase. With speed 1 the particle covers 0.1 of
    // the height by t = 0.1, so y goes from 0.2 to 0.3. Snow lands at 30; rising kinds mirror that
    // to 100 - 30 = 70. No sway keeps the drift out of it.
    const Particle p{0.5, 0.2, 1, 1, 0, 0};
    EXPECT_NEAR(particlePosition(p, SceneParticle::snow, 0.1, QSizeF(100, 100)).y(), 30, 1e-9);
    EXPECT_NEAR(particlePosition(p, SceneParticle::bubbles, 0.1, QSizeF(100, 100)).y(), 70, 1e-9);
    EXPECT_NEAR(particlePosition(p, SceneParticle::hearts, 0.1, QSizeF(100, 100)).y(), 70, 1e-9);
}

TEST(Particles, SidewaysDriftWrapsAtBothEdges)
{
    // At t = 0 with phase pi/2 the drift is sway × 0.04 (sin a = 1).
    const Particle nearLeft{0.005, 0.5, 1, 1, -0.5, M_PI / 2};
    // The left particle gets 0.005 - 0.5 × 0.04 = -0.015, which wraps to 0.985, or 985 pixels. The
    // right one gets 0.995 + 0.49 × 0.04 = 1.0146, which wraps to 0.0146, or 14.6 pixels.
    const Particle nearRight{0.995, 0.5, 1, 1, 0.49, M_PI / 2};
    EXPECT_NEAR(particlePosition(nearLeft, SceneParticle::snow, 0, QSizeF(1000, 100)).x(), 985, 1e-6);
    EXPECT_NEAR(particlePosition(nearRight, SceneParticle::snow, 0, QSizeF(1000, 100)).x(), 14.6, 1e-6);
}

TEST(Particles, LeafColourFollowsSpeed)
{
    // Speeds 1 and 3 share a colour and 2 has the other one, so the choice alternates between odd
    // and even speeds here. The top byte CC is the alpha, 204 of 255.
    for (const auto& [speed, argb] : {std::pair{1, 0xCC8FB339u}, std::pair{2, 0xCCD2691Eu}, std::pair{3, 0xCC8FB339u}}) {
        Particle p;
        p.speed = speed;
        EXPECT_EQ(particleColor(p, SceneParticle::leaves, 0.3).rgba(), argb) << speed;
    }
}

TEST(Particles, SparkAtTheLowPointIsDrawnWithAlphaZero)
{
    Particle p;
    p.phase = 0;
    // sin(6 pi t) = -1 at t = 0.25, = 1 at t = 1/12.
    EXPECT_NEAR(particleColor(p, SceneParticle::sparks, 0.25).alphaF(), 0.0, 1e-6);
    EXPECT_NEAR(particleColor(p, SceneParticle::sparks, 1.0 / 12).alphaF(), 1.0, 1e-6);
    // Drawn, not skipped: a frame of the invisible spark records as much as a visible one.
    auto recorded = [&p](double t) {
        QPicture picture;
        QPainter painter(&picture);
        paintParticles(painter, QSizeF(100, 100), SceneParticle::sparks, {p}, t);
        // The painter has to end before the size is read, because QPicture completes its recording
        // then.
        painter.end();
        return picture.size();
    };
    EXPECT_EQ(recorded(0.25), recorded(1.0 / 12));
    QPicture empty;
    QPainter painter(&empty);
    paintParticles(painter, QSizeF(100, 100), SceneParticle::sparks, {}, 0.25);
    painter.end();
    // An empty particle list gives the size of a recording without any particle. Being larger than
    // that shows that the invisible spark really issued drawing commands.
    EXPECT_GT(recorded(0.25), empty.size());
}

TEST(Particles, NonePaintsNothing)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so both images are filled before they can be compared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintParticles(painter, QSizeF(200, 200), SceneParticle::none,
                   makeParticles(SceneParticle::none, ParticleVariant::cinema), 0.4);
    painter.end();
    QImage clear(200, 200, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    EXPECT_EQ(image, clear);
}

TEST(ParticleLayerView, MadeAtTheFirstFrameAndRedrawnOnlyWhenTheClockMoved)
{
    ManualTimerSource timers;
    ParticleLayer layer(SceneParticle::snow, ParticleVariant::cinema, timers);
    // Neither the clock nor the particles exist until a frame is needed; the grab below brings
    // both into being.
    EXPECT_EQ(layer.clock(), nullptr);
    EXPECT_TRUE(layer.particles().isEmpty());
    layer.resize(320, 200);
    (void)layer.grab();
    ASSERT_NE(layer.clock(), nullptr);
    EXPECT_EQ(layer.particles().size(), 25);
    // Kept as a starting value, so the checks below count additional frames and don't depend on
    // how many the first grab took.
    const int first = layer.framesRendered();
    (void)layer.grab();
    EXPECT_EQ(layer.framesRendered(), first) << "the same clock value reuses the layer's image";
    timers.advance(100);
    (void)layer.grab();
    EXPECT_EQ(layer.framesRendered(), first + 1);
    // A new kind keeps the particles, only the drawing changes.
    layer.setKind(SceneParticle::rain);
    // A layer made for rain in this variant would have 35 particles. The count of 25 shows that
    // the snow particles are still in use.
    EXPECT_EQ(layer.particles().size(), 25);
    // The layer lies over other content, and this attribute lets clicks through to what is
    // underneath.
    EXPECT_TRUE(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ParticleLayerView, ScreenshotsOfEveryKind)
{
    // Declared first, so it is destroyed after each box and the timers.
    uicheck::ThemeScope look;
    ManualTimerSource timers;
    for (SceneParticle kind : {SceneParticle::snow, SceneParticle::leaves, SceneParticle::sparks, SceneParticle::rain,
                               SceneParticle::bubbles, SceneParticle::hearts}) {
        QWidget box;
        box.resize(480, 300);
        box.setStyleSheet(QStringLiteral("background:#3B2A20;"));
        // The box owns the layer and deletes it at the end of each round, so the next kind starts
        // with a new layer while the timers run on.
        auto* layer = new ParticleLayer(kind, ParticleVariant::preview, timers, &box);
        layer->resize(box.size());
        box.show();
        // Advanced after showing the box, since a layer that has had no frame yet has no clock to
        // move.
        timers.advance(1600);
        saveWidgetShot(box, ("particles_" + enumName(kind).toStdString()).c_str());
        uicheck::expectUiClean(box, ("particles_" + enumName(kind).toStdString()).c_str());
    }
}

} // namespace
