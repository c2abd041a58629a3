/*
 * Pins the numeric rules behind designing a book cover: spine thickness, page size, split and
 * guide geometry, colour picking and title placement. Pure functions are compared with hand-worked
 * values, often from a table. Stateful parts are driven in order: a book is read into spine fields
 * or a cover state, changed, and turned into an update, while the split and the colour editor go
 * through sequences where later expectations build on earlier steps. The tests share just two
 * small builders, so each one sets up its own book, widgets or temporary directory.
 */
#include "records/tables.h"
#include "screens/cover_design/cover_design_state.h"
#include "screens/cover_design/cover_layout_preview.h"
#include "screens/cover_design/design_frame.h"
#include "screens/cover_design/spine_design.h"
#include "services/pod/cover_page_size.h"
#include "services/settings/layout_prefs.h"
#include "support/temp_dir.h"
#include "widgets/cover_color_editor.h"
#include "utils/user_error.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The scenes are default-constructed because the spine rule is checked for their number alone, not
// their content.
std::vector<Scene> coverRulesScenes(int n)
{
    return std::vector<Scene>(std::size_t(n));
}

// A4 makes the expected sizes 210 × 297 mm. The other fields are value-initialised, so each test
// sets what its rule reads.
Project coverRulesBook()
{
    Project p{};
    p.pageFormat = QStringLiteral("a4");
    p.coverTitleAlign = QStringLiteral("center");
    return p;
}

} // namespace

// A stored width above 0 wins; otherwise two pages make a sheet, rounded up, at 0.12 mm per sheet
// and at least 2 mm. So 33 pages give 17 sheets and 2.04 mm. If counting throws, the number of
// scenes plus 4 replaces the page count.
TEST(SpineRules, WidthFromStoredValueOrPageCount)
{
    const struct {
        std::optional<qint64> stored;
        int pages;
        bool throws;
        int scenes;
        double mm;
    } rows[] = {
        {std::nullopt, 30, false, 0, 2.0},  // 15 sheets × 0.12 = 1.8, raised to the minimum
        {std::nullopt, 33, false, 0, 2.04}, // 17 sheets
        {std::nullopt, 100, false, 0, 6.0},
        {std::nullopt, 0, true, 10, 2.0},   // counting fails: 14 pages → 0.84 → 2.0
        {std::nullopt, 0, true, 60, 3.84},  // 64 pages → 32 sheets
        {7, 500, false, 0, 7.0},
        {0, 100, false, 0, 6.0},            // 0 counts as unset
    };
    for (const auto& r : rows) {
        Project p = coverRulesBook();
        p.spineWidthMm = r.stored;
        auto counter = [&r](const Project&, const std::vector<Scene>&) -> int {
            // The exception has to be absorbed inside spineMm; if it escaped, the rows for 10 and
            // 60 scenes would fail instead of falling back to the estimate.
            if (r.throws)
                throw UserError(QStringLiteral("kein Export"));
            return r.pages;
        };
        EXPECT_NEAR(spinedesign::spineMm(p, coverRulesScenes(r.scenes), counter), r.mm, 1e-9) << r.pages;
    }
    // Without a counter the scenes + 4 stand in.
    EXPECT_NEAR(spinedesign::spineMm(coverRulesBook(), coverRulesScenes(60), {}), 3.84, 1e-9);
}

