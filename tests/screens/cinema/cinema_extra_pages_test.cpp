/*
 * Checks how cover, back cover, author, imprint and dedication pages derive what they show from a
 * book. The cover rules are tested first as functions on a plain `Project`, without any widget.
 * The page tests then store a changed book, open it and build the widgets on it. The screenshot
 * test also changes pictures and details while pages exist, so it covers their updating as well as
 * their first state.
 */
#include "screens/cinema/cinema_extra_pages.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"

#include "providers/book_editor/book_editor_asset_fixture.h"
#include "records/tables.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/image_cache.h"

#include <QApplication>

#include <QImage>
#include <gtest/gtest.h>

namespace {

// A cover with title and author switched on and a scrim within its range. It is returned by value,
// so each case can alter its own copy without affecting the next.
Project coverBook()
{
    Project p{};
    p.title = QStringLiteral("Der kleine Drache");
    p.author = QStringLiteral("Ina Roth");
    p.coverShowTitle = true;
    p.coverShowAuthor = true;
    p.coverTextInImage = false;
    p.coverTitlePosition = QStringLiteral("top");
    p.coverTitleAlign = QStringLiteral("center");
    p.coverScrim = 0.35;
    p.backCoverLayout = QStringLiteral("textTop");
    p.backCoverShowMeta = true;
    p.backCoverTextInImage = false;
    return p;
}

} // namespace

// The position decides `y` (-1 top, 0 centre, 1 bottom), while the alignment decides both `x` (-1
// left, 0 centre, 1 right) and the text alignment. The last row holds unknown words for both,
// which fall back to top and centre, giving 0 and -1.
TEST(CinemaCoverRulesTest, PlacementFollowsPositionAndAlignment)
{
    struct Case {
        const char* position;
        const char* align;
        int x;
        int y;
        Qt::Alignment text;
    };
    const Case cases[] = {
        {"top", "center", 0, -1, Qt::AlignHCenter}, {"center", "left", -1, 0, Qt::AlignLeft},
        {"bottom", "right", 1, 1, Qt::AlignRight},  {"sideways", "justify", 0, -1, Qt::AlignHCenter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Project p = coverBook();
        p.coverTitlePosition = QString::fromLatin1(c.position);
        p.coverTitleAlign = QString::fromLatin1(c.align);
        const special_pages::CoverPlacement place = special_pages::coverPlacement(p);
        EXPECT_EQ(place.x, c.x);
        EXPECT_EQ(place.y, c.y);
        EXPECT_EQ(place.textAlign, c.text);
    }
}

TEST(CinemaCoverRulesTest, ScrimIsClampedAndTextFollowsTheSwitches)
{
    // The scrim is held between 0.0 and 0.8: 1.2 is drawn as 0.8, -0.3 as 0.0, and 0.35 passes
    // unchanged.
    for (const auto& [stored, drawn] : {std::pair{1.2, 0.8}, {-0.3, 0.0}, {0.35, 0.35}, {0.0, 0.0}}) {
        Project p = coverBook();
        p.coverScrim = stored;
        EXPECT_DOUBLE_EQ(special_pages::coverScrim(p), drawn);
    }
    Project p = coverBook();
    const CinemaTextColumn both = special_pages::coverText(p);
    // Stops the test here on a wrong size, because the entries are indexed below. The title comes
    // first with up to three lines, then the author on one line with a gap of 12.
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].style.size, 40);
    EXPECT_EQ(both[0].maxLines, 3);
    EXPECT_EQ(both[1].spaceBefore, 12);
    EXPECT_EQ(both[1].maxLines, 1);

    p.coverTextInImage = true;
    EXPECT_TRUE(special_pages::coverText(p).isEmpty()) << "the title is part of the picture";
    // The second argument says there is no picture. The switch for text inside the picture then
    // has no effect, and title and author are both drawn.
    EXPECT_EQ(special_pages::coverText(p, false).size(), 2) << "without a picture nothing holds the title";
    p = coverBook();
    p.title = QStringLiteral("   ");
    p.coverShowAuthor = false;
    EXPECT_TRUE(special_pages::coverText(p).isEmpty()) << "a blank title alone gives no box";
    p.coverShowAuthor = true;
    const CinemaTextColumn author = special_pages::coverText(p);
    ASSERT_EQ(author.size(), 1);
    // The gap belongs between title and author, so an author standing alone starts without it.
    EXPECT_EQ(author[0].spaceBefore, 0);
}

