/*
 * These tests check the small drawing that previews where a cover template puts its texts. A
 * template, the cell numbers and the set of shown elements go into a function that returns plain
 * shapes, whose rectangles are fractions of the tile, so positions can be checked without
 * painting. Cells count row by row through a grid of five by five, and -1 means an element is off.
 * The last test puts real tiles into a window for a screenshot and a look check.
 */
#include "widgets/cover_layout_mockup.h"

#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QGridLayout>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// The tile is deliberately not square: equal fractions in x and y are different pixel lengths,
// which the check of the round head relies on.
constexpr double kCoverMockW = 200, kCoverMockH = 300;

QList<mockup::Shape> coverShapes(CoverTemplate t, const CoverCells& cells)
{
    return coverMockupShapes(t, cells, coverMockupShown(cells), QSizeF(kCoverMockW, kCoverMockH));
}

QList<mockup::Shape> coverShapesOf(const QList<mockup::Shape>& shapes, quint32 argb, double opacity = -1)
{
    QList<mockup::Shape> out;
    for (const mockup::Shape& s : shapes)
        if (s.colour == QColor::fromRgba(argb) && (opacity < 0 || std::abs(s.opacity - opacity) < 1e-9))
            out << s;
    return out;
}

void expectCoverRect(const QRectF& actual, double x, double y, double w, double h)
{
    EXPECT_NEAR(actual.x(), x, 1e-9);
    EXPECT_NEAR(actual.y(), y, 1e-9);
    EXPECT_NEAR(actual.width(), w, 1e-9);
    EXPECT_NEAR(actual.height(), h, 1e-9);
}

// Five plain ints in a row are easy to swap: the order is title, subtitle, author, publisher,
// isbn.
CoverCells coverCellsOf(int title, int subtitle, int author, int publisher, int isbn)
{
    CoverCells c;
    c.titleCell = title;
    c.subtitleCell = subtitle;
    c.authorCell = author;
    c.publisherCell = publisher;
    c.isbnCell = isbn;
    return c;
}

} // namespace

TEST(MockupCellRect, SpreadsColumnsAndRowsBetweenTheMargins)
{
    // Margins are 0.06 at the sides and 0.05 at top and bottom, so cell 0 starts exactly there.
    expectCoverRect(mockup::cellRect(0, 0.2, 0.1, 1, 1), 0.06, 0.05, 0.2, 0.1);
    const QRectF last = mockup::cellRect(24, 0.2, 0.1, 1, 1);
    EXPECT_NEAR(last.right(), 0.94, 1e-12); // ends exactly at the right margin
    EXPECT_NEAR(last.bottom(), 0.95, 1e-12);
    // Cell 12 is column 2, row 2, halfway through the free space: x = 0.06 + (0.88 - 0.62) / 2 =
    // 0.19 and y = 0.05 + (0.9 - 0.085) / 2 = 0.4575.
    expectCoverRect(mockup::cellRect(12, 0.62, 0.085, 1, 1), 0.19, 0.4575, 0.62, 0.085);
}

TEST(CoverLayoutMockup, CustomElementsInOneCellStackDownwards)
{
    const auto shapes = coverShapes(CoverTemplate::custom, coverCellsOf(12, -1, 12, -1, -1));
    const auto title = coverShapesOf(shapes, mockup::kTitleBar);
    ASSERT_EQ(title.size(), 1);
    expectCoverRect(title[0].rect, 0.19, 0.4575, 0.62, 0.085);
    const auto author = coverShapesOf(shapes, mockup::kTextBar, 0.8);
    ASSERT_EQ(author.size(), 1);
    // Alone in cell 12 the author bar would start at 0.05 + (0.9 - 0.03) / 2 = 0.485. As the
    // second element of the cell it moves down by 0.1 to 0.585, clear of the title, which ends at
    // 0.5425.
    expectCoverRect(author[0].rect, 0.32, 0.585, 0.36, 0.03);
    EXPECT_DOUBLE_EQ(author[0].radius, 2);
}

TEST(CoverLayoutMockup, NothingSwitchedOnShowsOnlyTheScenery)
{
    const auto shapes = coverShapes(CoverTemplate::classic, coverCellsOf(-1, -1, -1, -1, -1));
    // Sky, two hills, the figure's head and body.
    ASSERT_EQ(shapes.size(), 5);
    EXPECT_EQ(shapes[0].colour, QColor::fromRgba(mockup::kSky));
    // The hill runs from -0.2 to 1.2 across and down to 1.22, so it reaches past the tile on both
    // sides and at the bottom.
    expectCoverRect(shapes[1].rect, -0.2, 0.62, 1.4, 0.6);
    EXPECT_DOUBLE_EQ(shapes[1].radius, kCoverMockW); // a hill rounds its ends fully
    EXPECT_EQ(shapes[3].kind, mockup::Shape::Kind::ellipse);
    EXPECT_EQ(shapes[4].kind, mockup::Shape::Kind::topRounded);
    // The head's diameter is 0.4 of the figure's width, in both directions.
    EXPECT_NEAR(shapes[3].rect.width() * kCoverMockW, shapes[3].rect.height() * kCoverMockH, 1e-9);
    // 0.4 * 0.22 = 0.088 of 200 is 17.6 pixels, so the matching height fraction is 17.6 / 300,
    // about 0.059.
    EXPECT_NEAR(shapes[3].rect.width(), 0.4 * 0.22, 1e-12);
}

