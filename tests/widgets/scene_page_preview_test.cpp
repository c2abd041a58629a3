/*
 * Checks how a scene page is laid out, how its text is broken into lines, how it is painted and
 * how the preview widget loads its picture. A ScenePageInput goes through scenepage::geometry to
 * get rectangles, and layoutText places the lines inside that geometry, so both calls must receive
 * the same input. The paint tests draw into an image and probe pixels where the geometry says a
 * part should be. The widget test works on the shared ImageCache, so it clears the cache first and
 * waits for it to become idle before looking at results.
 */
#include "widgets/scene_page_preview.h"

#include "support/temp_dir.h"
#include "widgets/image_cache.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Expected measures of the full-size form, written out here so that a changed value in the layout
// makes the tests fail.
constexpr double kFullGap = 12;
constexpr double kFullMargin = 16;

// Settings not named here keep their defaults, and several tests build on that, such as the text
// margin of 68 and the shown flourishes.
ScenePageInput pageInput(SceneLayout layout, int share = 60)
{
    ScenePageInput input;
    input.layout = layout;
    input.text = QStringLiteral("Die kleine Eule flog über den dunklen Wald und sah die Sterne funkeln.");
    input.settings.combinedImageShare = share;
    input.aspect = 0.8;
    return input;
}

// 400 / 500 matches the aspect of 0.8 in pageInput. Within the full margins the content area is
// 368 x 468.
const QRectF kPage(0, 0, 400, 500);

TEST(ScenePageGeometry, ImageTakesItsShareOfTheSpaceAfterTheGap)
{
    const double contentW = kPage.width() - 2 * kFullMargin;
    const double contentH = kPage.height() - 2 * kFullMargin;
    struct Case {
        SceneLayout layout;
        bool horizontal; // share of the width, else of the height
    };
    for (int share : {60, 70}) {
        for (const Case c : {Case{SceneLayout::imageTopTextBottom, false}, Case{SceneLayout::imageBottomTextTop, false},
                             Case{SceneLayout::imageLeftTextRight, true}, Case{SceneLayout::imageRightTextLeft, true}}) {
            const ScenePageGeometry g = scenepage::geometry(pageInput(c.layout, share), kPage);
            ASSERT_TRUE(g.image && g.text) << enumName(c.layout).toStdString();
            // The gap is taken off before the share is applied. At 60 percent the image gets (368
            // - 12) * 0.6 = 213.6 in width or (468 - 12) * 0.6 = 273.6 in height; the tolerance of
            // 1 leaves room for whole pixels.
            const double total = (c.horizontal ? contentW : contentH) - kFullGap;
            const double image = c.horizontal ? g.image->width() : g.image->height();
            EXPECT_NEAR(image, total * share / 100.0, 1) << enumName(c.layout).toStdString() << " " << share;
            // The text area (before its side margins) is the rest, beyond the gap.
            if (c.horizontal) {
                // The reported text rectangle is already narrowed by a margin on each side, so
                // both are added back before comparing. For the 142.4 wide text area at a share of
                // 60, each margin is about 12.1.
                const double side = scenepage::sideMargin(68, total * (100 - share) / 100.0);
                EXPECT_NEAR(g.text->width() + 2 * side, total * (100 - share) / 100.0, 1);
                EXPECT_FALSE(g.text->intersects(*g.image));
            } else {
                EXPECT_NEAR(g.text->height(), total * (100 - share) / 100.0, 1);
                // The distance is measured from the lower edge of whichever part is on top, which
                // is why the two orders need opposite subtractions.
                const double gap = c.layout == SceneLayout::imageTopTextBottom ? g.text->top() - g.image->bottom()
                                                                                : g.image->top() - g.text->bottom();
                EXPECT_NEAR(gap, kFullGap, 0.01);
            }
        }
        // Image left of the text, text left of the image.
        EXPECT_LT(scenepage::geometry(pageInput(SceneLayout::imageLeftTextRight, share), kPage).image->left(),
                  scenepage::geometry(pageInput(SceneLayout::imageLeftTextRight, share), kPage).text->left());
        EXPECT_GT(scenepage::geometry(pageInput(SceneLayout::imageRightTextLeft, share), kPage).image->left(),
                  scenepage::geometry(pageInput(SceneLayout::imageRightTextLeft, share), kPage).text->left());

        const ScenePageGeometry floatLeft = scenepage::geometry(pageInput(SceneLayout::imageFloatLeft, share), kPage);
        const ScenePageGeometry floatRight = scenepage::geometry(pageInput(SceneLayout::imageFloatRight, share), kPage);
        // Float layouts ignore the share setting: for 60 and 70 alike the image is 0.45 * 368 =
        // 165.6 wide.
        EXPECT_NEAR(floatLeft.image->width(), 0.45 * contentW, 0.01);
        EXPECT_NEAR(floatLeft.image->height(), floatLeft.image->width(), 0.01) << "a square";
        EXPECT_DOUBLE_EQ(floatLeft.image->left(), kFullMargin);
        EXPECT_DOUBLE_EQ(floatRight.image->right(), kPage.width() - kFullMargin);

        // With no separate text area to make room for, the image takes the whole content
        // rectangle, again whatever the share.
        for (SceneLayout filled : {SceneLayout::imageOnly, SceneLayout::textOverlay}) {
            const ScenePageGeometry g = scenepage::geometry(pageInput(filled, share), kPage);
            EXPECT_EQ(*g.image, g.content) << enumName(filled).toStdString();
        }
        const ScenePageGeometry only = scenepage::geometry(pageInput(SceneLayout::textOnly, share), kPage);
        EXPECT_FALSE(only.image);
        EXPECT_TRUE(only.text);
        EXPECT_FALSE(scenepage::geometry(pageInput(SceneLayout::imageOnly, share), kPage).text);
    }
}

