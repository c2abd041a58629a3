// Pages whose scenes have text but no picture yet (a new book, the demo
// book): the story text and the title must be on the paper, drawn, in the
// normal presentation and while the author records the narration.

#include "cinema_screen_fixture.h"
#include "models/enum_names.h"
#include "screens/cinema/book_page.h"
#include "screens/cinema/cinema_extra_pages.h"
#include "screens/cinema/intro_effects.h"
#include "screens/cinema/opening_effect_view.h"
#include "screens/cinema/view_frame.h"
#include "services/cinema/animation_clock.h"
#include "support/manual_timers.h"

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

/// Pixels of `image` inside `area` as dark as page ink (the page numbers at
/// 60 % and the placeholder's symbol are lighter).
int inkPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++n;
    return n;
}

/// Pixels of `image` inside `area` that are near white (the cover's title on its dark card).
int lightPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) > 200)
                ++n;
    return n;
}

/// The page as drawn, children included, without its rounded corners and its footer row.
int inkAboveFooter(QWidget& page)
{
    QApplication::processEvents();
    const QImage image = page.grab().toImage();
    const double unit = page.height() / cinema_page::kPageHeight;
    const int corner = int(std::ceil(12 * unit));
    const int footer = int(std::ceil(cinema_page::footerHeight() * unit)) + 2;
    return inkPixels(image, QRect(corner, corner, image.width() - 2 * corner, image.height() - corner - footer));
}

const QString kRaskoText = QStringLiteral(
    "An einem sonnigen Sommermorgen kam Rasko mit Herrchen an den Weissensee. Das Wasser glitzerte, "
    "und Rasko wedelte so wild mit dem Schwanz, dass er fast umfiel.");

std::vector<SessionScene> textOnlyScenes(int n)
{
    std::vector<SessionScene> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QStringLiteral("Seite %1. ").arg(i + 1) + kRaskoText, {}, {}});
    return out;
}

CinemaSettings plainSettings(bool typewriter)
{
    CinemaSettings s;
    // The opening fade is the default: the pages are built while the
    // presentation is still drawn through it.
    s.openingEffect = OpeningEffect::fade;
    s.countdown = false;
    s.musicOn = false;
    // Without flourishes the only ink above the footer is the text.
    s.showFlourish = false;
    s.typewriter = typewriter;
    return s;
}

} // namespace

