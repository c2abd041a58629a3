/*
 * Checks the small preview of the back cover layouts, mainly through the list of coloured
 * rectangles it is drawn from. Positions in that list are fractions of the page, so expected
 * values can be worked out by hand, and a shape is picked out by its colour and opacity. The
 * helpers build the cell assignment, turn it into shapes and filter them. The last test puts the
 * real widgets side by side for a screenshot.
 */
#include "widgets/back_cover_layout_mockup.h"

#include "l10n/app_localizations.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/widget_texts.h"

#include <QGridLayout>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Page size for the shape list. Multiplying a shape's fraction by these values gives the units in
// which the barcode box is computed at this size.
constexpr double kBackMockW = 200, kBackMockH = 300;

// Cells are numbered row by row on a grid of 5 by 5, from 0 to 24: 22 is row 4, column 2, counted
// from 0. A value of -1 leaves the text out.
BackCoverCells backCellsOf(int title, int blurb, int author, int publisher, int isbn, const char* align = "center")
{
    BackCoverCells c;
    c.titleCell = title;
    c.blurbCell = blurb;
    c.authorCell = author;
    c.publisherCell = publisher;
    c.isbnCell = isbn;
    c.align = QString::fromLatin1(align);
    return c;
}

QList<mockup::Shape> backShapes(BackCoverTextLayout layout, int barcode, const BackCoverCells& cells)
{
    // Which texts appear follows from the cells themselves, so a test switches one off by passing
    // -1.
    return backCoverMockupShapes(layout, barcode, cells, backCoverMockupShown(cells), QSizeF(kBackMockW, kBackMockH));
}

// Texts can share a colour and differ in opacity, so both are needed to find one bar. Opacity is
// compared with a tolerance because it is a floating point value.
QList<mockup::Shape> backShapesOf(const QList<mockup::Shape>& shapes, quint32 argb, double opacity)
{
    QList<mockup::Shape> out;
    for (const mockup::Shape& s : shapes)
        if (s.colour == QColor::fromRgba(argb) && std::abs(s.opacity - opacity) < 1e-9)
            out << s;
    return out;
}

} // namespace

TEST(BackCoverLayoutMockup, NamesAndDescriptions)
{
    QObject context;
    const AppLocalizations& t = uiTexts(&context);
    const struct {
        BackCoverTextLayout layout;
        const char* name;
        const char* description;
    } rows[] = {
        {BackCoverTextLayout::classic, "Klassisch",
         "Titel und Klappentext oben auf ruhigem Himmel, die Szene mit den Figuren unten."},
        {BackCoverTextLayout::column, "Textspalte",
         "Links eine ruhige Textspalte, rechts die Szene – die Hauptfigur blickt zum Text."},
        {BackCoverTextLayout::sign, "Schild in der Szene",
         "Der Klappentext steht auf einem gemalten Schild oder einer Schriftrolle, die Figur zeigt darauf."},
        {BackCoverTextLayout::frame, "Bilderrahmen",
         "Motive der Geschichte rahmen die Seite, der Text steht in der ruhigen Mitte."},
        {BackCoverTextLayout::custom, "Eigene Anordnung",
         "Die Texte stehen dort, wo du sie in der Feinplatzierung (Raster) hinsetzt."},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(backCoverLayoutName(t, r.layout), QString::fromUtf8(r.name));
        EXPECT_EQ(backCoverLayoutDescription(t, r.layout), QString::fromUtf8(r.description));
    }
}