TEST(ScenePageGeometry, CompactFormUsesItsSmallerMarginAndGap)
{
    ScenePageInput input = pageInput(SceneLayout::imageTopTextBottom);
    input.compact = true;
    const ScenePageGeometry g = scenepage::geometry(input, QRectF(0, 0, 120, 150));
    // A margin of 8 on each side leaves 120 - 16 = 104 by 150 - 16 = 134.
    EXPECT_EQ(g.content, QRectF(8, 8, 104, 134));
    EXPECT_NEAR(g.text->top() - g.image->bottom(), 6, 0.01);
}

TEST(ScenePageGeometry, SideMarginScalesWithTheAreaAndIsClamped)
{
    struct Case {
        double textMargin, width, expected;
    };
    // The margin is meant for a width of 800 and shrinks in proportion: 68 * 400 / 800 = 34. It
    // never exceeds 30 percent of the width, so 400 at width 100 would be 50 but becomes 30. A
    // negative setting and an empty width both end at 0.
    for (const Case c : {Case{68, 800, 68}, Case{68, 400, 34}, Case{400, 100, 30}, Case{-5, 100, 0}, Case{68, 0, 0}})
        EXPECT_NEAR(scenepage::sideMargin(c.textMargin, c.width), c.expected, 1e-9) << c.textMargin << " " << c.width;

    ScenePageInput wide = pageInput(SceneLayout::imageTopTextBottom);
    // Scaled alone this would be 2000 * 368 / 800 = 920, wider than the page. The cap brings it to
    // 0.3 * 368 = 110.4 and keeps room for text between the margins.
    wide.settings.textMargin = 2000;
    const ScenePageGeometry g = scenepage::geometry(wide, kPage);
    EXPECT_NEAR(g.text->left() - g.content.left(), 0.3 * g.content.width(), 1e-6);
}