// The text field and the preview treat a missing thickness differently: parsing "0" yields no
// value, while the preview still needs something to draw and takes 12 mm.
TEST(SpineRules, ThicknessFieldAndPreviewFont)
{
    EXPECT_EQ(spinedesign::parseThickness(QString()), std::nullopt);
    EXPECT_EQ(spinedesign::parseThickness(QStringLiteral("0")), std::nullopt);
    EXPECT_EQ(spinedesign::parseThickness(QStringLiteral("x1")), std::nullopt);
    // Surrounding blanks are tolerated, whereas "x1" above is rejected as a whole rather than read
    // as 1.
    EXPECT_EQ(spinedesign::parseThickness(QStringLiteral(" 14 ")), 14);
    EXPECT_DOUBLE_EQ(spinedesign::previewThicknessMm(QStringLiteral("0")), 12.0);
    EXPECT_DOUBLE_EQ(spinedesign::previewThicknessMm(QStringLiteral("9")), 9.0);
    // Font in points from the thickness: 6 mm → 6 pt, 12 mm → ~11.57 pt, 20 mm → 18 pt; scale 1 px/mm.
    EXPECT_NEAR(spinedesign::previewFontPx(6, 1), 6 * 25.4 / 72, 1e-9);
    // The expected sizes fit 0.34 of the thickness, held between 6 and 18 pt: 12 mm is 34.02 pt
    // and gives 11.57, 6 mm would give 5.78 and is raised, 20 mm would give 19.28 and is cut. The
    // factor 25.4 / 72 turns points into millimetres, which are pixels at scale 1.
    EXPECT_NEAR(spinedesign::previewFontPx(12, 1), 11.5654 * 25.4 / 72, 1e-3);
    EXPECT_NEAR(spinedesign::previewFontPx(20, 1), 18 * 25.4 / 72, 1e-9);
    Project a4 = coverRulesBook();
    // The page height sets the scale: 297 mm are drawn 460 px high, about 1.55 px per mm.
    EXPECT_NEAR(spinedesign::previewScale(a4), 460.0 / 297.0, 1e-9);
}

TEST(SpineRules, FieldsWriteTheirTenColumns)
{
    Project p = coverRulesBook();
    p.spineWidthMm = 9;
    p.coverColor = QStringLiteral("#112233");
    spinedesign::SpineFields f = spinedesign::SpineFields::fromProject(p);
    EXPECT_EQ(f.thickness, QStringLiteral("9"));
    // Typing 0 over the stored 9 is how the width is cleared.
    f.thickness = QStringLiteral("0");
    const BookDetailsUpdate u = f.toUpdate();
    // Present with an empty value is different from absent: the update carries the cleared width,
    // so the old 9 does not linger. ASSERT is used because value() is read next.
    ASSERT_TRUE(u.spineWidthMm.present());
    EXPECT_EQ(u.spineWidthMm.value(), std::nullopt);
    EXPECT_EQ(u.coverColor, QStringLiteral("#112233"));
    // A dark background reads with white ink unless a colour is set.
    EXPECT_EQ(f.effectiveInk(), QStringLiteral("#FFFFFF"));
}

// The book's own cover size counts only when width and height are both set and above 0. With one
// of them missing or 0 the pair is dropped as a whole, so 216 is never combined with the format's
// 297.
TEST(CoverPageSize, OwnCoverSizeElseThePageFormat)
{
    Project p = coverRulesBook();
    EXPECT_EQ(coverPageMm(p), (PageSizeMm{210, 297}));
    p.coverPageWidthMm = 216;
    EXPECT_EQ(coverPageMm(p), (PageSizeMm{210, 297}));
    p.coverPageHeightMm = 303;
    EXPECT_EQ(coverPageMm(p), (PageSizeMm{216, 303}));
    p.coverPageHeightMm = 0;
    EXPECT_EQ(coverPageMm(p), (PageSizeMm{210, 297}));
}

// The share is turned into pixels and then bounded: the left side gets at least 220, and at width
// 600 at most 280, which leaves 320 for the right.
TEST(DesignFrame, SplitWidthsAndDrag)
{
    EXPECT_DOUBLE_EQ(designframe::splitLeftWidth(600, 0.38), 228);
    EXPECT_DOUBLE_EQ(designframe::splitLeftWidth(600, 0.9), 280);
    EXPECT_DOUBLE_EQ(designframe::splitLeftWidth(600, 0.05), 220);
    // Too narrow for both bounds: half of 400 is 200, and the left minimum of 220 wins over the
    // room for the right side.
    EXPECT_DOUBLE_EQ(designframe::splitLeftWidth(400, 0.5), 220);
    EXPECT_DOUBLE_EQ(designframe::splitLeftWidth(1000, 0.5), 500);
    // The start width plus the movement is divided by the total and held within 0.1 to 0.9: 20 /
    // 1000 would be 0.02 and 980 / 1000 would be 0.98.
    EXPECT_DOUBLE_EQ(designframe::draggedShare(500, -480, 1000), 0.1);
    EXPECT_DOUBLE_EQ(designframe::draggedShare(500, 480, 1000), 0.9);
    EXPECT_DOUBLE_EQ(designframe::draggedShare(500, 100, 1000), 0.6);
}

