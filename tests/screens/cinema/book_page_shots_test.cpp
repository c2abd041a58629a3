/*
 * Renders book pages from a drawn fixture picture, saves a shot of each and runs the look check on
 * it. One test walks through all scene layouts, the other covers a blank page, a page whose
 * picture is missing and a picture without text. Time comes from a manual source, and picture
 * loading is waited for, so the shots do not depend on how fast the machine is.
 */
#include "screens/cinema/book_page.h"
#include "models/enum_names.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/image_cache.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

/// A landscape fixture picture: sky, sun and a green hill.
QString writeFixturePicture(const TestTempDir& temp)
{
    QImage image(1200, 900, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 900);
    sky.setColorAt(0, QColor(0x7F, 0xB8, 0xE8));
    sky.setColorAt(1, QColor(0xF4, 0xE2, 0xB8));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(0xFF, 0xC8, 0x3A));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(900, 220), 110, 110);
    p.setBrush(QColor(0x5B, 0x9E, 0x4A));
    // The ellipse starts at y = 560 and is 800 high, so the 900 pixel picture cuts it at 340 rows
    // and leaves a rounded hilltop.
    p.drawEllipse(QRectF(-200, 560, 1600, 800));
    // Painting must be finished before the image is saved.
    p.end();
    const QString path = temp.filePath(QStringLiteral("wiese.png"));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

const QString kStory = QStringLiteral(
    "Flämmchen saß auf dem höchsten Felsen und sah den anderen Drachen beim **Fliegen** zu. "
    "„Morgen“, flüsterte er, „morgen fliege ich auch.“ Der Wind strich ihm *sanft* über die Schuppen.");

} // namespace

TEST(BookPageShotsTest, EveryLayoutOfAFixturePage)
{
    uicheck::ThemeScope look;
    TestTempDir temp;
    const QString picture = writeFixturePicture(temp);
    ManualTimerSource timers;
    // Counts over the enum itself, so an added layout is covered too. This relies on the values
    // running from 0 without gaps.
    for (int index = 0; index < enumCount<SceneLayout>(); ++index) {
        const auto layout = SceneLayout(index);
        SCOPED_TRACE(index);
        auto leaf = std::make_shared<CinemaLeaf>();
        leaf->text = kStory;
        leaf->layout = layout;
        leaf->image = picture;
        leaf->blank = false;
        // Even indices are left-aligned and odd ones justified, which brings both alignments into
        // the shots.
        leaf->textAlign = index % 2 ? SceneTextAlign::justify : SceneTextAlign::left;
        BookPageInput in;
        in.leaf = leaf;
        in.fontFamily = QStringLiteral("Nunito");
        in.pageNumber = 7;
        in.hyphenate = true;
        // Only the first layout is in reading mode. The spoken range below is set for every page
        // but counts for nothing without it.
        in.reading.reading = index == 0;
        in.reading.spokenStart = 12;
        in.reading.spokenEnd = 15;
        BookPage page(in, timers);
        page.resize(540, 720);
        page.show();
        // The order matters: first the cache loads the picture, then the pool finishes the colour,
        // and then the event loop hands both to the page. Time moves on after that, so effects are
        // past their start when the shot is taken.
        ImageCache::instance().waitForIdle();
        QThreadPool::globalInstance()->waitForDone(); // the average colour of full-page pictures
        QApplication::processEvents();
        timers.advance(1000);
        QApplication::processEvents();
        saveWidgetShot(page, qPrintable(QStringLiteral("cinema_page_") + enumName(layout)));
        uicheck::expectUiClean(page, qPrintable(QStringLiteral("cinema_page_") + enumName(layout)));
        // A floating picture sits inside the text, so these two layouts have a text block but no
        // image block of their own.
        const bool floats = layout == SceneLayout::imageFloatLeft || layout == SceneLayout::imageFloatRight;
        EXPECT_EQ(page.imageBlock() != nullptr, layout != SceneLayout::textOnly && !floats);
        EXPECT_EQ(page.textBlock() != nullptr, layout != SceneLayout::imageOnly);
    }
}

TEST(BookPageShotsTest, BlankPlaceholderAndPictureAlone)
{
    uicheck::ThemeScope look;
    TestTempDir temp;
    const QString picture = writeFixturePicture(temp);
    ManualTimerSource timers;
    CinemaSettings settings;
    settings.flourish = FlourishStyle::egg;
    settings.eggColorful = true;
    BlankPage blank(12, QStringLiteral("Nunito"), settings);
    blank.resize(540, 720);
    saveWidgetShot(blank, "cinema_page_blank");
    uicheck::expectUiClean(blank, "cinema_page_blank");

    auto missing = std::make_shared<CinemaLeaf>();
    // The layout asks for a picture but none is set, which brings up the placeholder.
    missing->text = kStory;
    missing->layout = SceneLayout::imageTopTextBottom;
    missing->blank = false;
    missing->textEffect = IntroEffect::goldenInitial;
    BookPageInput in;
    in.leaf = missing;
    in.pageNumber = 8;
    BookPage placeholder(in, timers);
    placeholder.resize(540, 720);
    saveWidgetShot(placeholder, "cinema_page_placeholder_golden_initial");
    uicheck::expectUiClean(placeholder, "cinema_page_placeholder_golden_initial");

    auto alone = std::make_shared<CinemaLeaf>();
    // A lone ellipsis counts as no text, so this page shows only its picture and drops the footer,
    // although the layout has a text side.
    alone->text = QStringLiteral("…");
    alone->layout = SceneLayout::imageLeftTextRight;
    alone->image = picture;
    alone->blank = false;
    in.leaf = alone;
    BookPage picturePage(in, timers);
    picturePage.resize(540, 720);
    picturePage.show();
    ImageCache::instance().waitForIdle();
    // Loaded pictures may take several turns of the event loop to arrive; the fixed number keeps
    // the wait bounded.
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    timers.advance(300);
    saveWidgetShot(picturePage, "cinema_page_picture_alone");
    uicheck::expectUiClean(picturePage, "cinema_page_picture_alone");
    EXPECT_FALSE(picturePage.showsFooter());
}