TEST(CoverLayoutMockup, FramedNeverShowsPublisherOrIsbn)
{
    // Every element is switched on with a valid cell, so whatever is missing from the result was
    // left out by the template.
    const auto shapes = coverShapes(CoverTemplate::framed, coverCellsOf(2, 7, 22, 23, 24));
    EXPECT_TRUE(coverShapesOf(shapes, mockup::kTextBar, 0.6).size() == 1); // the subtitle only
    EXPECT_TRUE(coverShapesOf(shapes, mockup::kTextBar, 0.5).isEmpty());
    EXPECT_TRUE(coverShapesOf(shapes, mockup::kTextBar, 0.55).isEmpty());
    const auto author = coverShapesOf(shapes, mockup::kTextBar, 0.8);
    ASSERT_EQ(author.size(), 1);
    // Cell 22 would put the top of this bar at 0.05 + 0.87 = 0.92; the framed template uses its
    // own height of 0.86 instead.
    expectCoverRect(author[0].rect, 0.3, 0.86, 0.4, 0.03);
}

TEST(CoverLayoutMockup, CreditsIsbnStaysAtTheBottomAndBottomTitleHasTheAuthorAtTheTop)
{
    for (CoverTemplate t : {CoverTemplate::classic, CoverTemplate::hero, CoverTemplate::banner}) {
        const auto isbn = coverShapesOf(coverShapes(t, coverCellsOf(-1, -1, -1, -1, 24)), 0xFFFFFFFF, 0.5);
        ASSERT_EQ(isbn.size(), 1) << enumName(t).toStdString();
        // The place belongs to the template, not to cell 24, which would give x = 0.94 - 0.18 =
        // 0.76 and y = 0.95 - 0.02 = 0.93.
        expectCoverRect(isbn[0].rect, 0.74, 0.92, 0.18, 0.02);
    }
    const auto shapes = coverShapes(CoverTemplate::bottomTitle, coverCellsOf(-1, -1, 2, -1, -1));
    const auto author = coverShapesOf(shapes, mockup::kTextBar, 0.8);
    ASSERT_EQ(author.size(), 1);
    EXPECT_NEAR(author[0].rect.y(), 0.06, 1e-12);
}

TEST(CoverLayoutMockup, CustomSkipsElementsWithoutADrawnCell)
{
    CoverCells cells = coverCellsOf(30, -1, 12, -1, -1);
    // The set is written by hand because coverMockupShown drops cell 30 itself, and the drawing's
    // own range check would then not be reached.
    QSet<QString> shown = {QStringLiteral("title"), QStringLiteral("author")}; // title "on" with a cell out of range
    const auto shapes = coverMockupShapes(CoverTemplate::custom, cells, shown, QSizeF(kCoverMockW, kCoverMockH));
    EXPECT_TRUE(coverShapesOf(shapes, mockup::kTitleBar).isEmpty());
    EXPECT_EQ(coverMockupShown(cells), (QSet<QString>{QStringLiteral("author")}));
    const auto author = coverShapesOf(shapes, mockup::kTextBar, 0.8);
    ASSERT_EQ(author.size(), 1);
    EXPECT_NEAR(author[0].rect.y(), 0.485, 1e-12); // first in its cell: not moved
}

TEST(CoverLayoutMockup, WideTileKeepsTheFractions)
{
    const CoverCells cells = coverCellsOf(12, -1, 12, -1, -1);
    // The two sizes differ in proportion as well, 2:3 against 2:1, and the title rectangle still
    // has to be the same.
    const auto narrow = coverMockupShapes(CoverTemplate::custom, cells, coverMockupShown(cells), QSizeF(100, 150));
    const auto wide = coverMockupShapes(CoverTemplate::custom, cells, coverMockupShown(cells), QSizeF(224, 112));
    const auto a = coverShapesOf(narrow, mockup::kTitleBar), b = coverShapesOf(wide, mockup::kTitleBar);
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(a[0].rect, b[0].rect);
}

TEST(CoverLayoutMockup, ScreenshotOfTheTiles)
{
    uicheck::ThemeScope look;
    QWidget host;
    auto* grid = new QGridLayout(&host);
    const CoverCells cells = coverCellsOf(2, 7, 22, 23, 24);
    int column = 0;
    for (CoverTemplate t : enumValues<CoverTemplate>()) {
        // Adding a tile or a caption to the grid makes the host its parent, so all of them are
        // deleted with the host.
        auto* tile = new CoverLayoutMockup(t, cells, coverMockupShown(cells));
        tile->setFixedSize(84, 112);
        grid->addWidget(tile, 0, column);
        grid->addWidget(new QLabel(enumName(t)), 1, column++);
    }
    saveWidgetShot(host, "cover_layout_mockups");
    uicheck::expectUiClean(host, "cover_layout_mockups");
}