TEST(DesignFrame, SplitReadsUnclampedAndStoresOnlyAtDragEnd)
{
    TestTempDir dir;
    LayoutPrefs prefs;
    prefs.load(dir.path());
    prefs.setFraction(QStringLiteral("coverDesign.split"), 0.05);
    // The split gets a pointer to the preferences, so they are declared before it and are
    // destroyed after it.
    DesignSplit split(QStringLiteral("coverDesign.split"), &prefs, new QWidget, new QWidget);
    split.resize(1000, 400);
    // A hidden widget gets its resize event only when shown, so the child width below is not
    // settled before this call.
    split.show();
    // The share stays as stored although the left side is displayed at its 220 px minimum;
    // bounding happens for layout, not on reading.
    EXPECT_DOUBLE_EQ(split.share(), 0.05);
    EXPECT_EQ(split.left()->width(), 220);
    split.beginDrag();
    split.dragBy(10);
    // The drag starts from the visible width: (220 + 10) / 1000 = 0.23. Starting from the stored
    // share would give 50 + 10 px, and the handle would jump.
    EXPECT_DOUBLE_EQ(split.share(), 0.23);
    // While the drag is running, the share changes in the widget alone; endDrag is the step that
    // writes it to the preferences.
    EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("coverDesign.split"), 0), 0.05);
    split.endDrag();
    EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("coverDesign.split"), 0), 0.23);
}

TEST(DesignFrame, GuideGeometry)
{
    // Only a green rectangle inset by 2.5 % of the width.
    designframe::PrintGuides g;
    g.safeFraction = 0.025;
    // The inset is taken from the width on all sides: 400 × 0.025 = 10 px, also at the top and
    // bottom of the 600 px height.
    designframe::GuideLines lines = designframe::guideLines(g, 400, 600);
    EXPECT_TRUE(lines.red.isEmpty());
    EXPECT_TRUE(lines.blue.isEmpty());
    ASSERT_EQ(lines.green.size(), 4);
    EXPECT_EQ(lines.green[0], QLineF(10, 10, 390, 10));
    EXPECT_EQ(lines.green[2], QLineF(390, 590, 10, 590));

    // Marked cell 24 with a quarter box.
    designframe::PrintGuides m;
    m.markedCell = 24;
    m.markedWidthFraction = 0.25;
    m.markedHeightFraction = 0.25;
    // Cell 24 is the last one of the 5 × 5 grid, so the 100 × 150 box sits at the bottom right, 10
    // px from both edges.
    EXPECT_EQ(designframe::markedBox(m, 400, 600), QRectF(QPointF(290, 440), QPointF(390, 590)));

    // A front cover with a cut: three blue lines, none on the spine side.
    designframe::PrintGuides cut;
    cut.cutFraction = 0.05;
    cut.pdfEdge = true;
    lines = designframe::guideLines(cut, 200, 300);
    ASSERT_EQ(lines.blue.size(), 3);
    // The third blue line is the outer edge: 200 × 0.05 = 10 px in from the right. Clearing
    // outerEdgeRight below mirrors it to x = 10.
    EXPECT_EQ(lines.blue[2], QLineF(190, 10, 190, 290));
    EXPECT_EQ(lines.red.size(), 4);
    cut.outerEdgeRight = false;
    EXPECT_EQ(designframe::guideLines(cut, 200, 300).blue[2], QLineF(10, 10, 10, 290));
}

// The last dash is cut at the end of the line, 18 to 20 instead of 18 to 23, and a line without
// length yields no dashes.
TEST(DesignFrame, DashesOfFiveEveryNine)
{
    const QList<QLineF> d = designframe::dashes(QLineF(0, 0, 20, 0));
    ASSERT_EQ(d.size(), 3);
    EXPECT_EQ(d[0], QLineF(0, 0, 5, 0));
    EXPECT_EQ(d[1], QLineF(9, 0, 14, 0));
    EXPECT_EQ(d[2], QLineF(18, 0, 20, 0));
    EXPECT_TRUE(designframe::dashes(QLineF(3, 3, 3, 3)).isEmpty());
}

