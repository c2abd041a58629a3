/*
 * Tests the start picture's rules: its aspect ratio comes from the image bytes, the splash stays
 * for a minimum time, and the view announces itself once. A manual timer source replaces the
 * clock, so limits can be checked to the millisecond without waiting.
 */
#include "app/splash.h"
#include "support/manual_timers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {
// Encodes a blank picture in memory; only its size matters to the tests.
QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}
} // namespace

TEST(SplashAspect, ReadsTheHeaderOrFallsBack)
{
    EXPECT_DOUBLE_EQ(readSplashAspect(png(QSize(1200, 1000))), 1.2);
    EXPECT_DOUBLE_EQ(readSplashAspect(QByteArray("not a picture")), 969.0 / 830.0);
    EXPECT_DOUBLE_EQ(readSplashAspect(QByteArray()), 969.0 / 830.0);
    // The built-in picture has the fallback's own ratio, so a failed read gives the same shape.
    EXPECT_DOUBLE_EQ(readSplashAspect(splashAssetBytes()), 969.0 / 830.0);
}

TEST(SplashMinimum, WaitsTheFullTimeEvenWhenWorkEndsEarly)
{
    ManualTimerSource timers;
    SplashMinimum minimum(timers);
    minimum.start();
    timers.advance(1000);
    int shown = 0;
    minimum.whenElapsed([&] { ++shown; });
    // The minimum counts from start(), not from the request: 1000 + 2499 = 3499 ms is still one
    // short of 3500.
    timers.advance(2499);
    EXPECT_EQ(shown, 0);
    timers.advance(1);
    EXPECT_EQ(shown, 1);
    // Work that ends after the minimum goes on at once.
    minimum.whenElapsed([&] { ++shown; });
    EXPECT_EQ(shown, 2);
    timers.advance(10000);
    EXPECT_EQ(shown, 2);
}

TEST(SplashView, RevealsAfterTwoSecondsAtTheLatestAndOnce)
{
    ManualTimerSource timers;
    int reveals = 0;
    // A shape far from the picture's aspect never reveals by itself.
    SplashView view(4.0, QByteArray("broken"), timers);
    QObject::connect(&view, &SplashView::revealed, [&] { ++reveals; });
    // A square gives a ratio of 1.0 against the wanted 4.0, so only the fallback timer can reveal.
    view.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.hasPicture());
    EXPECT_EQ(reveals, 0);
    timers.advance(SplashView::revealFallbackMs);
    EXPECT_EQ(reveals, 1);
    timers.advance(5000);
    EXPECT_EQ(reveals, 1);
}

TEST(SplashView, RevealsOnceItHasThePicturesShape)
{
    ManualTimerSource timers;
    int reveals = 0;
    SplashView view(1.2, png(QSize(1200, 1000)), timers);
    QObject::connect(&view, &SplashView::revealed, [&] { ++reveals; });
    // 600 / 510 is about 1.176, some 2 % below 1.2.
    view.resize(600, 510);  // within 5 % of 1.2
    // The shape is looked at after creation; the reveal follows at the end of that frame.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.hasPicture());
    EXPECT_EQ(reveals, 1);
    // No fallback timer may be left behind to fire after the reveal.
    EXPECT_EQ(timers.pending(), 0);
}