TEST(ScenePageGeometry, PageNumberOnlyWhenShownAndGiven)
{
    ScenePageInput input = pageInput(SceneLayout::imageOnly);
    EXPECT_FALSE(scenepage::geometry(input, kPage).pageNumber) << "no number given";
    input.pageNumber = 4;
    const auto box = scenepage::geometry(input, kPage).pageNumber;
    ASSERT_TRUE(box);
    // The box ends at 494, below the content area that stops at 484, so the number stands in the
    // page margin.
    EXPECT_NEAR(box->bottom(), kPage.bottom() - 6, 1e-9);
    input.showPageNumbers = false;
    EXPECT_FALSE(scenepage::geometry(input, kPage).pageNumber);
}

TEST(ScenePageGeometry, TextOnlyOrnamentsOnlyWithFlourishes)
{
    ScenePageInput input = pageInput(SceneLayout::textOnly);
    const ScenePageGeometry with = scenepage::geometry(input, kPage);
    ASSERT_EQ(with.ornaments.size(), 2);
    // Each ornament is 14.4 high and a distance of 12 separates the upper one from the text.
    // Without flourishes both amounts fall away and the text keeps just an inset of 8 from the
    // content.
    EXPECT_NEAR(with.ornaments[0].height(), 0.9 * 16, 1e-9);
    EXPECT_NEAR(with.text->top() - with.ornaments[0].bottom(), 1.5 * 8, 1e-9);
    input.settings.showFlourish = false;
    const ScenePageGeometry without = scenepage::geometry(input, kPage);
    EXPECT_TRUE(without.ornaments.isEmpty());
    EXPECT_NEAR(without.text->top(), without.content.top() + 8, 1e-9) << "no gap kept for ornaments";
    EXPECT_NEAR(without.text->bottom(), without.content.bottom() - 8, 1e-9);
}

TEST(ScenePageText, DropCapOnlyOnAnUpperCaseFirstLetter)
{
    struct Case {
        const char* text;
        bool capital;
    };
    // Capital letters outside ASCII count too. An opening quotation mark, a digit or an ellipsis
    // is not skipped in search of a letter, so the very first character decides; the sharp s
    // counts as lower case.
    for (const Case c : {Case{"Anna lacht", true}, Case{"Ärger im Wald", true}, Case{"anna lacht", false},
                         Case{"„Hallo“, rief sie", false}, Case{"1 Tag", false}, Case{"ßuper", false},
                         Case{"…", false}, Case{"", false}, Case{"Ωmega", true}})
        EXPECT_EQ(scenepage::startsWithCapital(QString::fromUtf8(c.text)), c.capital) << c.text;

    ScenePageInput input = pageInput(SceneLayout::imageTopTextBottom);
    input.dropCap = true;
    input.text = QStringLiteral("**Anna** lacht");
    EXPECT_TRUE(scenepage::layoutText(input, scenepage::geometry(input, kPage)).dropCap) << "markup is removed first";
    // Blank text is replaced by an ellipsis, which is no capital letter, so the requested drop cap
    // is refused.
    input.text = QStringLiteral("   ");
    const ScenePageText blank = scenepage::layoutText(input, scenepage::geometry(input, kPage));
    EXPECT_EQ(blank.shown, QStringLiteral("…"));
    EXPECT_FALSE(blank.dropCap);
    input.text = QStringLiteral("Anna lacht");
    input.dropCap = false;
    EXPECT_FALSE(scenepage::layoutText(input, scenepage::geometry(input, kPage)).dropCap);
    input.dropCap = true;
    // The same text and flag gave no objection in a split layout; here the layout alone rules the
    // drop cap out.
    input.layout = SceneLayout::imageFloatLeft;
    EXPECT_FALSE(scenepage::layoutText(input, scenepage::geometry(input, kPage)).dropCap) << "no drop cap in float";
}

