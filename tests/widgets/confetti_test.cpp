/*
 * Checks the confetti pieces as a repeatable function of area and burst size, and the layer that
 * celebrate() puts over a window and that deletes itself when its animation ends.
 */
#include "widgets/confetti.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

TEST(Confetti, EqualSeedsGiveEqualPiecesPerBurstSize)
{
    const auto small = makeConfettiParticles({1000, 800}, false);
    const auto big = makeConfettiParticles({1000, 800}, true);
    EXPECT_EQ(small.size(), 36);
    EXPECT_EQ(big.size(), 80);
    EXPECT_EQ(small, makeConfettiParticles({1000, 800}, false));
    // The larger burst isn't the small one with pieces added: even the first piece differs.
    EXPECT_NE(small.first(), big.first());
    for (const ConfettiParticle& p : small) {
        // The pieces start in the middle of the area, from 30 to 70 percent of the 1000 pixel
        // width. Their height is fixed per burst: 224 is 28 percent of 800, and 256 below is 32
        // percent.
        EXPECT_GE(p.x, 300);
        EXPECT_LT(p.x, 700);
        EXPECT_DOUBLE_EQ(p.y, 224);
        EXPECT_LT(p.vy, 0);  // upwards
        EXPECT_GE(p.size, 6);
        EXPECT_LT(p.size, 13);
        // The speed is worked out again from its two components, so the lower bound allows for a
        // tiny rounding error.
        const double speed = std::hypot(p.vx, p.vy);
        EXPECT_GE(speed, 200 - 1e-9);
        EXPECT_LT(speed, 420);
    }
    for (const ConfettiParticle& p : big)
        EXPECT_DOUBLE_EQ(p.y, 256);
}

TEST(Confetti, LayerLetsClicksThroughAndRemovesItself)
{
    QWidget window;
    window.resize(400, 300);
    auto* button = new QPushButton("OK", &window);
    button->setGeometry(10, 10, 100, 30);
    window.show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // QPointer turns null when the layer is deleted, which the last check relies on.
    QPointer<ConfettiOverlay> layer = celebrate(button);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->durationMs(), 1200);
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(celebrate(nullptr), nullptr);
    // Jump the burst to its end instead of waiting for it.
    auto* anim = layer->findChild<QVariantAnimation*>();
    ASSERT_NE(anim, nullptr);
    // 1200 ms is the full duration, so the animation ends here. The layer's deletion is deferred,
    // and without a running event loop it has to be delivered by hand on the next line.
    anim->setCurrentTime(1200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(layer.isNull());
}
