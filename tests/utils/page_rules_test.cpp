/*
 * Checks small layout and text rules for book pages: when a scene takes two pages, the page ratio,
 * the dedication page, the author lines, the spine font and the choice of text colour on covers.
 * Most rules are called with plain records filled in by the test, so no database or window is
 * involved. The cover ink tests go one step further and measure PNG bytes first, then feed
 * hand-made luminances into the decision.
 */
#include "records/tables.h"
#include "models/author_summary.h"
#include "utils/cover_color.h"
#include "utils/cover_ink.h"
#include "models/dedication.h"
#include "models/scene_paging.h"
#include "utils/spine_metrics.h"

#include <QBuffer>
#include <QImage>

namespace {

// The image is just a file name; no such file is needed, since the rules under test look at
// whether one is set. The layout is fixed to `imageFloatLeft` so that a test can recognise the
// scene's own layout when it comes back.
Scene pagingScene(const char* mode, bool image, const char* text)
{
    Scene s{};
    s.pageMode = QString::fromLatin1(mode);
    s.layout = QStringLiteral("imageFloatLeft");
    if (image)
        s.imageFile = QStringLiteral("a.jpg");
    s.sceneText = QString::fromUtf8(text);
    return s;
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(ScenePaging, SplitAndCollapse)
{
    EXPECT_TRUE(paging::sceneSplitsIntoTwoPages(pagingScene("textThenImage", true, "Text")));
    EXPECT_FALSE(paging::sceneSplitsIntoTwoPages(pagingScene("textThenImage", false, "Text")));
    // A split needs both image and text. With one of them missing the scene collapses to a page
    // for the other; blanks count as no text.
    EXPECT_EQ(paging::collapsedSplitLayout(pagingScene("textThenImage", false, "Text")), SceneLayout::textOnly);
    EXPECT_EQ(paging::collapsedSplitLayout(pagingScene("imageThenText", true, "  ")), SceneLayout::imageOnly);
    // With neither image nor text there is nothing to choose from, so the scene keeps its own
    // layout.
    EXPECT_EQ(paging::collapsedSplitLayout(pagingScene("textThenImage", false, "")), SceneLayout::imageFloatLeft);
    EXPECT_FALSE(paging::sceneSplitsIntoTwoPages(pagingScene("combined", true, "Text")));
    // `nullopt` means no collapse applies: either the mode isn't a split, or the split really
    // takes place.
    EXPECT_EQ(paging::collapsedSplitLayout(pagingScene("combined", false, "Text")), std::nullopt);
    EXPECT_EQ(paging::collapsedSplitLayout(pagingScene("textThenImage", true, "Text")), std::nullopt);
    EXPECT_FALSE(paging::splitsIntoTwoPages(QStringLiteral("unknown"), true, true));
}

TEST(ScenePaging, PageAspect)
{
    Project p{};
    p.pageFormat = QStringLiteral("custom");
    p.customWidthMm = 300;
    p.customHeightMm = 150;
    EXPECT_DOUBLE_EQ(paging::pageAspectOf(p), 2.0);
    // A height of zero must give the square ratio 1.0, not an infinite one.
    p.customHeightMm = 0;
    EXPECT_DOUBLE_EQ(paging::pageAspectOf(p), 1.0);
}

TEST(Dedication, PageAndSide)
{
    Project p{};
    p.showDedication = true;
    // Blank text alone makes no page, but a symbol does, even beside the blank text. The switch
    // `showDedication` overrides both.
    p.dedicationText = QStringLiteral("   ");
    EXPECT_FALSE(dedication::hasDedicationPage(p));
    p.dedicationSymbol = QStringLiteral("♥");
    EXPECT_TRUE(dedication::hasDedicationPage(p));
    p.showDedication = false;
    EXPECT_FALSE(dedication::hasDedicationPage(p));
    EXPECT_FALSE(dedication::dedicationOnEvenPage(p));
    p.dedicationPageSide = QStringLiteral("odd");
    EXPECT_FALSE(dedication::dedicationOnEvenPage(p));
    // The side is read independently of the switch, which is still off here. An unset side counts
    // as not even, like `odd`.
    p.dedicationPageSide = QStringLiteral("even");
    EXPECT_TRUE(dedication::dedicationOnEvenPage(p));
}

TEST(AuthorSummary, HeadingAndLines)
{
    EXPECT_EQ(authorsummary::aboutAuthorHeading(BookLanguage::en, QStringLiteral("female")), QStringLiteral("About the author"));
    // The gender matters for the German heading, where an empty value gives the masculine form;
    // the English heading stays the same.
    EXPECT_EQ(authorsummary::aboutAuthorHeading(BookLanguage::de, QStringLiteral("female")), QStringLiteral("Über die Autorin"));
    EXPECT_EQ(authorsummary::aboutAuthorHeading(BookLanguage::de, QString()), QStringLiteral("Über den Autor"));
    Author a{};
    EXPECT_TRUE(authorsummary::authorDetailLines(a, BookLanguage::de).isEmpty());
    // Birth year and place share one line, and the place is trimmed. Below, either part may be
    // missing, and the line is then built from the other without a stray "in".
    a.birthYear = 1980;
    a.birthPlace = QStringLiteral(" Wien ");
    a.residence = QStringLiteral("Graz");
    EXPECT_EQ(authorsummary::authorDetailLines(a, BookLanguage::de),
              (QStringList{QStringLiteral("geboren 1980 in Wien"), QStringLiteral("lebt in Graz")}));
    a.birthPlace.clear();
    EXPECT_EQ(authorsummary::authorDetailLines(a, BookLanguage::en),
              (QStringList{QStringLiteral("Born 1980"), QStringLiteral("Lives in Graz")}));
    a.birthYear.reset();
    a.birthPlace = QStringLiteral("Linz");
    EXPECT_EQ(authorsummary::authorDetailLines(a, BookLanguage::de).first(), QStringLiteral("geboren in Linz"));
}

TEST(Spine, FontSize)
{
    // 10.2 for 30 is a factor of 0.34. With that factor 10 would give 3.4 and 100 would give 34,
    // so these two cases show the limits 6 and 18.
    EXPECT_DOUBLE_EQ(spine::spineFontSizePt(10), 6.0);
    EXPECT_NEAR(spine::spineFontSizePt(30), 10.2, 1e-9);
    EXPECT_DOUBLE_EQ(spine::spineFontSizePt(100), 18.0);
}

TEST(CoverColor, ValuesAndInk)
{
    struct Case { const char* text; quint32 argb; };
    // Six digits get full opacity; eight are read with alpha first. Names such as `red`, which
    // `QColor` would know, fall back to the default, like wrong lengths and non-hex digits.
    const Case cases[] = {
        {"#112233", 0xFF112233}, {"112233", 0xFF112233}, {"#80112233", 0x80112233}, {"", covercolor::kDefaultCoverArgb},
        {"12345", covercolor::kDefaultCoverArgb},        {"#GG2233", covercolor::kDefaultCoverArgb},
        {"red", covercolor::kDefaultCoverArgb},          {" #ffffff ", 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(covercolor::coverColorValue(QString::fromLatin1(c.text)), c.argb) << c.text;
    EXPECT_EQ(covercolor::readableInkFor(QString()), QStringLiteral("#3D2B1F"));
    EXPECT_EQ(covercolor::readableInkFor(QStringLiteral("#000000")), QStringLiteral("#FFFFFF"));
    EXPECT_NEAR(covercolor::relativeLuminance(QColor(0xFF, 0xFF, 0xFF)), 1.0, 1e-9);
    // By the usual sRGB formula the two greys have luminances of about 0.60 and 0.32, so the
    // change from dark to white ink lies between them.
    EXPECT_EQ(covercolor::readableInkFor(QStringLiteral("#CCCCCC")), QStringLiteral("#3D2B1F"));
    EXPECT_EQ(covercolor::readableInkFor(QStringLiteral("#999999")), QStringLiteral("#FFFFFF"));
}

TEST(CoverInk, LuminancesAndTextChoice)
{
    QImage white(320, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    const auto cells = coverink::cellLuminancesAsync(pngOf(white)).result();
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), 25);
    for (const double v : *cells)
        EXPECT_NEAR(v, 1.0, 1e-9);
    EXPECT_FALSE(coverink::cellLuminances(QByteArrayLiteral("no image at all")));

    QImage halves(100, 100, QImage::Format_RGB32);
    halves.fill(Qt::black);
    // The white band is the top 40 of 100 rows. The first cell must lie wholly inside it and the
    // last one wholly below, which fixes the order of the cells from top to bottom.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            halves.setPixel(x, y, qRgb(255, 255, 255));
    const auto split = coverink::cellLuminances(pngOf(halves));
    ASSERT_TRUE(split);
    EXPECT_NEAR(split->at(0), 1.0, 1e-6);
    EXPECT_NEAR(split->at(24), 0.0, 1e-6);

    QList<double> list(25, 0.1);
    // Cells 3 and 4 enclose the threshold: 0.62 still gets light text, 0.63 dark text.
    list[3] = 0.62;
    list[4] = 0.63;
    // Index 25 is one past the last cell and must yield light text, not a read outside the list. A
    // missing list does the same below, while an explicit `dark` or `white` wins over any
    // measurement.
    EXPECT_FALSE(coverink::coverTextIsDark(QStringLiteral("auto"), list, 25));
    EXPECT_FALSE(coverink::coverTextIsDark(QString(), list, 3));
    EXPECT_TRUE(coverink::coverTextIsDark(QString(), list, 4));
    EXPECT_TRUE(coverink::coverTextIsDark(QStringLiteral("dark"), std::nullopt, 0));
    EXPECT_FALSE(coverink::coverTextIsDark(QStringLiteral("white"), list, 4));
    EXPECT_FALSE(coverink::coverTextIsDark(QString(), std::nullopt, 4));
}
