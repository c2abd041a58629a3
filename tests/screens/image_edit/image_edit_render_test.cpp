/*
 * Checks the image editor's calculations from the selection to the finished PNG, then its loader.
 * Rendering takes a RenderInput with a picture, quarter turns, a selection, margins and white
 * edits; selections and edits are given as fractions, so the tests work out the expected pixels
 * from the source size. Layout, hit testing and dragging are checked as plain geometry. The
 * loading tests run the event loop until the future is finished and then read its picture or its
 * exception.
 */
#include "screens/image_edit/image_edit_render.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

using namespace imageedit;

namespace {

/// A picture whose every pixel tells where it came from: red = x / 8, green = y / 8.
QImage locatorImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // A colour stands for a block of 8 × 8 pixels and repeats after 2048 px. The largest
        // picture used here is 2000 px wide, which gives at most 249, so no two blocks look alike.
        // The fixed blue part keeps the picture distinct from the white margins.
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x / 8) % 256, (y / 8) % 256, 0x80);
    }
    return image;
}

QImage decodePng(const QByteArray& bytes)
{
    QImage image;
    // ASSERT_TRUE cannot be used in a function that returns a value. After a failure the image
    // stays null, and the checks on its size fail as well.
    EXPECT_TRUE(image.loadFromData(bytes, "PNG"));
    return image;
}

// The selection is given in fractions of the picture. The margins come in the order left, right,
// top, bottom and are fractions of the selection's size, not of the whole picture.
RenderInput inputFor(QImage image, QRectF selection, int turns = 0, Margins margins = {})
{
    RenderInput in;
    in.image = std::move(image);
    in.selection = selection;
    in.quarterTurns = turns;
    in.margins = margins;
    return in;
}

} // namespace

struct RenderSizeCase {
    const char* name;
    QSize source;
    int turns;
    QRectF selection;
    Margins margins;
    QSize expected;
};

class RenderSizeTest : public ::testing::TestWithParam<RenderSizeCase> {};

TEST_P(RenderSizeTest, KeepsTheSourcesPixelScaleAndRoundsOnlyTheResult)
{
    const RenderSizeCase& c = GetParam();
    QImage source(c.source, QImage::Format_RGB32);
    source.fill(Qt::darkGreen);
    // Goes through encoding and decoding, so the size checked is that of the finished file.
    const QImage out = decodePng(renderPng(inputFor(source, c.selection, c.turns, c.margins)));
    EXPECT_EQ(out.size(), c.expected) << c.name;
}

