/*
 * Checks how a cover preview is laid out and drawn from one input record. The tests start from a
 * common front cover, change a few fields and inspect the computed scene: frame size, guide
 * fractions, text boxes, colours and picture. Smaller functions such as the frame size and the
 * veil path are also checked directly. The picture test depends on its order of calls, since it
 * follows a running decode counter. The last test builds real widgets and saves them as a
 * screenshot.
 */
#include "screens/cover_design/cover_layout_preview.h"

#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using coverpreview::CellBox;
using coverpreview::CellLine;

namespace {

// A square page, so the frame is 230 × 230. Publisher and ISBN have text but no cell here; they
// appear only in tests that assign one.
CoverLayoutPreviewInput frontInput()
{
    CoverLayoutPreviewInput in;
    in.guideMode = QStringLiteral("order");
    in.pageWidthMm = 216;
    in.aspect = 216.0 / 216.0;
    in.title = QStringLiteral("Mia und der Mond");
    in.subtitle = QStringLiteral("Eine Gutenachtgeschichte");
    in.author = QStringLiteral("Lena Sommer");
    in.publisher = QStringLiteral("Kleiner Verlag");
    in.isbnText = QStringLiteral("978-3-16-148410-0");
    in.titleCell = 2;
    in.subtitleCell = 7;
    in.authorCell = 22;
    in.backgroundColor = QColor(0x2E, 0x5E, 0x8C);
    return in;
}

/// A picture with a light sky and a dark meadow, as a PNG file.
QString frontPicture(const TestTempDir& dir, const QString& name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width, height / 2, QColor(0xDC, 0xEB, 0xF7));
    // Taking the rest of the height, not half again, leaves no unpainted row when the height is
    // odd; a new QImage starts with undefined pixels.
    p.fillRect(0, height / 2, width, height - height / 2, QColor(0x3F, 0x7F, 0x3A));
    // Painting has to be finished before the image is saved.
    p.end();
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

} // namespace

// The largest frame with the given aspect inside 320 × 230: aspect 2 is limited by the width and
// gives 320 × 160, aspect 0.5 by the height and gives 115 × 230. An aspect of 0 is treated as
// square.
TEST(CoverLayoutPreview, FrameIs320WideOr230High)
{
    const struct {
        double aspect;
        QSize size;
    } rows[] = {{1, {230, 230}}, {2, {320, 160}}, {0.5, {115, 230}}, {320.0 / 230, {320, 230}}, {0, {230, 230}}};
    for (const auto& r : rows)
        EXPECT_EQ(coverpreview::frameSize(r.aspect), r.size) << r.aspect;
}

// The safe zone lies 5 mm from the page edge. In pdf mode the bleed frame uses up part of it, and
// what is left is related to the page inside the frame: (5 − 3) / (216 − 6) = 2 / 210. It stops at
// 0 for a bleed of 8 mm instead of going negative.
TEST(CoverLayoutPreview, GuideFractionsFollowModeBleedAndWidth)
{
    const struct {
        bool guides;
        const char* mode;
        double bleed, width;
        double frame, veil, safe;
    } rows[] = {
        {true, "pdf", 3, 216, 3.0 / 216, 0, 2.0 / 210},   // frame of the bleed, safe zone 5 mm from the page edge
        {true, "pdf", 5, 216, 5.0 / 216, 0, 0},           // the frame takes the whole safe zone
        {true, "pdf", 8, 216, 8.0 / 216, 0, 0},
        {true, "pdf", 0, 216, 0, 0, 5.0 / 216},           // no bleed: no frame, no veil
        {true, "pdf", 3, 6, 0, 0, 5.0 / 6},               // a page no wider than twice the bleed
        {true, "order", 3, 216, 0, 3.0 / 216, 5.0 / 216}, // the print service trims 3 mm
        {true, "order", 3, 0, 0, 0, 0.025},
        {false, "pdf", 3, 216, 0, 0, 5.0 / 216},          // guides off: neither frame nor veil
        {false, "order", 3, 216, 0, 0, 5.0 / 216},
    };
    for (const auto& r : rows) {
        const auto f = coverpreview::guideFractions(r.guides, QString::fromLatin1(r.mode), r.bleed, r.width);
        EXPECT_NEAR(f.frame, r.frame, 1e-12) << r.mode << r.bleed << r.width;
        EXPECT_NEAR(f.veil, r.veil, 1e-12) << r.mode << r.bleed << r.width;
        EXPECT_NEAR(f.safe, r.safe, 1e-12) << r.mode << r.bleed << r.width;
    }
}