TEST(BackCoverLayoutMockup, BarcodeInCell22AndTheClassicCreditsMovedAboveIt)
{
    const QRectF barcode = backMockupBarcodeRect(22, 1, 1);
    EXPECT_NEAR(barcode.x(), 0.35, 1e-12);
    EXPECT_NEAR(barcode.y(), 0.83, 1e-12);
    EXPECT_NEAR(barcode.width(), 0.3, 1e-12);
    EXPECT_NEAR(barcode.height(), 0.12, 1e-12);
    const QRectF credits = backMockupAvoid(QRectF(0.3, 0.88, 0.4, 0.06), barcode, 1);
    EXPECT_NEAR(credits.bottom(), 0.815, 1e-12);
    EXPECT_NEAR(credits.x(), 0.3, 1e-12);
    // Credits clear of the barcode stay; without a barcode nothing moves.
    EXPECT_EQ(backMockupAvoid(QRectF(0.05, 0.88, 0.2, 0.06), barcode, 1), QRectF(0.05, 0.88, 0.2, 0.06));
    // An empty rectangle stands for no barcode.
    EXPECT_EQ(backMockupAvoid(QRectF(0.3, 0.88, 0.4, 0.06), QRectF(), 1), QRectF(0.3, 0.88, 0.4, 0.06));

    const auto shapes = backShapes(BackCoverTextLayout::classic, 22, backCellsOf(-1, -1, 22, 22, 22));
    const auto authorBar = backShapesOf(shapes, 0xFFFFFFFF, 0.8);
    const auto isbnBar = backShapesOf(shapes, 0xFFFFFFFF, 0.5);
    ASSERT_EQ(authorBar.size(), 1);
    ASSERT_EQ(isbnBar.size(), 1);
    // The moved credits block is 0.06 high and so spans 0.755 to 0.815. The author bar must not
    // start above it and the ISBN bar must not end below it.
    EXPECT_GE(authorBar[0].rect.top(), 0.815 - 0.06 - 1e-9);
    EXPECT_LE(isbnBar[0].rect.bottom(), 0.815 + 1e-9);
}

// Black and white bars alternate, starting with black, so 14 bars give 7 black ones. The pattern
// adds up to 11 units and runs twice, hence the 22 below. A box 60 wide and 36 high would have a
// padding of 4.32 and a unit of about 2.33.
TEST(BackCoverLayoutMockup, BarcodeIsDrawnLastAsFourteenBars)
{
    const auto shapes = backShapes(BackCoverTextLayout::frame, 24, backCellsOf(2, 7, -1, -1, -1));
    const auto black = backShapesOf(shapes, 0xFF000000, 0.87);
    ASSERT_EQ(black.size(), 7);
    const QRectF box = backMockupBarcodeRect(24, kBackMockW, kBackMockH);
    // White box, 12 % of its height as padding, bars of 1 2 1 3 1 1 2 twice.
    const double pad = 0.12 * box.height();
    EXPECT_NEAR(black[0].rect.x() * kBackMockW, box.x() + pad, 1e-9);
    const double unit = (box.width() - 2 * pad) / 22;
    EXPECT_NEAR(black[0].rect.width() * kBackMockW, unit, 1e-9);
    // The list holds black bars alone, so index 1 is bar 2 and index 3 is bar 6, counted from 0
    // over both colours.
    EXPECT_NEAR(black[1].rect.width() * kBackMockW, unit, 1e-9);  // bar 2: pattern entry 1
    EXPECT_NEAR(black[3].rect.width() * kBackMockW, 2 * unit, 1e-9); // bar 6: pattern entry 2
    EXPECT_EQ(shapes.last().colour, QColor(Qt::white)); // the last white bar closes the row

    const auto none = backShapes(BackCoverTextLayout::frame, -1, backCellsOf(2, 7, 17, -1, -1));
    EXPECT_TRUE(backShapesOf(none, 0xFF000000, 0.87).isEmpty());
    EXPECT_TRUE(backShapesOf(backShapes(BackCoverTextLayout::frame, 31, backCellsOf(2, 7, 17, -1, -1)), 0xFF000000,
                             0.87)
                    .isEmpty()); // a stored cell beyond the grid is off
}

// The three texts share the bottom left cell. The ISBN bar stays lowest with its top at 0.935, the
// publisher is lifted by 0.04 to 0.89 and the author by 0.08 to 0.845, so they do not cover each
// other.
TEST(BackCoverLayoutMockup, CustomCreditsInOneCellStackUpwardsAndAvoidTheBarcode)
{
    const auto shapes = backShapes(BackCoverTextLayout::custom, -1, backCellsOf(-1, -1, 20, 20, 20));
    const auto isbn = backShapesOf(shapes, mockup::kTextBar, 0.45);
    const auto publisher = backShapesOf(shapes, mockup::kTextBar, 0.55);
    const auto author = backShapesOf(shapes, mockup::kTextBar, 0.75);
    ASSERT_EQ(isbn.size(), 1);
    ASSERT_EQ(publisher.size(), 1);
    ASSERT_EQ(author.size(), 1);
    // The factor 4 / 4 is the row: row 4 of 0 to 4 puts the bar at the lower end of the area
    // between the margins.
    const double base = 0.05 + (0.9 - 0.015) * 4 / 4.0;
    EXPECT_NEAR(isbn[0].rect.y(), base, 1e-12);
    EXPECT_NEAR(publisher[0].rect.y(), 0.05 + (0.9 - 0.02) - 0.04, 1e-12);
    EXPECT_NEAR(author[0].rect.y(), 0.05 + (0.9 - 0.025) - 0.08, 1e-12);

    // With the barcode over that corner the bars move above it.
    const auto avoided = backShapes(BackCoverTextLayout::custom, 20, backCellsOf(-1, -1, 20, 20, 20));
    const QRectF barcode = backMockupBarcodeRect(20, 1, 1);
    // The opacities stand for ISBN, publisher and author in this order. Each has to end at least
    // 0.015 above the barcode.
    for (double opacity : {0.45, 0.55, 0.75}) {
        const auto bar = backShapesOf(avoided, mockup::kTextBar, opacity);
        ASSERT_EQ(bar.size(), 1);
        EXPECT_LE(bar[0].rect.bottom(), barcode.top() - 0.015 + 1e-9) << opacity;
    }
}

