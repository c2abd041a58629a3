/*
 * Checks where cover texts, codes and marks land on the cover grid and in which ink, without
 * drawing a page. Each test fills a Project, lets covergrid turn it into groups of drawings by
 * cell, and picks drawings out of that map with the two helpers. The luminances in CoverTextState
 * stand for the picture behind the text and steer the automatic ink; leaving them unset means that
 * no picture was measured.
 */
#include "records/tables.h"
#include "services/pdf/pdf_cover_elements.h"
#include "utils/isbn.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Returns a reference into the map, so the map must live until the caller has read the drawing. A
// missing cell throws, as does a drawing that is not text, so a wrong layout ends the test with an
// error.
const CoverTextDrawing& coverTextAt(const CoverCellMap& map, int cell, int index = 0)
{
    for (const CoverCellGroup& g : map)
        if (g.cell == cell)
            return std::get<CoverTextDrawing>(g.drawings.at(index));
    throw std::runtime_error("no such cell");
}

// Keeps the order of the groups in the map; comparisons with it therefore check order as well as
// membership.
QList<int> coverCellsOf(const CoverCellMap& map)
{
    QList<int> out;
    for (const CoverCellGroup& g : map)
        out << g.cell;
    return out;
}

// One value for each of the 25 cells, numbered 0 to 24.
coverink::CellLuminances lumGrid(double value) { return coverink::CellLuminances(25, value); }

} // namespace

TEST(PrintCoverGrid, AutomaticTextColourIsDarkOnlyAboveTheThreshold)
{
    Project p = Project::withDefaults();
    p.title = u"Lina"_s;
    p.author = u"Ida Berg"_s;
    p.coverTitleCell = 2;
    p.coverAuthorCell = 22;
    CoverTextState state;
    // The limit is exclusive: 0.6201 behind the title gives dark ink, exactly 0.62 behind the
    // author still gives white.
    state.coverLuminances = lumGrid(0.5);
    (*state.coverLuminances)[2] = 0.6201;
    (*state.coverLuminances)[22] = 0.62;
    const CoverCellMap map = covergrid::coverCells(p, {}, state);
    EXPECT_EQ(coverTextAt(map, 2).color, QColor(0x2B, 0x1D, 0x14));
    EXPECT_EQ(coverTextAt(map, 22).color, QColor(Qt::white));

    struct Case {
        QString setting;
        bool withImage;
        QColor expected;
    };
    // A fixed setting beats the measurement: white stays white even over a luminance of 0.9, where
    // the automatic choice would be dark.
    const Case cases[] = {{u"dark"_s, false, QColor(0x2B, 0x1D, 0x14)},
                          {u"white"_s, true, QColor(Qt::white)},
                          {QString(), false, QColor(Qt::white)}}; // no luminances: light
    for (const Case& c : cases) {
        p.coverTextColor = c.setting;
        CoverTextState s;
        if (c.withImage)
            s.coverLuminances = lumGrid(0.9);
        EXPECT_EQ(coverTextAt(covergrid::coverCells(p, {}, s), 2).color, c.expected) << c.setting.toStdString();
    }
}

TEST(PrintCoverGrid, SameCellStacksInOrderAndCellsOutsideTheGridAreOff)
{
    Project p = Project::withDefaults();
    p.title = u"Lina"_s;
    p.author = u"Ida"_s;
    p.subtitle = u"  Ein Abenteuer  "_s;
    p.coverTitleCell = 12;
    p.coverAuthorCell = 12;
    p.coverSubtitleCell = 25; // stored unchecked, e.g. from an archive
    p.coverTextShadow = true;
    const CoverCellMap map = covergrid::coverCells(p, {}, {});
    // Cell 25 is one past the last cell, so the subtitle disappears instead of being moved. Title
    // and author share one group, the title as its first drawing.
    ASSERT_EQ(coverCellsOf(map), QList<int>{12});
    EXPECT_EQ(coverTextAt(map, 12, 0).text, u"Lina"_s);
    EXPECT_EQ(coverTextAt(map, 12, 0).face, CoverFace::coverTitle);
    EXPECT_EQ(coverTextAt(map, 12, 1).text, u"Ida"_s);
    EXPECT_EQ(coverTextAt(map, 12, 1).shadow, QColor(0, 0, 0, 140)); // light text, dark shadow
}

