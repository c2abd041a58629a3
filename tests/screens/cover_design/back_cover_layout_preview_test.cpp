#include "screens/cover_design/back_cover_layout_preview.h"

#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using coverpreview::CellBox;
using coverpreview::CellItem;

namespace {

BackCoverLayoutPreviewInput backInput()
{
    BackCoverLayoutPreviewInput in;
    in.guideMode = QStringLiteral("order");
    in.pageWidthMm = 216;
    in.aspect = 216.0 / 303.0;
    in.title = QStringLiteral("Mia und der Mond");
    in.blurb = QStringLiteral("Mia kann nicht schlafen. Der Mond scheint so hell, dass sie aufsteht und "
                              "mit ihm eine Reise über die Dächer der Stadt beginnt.");
    in.author = QStringLiteral("Lena Sommer");
    in.publisher = QStringLiteral("Kleiner Verlag");
    in.isbnText = QStringLiteral("978-3-16-148410-0");
    in.website = QStringLiteral("https://www.bilvaro.example");
    in.titleCell = 2;
    in.blurbCell = 7;
    in.authorCell = 17;
    in.barcodeCell = 23;
    in.backgroundColor = QColor(0xF8, 0xE3, 0xD4);
    return in;
}

QList<QString> backTexts(const CellBox& box)
{
    QList<QString> out;
    for (const CellItem& item : box.items)
        out << (item.kind == CellItem::Kind::text ? item.text : QStringLiteral("#%1").arg(int(item.kind)));
    return out;
}

const CellBox* backBoxAt(const coverpreview::PreviewScene& scene, int cell)
{
    for (const CellBox& box : scene.cells)
        if (box.cell == cell)
            return &box;
    return nullptr;
}

QString backPicture(const TestTempDir& dir, const QString& name)
{
    QImage image(600, 840, QImage::Format_RGB32);
    image.fill(QColor(0x88, 0xAA, 0xCC));
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

} // namespace

TEST(BackCoverLayoutPreview, TextsAreDarkWithoutAnImageAndFollowTheLuminanceWithOne)
{
    TestTempDir dir;
    const struct {
        bool image;
        const char* choice;
        double luminance;
        bool dark;
    } rows[] = {{false, "", 0.1, true},   {false, "white", 0.9, false}, {false, "dark", 0.1, true},
                {true, "", 0.7, true},    {true, "", 0.5, false},       {true, "white", 0.9, false}};
    for (const auto& r : rows) {
        BackCoverLayoutPreviewInput in = backInput();
        if (r.image)
            in.backFile = backPicture(dir, QStringLiteral("back.png"));
        in.textColor = QString::fromLatin1(r.choice);
        in.luminances = coverink::CellLuminances(25, r.luminance);
        EXPECT_EQ(backPreviewDarkAt(in, 7), r.dark) << r.image << r.choice << r.luminance;
        in.seriesText = QStringLiteral("Band 1");
        in.seriesCell = 7;
        const coverpreview::PreviewScene scene = backCoverLayoutScene(in);
        const CellBox* box = backBoxAt(scene, 7);
        ASSERT_TRUE(box);
        // The series line is a sub line: a lighter brown when dark.
        EXPECT_EQ(box->items[0].colour, r.dark ? QColor::fromRgba(0xFF6B5747) : QColor(Qt::white));
        EXPECT_EQ(box->items[1].colour, r.dark ? QColor::fromRgba(0xFF3D2B1F) : QColor(Qt::white));
    }
}

TEST(BackCoverLayoutPreview, ElementsShareACellInTheirOrderThreePixelsApart)
{
    BackCoverLayoutPreviewInput in = backInput();
    in.seriesText = QStringLiteral("Band 2 der Mondreihe");
    in.seriesCell = 12;
    in.titleCell = 12;
    in.authorCell = 12;
    in.blurbCell = -1;
    const coverpreview::PreviewScene scene = backCoverLayoutScene(in);
    const CellBox* box = backBoxAt(scene, 12);
    ASSERT_TRUE(box);
    EXPECT_EQ(backTexts(*box), (QList<QString>{QStringLiteral("Band 2 der Mondreihe"), QStringLiteral("Mia und der Mond"),
                                               QStringLiteral("Lena Sommer")}));
    EXPECT_NEAR(box->items[1].rect.top() - box->items[0].rect.bottom(), 3, 1e-9);
    EXPECT_NEAR(box->items[2].rect.top() - box->items[1].rect.bottom(), 3, 1e-9);
}

TEST(BackCoverLayoutPreview, LinesPerElementAndTheQuoteMarks)
{
    BackCoverLayoutPreviewInput in = backInput();
    in.blurb = QString(QStringLiteral("Ein langer Klappentext über Mia und den Mond. ")).repeated(20);
    in.quoteText = QStringLiteral("  Zauberhaft!  ");
    in.quoteCell = 12;
    in.ageText = QStringLiteral("ab 4 Jahren");
    in.ageCell = 20;
    const coverpreview::PreviewScene scene = backCoverLayoutScene(in);
    const CellBox* blurb = backBoxAt(scene, 7);
    ASSERT_TRUE(blurb);
    EXPECT_EQ(blurb->items[0].maxLines, 5);
    EXPECT_EQ(blurb->items[0].lines.size(), 5);
    EXPECT_TRUE(blurb->items[0].lines.last().endsWith(QChar(0x2026)));
    EXPECT_DOUBLE_EQ(blurb->items[0].lineHeight, 1.3);
    EXPECT_EQ(backBoxAt(scene, 2)->items[0].maxLines, 2);
    const CellBox* quote = backBoxAt(scene, 12);
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->items[0].text, QStringLiteral("„Zauberhaft!“"));
    EXPECT_EQ(quote->items[0].maxLines, 3);
    EXPECT_EQ(backBoxAt(scene, 20)->items[0].maxLines, 1);
    EXPECT_DOUBLE_EQ(backBoxAt(scene, 20)->items[0].lineHeight, 0);