TEST(DesignFrame, AspectMismatchReadsTheHeader)
{
    TestTempDir dir;
    const QString tall = dir.filePath(QStringLiteral("tall.png"));
    const QString square = dir.filePath(QStringLiteral("square.png"));
    QImage(1024, 1536, QImage::Format_RGB32).save(tall);
    QImage(600, 600, QImage::Format_RGB32).save(square);
    const PageSizeMm a4{210, 297};
    // The value is 1 minus the smaller ratio over the larger one: 1024 / 1536 = 0.667 against 210
    // / 297 = 0.707 gives about 0.057. For the square, 1 is the larger ratio, so the result is 1 −
    // 0.707.
    EXPECT_NEAR(*designframe::aspectMismatch(tall, a4), 0.0572, 0.001);
    EXPECT_NEAR(*designframe::aspectMismatch(square, a4), 0.293, 0.001);
    EXPECT_EQ(designframe::aspectMismatch(dir.filePath(QStringLiteral("none.png")), a4), std::nullopt);
    EXPECT_EQ(designframe::aspectMismatch(std::nullopt, a4), std::nullopt);
}

TEST(CoverPreviewGuides, ValuesPerModeAndBleed)
{
    using coverpreview::guideFractions;
    const coverpreview::GuideFractions order = guideFractions(true, QStringLiteral("order"), 3, 200);
    EXPECT_DOUBLE_EQ(order.veil, 3.0 / 200);
    EXPECT_DOUBLE_EQ(order.safe, 5.0 / 200);
    EXPECT_DOUBLE_EQ(order.frame, 0);
    const coverpreview::GuideFractions pdf = guideFractions(true, QStringLiteral("pdf"), 3, 200);
    EXPECT_DOUBLE_EQ(pdf.frame, 3.0 / 200);
    // The frame already takes 3 of the 5 mm safe zone, and the rest is measured against the page
    // inside it: (5 − 3) / (200 − 2 × 3).
    EXPECT_DOUBLE_EQ(pdf.safe, 2.0 / 194);
    EXPECT_DOUBLE_EQ(guideFractions(true, QStringLiteral("pdf"), 0, 200).veil, 0);
    // A width of 0 cannot be divided by, so a fixed 0.025 is used.
    EXPECT_DOUBLE_EQ(guideFractions(true, QStringLiteral("order"), 0, 0).safe, 0.025);
}

// White, black and grey are included because they carry no hue; the trip back must still give the
// exact hex text.
TEST(ColorWheel, HsvRoundTrips)
{
    for (const char* hex : {"#F8E3D4", "#3D2B1F", "#FFFFFF", "#000000", "#1E88E5", "#43A047", "#E53935", "#808080"}) {
        const QColor c(QString::fromLatin1(hex));
        EXPECT_EQ(colorwheel::hexOf(colorwheel::hsvOf(c)), QString::fromLatin1(hex));
    }
    const colorwheel::Hsv red = colorwheel::hsvOf(QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(red.hue, 0);
    EXPECT_DOUBLE_EQ(colorwheel::hsvOf(QColor(0, 0, 255)).hue, 240);
    EXPECT_DOUBLE_EQ(colorwheel::hsvOf(QColor(128, 128, 128)).saturation, 0);
}

// The wheel is centred on (100, 100) with radius 100. The centre gives hue and saturation 0, and a
// point beyond the rim keeps its angle while the saturation stops at 1.
TEST(ColorWheel, InputAtCentreOutsideAndBelow)
{
    EXPECT_EQ(colorwheel::wheelPick({100, 100}), (std::pair<double, double>{0, 0}));
    const auto far = colorwheel::wheelPick({100 + 500, 100});
    EXPECT_DOUBLE_EQ(far.second, 1);
    EXPECT_DOUBLE_EQ(far.first, 0);
    // y grows downwards: straight down is a quarter turn clockwise.
    EXPECT_NEAR(colorwheel::wheelPick({100, 150}).first, 90, 1e-9);
    EXPECT_NEAR(colorwheel::wheelPick({50, 100}).first, 180, 1e-9);
    EXPECT_NEAR(colorwheel::wheelPick({100, 50}).first, 270, 1e-9);
}

// Guards against painting and picking drifting apart, for instance by turning in opposite
// directions: the hue seen in a grabbed picture must match the hue computed for the same point.
TEST(ColorWheel, PickMatchesThePaintedWheel)
{
    CoverColorEditor editor(QStringLiteral("#FF0000"));
    editor.resize(400, 700);
    const QImage shot = editor.wheel()->grab().toImage();
    for (const QPointF at : {QPointF(100, 185), QPointF(185, 100), QPointF(40, 60), QPointF(150, 40)}) {
        const auto [hue, sat] = colorwheel::wheelPick(at);
        const QColor painted = shot.pixelColor(at.toPoint());
        const colorwheel::Hsv seen = colorwheel::hsvOf(painted);
        double diff = std::abs(seen.hue - hue);
        // Hues lie on a circle, so 359 and 1 are 2 apart, not 358.
        diff = std::min(diff, 360 - diff);
        EXPECT_LT(diff, 8) << at.x() << "," << at.y() << " painted " << seen.hue << " picked " << hue;
    }
}

// The steps build on each other: black holds no hue, so the editor has to remember its own state
// when its report comes back to it.
TEST(ColorEditor, ReportsSixDigitsAndKeepsTheHueOfItsOwnReports)
{
    QStringList reports;
    CoverColorEditor editor(QStringLiteral("#80FF0000"));
    QObject::connect(&editor, &CoverColorEditor::colorChanged, [&reports](const QString& hex) { reports << hex; });
    EXPECT_TRUE(reports.isEmpty());
    // The leading 80 in the eight-digit form is the alpha, 128 of 255. The editor keeps it, but
    // its reports below have just seven characters, "#" and six digits.
    EXPECT_NEAR(editor.hsv().alpha, 128 / 255.0, 1e-3);
    editor.pickOnWheel({100, 150}); // hue 90, half saturation
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.last().size(), 7);
    editor.setBrightness(0);
    EXPECT_EQ(reports.last(), QStringLiteral("#000000"));
    // The owner hands the editor's own report back: hue and saturation stay.
    editor.setInputs(reports.last(), std::nullopt);
    // Had the black been read as a new colour, hue 90 and saturation 0.5 would be lost and this
    // would give white or grey.
    editor.setBrightness(1);
    EXPECT_NEAR(editor.hsv().hue, 90, 1e-9);
    EXPECT_NEAR(editor.hsv().saturation, 0.5, 1e-9);
    // A new colour from outside is read.
    editor.setInputs(QStringLiteral("#0000FF"), std::nullopt);
    EXPECT_NEAR(editor.hsv().hue, 240, 1e-9);
    editor.choosePreset(7);
    EXPECT_EQ(reports.last(), QStringLiteral("#3D2B1F"));
}