// Cells are listed in the order in which title, subtitle, author, publisher and ISBN first use
// them, not by number: 22 comes before 1 because the title is there.
TEST(CoverLayoutPreview, CellMapSkipsHiddenAndBlankTextsAndKeepsFirstUseOrder)
{
    CoverLayoutPreviewInput in = frontInput();
    in.titleCell = 22;
    in.subtitleCell = -1;
    in.authorCell = 22; // shares the title's cell
    // A text of blanks counts as absent, so cell 3 gets no entry even though it is assigned.
    in.publisher = QStringLiteral("   ");
    in.publisherCell = 3;
    in.isbnCell = 1;
    const auto map = coverPreviewCellMap(in);
    // ASSERT stops the test here, because the entries are read by index below.
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map[0].first, 22);
    EXPECT_EQ(map[0].second, (QList<CellLine>{{QStringLiteral("Mia und der Mond"), 16, 800, true},
                                              {QStringLiteral("Lena Sommer"), 11, 700, false}}));
    EXPECT_EQ(map[1].first, 1);
    EXPECT_EQ(map[1].second, (QList<CellLine>{{QStringLiteral("ISBN 978-3-16-148410-0"), 9, 500, false}}));

    in.isbnText = QStringLiteral("  ");
    EXPECT_EQ(coverPreviewCellMap(in).size(), 1); // no bare "ISBN "
}

// Valid cells are 0 to 24. The values 25 and 99 are dropped, not moved to the nearest cell, and 24
// is still accepted.
TEST(CoverLayoutPreview, StoredCellsOutsideTheGridAreOff)
{
    CoverLayoutPreviewInput in = frontInput();
    in.titleCell = 25;
    in.subtitleCell = 99;
    in.authorCell = 24;
    const auto map = coverPreviewCellMap(in);
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map[0].first, 24);
}

// Two separate switches hide the texts: textInImage, for a picture that already contains them, and
// overlays. Neither may take the guides away.
TEST(CoverLayoutPreview, TextsInTheImageOrTheTextsToggleOffLayNothingOver)
{
    CoverLayoutPreviewInput in = frontInput();
    in.guides = true;
    in.textInImage = true;
    EXPECT_TRUE(coverLayoutScene(in).cells.isEmpty());
    in.textInImage = false;
    in.overlays = false;
    const coverpreview::PreviewScene scene = coverLayoutScene(in);
    EXPECT_TRUE(scene.cells.isEmpty());
    EXPECT_TRUE(scene.guides);                     // the guides still show
    EXPECT_GT(scene.fractions.veil, 0);
}

