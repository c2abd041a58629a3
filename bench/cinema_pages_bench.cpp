// The presentation's book page: one frame of a page in the float layout with
// a 3000 × 3000 picture, first (the picture decoded at 1200 px) and repeated
// (decoded picture held), and the auto-fit of a 120-word page text.
#include "screens/cinema/book_page.h"
#include "screens/cinema/book_page_text.h"
#include "support/bench_support.h"
#include "widgets/image_cache.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Measures drawing a page widget into an off-screen image and fitting text into a box. The picture
// file is made on first use and shared by both page benchmarks, which use the same page input: one
// builds the page anew over an emptied cache in each iteration, the other redraws a single page.
// In both, the page is sized and shown, the cache goes idle and the events run before anything is
// drawn. The text benchmark needs neither widget nor picture.
struct CinemaPagesBenchPicture {
    QTemporaryDir dir;
    QString path;
    CinemaPagesBenchPicture()
    {
        path = dir.filePath(QStringLiteral("gross.jpg"));
        // scaled() samples the nearest pixel by default, so each grain pixel becomes a 3 × 3 block
        // before the JPEG is written.
        QImage::fromData(grainyPng(1000, 1000)).scaled(3000, 3000).save(path, "JPG", 90);
    }
};

CinemaPagesBenchPicture& cinemaBenchPicture()
{
    static CinemaPagesBenchPicture picture;
    return picture;
}

QString cinemaBenchWords(int words)
{
    static const QStringList pool = {QStringLiteral("Drache"), QStringLiteral("flog"), QStringLiteral("über"),
                                     QStringLiteral("den"), QStringLiteral("dunklen"), QStringLiteral("Wald"),
                                     QStringLiteral("und"), QStringLiteral("Schmetterlinge"), QStringLiteral("tanzten")};
    QStringList out;
    // The nine words of the pool repeat in order: 120 words are 13 full rounds (117) and then
    // Drache, flog, über, so equal counts give equal text.
    for (int i = 0; i < words; ++i)
        out << pool[i % pool.size()];
    return out.join(QLatin1Char(' '));
}

BookPageInput cinemaBenchFloatPage()
{
    auto leaf = std::make_shared<CinemaLeaf>();
    leaf->text = cinemaBenchWords(80);
    leaf->layout = SceneLayout::imageFloatLeft;
    leaf->image = cinemaBenchPicture().path;
    leaf->blank = false;
    BookPageInput in;
    in.leaf = leaf;
    in.pageNumber = 4;
    return in;
}

void drawCinemaBenchFrame(BookPage& page, QImage& frame)
{
    // The image is reused between frames; without clearing it, translucent parts would be drawn
    // over the previous frame.
    frame.fill(Qt::transparent);
    page.render(&frame);
}

void BM_BookPageFloatFrameFirst(benchmark::State& state)
{
    QImage frame(1080, 1440, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Otherwise the iterations after the first would find the picture already held and measure
        // no decoding.
        ImageCache::instance().clear();
        BookPage page(cinemaBenchFloatPage());
        page.resize(frame.size());
        page.show();
        // Decoding has to end before the events run, or the frame could be drawn without the
        // picture.
        ImageCache::instance().waitForIdle();
        QApplication::processEvents();
        drawCinemaBenchFrame(page, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
}

void BM_BookPageFloatFrameRepeated(benchmark::State& state)
{
    QImage frame(1080, 1440, QImage::Format_ARGB32_Premultiplied);
    BookPage page(cinemaBenchFloatPage());
    page.resize(frame.size());
    page.show();
    ImageCache::instance().waitForIdle();
    QApplication::processEvents();
    for (auto _ : state) {
        drawCinemaBenchFrame(page, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_AutoFit120Words(benchmark::State& state)
{
    PageTextStyle style;
    style.size = 26;
    style.lineHeight = 1.5;
    const PageSpans spans = {PageSpan{cinemaBenchWords(120), style, false}};
    // Declared outside the loop so that the counters can read what the last fit left.
    int tries = 0;
    double scale = 1;
    for (auto _ : state) {
        // The text box of a text-only page 540 wide: side margins 68, flourishes and number above and below.
        scale = autoFitScale(spans, 540 - 2 * 68, 500, SceneTextAlign::left, &tries);
        benchmark::DoNotOptimize(scale);
    }
    state.counters["scale"] = scale;
    state.counters["layouts"] = tries;
}

} // namespace

BENCHMARK(BM_BookPageFloatFrameFirst)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BookPageFloatFrameRepeated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoFit120Words)->Unit(benchmark::kMillisecond);
