/*
 * Checks the shared image cache and the widget that shows its pictures. The cache decodes a file
 * at a requested width, keeps the result under path and width, and answers through a callback: at
 * once if the picture is held, otherwise later, which the tests await with waitForIdle. Limits on
 * count and bytes decide what is dropped, and evict forgets a path when its file changes. The
 * widget adds a fade, driven by manual timers, and picks decode widths from its own size. The
 * cache is one object for the whole process, so the main fixture resets it around each test.
 */
#include "widgets/image_cache.h"
#include "widgets/fade_in_image.h"

#include "support/event_wait.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QWidget>
#include <memory>
#include <gtest/gtest.h>

namespace {

// Writing the same name again replaces the file; several tests use this to change a picture behind
// the cache's back.
QString writeCacheFixture(const TestTempDir& dir, const QString& name, QSize size, QColor color, const char* format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// arrived tells an answer with a null image apart from no answer at all.
struct CacheAnswer {
    bool arrived = false;
    QImage image;
    QSize original;
};

CacheAnswer requestAndWait(const QString& path, int width, QObject* receiver = nullptr)
{
    CacheAnswer answer;
    ImageCache::instance().request(path, width, receiver, [&](const QImage& image, QSize original) {
        answer.arrived = true;
        answer.image = image;
        answer.original = original;
    });
    // The callback writes into a local variable, so the function must not return before the answer
    // has come. If the picture is held, it has already run by now.
    ImageCache::instance().waitForIdle();
    return answer;
}

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageCache::instance().clear();
        ImageCache::instance().setLimits(ImageCache::kMaxEntries, ImageCache::kMaxBytes);
    }
    void TearDown() override
    {
        // Waiting comes first: a decode still running could put its picture back after clear(), or
        // read from the folder while it is removed.
        ImageCache::instance().waitForIdle();
        ImageCache::instance().clear();
        // Tests shrink the limits, and the cache outlives them.
        ImageCache::instance().setLimits(ImageCache::kMaxEntries, ImageCache::kMaxBytes);
    }
    TestTempDir dir;
};

