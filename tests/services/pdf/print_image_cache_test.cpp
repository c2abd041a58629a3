/*
 * Covers the preparation of images for print: a byte-limited cache in least-recently-used order,
 * the key that ties an entry to one state of a file, and preparePrintImages, which runs files
 * through a resampler and keeps the answers in the cache. The resampler is passed in as a
 * function, so the tests count calls, see the chosen limits and measure how many run at once
 * without scaling a real image. Real images appear only for the PNG and JPEG helpers.
 */
#include "services/pdf/print_image_cache.h"
#include "support/temp_dir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// ASSERT_TRUE leaves only this helper, not the calling test. The file is flushed and closed on
// return, so a QFileInfo made afterwards sees the full size.
void writeCacheFixture(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

/// Records each call and answers "limit:quality:bytes".
struct CountingPrintResampler {
    // The counter is shared by pointer because the returned function holds its own copy of the
    // capture, and it is atomic because calls may overlap on several threads.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    PrintResampler fn() const
    {
        return [calls = calls](const QByteArray& bytes, int limit, int quality) -> QByteArray {
            ++*calls;
            return QByteArray::number(limit) + ':' + QByteArray::number(quality) + ':' + bytes;
        };
    }
};

} // namespace

TEST(PrintImageCache, HitMovesToTheEndAndTrimDropsTheLeastRecentlyUsed)
{
    PrintImageCache cache(10);
    cache.store(u"a"_s, "aaaa");
    cache.store(u"b"_s, "bbb");
    cache.store(u"c"_s, "cc");
    ASSERT_EQ(cache.totalBytes(), 9);
    // A hit is taken out and put back at the most recently used end.
    const std::optional<QByteArray> hit = cache.take(u"a"_s);
    ASSERT_TRUE(hit);
    // take removes the entry with its bytes, 9 - 4 = 5, so a caller that wants to keep it must put
    // it back.
    EXPECT_EQ(cache.totalBytes(), 5);
    cache.putBack(u"a"_s, *hit);
    EXPECT_EQ(cache.keys(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    // Room for 4 bytes: b (3), the least recently used, goes; 10 bytes fit the limit.
    cache.store(u"d"_s, "dddd");
    EXPECT_EQ(cache.keys(), (QStringList{u"c"_s, u"a"_s, u"d"_s}));
    EXPECT_EQ(cache.totalBytes(), 10);
    // 10 + 1 exceeds the limit, so c with its 2 bytes goes, although it was stored after a: the
    // put-back made a the newer one.
    cache.store(u"e"_s, "e");
    EXPECT_EQ(cache.keys(), (QStringList{u"a"_s, u"d"_s, u"e"_s}));
    // One entry above the limit empties the cache and is kept all the same.
    cache.store(u"big"_s, QByteArray(20, 'x'));
    EXPECT_EQ(cache.keys(), QStringList{u"big"_s});
    EXPECT_EQ(cache.totalBytes(), 20);
    EXPECT_FALSE(cache.take(u"a"_s));
}

TEST(PrintImageCache, KeyNamesPathTimeSizeLimitAndQuality)
{
    TestTempDir dir;
    const QString path = dir.filePath(u"x.jpg"_s);
    writeCacheFixture(path, "12345");
    const QFileInfo info(path);
    EXPECT_EQ(PrintImageCache::keyFor(info, 2552, 95),
              path + u"|"_s + QString::number(info.lastModified().toMSecsSinceEpoch()) + u"|5|2552|95"_s);
}

TEST(PrintImagePreparation, DedupsByPathTakesTheSmallerLimitAndReusesTheCacheUntilTouched)
{
    TestTempDir dir;
    const QString a = dir.filePath(u"a.png"_s);
    const QString b = dir.filePath(u"b.png"_s);
    writeCacheFixture(a, "AAAA");
    writeCacheFixture(b, "BB");
    PrintImageCache cache;
    CountingPrintResampler resampler;
    PrintImageRequest request;
    // Of these five only a and b count: the repeated a, the empty entry and the missing file add
    // neither a call nor a progress step.
    request.files = {a, std::nullopt, dir.filePath(u"missing.png"_s), a, b};
    request.maxPx = 1000;
    // The smaller limit wins: min(600, 1000) = 600 for a and min(5000, 1000) = 1000 for b.
    request.perFileMaxPx = {{a, 600}, {b, 5000}};
    request.quality = 85;
    QList<std::pair<int, int>> progress;
    const auto record = [&](int done, int total) { progress.append({done, total}); };

    const QHash<QString, QByteArray> first = preparePrintImages(request, cache, resampler.fn(), record);
    EXPECT_EQ(*resampler.calls, 2);
    EXPECT_EQ(first.value(a), "600:85:AAAA");
    EXPECT_EQ(first.value(b), "1000:85:BB"); // a per-file limit never exceeds the default
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));

    const QHash<QString, QByteArray> second = preparePrintImages(request, cache, resampler.fn());
    EXPECT_EQ(*resampler.calls, 2);
    EXPECT_EQ(second, first);

    // A new modification time makes a new key: prepared again.
    QFile touched(a);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Content and size stay the same, so only the time part of the key changes. A whole hour makes
    // the difference independent of the file system's time resolution.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    preparePrintImages(request, cache, resampler.fn());
    // Only a is resampled again, 2 + 1 = 3; b still comes from the cache.
    EXPECT_EQ(*resampler.calls, 3);
}

TEST(PrintImagePreparation, NeverMoreThanThreeAtOnce)
{
    TestTempDir dir;
    PrintImageRequest request;
    request.maxPx = 100;
    for (int i = 0; i < 10; ++i) {
        const QString path = dir.filePath(QString::number(i) + u".jpg"_s);
        writeCacheFixture(path, QByteArray::number(i));
        request.files << path;
    }
    std::atomic<int> running = 0;
    std::atomic<int> peak = 0;
    PrintImageCache cache;
    const auto resampler = [&](const QByteArray& bytes, int, int) {
        const int now = ++running;
        int seen = peak.load();
        // Raises peak to now unless a higher value is already there. A failed exchange reloads
        // seen: with now = 3 and seen = 1, another thread storing 2 makes the loop retry with 2
        // and then store 3.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        QImage busy(200, 200, QImage::Format_RGB32); // some work while others may run
        busy.fill(Qt::white);
        --running;
        return bytes;
    };
    EXPECT_EQ(preparePrintImages(request, cache, resampler).size(), 10);
    // Only an upper bound, so a machine that runs the calls one after another passes too.
    EXPECT_LE(peak.load(), 3);
}

TEST(PrintImageHelpers, PngSignatureNeedsMoreThanEightBytesAndOpaqueJpegFlattensOntoWhite)
{
    const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    EXPECT_FALSE(printimages::isPng(signature));
    EXPECT_TRUE(printimages::isPng(signature + 'x'));
    // Ten bytes are long enough, so this one is refused for its signature and not for its length.
    EXPECT_FALSE(printimages::isPng("\xFF\xD8\xFF\xE0xxxxxx"));

    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        clear.save(&buffer, "PNG");
    }
    const QByteArray jpeg = printimages::opaqueJpeg(png);
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8\xFF"));
    // A transparent pixel is stored as black with alpha 0; merely dropping the alpha would give
    // lightness 0 here.
    EXPECT_EQ(QImage::fromData(jpeg).pixelColor(1, 1).lightness(), 255);
    EXPECT_EQ(printimages::opaqueJpeg("not an image"), QByteArray("not an image"));
}