// The corner boxes keep 10 px from the edge of the 320 × 160 frame, so the last one ends at (310,
// 150), while cell 12 is centred exactly on (160, 80).
TEST(CoverLayoutPreview, BoxesSitInTheirGridCellsWithMarginAndPadding)
{
    CoverLayoutPreviewInput in = frontInput();
    in.aspect = 2; // 320 × 160
    in.titleCell = 0;
    in.subtitleCell = 12;
    in.authorCell = 24;
    in.scrim = 0.4;
    const coverpreview::PreviewScene scene = coverLayoutScene(in);
    // Boxes follow the order of the texts, so index 0 is the title, 1 the subtitle and 2 the
    // author.
    ASSERT_EQ(scene.cells.size(), 3);
    const QRectF topLeft = scene.cells[0].rect;
    EXPECT_DOUBLE_EQ(topLeft.left(), 10);
    EXPECT_DOUBLE_EQ(topLeft.top(), 10);
    const QRectF centre = scene.cells[1].rect;
    EXPECT_NEAR(centre.center().x(), 160, 1e-9);
    EXPECT_NEAR(centre.center().y(), 80, 1e-9);
    const QRectF bottomRight = scene.cells[2].rect;
    EXPECT_NEAR(bottomRight.right(), 310, 1e-9);
    EXPECT_NEAR(bottomRight.bottom(), 150, 1e-9);
    for (const CellBox& box : scene.cells) {
        EXPECT_DOUBLE_EQ(box.scrim, 0.4);
        ASSERT_EQ(box.items.size(), 1);
        // Padding 10 left and right, 8 top and bottom.
        EXPECT_NEAR(box.items[0].rect.top() - box.rect.top(), 8, 1e-9);
        EXPECT_NEAR(box.rect.bottom() - box.items[0].rect.bottom(), 8, 1e-9);
        EXPECT_NEAR(box.rect.width() - box.items[0].rect.width(), 20, 1e-9);
    }
    // A scrim of 0 is passed through and not replaced by a default.
    in.scrim = 0;
    EXPECT_DOUBLE_EQ(coverLayoutScene(in).cells[0].scrim, 0);
}

// Sharing a cell must give one box with stacked lines; two boxes at the same place would cover
// each other.
TEST(CoverLayoutPreview, TitleAndAuthorInOneCellStandInOneBoxTitleFirst)
{
    CoverLayoutPreviewInput in = frontInput();
    in.titleCell = 12;
    in.authorCell = 12;
    in.subtitleCell = -1;
    in.titleAlign = QStringLiteral("left");
    const coverpreview::PreviewScene scene = coverLayoutScene(in);
    ASSERT_EQ(scene.cells.size(), 1);
    const CellBox& box = scene.cells[0];
    ASSERT_EQ(box.items.size(), 2);
    EXPECT_EQ(box.items[0].text, QStringLiteral("Mia und der Mond"));
    EXPECT_EQ(box.items[1].text, QStringLiteral("Lena Sommer"));
    EXPECT_DOUBLE_EQ(box.items[1].rect.top(), box.items[0].rect.bottom()); // no gap on the front
    EXPECT_DOUBLE_EQ(box.items[0].rect.left(), box.items[1].rect.left());  // aligned start
}

// An explicit choice wins over the measured brightness: white stays white on a bright picture.
// Without a choice the brightness of the cell decides, 0.9 giving dark text, and with neither the
// text is white.
TEST(CoverLayoutPreview, TextColourFollowsTheChoiceAndTheLuminance)
{
    const QColor brown = QColor::fromRgba(0xFF2B1D14);
    // One value for each of the 25 grid cells.
    coverink::CellLuminances bright(25, 0.9);
    const struct {
        const char* choice;
        bool withLuminance;
        QColor colour;
    } rows[] = {{"dark", false, brown},   {"white", true, Qt::white}, {"", false, Qt::white},
                {"", true, brown},        {"dark", true, brown}};
    for (const auto& r : rows) {
        CoverLayoutPreviewInput in = frontInput();
        in.textColor = QString::fromLatin1(r.choice);
        if (r.withLuminance)
            in.luminances = bright;
        in.textShadow = true;
        const coverpreview::PreviewScene scene = coverLayoutScene(in);
        // The first box and its first item are read next, so an empty scene has to end the test
        // here.
        ASSERT_FALSE(scene.cells.isEmpty());
        const auto& item = scene.cells[0].items[0];
        EXPECT_EQ(item.colour, r.colour) << r.choice << r.withLuminance;
        // White under dark text, black under white text.
        EXPECT_EQ(item.shadowColour.red(), r.colour == brown ? 255 : 0);
    }
}