// Each row changes one aspect of the same base book and states what the plan must show. A picture
// is shown when there is one and the layout is not text only. The text goes away when the layout
// is image only, when it is part of the picture, or when both text sources are blank.
TEST(CinemaBackCoverRulesTest, PlanFollowsLayoutTextAndSwitches)
{
    struct Case {
        const char* name;
        std::function<void(Project&)> change;
        // Input: whether a back cover picture exists. The three flags after it are the expected
        // plan.
        bool picture;
        bool text;
        bool shownPicture;
        bool meta;
    };
    const std::vector<Case> cases = {
        {"text on top of the picture", [](Project&) {}, true, true, true, true},
        {"image only without picture: only the meta line",
         [](Project& p) { p.backCoverLayout = QStringLiteral("imageOnly"); }, false, false, false, true},
        {"text only hides the picture", [](Project& p) { p.backCoverLayout = QStringLiteral("textOnly"); }, true, true,
         false, true},
        {"text in the picture hides text and meta", [](Project& p) { p.backCoverTextInImage = true; }, true, false,
         true, false},
        {"meta switched off", [](Project& p) { p.backCoverShowMeta = false; }, false, true, false, false},
        {"no text at all", [](Project& p) { p.summary.clear(); p.backCoverText = QStringLiteral("  "); }, true, false,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = coverBook();
        p.summary = QStringLiteral("Ein Drache lernt fliegen.");
        // Runs after the summary is set, so a row that clears it wins over the base value.
        c.change(p);
        // The website is empty in every row, yet most rows expect the meta line: `showMeta`
        // follows the switches and does not depend on a website.
        const special_pages::BackCoverPlan plan = special_pages::backCoverPlan(p, c.picture, QString());
        EXPECT_EQ(plan.showText, c.text);
        EXPECT_EQ(plan.showPicture, c.shownPicture);
        EXPECT_EQ(plan.showMeta, c.meta);
    }
}

// A summary of blanks counts as empty, so the back cover text takes its place, trimmed. With the
// image on top, the text box moves to the bottom.
TEST(CinemaBackCoverRulesTest, EmptySummaryUsesTheBackCoverTextAndTheMetaLine)
{
    Project p = coverBook();
    p.summary = QStringLiteral("  ");
    p.backCoverText = QStringLiteral(" Klappentext ");
    p.isbn = QStringLiteral(" 978-3-16-148410-0 ");
    p.backCoverLayout = QStringLiteral("imageTop");
    const special_pages::BackCoverPlan plan =
        special_pages::backCoverPlan(p, true, QStringLiteral("https://www.verlag.example/buecher"));
    EXPECT_EQ(plan.text, QStringLiteral("Klappentext"));
    EXPECT_EQ(plan.website, QStringLiteral("www.verlag.example/buecher"));
    EXPECT_EQ(plan.isbnLine, QStringLiteral("ISBN 978-3-16-148410-0"));
    EXPECT_TRUE(plan.boxAtBottom);
    // Only the http and https prefixes are cut off; an address with another scheme stays whole.
    EXPECT_EQ(special_pages::websiteLine(QStringLiteral("http://a.de")), QStringLiteral("a.de"));
    EXPECT_EQ(special_pages::websiteLine(QStringLiteral("ftp://a.de")), QStringLiteral("ftp://a.de"));
    // A blank number must give an empty line, not the bare word ISBN.
    p.isbn = QStringLiteral("   ");
    EXPECT_TRUE(special_pages::backCoverPlan(p, true, QString()).isbnLine.isEmpty());
}

// ---------------------------------------------------------------------------

class CinemaSpecialPagesTest : public BookEditorAssetFixture {
protected:
    // Creates a book, applies the change and opens it afterwards, in this order, so that the
    // opened book already carries the changed values when a page is built on it.
    void openWith(const std::function<void(Project&)>& change)
    {
        const QString id = createBook();
        changeBook(id, change);
        open(id);
    }
    // Belongs to the fixture and so outlives the pages, which are locals of the tests.
    SpecialPagesEnv env;
};

// In German the heading follows the author's gender, while the English row expects the neutral
// wording. Name and biography appear without their outer blanks, so "  Ina Roth " becomes "Ina
// Roth".
TEST_F(CinemaSpecialPagesTest, AuthorPagePrefersTheBooksOwnTextsAndPicksTheHeading)
{
    struct Case {
        const char* language;
        const char* gender;
        const char* heading;
    };
    const Case cases[] = {{"de", "female", "Über die Autorin"}, {"de", "male", "Über den Autor"},
                          {"en", "female", "About the author"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gender);
        // From the second pass on, the previous book is closed before another is opened. The page
        // built on it went out of scope at the end of its pass, so it no longer refers to that
        // book.
        if (book)
            await(book->dispose());
        openWith([&](Project& p) {
            p.language = QString::fromLatin1(c.language);
            p.authorGender = QString::fromLatin1(c.gender);
            p.author = QStringLiteral("  Ina Roth ");
            p.authorBio = QStringLiteral(" Sie schreibt am Deich. ");
        });
        CinemaAuthorPage page(*book, env);
        EXPECT_EQ(page.shownTexts(), (QStringList{QString::fromUtf8(c.heading), QStringLiteral("Ina Roth"),
                                                  QStringLiteral("Sie schreibt am Deich.")}));
    }
}

// An empty name and biography leave no empty entries behind, and a missing photo gives a null
// pointer. The stored photo position is still reported.
TEST_F(CinemaSpecialPagesTest, AuthorPageWithoutTextsShowsOnlyTheHeading)
{
    openWith([](Project& p) {
        p.author.clear();
        p.authorBio.clear();
        p.authorPhotoPosition = QStringLiteral("top");
    });
    CinemaAuthorPage page(*book, env);
    EXPECT_EQ(page.shownTexts().size(), 1);
    EXPECT_EQ(page.photo(), nullptr);
    EXPECT_EQ(page.photoPosition(), QStringLiteral("top"));
}

TEST_F(CinemaSpecialPagesTest, ImprintYearFallsBackToTheCreationYear)
{
    openWith([](Project& p) {
        p.title = QStringLiteral("Der kleine Drache");
        p.author = QStringLiteral("Ina Roth");
        p.publishedAt.reset();
        p.createdAt = DateTime::local(2021, 5, 3, 10);
    });
    CinemaImprintPage page(*book, env);
    EXPECT_TRUE(page.lines().join(QLatin1Char('\n')).contains(QStringLiteral("© 2021 Ina Roth")))
        << page.lines().join(QLatin1Char('|')).toStdString();
    // Guards `first()`, which must not be called on an empty list.
    ASSERT_FALSE(page.lines().isEmpty());
    EXPECT_EQ(page.lines().first(), QStringLiteral("Der kleine Drache"));
}

// The order matters: the covers are shot without pictures first, then the pictures are stored and
// the same two page objects are shot again. This shows that open pages pick up new pictures
// without being rebuilt.
TEST_F(CinemaSpecialPagesTest, ScreenshotsOfEverySpecialPage)
{
    uicheck::ThemeScope look;
    openWith([](Project& p) {
        p.title = QStringLiteral("Der kleine Drache");
        p.author = QStringLiteral("Ina Roth");
        p.coverShowTitle = true;
        p.coverShowAuthor = true;
        p.coverTextInImage = false;
        p.coverTitleAlign = QStringLiteral("center");
        p.coverTitlePosition = QStringLiteral("bottom");
        p.coverScrim = 0.35;
        p.summary = QStringLiteral("Flämmchen ist der kleinste Drache im Tal. Alle können fliegen, nur er nicht. "
                                   "Eines Morgens beschließt er, es der ganzen Welt zu zeigen.");
        p.isbn = QStringLiteral("978-3-16-148410-0");
        p.backCoverShowMeta = true;
        p.backCoverTextInImage = false;
        p.backCoverTextAlign = QStringLiteral("center");
        p.dedicationText = QStringLiteral("Für Mia und Ben,\ndie jeden Abend eine Geschichte wollen.");
        p.dedicationSymbol = QStringLiteral("🌙");
        p.authorBio = QStringLiteral("Ina Roth schreibt Geschichten über Drachen, Katzen und die Nordsee. Sie lebt mit "
                                     "ihrer Familie am Deich und zeichnet am liebsten bei Regen.");
        p.authorGender = QStringLiteral("female");
        p.authorPhotoPosition = QStringLiteral("left");
        p.edition = QStringLiteral("1. Auflage");
    });
    // Waits for the image cache before handling events, so that finished pictures can reach the
    // page before it is saved and checked.
    const auto shoot = [](QWidget& page, const char* name) {
        page.resize(540, 720);
        page.show();
        ImageCache::instance().waitForIdle();
        QApplication::processEvents();
        saveWidgetShot(page, name);
        uicheck::expectUiClean(page, name);
    };
    // Without pictures first: the dark cards with their texts.
    CinemaCoverPage front(*book);
    shoot(front, "cinema_cover_plain");
    CinemaBackCoverPage back(*book, QStringLiteral("https://www.bilvaro.example"));
    shoot(back, "cinema_back_cover_plain");
    EXPECT_FALSE(back.plan().showPicture);

    QImage photo(200, 260, QImage::Format_RGB32);
    photo.fill(QColor(0xC0, 0x80, 0x60));
    await(book->covers().setAuthorPhotoFromFile(writeFile(QStringLiteral("ich.png"), pngBytes(photo))));
    QImage cover(800, 800, QImage::Format_RGB32);
    // A gradient makes orientation visible: red grows from 40 at the left to 139 at the right,
    // since 799 / 8 is 99, and green grows downwards from 90 to 169. The back cover gets it
    // mirrored left to right, so the two covers can be told apart.
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x)
            cover.setPixelColor(x, y, QColor(40 + x / 8, 90 + y / 10, 160));
    await(book->covers().setCoverFromBytes(pngBytes(cover)));
    await(book->covers().setBackCoverFromBytes(pngBytes(cover.mirrored(true, false))));

    shoot(front, "cinema_cover");
    EXPECT_FALSE(front.scaffold()->textBox().isEmpty());
    shoot(back, "cinema_back_cover");
    // The same page reported no picture before the back cover was stored.
    EXPECT_TRUE(back.plan().showPicture);
    CinemaDedicationPage dedication(*book);
    shoot(dedication, "cinema_dedication");
    CinemaImprintPage imprint(*book, env);
    shoot(imprint, "cinema_imprint");
    CinemaAuthorPage author(*book, env);
    shoot(author, "cinema_author_left");
    ASSERT_NE(author.photo(), nullptr);
    BookDetailsUpdate top;
    top.authorPhotoPosition = QStringLiteral("top");
    // The author page already exists with the photo at the left, so it has to follow the stored
    // change to the top.
    await(book->details().updateBookDetails(top));
    shoot(author, "cinema_author_top");
    EXPECT_EQ(author.photoPosition(), QStringLiteral("top"));
}