    in.quoteText = QStringLiteral("   ");
    EXPECT_FALSE(backBoxAt(backCoverLayoutScene(in), 12));
}

TEST(BackCoverLayoutPreview, TextsInTheImageLeaveWebsiteQrLogoAndBarcode)
{
    TestTempDir dir;
    BackCoverLayoutPreviewInput in = backInput();
    in.textInImage = true;
    in.urlCell = 21;
    in.isbnCell = 21;
    in.qrCell = 24;
    in.logoFile = backPicture(dir, QStringLiteral("logo.png"));
    in.logoCell = 20;
    const coverpreview::PreviewScene scene = backCoverLayoutScene(in);
    QList<int> cells;
    for (const CellBox& box : scene.cells)
        cells << box.cell;
    EXPECT_EQ(cells, (QList<int>{21, 24, 20, 23}));
    EXPECT_EQ(backTexts(*backBoxAt(scene, 21)), (QList<QString>{QStringLiteral("www.bilvaro.example")}));
    EXPECT_EQ(backBoxAt(scene, 24)->items[0].kind, CellItem::Kind::qr);
    EXPECT_EQ(backBoxAt(scene, 20)->items[0].kind, CellItem::Kind::logo);
    EXPECT_NEAR(backBoxAt(scene, 20)->items[0].rect.height(), 24, 1e-9);
    EXPECT_EQ(backBoxAt(scene, 23)->items[0].kind, CellItem::Kind::barcode);
}

TEST(BackCoverLayoutPreview, TextsToggleOffEmptiesTheCellsButTheGuidesKeepTheBarcodeField)
{
    BackCoverLayoutPreviewInput in = backInput();
    in.overlays = false;
    in.guides = true;
    in.aspect = 0.75;
    const coverpreview::PreviewScene scene = backCoverLayoutScene(in);
    EXPECT_TRUE(scene.cells.isEmpty());
    EXPECT_EQ(scene.printGuides.markedCell, 23);
    EXPECT_NEAR(scene.printGuides.markedWidthFraction, 43.29 / 216, 1e-12);
    EXPECT_NEAR(scene.printGuides.markedHeightFraction, 28.93 / 216 * 0.75, 1e-12);
    EXPECT_FALSE(scene.printGuides.outerEdgeRight); // the back's outer edge is the left one
    EXPECT_FALSE(scene.front);

    in.pageWidthMm = 0;
    EXPECT_DOUBLE_EQ(backCoverLayoutScene(in).printGuides.markedWidthFraction, 0);
    in.barcodeCell = 30; // stored unchecked: off
    EXPECT_EQ(backCoverLayoutScene(in).printGuides.markedCell, -1);
}