TEST(CinemaTextPageTest, TheTextOfAPageWithoutPictureIsPainted)
{
    ManualTimerSource timers;
    BlankPage blank(3, QStringLiteral("Nunito"), plainSettings(false));
    blank.resize(540, 720);
    blank.show();
    const int blankInk = inkAboveFooter(blank);
    EXPECT_EQ(blankInk, 0);

    const struct {
        SceneLayout layout;
        bool typewriter;
    } cases[] = {
        {SceneLayout::imageTopTextBottom, false}, {SceneLayout::imageTopTextBottom, true},
        {SceneLayout::imageLeftTextRight, false}, {SceneLayout::textOnly, false},
        {SceneLayout::textOnly, true},           {SceneLayout::imageFloatLeft, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 typewriter %2").arg(enumName(c.layout)).arg(c.typewriter).toStdString());
        auto leaf = std::make_shared<CinemaLeaf>();
        leaf->text = kRaskoText;
        leaf->layout = c.layout;
        leaf->blank = false;
        BookPageInput in;
        in.leaf = leaf;
        in.fontFamily = QStringLiteral("Nunito");
        in.pageNumber = 3;
        in.settings = plainSettings(c.typewriter);
        in.active = true;
        // As in the presentation: the page is made while the opening fade
        // draws the still hidden content into its snapshots.
        AnimationClock opening(std::chrono::milliseconds(600), timers);
        auto* content = new QWidget;
        auto* page = new BookPage(in, timers, content);
        page->setGeometry(0, 0, 540, 720);
        OpeningEffectView view(opening, OpeningEffect::fade, content);
        view.resize(540, 720);
        view.show();
        opening.forward();
        timers.advance(100);
        ASSERT_TRUE(view.transitioning());
        EXPECT_FALSE(view.grab().isNull());
        // The fade is over and the typewriter has typed the whole text.
        timers.advance(int(typewriterDuration(int(kRaskoText.size())).count()) + 700);
        ASSERT_FALSE(view.transitioning());
        EXPECT_GT(inkAboveFooter(*page), 400) << "the page shows no text";
    }
}

TEST_F(CinemaScreenTest, TheTitleAndTheTextShowWithoutPicturesFromTheCoverOn)
{
    for (const bool typewriter : {false, true}) {
        SCOPED_TRACE(typewriter ? "typewriter" : "plain");
        makeBook(textOnlyScenes(4), plainSettings(typewriter), [](Project& p) {
            p.title = QStringLiteral("Rasko und die freche Ente");
            p.coverImageFile.reset();
        });
        ASSERT_TRUE(book->project().coverTextInImage) << "a new book leaves the cover texts to its picture";
        CinemaOpenOptions options;
        options.startAtCover = true;
        CinemaScreen& s = show(options, {}, {1600, 1000});
        ASSERT_EQ(s.session().index(), 0);
        timers.advance(1000);
        QApplication::processEvents();

        ViewFrame* cover = s.pagerView()->frame(0);
        ASSERT_NE(cover, nullptr);
        auto* coverPage = qobject_cast<CinemaCoverPage*>(cover->pages().value(0).data());
        ASSERT_NE(coverPage, nullptr);
        EXPECT_FALSE(coverPage->scaffold()->text().isEmpty()) << "no title on a cover without picture";
        EXPECT_GT(lightPixels(coverPage->grab().toImage(), coverPage->rect()), 1000) << "the title is not drawn";

        auto* next = qobject_cast<QAbstractButton*>(s.control(QStringLiteral("cinemaNext")));
        ASSERT_NE(next, nullptr);
        next->click();
        timers.advance(4000);
        QApplication::processEvents();
        ASSERT_EQ(s.session().index(), 1);
        ViewFrame* spread = s.pagerView()->frame(1);
        ASSERT_NE(spread, nullptr);
        ASSERT_EQ(spread->pages().size(), 2);
        auto* left = qobject_cast<BookPage*>(spread->pages()[0].data());
        ASSERT_NE(left, nullptr);
        EXPECT_GT(inkAboveFooter(*left), 400) << "the first page of the book shows no text";
        if (!typewriter) {
            auto* right = qobject_cast<BookPage*>(spread->pages()[1].data());
            ASSERT_NE(right, nullptr);
            EXPECT_GT(inkAboveFooter(*right), 400) << "the second page shows no text";
        }
        shot(typewriter ? "cinema_text_pages_typewriter" : "cinema_text_pages");
        screen.reset();
    }
}

TEST_F(CinemaScreenTest, RecordingModeShowsTheTextToReadAloud)
{
    makeBook(textOnlyScenes(6), plainSettings(false));
    CinemaOpenOptions options;
    options.recordSceneId = book->bookScenes().at(2).id;
    options.initialSceneId = options.recordSceneId;
    CinemaScreen& s = show(options, {}, {1600, 1000});
    ASSERT_TRUE(s.session().recordMode());
    timers.advance(4000);
    QApplication::processEvents();
    ViewFrame* frame = s.pagerView()->frame(s.session().index());
    ASSERT_NE(frame, nullptr);
    for (const QPointer<QWidget>& page : frame->pages()) {
        auto* bookPage = qobject_cast<BookPage*>(page.data());
        ASSERT_NE(bookPage, nullptr);
        SCOPED_TRACE(bookPage->input().pageNumber);
        EXPECT_GT(inkAboveFooter(*bookPage), 400) << "the page to read aloud shows no text";
    }
    shot("cinema_recording_text");
}