TEST(BackCoverLayoutMockup, CustomBlurbFollowsTheAlignment)
{
    // The blurb takes an area 0.6 wide and 0.26 high at the middle cell, 12. The alignment is
    // measured against its edges or its centre.
    const QRectF cell = mockup::cellRect(12, 0.6, 0.26, 1, 1);
    for (const char* align : {"left", "right", "center"}) {
        const auto bars = backShapesOf(backShapes(BackCoverTextLayout::custom, -1, backCellsOf(-1, 12, -1, -1, -1, align)),
                                       mockup::kTextBar, 0.55);
        ASSERT_EQ(bars.size(), 6) << align;
        for (const mockup::Shape& bar : bars) {
            if (QByteArray(align) == "left")
                EXPECT_NEAR(bar.rect.left(), cell.left(), 1e-12);
            else if (QByteArray(align) == "right")
                EXPECT_NEAR(bar.rect.right(), cell.right(), 1e-12);
            else
                EXPECT_NEAR(bar.rect.center().x(), cell.center().x(), 1e-12);
        }
        // The last of the six lines is shortened to 60 percent, like the end of a paragraph.
        EXPECT_NEAR(bars[5].rect.width(), 0.6 * cell.width(), 1e-12);
    }
}

TEST(BackCoverLayoutMockup, SignGroundOnlyWithCreditsAndClassicWithNothingIsScenery)
{
    // The ground is recognised by its colour alone, which therefore must not be used by another
    // shape of this layout.
    const QColor ground = QColor::fromRgba(0xFF6E9E68);
    auto hasGround = [&](const QList<mockup::Shape>& shapes) {
        return std::any_of(shapes.begin(), shapes.end(), [&](const mockup::Shape& s) { return s.colour == ground; });
    };
    EXPECT_FALSE(hasGround(backShapes(BackCoverTextLayout::sign, -1, backCellsOf(2, 7, -1, -1, -1))));
    // The ISBN is enough to bring the ground in; title and blurb without credits do not.
    EXPECT_TRUE(hasGround(backShapes(BackCoverTextLayout::sign, -1, backCellsOf(2, 7, -1, -1, 24))));
    // Sky, two hills and two figures of two shapes each.
    EXPECT_EQ(backShapes(BackCoverTextLayout::classic, -1, backCellsOf(-1, -1, -1, -1, -1)).size(), 7);
}

TEST(BackCoverLayoutMockup, ScreenshotOfTheTiles)
{
    uicheck::ThemeScope look;
    QWidget host;
    auto* grid = new QGridLayout(&host);
    const BackCoverCells cells = backCellsOf(2, 7, 17, 18, 21);
    const AppLocalizations& t = uiTexts(&host);
    int column = 0;
    // Runs over the enum's values, so the screenshot follows the enum and not a list kept here.
    for (BackCoverTextLayout layout : enumValues<BackCoverTextLayout>()) {
        // Created without a parent; adding it to the host's grid makes the host its owner.
        auto* tile = new BackCoverLayoutMockup(layout, 23, cells, backCoverMockupShown(cells));
        tile->setFixedSize(84, 112);
        tile->setToolTip(backCoverLayoutDescription(t, layout));
        grid->addWidget(tile, 0, column);
        // Name and tile share a column, so the counter moves on after the label has been placed.
        grid->addWidget(new QLabel(backCoverLayoutName(t, layout)), 1, column++);
    }
    saveWidgetShot(host, "back_cover_layout_mockups");
    uicheck::expectUiClean(host, "back_cover_layout_mockups");
}