TEST(PrintCoverGrid, BarcodeOnlyForAValidIsbn13AndTheAddOnOnlyForFiveDigits)
{
    // Outer spaces and hyphens are removed before the check. The first twelve digits, weighted 1
    // and 3 in turn, add up to 100, so the check digit has to be 0; the same number ending in 1 is
    // refused below.
    EXPECT_EQ(covergrid::isbnBarcodeData(u" 978-3-16-148410-0 "_s), u"9783161484100"_s);
    EXPECT_FALSE(covergrid::isbnBarcodeData(u"3-16-148410-X"_s));
    EXPECT_FALSE(covergrid::isbnBarcodeData(u"978-3-16-148410-1"_s));
    struct Case {
        QString addon;
        QString expected;
    };
    const Case cases[] = {{u"51234"_s, u"51234"_s}, {u" 51234 "_s, u"51234"_s}, {u"5123"_s, {}},
                          {u"512345"_s, {}},        {u"51 34"_s, {}},          {QString(), {}}};
    // value_or folds "no add-on" into an empty text, so one expected column serves both outcomes.
    for (const Case& c : cases)
        EXPECT_EQ(covergrid::priceAddon(c.addon).value_or(QString()), c.expected) << c.addon.toStdString();

    Project p = Project::withDefaults();
    p.isbn = u"3-16-148410-X"_s;
    p.backCoverBarcodeCell = 20;
    p.backCoverIsbnCell = 24;
    p.backCoverTextInImage = false;
    const CoverCellMap tenDigits = covergrid::backCells(p, {}, false, false, {}, u"https://bilvaro.example"_s);
    // Looks through every group and not just cell 20, so bars placed in some other cell would be
    // noticed too.
    for (const CoverCellGroup& g : tenDigits)
        for (const CoverDrawing& d : g.drawings)
            EXPECT_FALSE(std::holds_alternative<CoverBarcodeDrawing>(d));
    // The line is hyphenated by the ISBN ranges: group 3, registrant 16.
    EXPECT_EQ(coverTextAt(tenDigits, 24).text, u"ISBN 3-16-148410-X"_s);
}

TEST(PrintCoverGrid, BackWithTextInImageKeepsOnlyMarksAndTheWebsiteLine)
{
    Project p = Project::withDefaults();
    p.title = u"Lina"_s;
    p.summary = u"Eine Geschichte."_s;
    p.isbn = u"9783161484100"_s;
    p.backCoverPriceAddon = u"51234"_s;
    p.backCoverBarcodeCell = 20;
    p.backCoverUrlCell = 21;
    p.backCoverQrUrl = u" https://lina.example/buch "_s;
    p.backCoverQrCell = 23;
    p.backCoverTitleCell = 2;
    p.backCoverBlurbCell = 12;
    CoverTextState state;
    state.hasBackLogo = true;
    p.backCoverLogoCell = 4;
    const CoverCellMap inImage = covergrid::backCells(p, {}, true, true, state, u"https://www.bilvaro.example"_s);
    // Title cell 2 and blurb cell 12 are missing because those texts count as part of the picture.
    // The logo's cell 4 stands last, so the groups are not sorted by cell number.
    EXPECT_EQ(coverCellsOf(inImage), (QList<int>{20, 21, 23, 4}));
    EXPECT_EQ(std::get<CoverBarcodeDrawing>(inImage[0].drawings[0]),
              (CoverBarcodeDrawing{u"9783161484100"_s, u"51234"_s}));
    // The scheme is cut from the printed website but kept in the QR code, whose address only loses
    // its outer spaces.
    EXPECT_EQ(coverTextAt(inImage, 21).text, u"www.bilvaro.example"_s);
    EXPECT_EQ(std::get<CoverQrDrawing>(inImage[2].drawings[0]).url, u"https://lina.example/buch"_s);

    // Without an image the automatic colour is dark; the blurb uses the back-text face.
    const CoverCellMap plain = covergrid::backCells(p, {}, false, false, {}, u"https://bilvaro.example"_s);
    // The blurb and the website line have different browns, so one shared dark ink would fail
    // here.
    EXPECT_EQ(coverTextAt(plain, 12).color, QColor(0x3D, 0x2B, 0x1F));
    EXPECT_EQ(coverTextAt(plain, 12).face, CoverFace::backText);
    EXPECT_EQ(coverTextAt(plain, 21).color, QColor(0x6B, 0x57, 0x47));
}