TEST(ScenePageText, MarkupIsRemovedOnlyInSplitAndTextOnlyLayouts)
{
    // The blanks at both ends separate three treatments: split and text-only layouts strip markup
    // and trim, float layouts only trim, and the overlay changes nothing.
    const QString raw = QStringLiteral("  **Mut** ist *schön*  ");
    EXPECT_EQ(scenepage::shownText(raw, SceneLayout::imageLeftTextRight), QStringLiteral("Mut ist schön"));
    EXPECT_EQ(scenepage::shownText(raw, SceneLayout::textOnly), QStringLiteral("Mut ist schön"));
    EXPECT_EQ(scenepage::shownText(raw, SceneLayout::imageFloatRight), raw.trimmed());
    EXPECT_EQ(scenepage::shownText(raw, SceneLayout::textOverlay), raw) << "overlay keeps the raw text";
    EXPECT_EQ(scenepage::shownText(QStringLiteral(" "), SceneLayout::imageFloatLeft), QStringLiteral("…"));
    // Nothing but blanks is left once the markers are gone, so the test for empty text has to come
    // after the markup is removed.
    EXPECT_EQ(scenepage::shownText(QStringLiteral("**  **"), SceneLayout::imageTopTextBottom), QStringLiteral("…"));
}

// Two hundred distinct words without markup, enough to overrun the line limits and to flow past a
// floating image.
QString longText()
{
    QStringList words;
    for (int i = 0; i < 200; ++i)
        words << QStringLiteral("Wort%1").arg(i);
    return words.join(' ');
}

TEST(ScenePageText, LineLimitsCutWithAnEllipsis)
{
    struct Case {
        SceneLayout layout;
        bool compact;
        int maxLines;
    };
    // The compact form halves the limits: 4 to 2 for the overlay, 6 to 3 for split layouts and 12
    // to 6 for text only.
    for (const Case c : {Case{SceneLayout::textOverlay, false, 4}, Case{SceneLayout::textOverlay, true, 2},
                         Case{SceneLayout::imageTopTextBottom, false, 6}, Case{SceneLayout::imageLeftTextRight, true, 3},
                         Case{SceneLayout::textOnly, false, 12}, Case{SceneLayout::textOnly, true, 6}}) {
        ScenePageInput input = pageInput(c.layout);
        input.compact = c.compact;
        input.text = longText();
        const QRectF page = c.compact ? QRectF(0, 0, 160, 200) : QRectF(0, 0, 800, 1000);
        const ScenePageText text = scenepage::layoutText(input, scenepage::geometry(input, page));
        EXPECT_EQ(text.lines.size(), c.maxLines) << enumName(c.layout).toStdString() << " " << c.compact;
        EXPECT_TRUE(text.elided);
        // Stops the test here if there are no lines, because last() must not be called on an empty
        // list.
        ASSERT_FALSE(text.lines.isEmpty());
        EXPECT_TRUE(text.lines.last().text.endsWith(QStringLiteral("…")));
    }
    ScenePageInput overlay = pageInput(SceneLayout::textOverlay);
    // One word stays far below the limit of four lines, so it must not be cut, and the single line
    // shows where the block is anchored.
    overlay.text = QStringLiteral("Kurz");
    const ScenePageGeometry g = scenepage::geometry(overlay, kPage);
    const ScenePageText one = scenepage::layoutText(overlay, g);
    ASSERT_EQ(one.lines.size(), 1);
    EXPECT_NEAR(one.lines[0].rect.bottom(), g.text->bottom(), 0.01) << "overlay text sits at the bottom";
    EXPECT_FALSE(one.elided);
}