TEST(ColorEditor, PickUsesTheLastPixelAtTheEdges)
{
    QImage image(4, 2, QImage::Format_RGBA8888);
    image.fill(Qt::black);
    image.setPixelColor(3, 1, QColor(10, 20, 30));
    // Four pixels of four bytes fill a 16-byte row, which needs no padding, so the image memory
    // can be copied as one tight block.
    QByteArray rgba(reinterpret_cast<const char*>(image.constBits()), 4 * 2 * 4);
    // The far corner would map to column 4 and row 2, one past the end, and is held to pixel (3,
    // 1). Without a view width or without bytes there is no colour.
    EXPECT_EQ(colorwheel::pixelAt(rgba, 4, 2, {40, 20}, 40, 20), QColor(10, 20, 30));
    EXPECT_EQ(colorwheel::pixelAt(rgba, 4, 2, {0, 0}, 0, 20), std::nullopt);
    EXPECT_EQ(colorwheel::pixelAt({}, 4, 2, {0, 0}, 40, 20), std::nullopt);
}

// The row, cell / 5, decides: rows 0 and 1 are top, row 2 is centre, rows 3 and 4 are bottom. A
// hidden title, −1, counts as top.
TEST(CoverDesignRules, TitlePosition)
{
    const std::pair<int, CoverTitlePosition> rows[] = {{12, CoverTitlePosition::center},
                                                       {9, CoverTitlePosition::top},
                                                       {15, CoverTitlePosition::bottom},
                                                       {-1, CoverTitlePosition::top},
                                                       {24, CoverTitlePosition::bottom}};
    for (const auto& [cell, pos] : rows)
        EXPECT_EQ(titlePositionForCell(cell), pos) << cell;
}