// The title is repeated six times so that it cannot fit in two lines; the character checked below
// is the single ellipsis, not three dots.
TEST(CoverLayoutPreview, LongTitleIsCutAfterTwoLinesWithAnEllipsis)
{
    CoverLayoutPreviewInput in = frontInput();
    in.title = QString(QStringLiteral("Die wundersame Reise der kleinen Maus ")).repeated(6);
    const coverpreview::PreviewScene scene = coverLayoutScene(in);
    const auto& title = scene.cells[0].items[0];
    ASSERT_EQ(title.lines.size(), 2);
    EXPECT_TRUE(title.lines[1].endsWith(QChar(0x2026)));
    // Each side keeps a 10 px margin, hence 20; the tiny addition absorbs rounding.
    EXPECT_LE(scene.cells[0].rect.width(), scene.stack.width() - 20 + 1e-9); // within the margins
}

// With the pdf guides on, the picture moves inside the bleed frame: 3 / 216 of 230 px is an inset
// of about 3.2 px on each side. Switching the guides off has to undo the frame, the veil and the
// contain mode together.
TEST(CoverLayoutPreview, PdfFrameContainsTheImageAndGuidesOffCoverTheWholeFrame)
{
    CoverLayoutPreviewInput in = frontInput();
    in.guideMode = QStringLiteral("pdf");
    in.coverBleedMm = 3;
    in.guides = true;
    coverpreview::PreviewScene scene = coverLayoutScene(in);
    const double inset = 3.0 / 216 * scene.frame.width();
    EXPECT_TRUE(scene.contain);
    EXPECT_NEAR(scene.stack.left(), inset, 1e-9);
    EXPECT_NEAR(scene.stack.width(), scene.frame.width() - 2 * inset, 1e-9);
    EXPECT_TRUE(scene.printGuides.pdfEdge);
    // The pdf edge replaces the cut line here, so no cut is drawn in addition.
    EXPECT_DOUBLE_EQ(scene.printGuides.cutFraction, 0);
    EXPECT_EQ(scene.printGuides.markedCell, -1);

    in.guides = false;
    scene = coverLayoutScene(in);
    EXPECT_FALSE(scene.contain);
    EXPECT_EQ(scene.stack, QRectF(QPointF(0, 0), QSizeF(scene.frame)));
    EXPECT_DOUBLE_EQ(scene.fractions.veil, 0);
}

// The probe points lie 5 px from an edge, in the middle of a 10 px veil (200 × 0.05), so they do
// not depend on how the path treats its border. The last argument tells whether the outer edge is
// on the right.
TEST(CoverLayoutPreview, VeilCoversTheOuterEdgesAndLeavesTheSpineSideFree)
{
    const QSizeF area(200, 300);
    const double t = 0.05; // 10 px
    const QPainterPath front = coverpreview::cutOffClipPath(area, t, true);
    const QPainterPath back = coverpreview::cutOffClipPath(area, t, false);
    const QPointF top(100, 5), bottom(100, 295), left(5, 150), right(195, 150), inside(100, 150);
    EXPECT_TRUE(front.contains(top));
    EXPECT_TRUE(front.contains(bottom));
    EXPECT_TRUE(front.contains(right));  // outer edge of the front cover
    EXPECT_FALSE(front.contains(left));  // the spine side
    EXPECT_FALSE(front.contains(inside));
    EXPECT_TRUE(back.contains(left));
    EXPECT_FALSE(back.contains(right));
    EXPECT_TRUE(back.contains(top));
}