TEST(ScenePageText, FloatLinesNeverReachIntoTheImage)
{
    for (SceneLayout layout : {SceneLayout::imageFloatLeft, SceneLayout::imageFloatRight}) {
        for (bool compact : {false, true}) {
            ScenePageInput input = pageInput(layout);
            input.compact = compact;
            input.text = longText();
            const QRectF page = compact ? QRectF(0, 0, 160, 200) : kPage;
            const ScenePageGeometry g = scenepage::geometry(input, page);
            const ScenePageText text = scenepage::layoutText(input, g);
            ASSERT_GT(text.lines.size(), 4);
            // Lines of both kinds must occur. If the text ended beside the image or started below
            // it, the overlap check would pass without testing the change of width.
            bool beside = false;
            bool below = false;
            for (const ScenePageLine& line : text.lines) {
                EXPECT_FALSE(line.rect.intersects(*g.image)) << enumName(layout).toStdString();
                beside = beside || line.rect.top() < g.image->bottom();
                below = below || line.rect.top() >= g.image->bottom();
                // Full width is demanded from floatBottom on, not from the image's lower edge; a
                // line starting between the two is not checked for its width.
                if (line.rect.top() >= g.floatBottom)
                    EXPECT_NEAR(line.rect.width(), g.content.width(), 0.01) << "full width below the image";
            }
            EXPECT_TRUE(beside && below);
            EXPECT_FALSE(text.elided) << "float text has no line limit";
        }
    }
}

// Takes page coordinates directly, which works because kPage starts at the origin and the images
// have its size.
QColor pixelAt(const QImage& image, QPointF p)
{
    return image.pixelColor(qRound(p.x()), qRound(p.y()));
}

// The limits fall from red to blue to let a warm tint pass. An unpainted transparent pixel reads
// as black and fails, so this also proves that the page was drawn.
bool isPageWhite(const QColor& c)
{
    return c.red() > 250 && c.green() > 248 && c.blue() > 240;
}

TEST(ScenePagePaint, EachLayoutDrawsItsPartsWhereTheGeometrySaysSo)
{
    // A red scene image: where the geometry puts the image the grab is red,
    // the text stays on the warm white page.
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    // Runs through every value of the enum, so a newly added layout is tested without a change
    // here.
    for (SceneLayout layout : enumValues<SceneLayout>()) {
        ScenePageInput input = pageInput(layout);
        input.pageNumber = 7;
        QImage shot(400, 500, QImage::Format_ARGB32_Premultiplied);
        // Starting from transparent lets the corner check below tell clipped areas from painted
        // ones.
        shot.fill(Qt::transparent);
        QPainter painter(&shot);
        scenepage::paint(painter, kPage, input, red);
        painter.end();
        const ScenePageGeometry g = scenepage::geometry(input, kPage);
        const std::string name = enumName(layout).toStdString();
        if (g.image) {
            // The overlay darkens the lower part of the picture for its text, so it is probed near
            // the upper left corner, where the red must still be clear.
            const QPointF probe = layout == SceneLayout::textOverlay ? g.image->topLeft() + QPointF(20, 20)
                                                                     : g.image->center();
            const QColor c = pixelAt(shot, probe);
            EXPECT_GT(c.red(), 180) << name;
            EXPECT_LT(c.green(), 60) << name;
        }
        if (g.text && layout != SceneLayout::textOverlay) {
            // Somewhere in the text's first line there is dark ink on the page.
            const ScenePageText text = scenepage::layoutText(input, g);
            ASSERT_FALSE(text.lines.isEmpty()) << name;
            const QRectF line = text.lines.first().rect;
            // Counts dark pixels over the whole line and asks for only a few, because the exact
            // place of the strokes depends on the font.
            int dark = 0;
            for (int x = int(line.left()); x < int(line.right()); ++x)
                for (int y = int(line.top()); y < int(line.bottom()); ++y)
                    dark += shot.pixelColor(x, y).lightness() < 120;
            EXPECT_GT(dark, 10) << name;
        }
        if (layout == SceneLayout::textOverlay) {
            const QColor bottom = pixelAt(shot, QPointF(g.image->center().x(), g.image->bottom() - 3));
            EXPECT_LT(bottom.lightness(), 90) << "dark gradient under the overlay text";
        }
        // Corners are clipped round: the very corner stays transparent.
        EXPECT_EQ(shot.pixelColor(1, 1).alpha(), 0) << name;
        // A height of 4 lies inside the margin of 16, above any image or text.
        EXPECT_TRUE(isPageWhite(pixelAt(shot, QPointF(kPage.center().x(), 4)))) << name << " inner margin";
    }
}