TEST(BackCoverLayoutPreview, ScrimBoxesOnlyWithAnImage)
{
    TestTempDir dir;
    BackCoverLayoutPreviewInput in = backInput();
    in.scrim = 0.35;
    for (const CellBox& box : backCoverLayoutScene(in).cells)
        EXPECT_DOUBLE_EQ(box.scrim, 0) << box.cell;
    in.backFile = backPicture(dir, QStringLiteral("back.png"));
    const coverpreview::PreviewScene scene = backCoverLayoutScene(in);
    ASSERT_FALSE(scene.cells.isEmpty());
    for (const CellBox& box : scene.cells)
        EXPECT_DOUBLE_EQ(box.scrim, 0.35) << box.cell;
}

TEST(BackCoverLayoutPreview, UnreadableLogoAndPictureLeaveTheirBoxAndTheColour)
{
    TestTempDir dir;
    const QString broken = dir.filePath(QStringLiteral("kaputt.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kein Bild");
    f.close();
    BackCoverLayoutPreviewInput in = backInput();
    in.backFile = broken;
    in.logoFile = broken;
    in.logoCell = 20;
    const coverpreview::PreviewScene scene = backCoverLayoutScene(in);
    EXPECT_TRUE(scene.image.isNull());
    const CellBox* logo = backBoxAt(scene, 20);
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->items[0].rect.isEmpty());
    EXPECT_NEAR(logo->rect.width(), 20, 1e-9); // the padding remains
    EXPECT_NEAR(logo->rect.height(), 16, 1e-9);
}

TEST(BackCoverLayoutPreview, BarcodePreviewHasEighteenBarsAndTheIsbnBelow)
{
    const QSizeF bare = BarcodePreview::boxSize(QString());
    EXPECT_DOUBLE_EQ(bare.width(), 9 * 1.5 + 9 * 1.0 + 6);
    EXPECT_DOUBLE_EQ(bare.height(), 22 + 6);
    const QSizeF withIsbn = BarcodePreview::boxSize(QStringLiteral(" 978-3-16-148410-0 "));
    EXPECT_GT(withIsbn.height(), bare.height());

    QImage image(bare.toSize(), QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter p(&image);
    BarcodePreview::paint(p, QPointF(0, 0), QString());
    p.end();
    int bars = 0;
    bool inBar = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool dark = qGray(image.pixel(x, 14)) < 100;
        bars += dark && !inBar ? 1 : 0;
        inBar = dark;
    }
    EXPECT_EQ(bars, 9); // nine black bars between nine white ones
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
}

TEST(BackCoverLayoutPreview, WebsiteLineWithoutScheme)
{
    EXPECT_EQ(backPreviewWebsiteLine(QStringLiteral("https://www.bilvaro.example")), QStringLiteral("www.bilvaro.example"));
    EXPECT_EQ(backPreviewWebsiteLine(QStringLiteral("http://a.example/x")), QStringLiteral("a.example/x"));
    EXPECT_EQ(backPreviewWebsiteLine(QStringLiteral("b.example")), QStringLiteral("b.example"));
}

TEST(BackCoverLayoutPreview, Screenshot)
{
    uicheck::ThemeScope look;
    TestTempDir dir;
    // The classic template's cells.
    BackCoverLayoutPreviewInput in = backInput();
    in.guides = true;
    in.seriesText = QStringLiteral("Band 1 · Die Mondreihe");
    in.seriesCell = 2;
    in.quoteText = QStringLiteral("Zum Immer-wieder-Lesen.");
    in.quoteCell = 7;
    in.ageText = QStringLiteral("ab 4 Jahren");
    in.ageCell = 4;
    in.authorCell = 22;
    in.publisherCell = 22;
    in.urlCell = 24;
    in.isbnCell = 24;
    in.qrCell = 23;
    in.barcodeCell = 20;
    in.textShadow = true;
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    row->addWidget(buildBackCoverLayoutPreview(in));
    in.backFile = backPicture(dir, QStringLiteral("back.png"));
    in.scrim = 0.35;
    in.guideMode = QStringLiteral("pdf");
    in.coverBleedMm = 3;
    in.textAlign = QStringLiteral("left");
    row->addWidget(buildBackCoverLayoutPreview(in));
    saveWidgetShot(host, "back_cover_layout_preview");
    uicheck::expectUiClean(host, "back_cover_layout_preview");
}