// Decoded pictures are kept between calls, and the steps below rely on one another: each expected
// count includes the decodes made before it.
TEST(CoverLayoutPreview, PicturesAreDecodedNarrowAndOnlyOncePerFileVersion)
{
    TestTempDir dir;
    const QString path = frontPicture(dir, QStringLiteral("wide.png"), 3000, 1500);
    // The counter runs on across tests in the same process, so only differences from this starting
    // value can be compared.
    const int before = coverpreview::decodeCount();
    const QImage first = coverpreview::imageFromFile(path);
    EXPECT_EQ(first.width(), coverpreview::kMaxDecodeWidth);
    // The 2:1 shape of the 3000 × 1500 original is kept, so 720 goes with a decode width of 1440.
    EXPECT_EQ(first.height(), 720);
    EXPECT_EQ(coverpreview::decodeCount(), before + 1);

    // Typing in the dialog rebuilds the preview: nothing is decoded again.
    CoverLayoutPreviewInput in = frontInput();
    in.coverFile = path;
    for (int i = 0; i < 5; ++i) {
        in.title += QLatin1Char('x');
        EXPECT_FALSE(coverLayoutScene(in).image.isNull());
    }
    EXPECT_EQ(coverpreview::decodeCount(), before + 1);

    // A new version of the file is read again.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The content stays the same; the changed modification time alone makes it a new version. A
    // full minute ahead differs clearly from the first stamp even where file times are coarse. The
    // file has to be open for the time to be set.
    file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    file.close();
    coverpreview::imageFromFile(path);
    EXPECT_EQ(coverpreview::decodeCount(), before + 2);

    const QByteArray draft = pngBytes(QImage(640, 640, QImage::Format_RGB32));
    // coverFile is still set, so this also shows which source has priority when both are given.
    in.sampleBytes = draft;
    coverLayoutScene(in);
    coverLayoutScene(in);
    EXPECT_EQ(coverpreview::decodeCount(), before + 3); // the draft once, and it wins over the file
    EXPECT_EQ(coverLayoutScene(in).image.width(), 460); // scaled once to twice the 230 px frame

    // A missing file gives a null image instead of an error.
    EXPECT_TRUE(coverpreview::imageFromFile(dir.filePath(QStringLiteral("fehlt.png"))).isNull());
}

// The content is always laid out at 320 px and only drawn at another scale, so line breaks stay
// the same at every width.
TEST(CoverLayoutPreview, ScaledPreviewKeepsTheLayoutWidthAndScalesToOtherWidths)
{
    auto* content = new QWidget;
    content->setFixedSize(320, 200);
    coverpreview::ScaledPreview scaled(content);
    scaled.resize(320, 200);
    EXPECT_DOUBLE_EQ(scaled.scale(), 1);
    // Narrower than the layout width the whole preview is drawn smaller, not cut.
    scaled.resize(300, 188);
    EXPECT_DOUBLE_EQ(scaled.scale(), 300.0 / 320);
    // The height follows the width: 200 × 300 / 320 = 187.5, rounded up to 188.
    EXPECT_EQ(scaled.heightForWidth(300), 188);
    scaled.resize(640, 400);
    EXPECT_DOUBLE_EQ(scaled.scale(), 2);
    EXPECT_EQ(scaled.heightForWidth(640), 400);
    EXPECT_EQ(content->width(), 320); // never laid out at another width
}

TEST(CoverLayoutPreview, Screenshot)
{
    // Declared first, so it stays in place until the host and both previews are destroyed.
    uicheck::ThemeScope look;
    TestTempDir dir;
    CoverLayoutPreviewInput in = frontInput();
    in.coverFile = frontPicture(dir, QStringLiteral("cover.png"), 1200, 1200);
    // All cells start dark like the meadow; the loop then brightens cells 0 to 9, the top two
    // rows. The title and the author at the bottom therefore stand on different brightness and
    // show both text colours.
    in.luminances = coverink::CellLuminances(25, 0.2);
    for (int i = 0; i < 10; ++i)
        (*in.luminances)[i] = 0.85; // the light sky
    in.guides = true;
    in.textShadow = true;
    in.scrim = 0.25;
    in.isbnCell = 24;
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    // The preview is built from the current values, so the input can be changed and used again for
    // the second one. The layout hands each widget to the host, which deletes it.
    column->addWidget(buildCoverLayoutPreview(in));
    in.guideMode = QStringLiteral("pdf");
    // A bleed of 5 mm takes up the whole safe zone, so this preview shows the frame at its full
    // share beside the order mode above.
    in.coverBleedMm = 5;
    in.showLabel = false;
    in.titleAlign = QStringLiteral("left");
    column->addWidget(buildCoverLayoutPreview(in));
    saveWidgetShot(host, "cover_layout_preview");
    uicheck::expectUiClean(host, "cover_layout_preview");
}