TEST_F(ImageCacheTest, DecodesScaledAndKeepsTheOriginalSize)
{
    struct Case {
        const char* format;
        QSize size;
        int width;
        QSize expected;
    };
    // The height follows the width: 1200 × 180 / 900 = 240 for the JPG.
    const Case cases[] = {
        {"PNG", {800, 400}, 200, {200, 100}},
        {"JPG", {900, 1200}, 180, {180, 240}},
        // Never wider than the file, and 0 means full size.
        {"PNG", {120, 60}, 600, {120, 60}},
        {"PNG", {120, 60}, 0, {120, 60}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own file name, since cached sizes and pictures belong to the path.
        const QString path = writeCacheFixture(dir, QStringLiteral("f%1.%2").arg(n++).arg(QString(c.format).toLower()),
                                               c.size, Qt::red, c.format);
        const CacheAnswer answer = requestAndWait(path, c.width);
        ASSERT_TRUE(answer.arrived) << c.format;
        EXPECT_EQ(answer.image.size(), c.expected) << c.format << " " << c.width;
        EXPECT_EQ(answer.original, c.size);
        EXPECT_EQ(ImageCache::instance().originalSize(path), c.size);
        // Stops the test before the next line reads the value.
        ASSERT_TRUE(ImageCache::instance().cached(path, c.width).has_value());
        EXPECT_EQ(ImageCache::instance().cached(path, c.width)->size(), c.expected);
    }
}

TEST_F(ImageCacheTest, AHeldImageIsHandedOverAtOnceWithoutASecondDecode)
{
    const QString path = writeCacheFixture(dir, "a.png", {400, 300}, Qt::blue);
    requestAndWait(path, 100);
    // The counter belongs to the whole process, so the tests compare differences and not totals.
    const int decodes = ImageCache::instance().decodeCount();
    bool arrived = false;
    ImageCache::instance().request(path, 100, nullptr, [&](const QImage& image, QSize original) {
        arrived = true;
        EXPECT_EQ(image.width(), 100);
        EXPECT_EQ(original, QSize(400, 300));
    });
    // There was no wait in between, so the callback must have run inside request().
    EXPECT_TRUE(arrived);
    EXPECT_EQ(ImageCache::instance().decodeCount(), decodes);
    // Another width is another decode.
    EXPECT_EQ(requestAndWait(path, 200).image.width(), 200);
    EXPECT_EQ(ImageCache::instance().decodeCount(), decodes + 1);
}

TEST_F(ImageCacheTest, SimultaneousRequestsShareOneDecode)
{
    const QString path = writeCacheFixture(dir, "b.png", {400, 300}, Qt::blue);
    const int decodes = ImageCache::instance().decodeCount();
    int answers = 0;
    // All three ask for the same path and width while nothing is held yet, so the later ones have
    // to join the first decode.
    for (int i = 0; i < 3; ++i)
        ImageCache::instance().request(path, 50, nullptr, [&](const QImage&, QSize) { ++answers; });
    ImageCache::instance().waitForIdle();
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(ImageCache::instance().decodeCount(), decodes + 1);
}

TEST_F(ImageCacheTest, AnUnreadableFileAnswersANullImage)
{
    const QString broken = dir.filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // One file has content that is no picture, the other does not exist; both must still answer,
    // or a caller would wait for ever.
    for (const QString& path : {broken, dir.filePath("missing.png")}) {
        const CacheAnswer answer = requestAndWait(path, 100);
        ASSERT_TRUE(answer.arrived);
        EXPECT_TRUE(answer.image.isNull());
        EXPECT_FALSE(answer.original.isValid());
        // The failure is not held as a picture.
        EXPECT_FALSE(ImageCache::instance().cached(path, 100).has_value());
    }
}

TEST_F(ImageCacheTest, AGoneReceiverGetsNoAnswer)
{
    const QString path = writeCacheFixture(dir, "c.png", {64, 64}, Qt::green);
    bool arrived = false;
    auto* receiver = new QObject;
    ImageCache::instance().request(path, 32, receiver, [&](const QImage&, QSize) { arrived = true; });
    // The receiver goes before any wait, so the answer finds nobody to deliver to. The decode
    // still counts and its picture is kept, as the last check shows.
    delete receiver;
    ImageCache::instance().waitForIdle();
    EXPECT_FALSE(arrived);
    EXPECT_TRUE(ImageCache::instance().cached(path, 32).has_value());
}

TEST_F(ImageCacheTest, EvictsTheLeastRecentlyUsedByCountAndByBytes)
{
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << writeCacheFixture(dir, QStringLiteral("e%1.png").arg(i), {100, 100}, Qt::yellow);
    ImageCache& cache = ImageCache::instance();
    cache.setLimits(3, ImageCache::kMaxBytes);
    for (int i = 0; i < 3; ++i)
        requestAndWait(paths[i], 0);
    // Touching the first makes the second the oldest.
    requestAndWait(paths[0], 0);
    // The order of use is now 1, 2, 0, so the fourth picture pushes out number 1.
    requestAndWait(paths[3], 0);
    EXPECT_EQ(cache.entryCount(), 3);
    EXPECT_TRUE(cache.cached(paths[0], 0));
    EXPECT_FALSE(cache.cached(paths[1], 0));
    EXPECT_TRUE(cache.cached(paths[2], 0));
    EXPECT_TRUE(cache.cached(paths[3], 0));

    // 100 × 100 × 4 bytes each: a budget of two and a half images keeps two.
    cache.clear();
    // 40,000 × 5 / 2 = 100,000 bytes. Two pictures take 80,000 and fit, a third would make
    // 120,000, so the oldest goes.
    cache.setLimits(ImageCache::kMaxEntries, 100 * 100 * 4 * 5 / 2);
    for (int i = 0; i < 3; ++i)
        requestAndWait(paths[i], 0);
    EXPECT_EQ(cache.entryCount(), 2);
    EXPECT_EQ(cache.byteCount(), 2 * 100 * 100 * 4);
    EXPECT_FALSE(cache.cached(paths[0], 0));
    EXPECT_TRUE(cache.cached(paths[2], 0));
}

TEST_F(ImageCacheTest, EvictForgetsEveryWidthAndTheSizeOfOnePath)
{
    const QString path = writeCacheFixture(dir, "d.png", {200, 100}, Qt::red);
    const QString other = writeCacheFixture(dir, "o.png", {200, 100}, Qt::red);
    requestAndWait(path, 50);
    requestAndWait(path, 100);
    requestAndWait(other, 50);
    ImageCache& cache = ImageCache::instance();
    cache.evict(path);
    EXPECT_FALSE(cache.cached(path, 50));
    EXPECT_FALSE(cache.cached(path, 100));
    // The size must be forgotten too, or a rewritten file would be laid out with its old
    // proportions.
    EXPECT_FALSE(cache.originalSize(path));
    EXPECT_TRUE(cache.cached(other, 50));
    EXPECT_EQ(cache.entryCount(), 1);

    // The file rewritten under the same name is read anew.
    writeCacheFixture(dir, "d.png", {300, 300}, Qt::blue);
    const CacheAnswer fresh = requestAndWait(path, 50);
    EXPECT_EQ(fresh.original, QSize(300, 300));
    // The picture is 50 × 50 here, so the point lies inside it.
    EXPECT_EQ(fresh.image.pixelColor(10, 10), QColor(Qt::blue));
}

TEST_F(ImageCacheTest, ADecodeRunningWhenTheFileIsEvictedReadsTheNewFile)
{
    const QString path = writeCacheFixture(dir, "r.png", {200, 100}, Qt::red);
    CacheAnswer answer;
    ImageCache::instance().request(path, 0, nullptr, [&](const QImage& image, QSize original) {
        answer.arrived = true;
        answer.image = image;
        answer.original = original;
    });
    // The file is rewritten before it is evicted. The other way round, a new read could start on
    // the old content.
    writeCacheFixture(dir, "r.png", {120, 80}, Qt::green);
    ImageCache::instance().evict(path);
    ImageCache::instance().waitForIdle();
    ASSERT_TRUE(answer.arrived);
    // Whatever the first decode had read, the waiting caller gets the size and colour of the new
    // file.
    EXPECT_EQ(answer.original, QSize(120, 80));
    EXPECT_EQ(answer.image.pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(ImageCacheTest, TheSizeAloneComesFromTheHeaderOrAHeldDecode)
{
    // The sides differ, so swapped width and height would be noticed.
    const QString path = writeCacheFixture(dir, "s.png", {321, 123}, Qt::red);
    const int decodes = ImageCache::instance().decodeCount();
    std::optional<QSize> size;
    ImageCache::instance().requestSize(path, nullptr, [&](QSize s) { size = s; });
    ImageCache::instance().waitForIdle();
    EXPECT_EQ(size, QSize(321, 123));
    // Reading the header is not counted as a decode, and it leaves no picture in the cache.
    EXPECT_EQ(ImageCache::instance().decodeCount(), decodes);
    EXPECT_FALSE(ImageCache::instance().cached(path, 0));
    size.reset();
    // No wait follows this call, so the size has to come from memory.
    ImageCache::instance().requestSize(path, nullptr, [&](QSize s) { size = s; });
    EXPECT_EQ(size, QSize(321, 123)); // at once
}

TEST_F(ImageCacheTest, OpensPrintSizeFilesBeyondTheDefaultAllocationLimit)
{
    // A full decode of 6000 × 6000 at 4 bytes a pixel needs 144 MB, above
    // Qt's default limit of 128 MB; the viewer decodes such files whole.
    QImage big(6000, 6000, QImage::Format_RGB32);
    big.fill(Qt::white);
    const QString path = dir.filePath("big.png");
    ASSERT_TRUE(big.save(path, "PNG"));
    // Frees the 144 MB of the source before the decode needs as much again.
    big = QImage();
    const CacheAnswer answer = requestAndWait(path, 0);
    EXPECT_EQ(answer.original, QSize(6000, 6000));
    EXPECT_EQ(answer.image.size(), QSize(6000, 6000));
    // Without this the full picture would still be held; now the small one has to be made from the
    // file.
    ImageCache::instance().clear();
    EXPECT_EQ(requestAndWait(path, 180).image.size(), QSize(180, 180));
}

class FadeInImageFileTest : public ImageCacheTest {};

TEST_F(FadeInImageFileTest, FadesInANewDecodeOver300Ms)
{
    ManualTimerSource timers;
    const QString path = writeCacheFixture(dir, "f.png", {400, 200}, Qt::red);
    FadeInImageFile view(nullptr, &timers);
    view.resize(200, 100);
    view.setImage(path, 1);
    EXPECT_TRUE(view.image().isNull());
    EXPECT_EQ(view.opacity(), 0);
    ImageCache::instance().waitForIdle();
    ASSERT_FALSE(view.image().isNull());
    EXPECT_EQ(view.originalSize(), QSize(400, 200));
    // The fade begins when the picture arrives, so it is still invisible until time passes.
    EXPECT_EQ(view.opacity(), 0);
    timers.advance(150);
    // Half of the time gives more than half of the opacity: the curve is faster at the start.
    EXPECT_GT(view.opacity(), 0.5);
    EXPECT_LT(view.opacity(), 1);
    timers.advance(160);
    EXPECT_EQ(view.opacity(), 1);
    // 150 + 160 is past the 300 ms, and a finished fade leaves no timer running.
    EXPECT_EQ(timers.pending(), 0);
}

TEST_F(FadeInImageFileTest, AHeldPictureIsShownAtOnceAndTheKeyIsPathAndRevision)
{
    ManualTimerSource timers;
    const QString path = writeCacheFixture(dir, "g.png", {400, 200}, Qt::red);
    requestAndWait(path, 180);
    FadeInImageFile view(nullptr, &timers);
    // The width must equal the one requested above; any other would miss the held picture and
    // start a decode.
    view.setDecodeWidth(180);
    view.setImage(path, 3);
    EXPECT_EQ(view.image().width(), 180);
    EXPECT_EQ(view.opacity(), 1);

    // Same key: nothing is read; a new revision of a rewritten file is.
    const int decodes = ImageCache::instance().decodeCount();
    view.setImage(path, 3);
    EXPECT_EQ(ImageCache::instance().decodeCount(), decodes);
    writeCacheFixture(dir, "g.png", {90, 90}, Qt::blue);
    // Eviction and a new revision are both needed: the first makes the cache read again, the
    // second makes the view ask again.
    ImageCache::instance().evict(path);
    view.setImage(path, 4);
    ImageCache::instance().waitForIdle();
    EXPECT_EQ(view.originalSize(), QSize(90, 90));
    EXPECT_EQ(view.image().pixelColor(1, 1), QColor(Qt::blue));
}

TEST_F(FadeInImageFileTest, AnUnreadableFileShowsTheBrokenMarkAndALateAnswerOfAnOldKeyIsDropped)
{
    ManualTimerSource timers;
    const QString first = writeCacheFixture(dir, "h.png", {40, 40}, Qt::red);
    const QString second = writeCacheFixture(dir, "i.png", {40, 40}, Qt::green);
    FadeInImageFile view(nullptr, &timers);
    view.setImage(first, 1);
    // Set before the first answer can arrive, so the view has to ignore that answer when it comes
    // and keep only the second.
    view.setImage(second, 1);
    ImageCache::instance().waitForIdle();
    EXPECT_EQ(view.image().pixelColor(1, 1), QColor(Qt::green));

    view.setImage(dir.filePath("nothing.png"), 1);
    ImageCache::instance().waitForIdle();
    EXPECT_TRUE(view.failed());
    // The green picture shown before is removed, so the broken mark does not compete with an old
    // image.
    EXPECT_TRUE(view.image().isNull());
}

TEST_F(FadeInImageFileTest, DecodesAtTheShownWidthGrowsWithTheViewAndGivesLargeDecodesBack)
{
    ManualTimerSource timers;
    ImageCache& cache = ImageCache::instance();
    const QString first = writeCacheFixture(dir, "big1.jpg", {2048, 2048}, Qt::red, "JPG");
    const QString second = writeCacheFixture(dir, "big2.jpg", {2048, 2048}, Qt::blue, "JPG");
    // A child of a shown window: its resizes arrive at once, as in a page.
    QWidget window;
    window.resize(400, 400);
    window.show();
    // Held by pointer so that the view can be destroyed before its window and the effect on the
    // cache be checked.
    auto view = std::make_unique<FadeInImageFile>(&window, &timers);
    view->setDecodeWidth(1200);
    view->setDecodeToShownSize(true);
    view->resize(300, 300);
    view->show();
    view->setImage(first, 1);
    cache.waitForIdle();
    // 300 shown pixels (the test screen has one device pixel per pixel), in steps of 160.
    EXPECT_EQ(view->image().width(), 320);
    EXPECT_EQ(view->originalSize(), QSize(2048, 2048));

    // Growing decodes anew and shows the smaller picture meanwhile; shrinking does not.
    view->resize(700, 700);
    // Checked before the wait: the old picture stays up while the larger one is decoded.
    EXPECT_EQ(view->image().width(), 320);
    cache.waitForIdle();
    // 700 / 160 is 4.4, rounded up to 5 steps: 800.
    EXPECT_EQ(view->requestedWidth(), 800);
    EXPECT_EQ(view->image().width(), 800);
    const int decodes = cache.decodeCount();
    // 500 would need only 640, and the 800 already held is enough.
    view->resize(500, 500);
    EXPECT_EQ(cache.decodeCount(), decodes);
    // 2000 would round up to 2080, but the decode width of 1200 set above is the ceiling.
    view->resize(2000, 2000);
    cache.waitForIdle();
    EXPECT_EQ(view->image().width(), 1200);
    EXPECT_FALSE(cache.cached(first, 800)) << "a large decode outgrown is given back";
    EXPECT_TRUE(cache.cached(first, 320));

    // The large decode of a picture no longer shown leaves the cache; a small one stays.
    requestAndWait(first, 180);
    EXPECT_TRUE(cache.cached(first, 1200));
    view->setImage(second, 1);
    cache.waitForIdle();
    EXPECT_FALSE(cache.cached(first, 1200));
    EXPECT_TRUE(cache.cached(first, 180));
    EXPECT_TRUE(cache.cached(second, 1200));
    // Destroying the view gives its large decode back, just as changing the picture did.
    view.reset();
    EXPECT_FALSE(cache.cached(second, 1200));
    // What stays are the two small decodes of the first file, 320 and 180 wide.
    EXPECT_EQ(cache.entryCount(), 2);
}

TEST(ImageCacheBudget, TheToolkitsPixmapsAndTheDecodesShareOneBudget)
{
    EXPECT_EQ(ImageCache::kMaxBytes + ImageCache::kPixmapCacheBytes, 0x18000000);
    ImageCache::applyPixmapCacheShare();
    // Qt counts this limit in kilobytes. The value is widened before the multiplication so that
    // the product cannot overflow an int.
    EXPECT_EQ(qint64(QPixmapCache::cacheLimit()) * 1024, ImageCache::kPixmapCacheBytes);
}

TEST(FittedImageRect, ContainAndCover)
{
    // Contain takes the smaller ratio, 100 / 200 = 0.5, giving 100 × 50 with (100 - 50) / 2 = 25
    // above.
    EXPECT_EQ(fittedImageRect({200, 100}, QRectF(0, 0, 100, 100), ImageFit::contain), QRectF(0, 25, 100, 50));
    // Cover takes the larger ratio, 1, so the picture keeps 200 × 100 and sticks out by 50 on both
    // sides.
    EXPECT_EQ(fittedImageRect({200, 100}, QRectF(0, 0, 100, 100), ImageFit::cover), QRectF(-50, 0, 200, 100));
    // A picture without width has no ratio, so the result is a null rectangle and not a division
    // by zero.
    EXPECT_TRUE(fittedImageRect({0, 100}, QRectF(0, 0, 100, 100), ImageFit::cover).isNull());
}

} // namespace

#include "providers/book_editor/book_editor_fixture.h"

namespace {

class ImageCacheBookTest : public BookEditorFixture {};

TEST_F(ImageCacheBookTest, AFollowedBookEvictsTheFilesItRewrites)
{
    openBook();
    ImageCache& cache = ImageCache::instance();
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = QDir(book->imagesDir()).filePath("scene_a.png");
    QDir().mkpath(book->imagesDir());
    ASSERT_TRUE(image.save(path));
    // The callback may be empty when a request only serves to fill the cache.
    cache.request(path, 0, nullptr, {});
    cache.waitForIdle();
    ASSERT_TRUE(cache.cached(path, 0));
    cache.followBook(*book);
    cache.followBook(*book); // once per book
    int evictions = 0;
    // Counts the book's own signal, which shows that the evict below was announced once.
    QObject::connect(book.get(), &BookEditorProvider::imageEvicted, [&] { ++evictions; });
    book->evict("scene_a.png");
    EXPECT_EQ(evictions, 1);
    // No events are run after evict(), so the cache must have reacted before that call returned.
    EXPECT_FALSE(cache.cached(path, 0));
    EXPECT_FALSE(cache.originalSize(path));
}

} // namespace