TEST(CoverDesignRules, TemplatesMoveOnlyShownTexts)
{
    Project p = coverRulesBook();
    p.coverShowTitle = true;
    p.coverTitleCell = 13;
    p.coverShowAuthor = true;
    p.coverAuthorCell = 3;
    p.coverShowPublisher = true;
    p.coverPublisherCell = 4;
    p.coverSubtitleCell = -1;
    p.coverIsbnCell = -1;
    p.coverTitleAlign = QStringLiteral("left");
    CoverDesignState s = CoverDesignState::fromProject(p);
    // The custom template leaves cells and alignment as they are, unlike hero below.
    s.applyTemplate(CoverTemplate::custom);
    EXPECT_EQ(s.titleCell, 13);
    EXPECT_EQ(s.titleAlign, QStringLiteral("left"));
    s.applyTemplate(CoverTemplate::hero);
    EXPECT_EQ(s.titleCell, 2);
    EXPECT_EQ(s.authorCell, 22);
    EXPECT_EQ(s.publisherCell, 22);
    // A template must not bring back hidden texts, so −1 stays −1.
    EXPECT_EQ(s.subtitleCell, -1);
    EXPECT_EQ(s.isbnCell, -1);
    EXPECT_EQ(s.titleAlign, QStringLiteral("center"));

    const std::pair<CoverTemplate, int> titleCells[] = {
        {CoverTemplate::classic, 2}, {CoverTemplate::bottomTitle, 17}, {CoverTemplate::banner, 7}};
    for (const auto& [t, cell] : titleCells) {
        CoverDesignState x = CoverDesignState::fromProject(p);
        x.coverTemplate = t;
        x.titleCell = 11;
        x.toggle(CoverElement::title, false);
        EXPECT_EQ(x.titleCell, -1);
        // Switching a text on again takes the cell of the current template, not the 11 it had
        // before it was switched off.
        x.toggle(CoverElement::title, true);
        EXPECT_EQ(x.titleCell, cell) << enumName(t).toStdString();
    }
}

// Unusable stored values must not stop the dialog: an unknown template becomes custom, the scrim
// is capped at 0.8 and unreadable scene choices become empty.
TEST(CoverDesignRules, ReadingTheBookAndWritingTheUpdate)
{
    Project p = coverRulesBook();
    p.coverTemplate = QStringLiteral("nonsense");
    p.coverShowTitle = false;
    p.coverTitleCell = 7;
    p.coverScrim = 0.95;
    p.coverSceneChoices = QStringLiteral("{kaputt");
    CoverDesignState s = CoverDesignState::fromProject(p);
    EXPECT_EQ(s.coverTemplate, CoverTemplate::custom);
    // The show flag wins over the stored cell 7. From here on −1 alone means hidden, and the
    // update derives both the flag and the position from it.
    EXPECT_EQ(s.titleCell, -1);
    EXPECT_DOUBLE_EQ(s.scrim, 0.8);
    EXPECT_TRUE(s.scene.isEmpty());
    const BookDetailsUpdate u = s.toUpdate();
    EXPECT_EQ(u.coverShowTitle, false);
    EXPECT_EQ(u.coverTitleCell, -1);
    EXPECT_EQ(u.coverTitlePosition, CoverTitlePosition::top);
    EXPECT_EQ(u.coverFit, ImageFitMode::fill);
    EXPECT_EQ(u.coverTemplate, QStringLiteral("custom"));
    EXPECT_EQ(u.coverSceneChoices, QString());
    EXPECT_EQ(u.coverLettering, QString());
}

TEST(CoverDesignRules, ExpectedTextsAndDraftCount)
{
    Project p = coverRulesBook();
    p.title = QStringLiteral(" Mia ");
    p.author = QStringLiteral("Ona");
    p.subtitle = QStringLiteral("Teil 2");
    CoverDesignState s;
    s.titleCell = 2;
    s.authorCell = 22;
    s.publisherCell = 22;
    s.isbnCell = 24;
    // The title is trimmed, and the publisher is left out despite its cell because no name is
    // passed in. The ISBN has a cell too but is not among the expected texts.
    EXPECT_EQ(s.expectedTexts(p, QString()), (QStringList{"Mia", "Ona"}));
    s.subtitleCell = 7;
    // The order is fixed as title, subtitle, author, publisher, although the subtitle was placed
    // last.
    EXPECT_EQ(s.expectedTexts(p, QStringLiteral("Verlag X")), (QStringList{"Mia", "Teil 2", "Ona", "Verlag X"}));
    for (const auto& [text, n] : std::initializer_list<std::pair<const char*, int>>{
             {"7", 4}, {"0", 1}, {"x", 1}, {"3", 3}, {"", 1}})
        EXPECT_EQ(parseDraftCount(QString::fromLatin1(text)), n) << text;
}