// Half of 200 × 160 is 100 × 80; with margins of 0.1 + 0.1 across and 0.25 below this becomes 120
// × 100. A selection of 0.004 × 100 = 0.4 px must still give one pixel and not an empty picture.
// The cases are named by index because test names may not contain the blanks and commas of the
// descriptions.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderSizeTest,
    ::testing::Values(
        RenderSizeCase{"whole, one quarter turn", {300, 200}, 1, wholeSelection(), {}, {200, 300}},
        RenderSizeCase{"whole, two turns", {300, 200}, 2, wholeSelection(), {}, {300, 200}},
        RenderSizeCase{"half selection with margins", {200, 160}, 0, initialSelection(), {0.1, 0.1, 0, 0.25}, {120, 100}},
        RenderSizeCase{"narrower than a pixel", {100, 100}, 0, QRectF(0.5, 0, 0.004, 1), {}, {1, 100}},
        // 0.335 × 100 = 33.5 px and 1.5 × 33.5 = 50.25: only the result is rounded (to 50), not 33 × 1.5 = 49.5.
        RenderSizeCase{"fractional selection", {100, 100}, 0, QRectF(0, 0, 0.335, 0.335), {0.25, 0.25, 0.25, 0.25}, {50, 50}},
        RenderSizeCase{"three turns of a tall picture", {40, 90}, 3, wholeSelection(), {}, {90, 40}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(ImageEditRender, ThreeThousandByTwoThousandTurnedOnceGivesTwoThousandByThreeThousand)
{
    QImage source(3000, 2000, QImage::Format_RGB32);
    source.fill(Qt::blue);
    const QImage out = renderImage(inputFor(source, wholeSelection(), 1));
    EXPECT_EQ(out.size(), QSize(2000, 3000));
}

TEST(ImageEditRender, SelectionWithMarginsSitsAtItsOffsetOnWhite)
{
    // A 1000 × 800 selection (the middle of 2000 × 1600), margins left/right 0.1, bottom 0.25.
    const QImage source = locatorImage(2000, 1600);
    // The margins add 100 px on the left and right and 200 px below, so 1000 × 800 grows to 1200 ×
    // 1000.
    const QImage out = decodePng(renderPng(inputFor(source, initialSelection(), 0, {0.1, 0.1, 0, 0.25})));
    ASSERT_EQ(out.size(), QSize(1200, 1000));
    // (100, 0) is the selection's first pixel: source (500, 400), unscaled.
    EXPECT_EQ(out.pixel(100, 0), source.pixel(500, 400));
    // The last pixel of the selection: 500 + 999 = 1499 across and 400 + 799 = 1199 down. Together
    // with the first pixel it rules out any scaling.
    EXPECT_EQ(out.pixel(100 + 999, 799), source.pixel(1499, 1199));
    EXPECT_EQ(out.pixel(600, 400), source.pixel(1000, 800));
    // Column 99 and column 1100 touch the picture on the left and right, and row 800 touches it
    // below, so a shift by one pixel would show.
    for (QPoint white : {QPoint(99, 0), QPoint(0, 500), QPoint(1100, 10), QPoint(600, 800), QPoint(1199, 999)})
        EXPECT_EQ(out.pixel(white), qRgb(255, 255, 255)) << white.x() << "," << white.y();
}

TEST(ImageEditRender, QuarterTurnPutsTheBottomLeftPixelAtTheTopLeft)
{
    const QImage source = locatorImage(64, 32);
    // For a source of height 32, the result at (x, y) comes from the source at (y, 31 - x). So
    // (31, 63) shows (63, 0), as checked last.
    const QImage out = renderImage(inputFor(source, wholeSelection(), 1));
    ASSERT_EQ(out.size(), QSize(32, 64));
    // Turned clockwise: the source's bottom-left corner comes to the top left.
    EXPECT_EQ(out.pixel(0, 0), source.pixel(0, 31));
    EXPECT_EQ(out.pixel(31, 0), source.pixel(0, 0));
    EXPECT_EQ(out.pixel(31, 63), source.pixel(63, 0));
}

TEST(ImageEditRender, TransparencyBecomesWhiteAndThePngIsOpaque)
{
    QImage source(20, 10, QImage::Format_ARGB32);
    // The left half stays transparent and the right half becomes opaque blue, so one picture shows
    // both what must turn white and what must keep its colour.
    source.fill(Qt::transparent);
    for (int x = 10; x < 20; ++x)
        for (int y = 0; y < 10; ++y)
            source.setPixel(x, y, qRgba(0, 0, 255, 255));
    const QByteArray png = renderPng(inputFor(source, wholeSelection()));
    QImageReader reader;
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    const QImage out = reader.read();
    ASSERT_FALSE(out.isNull());
    // Asked of the decoded file, so it is the PNG itself that must come without an alpha channel.
    EXPECT_FALSE(out.hasAlphaChannel());
    EXPECT_EQ(out.pixel(2, 5), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(15, 5), qRgb(0, 0, 255));
}

TEST(ImageEditRender, WhiteEditsArePaintedAtTheSourceScale)
{
    QImage source(200, 100, QImage::Format_RGB32);
    source.fill(Qt::black);
    RenderInput in = inputFor(source, wholeSelection());
    in.ops.push_back(RectOp{QRectF(0, 0, 0.1, 0.5)});               // 20 × 50 px at the top left
    in.ops.push_back(StrokeOp{{QPointF(0.75, 0.5)}, 0.05});          // a disc of 10 px around (150, 50)
    const QImage out = renderImage(in);
    EXPECT_EQ(out.pixel(10, 25), qRgb(255, 255, 255));
    // The rectangle ends at x = 20, so a point at x = 25 must keep the source's black.
    EXPECT_EQ(out.pixel(25, 25), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(150, 50), qRgb(255, 255, 255));
    // The radius follows the width in both directions: 8 px up is inside, 12 px out is not.
    EXPECT_EQ(out.pixel(150, 42), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(158, 50), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(150, 38), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(162, 50), qRgb(0, 0, 0));
}

TEST(ImageEditRender, BrushRadiusScalesWithTheWidthOnBothAxes)
{
    // On a wide layer (400 × 100) a radius of 0.05 is 20 px, vertically too.
    QImage layer(400, 100, QImage::Format_RGB32);
    layer.fill(Qt::black);
    QPainter p(&layer);
    paintWhiteOps(p, {StrokeOp{{QPointF(0.5, 0.5)}, 0.05}}, 400, 100);
    p.end();
    // The probes at 17 and 23 px leave three pixels on either side of the 20 px radius, so a
    // softened edge cannot decide the result.
    EXPECT_EQ(layer.pixel(200, 50 - 17), qRgb(255, 255, 255));
    EXPECT_EQ(layer.pixel(200 + 17, 50), qRgb(255, 255, 255));
    EXPECT_EQ(layer.pixel(200, 50 - 23), qRgb(0, 0, 0));

    // A line is 2 × radius × width wide, with round caps.
    QImage line(400, 100, QImage::Format_RGB32);
    line.fill(Qt::black);
    QPainter q(&line);
    paintWhiteOps(q, {StrokeOp{{QPointF(0.25, 0.5), QPointF(0.75, 0.5)}, 0.025}}, 400, 100);
    q.end();
    EXPECT_EQ(line.pixel(200, 50 + 8), qRgb(255, 255, 255));
    EXPECT_EQ(line.pixel(200, 50 + 12), qRgb(0, 0, 0));
    EXPECT_EQ(line.pixel(100 - 8, 50), qRgb(255, 255, 255)); // round cap
    // A stroke without points paints nothing.
    QImage empty(10, 10, QImage::Format_RGB32);
    empty.fill(Qt::black);
    QPainter e(&empty);
    paintWhiteOps(e, {StrokeOp{{}, 0.1}}, 10, 10);
    e.end();
    EXPECT_EQ(empty.pixel(5, 5), qRgb(0, 0, 0));
}

TEST(ImageEditRender, CanvasLayoutFitsPictureAndMargins)
{
    // 200 × 100 with left 0.5: a = 1.5, b = 1, q = 3; in 300 × 300 the frame is 300 × 100.
    const CanvasLayout l = canvasLayout(QSizeF(300, 300), QSize(200, 100), {0.5, 0, 0, 0});
    // The ratio 3 makes the frame 300 / 3 = 100 high and centres it at y = 100. The left margin
    // takes 0.5 × 200 = 100 px, so the picture starts at x = 100.
    EXPECT_EQ(l.frame, QRectF(0, 100, 300, 100));
    EXPECT_EQ(l.image, QRectF(100, 100, 200, 100));
    // Taller than the area: full height, centred across.
    EXPECT_EQ(fittedRect(QSizeF(300, 100), 1.0), QRectF(100, 0, 100, 100));
    EXPECT_EQ(rotatedSize(QSize(30, 20), 3), QSize(20, 30));
}

struct HitCase {
    QPointF p;
    Grab expected;
};

TEST(ImageEditSelection, HitTestPrefersCornersInOrder)
{
    const QRectF s(100, 100, 200, 100);
    // The reach of a corner ends between 32 and 33 px: (300, 232) still grabs the bottom right
    // one, (300, 233) grabs nothing. Inside the selection but away from the corners, the whole of
    // it is moved.
    const HitCase cases[] = {
        {{100, 100}, Grab::tl}, {{330, 100}, Grab::tr},  {{110, 195}, Grab::bl}, {{300, 232}, Grab::br},
        {{200, 150}, Grab::move}, {{50, 50}, Grab::none}, {{300, 233}, Grab::none},
    };
    for (const HitCase& c : cases)
        EXPECT_EQ(hitTest(s, c.p), c.expected) << c.p.x() << "," << c.p.y();
    // A tiny selection: every corner is in reach, the top-left one wins.
    EXPECT_EQ(hitTest(QRectF(10, 10, 5, 5), QPointF(14, 14)), Grab::tl);
}

TEST(ImageEditSelection, DragsClampToTheLayerAndTheLeastSide)
{
    // The drags are given as offsets, not as pointer positions. The least side is 6 % of the layer
    // in each direction, here 60 × 30.
    const QSizeF layer(1000, 500);
    const QRectF s(100, 100, 200, 100);
    // Moving keeps the size and stops at the edges.
    EXPECT_EQ(dragSelection(s, Grab::move, QPointF(-500, 1000), layer), QRectF(0, 400, 200, 100));
    // A corner dragged past the opposite side stops 6 % short of it.
    EXPECT_EQ(dragSelection(s, Grab::br, QPointF(-1000, -1000), layer), QRectF(100, 100, 60, 30));
    // The opposite corner at (300, 200) stays fixed, so the smallest selection starts at 300 - 60
    // = 240 and 200 - 30 = 170.
    EXPECT_EQ(dragSelection(s, Grab::tl, QPointF(1000, 1000), layer), QRectF(240, 170, 60, 30));
    EXPECT_EQ(dragSelection(s, Grab::tr, QPointF(2000, -2000), layer), QRectF(100, 0, 900, 200));
    EXPECT_EQ(dragSelection(s, Grab::bl, QPointF(-50, 20), layer), QRectF(50, 100, 250, 120));
    EXPECT_EQ(dragSelection(s, Grab::none, QPointF(10, 10), layer), s);
    // 900 / 500 would be 1.8 and -5 / 1000 is negative; both are held within 0 to 1.
    EXPECT_EQ(normalisedPoint(QPointF(-5, 900), layer), QPointF(0, 1));
}

TEST(ImageEditLoad, AnEightThousandPixelSourceOpensPastTheDecoderLimit)
{
    TestTempDir dir;
    const QString file = dir.filePath(QStringLiteral("big.png"));
    {
        // One byte per pixel keeps the picture at 61 MB. The block releases it before the file is
        // read again.
        QImage big(8000, 8000, QImage::Format_Grayscale8);
        big.fill(200);
        ASSERT_TRUE(big.save(file, "PNG"));
    }
    // A decoder limit below the picture's size (61 MB) stands for the default
    // limit that a print source in colour would overrun.
    const int previous = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(32);
    // Proves that the lowered limit really refuses this file, so the success below is owed to the
    // loader raising it.
    EXPECT_TRUE(QImageReader(file).read().isNull());
    QFuture<QImage> load = pumpUntilFinished(loadImageAsync(file));
    EXPECT_GE(QImageReader::allocationLimit(), kEditorAllocationLimitMb);
    // The limit holds for the whole process, so it is put back, though not below what the editor
    // needs. This comes before the ASSERT, which would leave the test on failure and skip it.
    QImageReader::setAllocationLimit(std::max(previous, kEditorAllocationLimitMb));
    ASSERT_EQ(load.resultCount(), 1);
    EXPECT_EQ(load.result().size(), QSize(8000, 8000));
}

TEST(ImageEditLoad, AnUnreadableFileFails)
{
    TestTempDir dir;
    const QString file = dir.filePath(QStringLiteral("broken.png"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closing writes out the buffered text, so the loader finds the broken content and not an
    // empty file.
    f.close();
    QFuture<QImage> load = pumpUntilFinished(loadImageAsync(file));
    // The load itself ends normally for the caller; the failure is kept in the future and thrown
    // when result() is called. A missing file fails in the same way.
    EXPECT_THROW(load.result(), std::runtime_error);
    QFuture<QImage> missing = pumpUntilFinished(loadImageAsync(dir.filePath(QStringLiteral("none.png"))));
    EXPECT_THROW(missing.result(), std::runtime_error);
}
