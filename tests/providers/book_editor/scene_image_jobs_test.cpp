/*
 * Checks three helpers for scene images: a scheduler that runs indexed jobs at most three at a
 * time, a PNG mask with a transparent circle, and the prompt texts. The scheduler tests hand out
 * futures that stay open until the test ends them, so the test decides the order of completion and
 * can look at what has started after each step. Continuations need the event loop, so it is pumped
 * before the started items are compared. The masks are decoded again and checked pixel by pixel.
 */
#include "providers/book_editor/scene_image_jobs.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QImage>
#include <QPromise>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace sceneimagejobs;

namespace {

/// Items that stay pending until the test ends them; records the start order.
struct HeldItems {
    std::vector<int> started;
    // Holding the promises here keeps the items open; destroying an unfinished QPromise would
    // cancel its future.
    std::vector<std::shared_ptr<QPromise<bool>>> pending; // by start
    int running = 0;
    // Highest number of items open at once, which shows whether the limit of three was kept.
    int peak = 0;

    ScheduleJob job()
    {
        // The job captures this, so the HeldItems object must stay in place and outlive the run.
        return [this](int index) {
            started.push_back(index);
            auto promise = std::make_shared<QPromise<bool>>();
            promise->start();
            pending.push_back(promise);
            peak = std::max(peak, ++running);
            return promise->future();
        };
    }
    /// Ends the item started `n`-th (0-based).
    void end(size_t n, bool ok = true)
    {
        // Lowered before the promise finishes, because finishing can start the next item, and peak
        // would then wrongly reach 4.
        --running;
        pending.at(n)->addResult(ok);
        pending.at(n)->finish();
        // Lets the scheduler react before returning, so callers can compare started at once. The
        // second pass picks up what the first left queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Ends the item with an exception, unlike end(n, false), which delivers an ordinary negative
    // result.
    void fail(size_t n)
    {
        --running;
        pending.at(n)->setException(std::make_exception_ptr(std::runtime_error("kaputt")));
        pending.at(n)->finish();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

QImage decode(const QByteArray& png)
{
    // Stays a null image if the data cannot be read, so the size checks in the tests catch a
    // broken PNG.
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

} // namespace

TEST(SceneImageScheduleTest, SevenItemsRunThreeAtATimeInOrder)
{
    QObject context;
    HeldItems items;
    int after = 0;
    QFuture<int> done = runSchedule(&context, 7, false, [] { return false; }, items.job(), [&] { ++after; });
    QCoreApplication::processEvents();
    EXPECT_EQ(items.started, (std::vector<int>{0, 1, 2}));
    // Whichever ends first, the next item in order starts.
    items.end(1);
    EXPECT_EQ(items.started, (std::vector<int>{0, 1, 2, 3}));
    items.end(0, false);
    items.end(2);
    EXPECT_EQ(items.started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Item 6 does not exist yet here; ending item 3 starts it, so pending.at(6) is valid when the
    // loop gets there.
    for (size_t n = 3; n < 7; ++n) {
        items.end(n);
    }
    pumpUntilFinished(done);
    EXPECT_EQ(items.started, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(items.peak, 3);
    EXPECT_EQ(after, 7);
    // Seven items ended, but item 0 reported false, so 6 succeeded. The after callback ran for
    // that one too.
    EXPECT_EQ(done.result(), 6);
}

TEST(SceneImageScheduleTest, FirstAloneRunsItemZeroBeforeTheWorkers)
{
    QObject context;
    HeldItems items;
    QFuture<int> done = runSchedule(&context, 5, true, [] { return false; }, items.job(), {});
    QCoreApplication::processEvents();
    EXPECT_EQ(items.started, (std::vector<int>{0}));
    items.end(0);
    // Once item 0 is done, three items start together; item 4 has to wait for a free place.
    EXPECT_EQ(items.started, (std::vector<int>{0, 1, 2, 3}));
    for (size_t n = 1; n < 5; ++n)
        items.end(n);
    EXPECT_EQ(pumpUntilFinished(done).result(), 5);
    EXPECT_EQ(items.peak, 3);

    // A single item alone starts no further worker.
    HeldItems one;
    QFuture<int> single = runSchedule(&context, 1, true, [] { return false; }, one.job(), {});
    // Works without pumping first because a first-alone run starts item 0 inside runSchedule
    // itself; otherwise pending would be empty and at(0) would throw.
    one.end(0, false);
    EXPECT_EQ(pumpUntilFinished(single).result(), 0);
    EXPECT_EQ(one.started.size(), 1u);
}

TEST(SceneImageScheduleTest, AStopLetsRunningItemsEndAndStartsNoMore)
{
    QObject context;
    HeldItems items;
    bool stop = false;
    int after = 0;
    QFuture<int> done = runSchedule(&context, 7, false, [&] { return stop; }, items.job(), [&] { ++after; });
    QCoreApplication::processEvents();
    // Set while items 0 to 2 are running. They still end normally and count, giving 3, but no
    // freed place is filled again.
    stop = true;
    items.end(0);
    items.end(1);
    EXPECT_FALSE(done.isFinished());
    items.end(2);
    EXPECT_EQ(pumpUntilFinished(done).result(), 3);
    EXPECT_EQ(items.started.size(), 3u);
    EXPECT_EQ(after, 3);

    // A stop before the first item of a first-alone run starts nothing else.
    HeldItems alone;
    bool halt = false;
    QFuture<int> first = runSchedule(&context, 4, true, [&] { return halt; }, alone.job(), {});
    halt = true;
    alone.end(0);
    EXPECT_EQ(pumpUntilFinished(first).result(), 1);
    EXPECT_EQ(alone.started.size(), 1u);
}

TEST(SceneImageScheduleTest, AnUnexpectedFaultEndsTheRunAfterTheRunningItems)
{
    QObject context;
    HeldItems items;
    QFuture<int> done = runSchedule(&context, 6, false, [] { return false; }, items.job(), {});
    QCoreApplication::processEvents();
    // Items 3 to 5 must never start, yet the future stays open until the two running items end,
    // and only then carries the exception.
    items.fail(0);
    EXPECT_EQ(items.started.size(), 3u);
    EXPECT_FALSE(done.isFinished());
    items.end(1);
    items.end(2);
    pumpUntilFinished(done);
    EXPECT_THROW(done.waitForFinished(), std::runtime_error);

    // With no items there is no item zero to run alone, and the run still finishes with 0.
    QFuture<int> none = runSchedule(&context, 0, true, [] { return false; }, items.job(), {});
    EXPECT_EQ(pumpUntilFinished(none).result(), 0);
}

TEST(HoleMaskTest, OpaqueBlackWithOneTransparentCircle)
{
    const QImage mask = decode(holeMaskPng(200, 100, 0.25, 0.5, 0.2));
    ASSERT_EQ(mask.size(), QSize(200, 100));
    ASSERT_TRUE(mask.hasAlphaChannel());
    // Centre (50, 50), radius 0.2 × 100 = 20 px.
    EXPECT_EQ(qAlpha(mask.pixel(50, 50)), 0);
    // The probes sit 3 px inside and 3 px outside the 20 px radius, which leaves room for a
    // softened edge.
    EXPECT_EQ(qAlpha(mask.pixel(50 + 17, 50)), 0);
    EXPECT_EQ(qAlpha(mask.pixel(50, 50 - 17)), 0);
    for (const QPoint p : {QPoint(50 + 23, 50), QPoint(0, 0), QPoint(199, 99), QPoint(150, 50)}) {
        const QRgb px = mask.pixel(p);
        EXPECT_EQ(qAlpha(px), 255) << p.x() << "," << p.y();
        EXPECT_EQ(qRed(px) + qGreen(px) + qBlue(px), 0) << p.x() << "," << p.y();
    }
}

TEST(HoleMaskTest, RadiusIsClampedToTheShorterEdge)
{
    struct Case {
        double radius;
        double expectedPx; // of a 300 × 200 image, shorter edge 200
    };
    // The radius is held between 0.03 and 0.5 of the shorter edge: 0.9 becomes 0.5 × 200 = 100 px,
    // and 0.01 becomes 0.03 × 200 = 6 px.
    for (const Case c : {Case{0.9, 100}, Case{0.5, 100}, Case{0.01, 6}, Case{0.03, 6}, Case{0.1, 20}}) {
        const QImage mask = decode(holeMaskPng(300, 200, 0.5, 0.5, c.radius));
        ASSERT_EQ(mask.size(), QSize(300, 200));
        int clearInRow = 0;
        // Row 100 runs through the centre, so its clear pixels add up to the diameter, about 40
        // for a radius of 0.1.
        for (int x = 0; x < 300; ++x)
            clearInRow += qAlpha(mask.pixel(x, 100)) == 0 ? 1 : 0;
        EXPECT_NEAR(clearInRow, 2 * c.expectedPx, 2.0) << c.radius;
    }
    // A zero width gives empty data instead of an image.
    EXPECT_TRUE(holeMaskPng(0, 10, 0.5, 0.5, 0.1).isEmpty());
}

TEST(SceneImagePromptsTest, BlankNoteAndDescriptionAddNothing)
{
    // A note of spaces counts as none, and the sentences around it stay joined by a single space.
    const QString plainHide = hideCharacterPrompt(QStringLiteral("Mia"), QStringLiteral("  "));
    EXPECT_TRUE(plainHide.startsWith(QStringLiteral("Verstecke die Figur „Mia\" als verstecktes")));
    EXPECT_TRUE(plainHide.contains(QStringLiteral("genauem Hinsehen zu finden ist. Verändere ausschließlich")));
    const QString noted = hideCharacterPrompt(QStringLiteral("Mia"), QStringLiteral(" hinter dem Baum "));
    EXPECT_TRUE(noted.contains(QStringLiteral("zu finden ist. hinter dem Baum Verändere ausschließlich")));

    const QString plainMatch = matchReferencePrompt(QStringLiteral("Mia"), QString());
    EXPECT_TRUE(plainMatch.contains(QStringLiteral("der Figur „Mia\". Zeichne die Figur")));
    EXPECT_FALSE(plainMatch.contains(QStringLiteral("Beschreibung")));
    // The description is trimmed and gets a label and a full stop, while the note above is
    // inserted without either.
    const QString described = matchReferencePrompt(QStringLiteral("Mia"), QStringLiteral(" rote Haare "));
    EXPECT_TRUE(described.contains(QStringLiteral("„Mia\". Beschreibung: rote Haare. Zeichne")));
}