TEST(ScenePagePaint, PlaceholderWithoutImage)
{
    ScenePageInput input = pageInput(SceneLayout::imageOnly);
    QImage shot(400, 500, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    scenepage::paint(painter, kPage, input, QImage());
    painter.end();
    const ScenePageGeometry g = scenepage::geometry(input, kPage);
    const QColor topLeft = pixelAt(shot, g.image->topLeft() + QPointF(12, 12));
    const QColor bottomRight = pixelAt(shot, g.image->bottomRight() - QPointF(12, 12));
    // The background runs from 0xF3 (243) to 0xE9 (233). With a tolerance of 4 the accepted ranges
    // are 239 to 247 and 229 to 237, which do not meet, so a flat fill cannot satisfy both.
    EXPECT_NEAR(topLeft.red(), 0xF3, 4);
    EXPECT_NEAR(bottomRight.red(), 0xE9, 4);
    EXPECT_GT(topLeft.lightness(), bottomRight.lightness());
    EXPECT_LT(pixelAt(shot, g.image->center() + QPointF(0, 8)).lightness(), topLeft.lightness()) << "the icon";
}

TEST(ScenePagePreviewWidget, LoadsAtSixHundredAndAgainForANewRevision)
{
    TestTempDir dir;
    const QString path = dir.path() + "/scene.png";
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(path));
    // The cache is one object for the whole process, so entries from earlier tests could otherwise
    // stand in for a load here.
    ImageCache::instance().clear();

    ScenePagePreview preview;
    ScenePageInput input = pageInput(SceneLayout::imageOnly);
    input.imageFile = path;
    input.imageRevision = 3;
    preview.setInput(input);
    EXPECT_EQ(preview.imageKey(), "preview-" + path + "-3");
    ImageCache::instance().waitForIdle();
    ASSERT_TRUE(ImageCache::instance().cached(path, 600));
    // The 1600 wide file is kept at a width of 600, so memory does not grow with the size of the
    // original.
    EXPECT_EQ(ImageCache::instance().cached(path, 600)->width(), 600);
    EXPECT_TRUE(preview.hasImage());

    // Remembered as a baseline, since the counter covers the whole cache and not this widget
    // alone.
    const int decodes = ImageCache::instance().decodeCount();
    preview.setInput(input);
    EXPECT_EQ(ImageCache::instance().decodeCount(), decodes) << "same key: nothing loaded";

    // The book replaced the file under the same name and moved its revision.
    QImage other(1600, 1200, QImage::Format_RGB32);
    other.fill(Qt::green);
    ASSERT_TRUE(other.save(path));
    // The cache is asked by path and width, without a revision. The entry has to go before
    // setInput requests the picture again, or the blue one could be found under the same path.
    ImageCache::instance().evict(path);
    input.imageRevision = 4;
    preview.setInput(input);
    EXPECT_EQ(preview.imageKey(), "preview-" + path + "-4");
    EXPECT_FALSE(preview.hasImage()) << "the old picture is dropped at once";
    ImageCache::instance().waitForIdle();
    EXPECT_GT(ImageCache::instance().decodeCount(), decodes);
    ASSERT_TRUE(preview.hasImage());
    preview.resize(240, 300);
    // The probe at 120, 150 is the middle of the 240 x 300 widget and thus inside the image, which
    // fills the content in this layout.
    const QImage grab = preview.grab().toImage();
    EXPECT_GT(grab.pixelColor(120, 150).green(), 200);
    // The height follows from the input's aspect: 240 / 0.8 = 300.
    EXPECT_EQ(preview.heightForWidth(240), 300);
}

} // namespace
