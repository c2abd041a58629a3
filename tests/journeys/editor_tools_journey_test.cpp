// The tools around a book: a blank book from the shelf, the cinema from the
// shelf and from the editor, and every screen of the book menu, each opened,
// seen and closed again over a calm editor.

#include "journeys/journey_fixture.h"

#include "screens/book_editor/book_editor_screen.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_widgets.h"

using namespace journey;

namespace {



/// Opens the book menu and picks `key`; `inside` runs on the layer it opens.
/// Returns whether a layer opened and closed again.
bool throughBookMenu(App& app, BookEditorScreen* editor, const QString& key, const QString& shotName)
{
    QAbstractButton* more = shown<QAbstractButton>(editor, QStringLiteral("bookMenuButton"));
    if (!more) {
        ADD_FAILURE() << "no book menu";
        return false;
    }
    QPointer<QWidget> opened;
    auto done = whenModal(&app.window(), [&](QWidget* layer) {
        opened = layer;
        EXPECT_TRUE(seen(layer)) << key.toStdString();
        app.shot(shotName);
        closeLayer(layer);
        EXPECT_TRUE(!opened || !opened->isVisible()) << key.toStdString() << " does not close";
    });
    click(more);
    if (!waitUntil([] { return openMenu() != nullptr; }, 5000)) {
        ADD_FAILURE() << "the book menu did not open";
        return false;
    }
    if (!chooseInMenu(openMenu(), key)) {
        QStringList keys;
        for (QAction* a : openMenu()->actions())
            keys << a->data().toString();
        openMenu()->close();
        ADD_FAILURE() << "the book menu has no " << key.toStdString() << ": " << keys.join(u',').toStdString();
        return false;
    }
    const bool ran = waitUntil([done] { return *done; }, 20000);
    EXPECT_TRUE(ran) << key.toStdString() << " opened nothing";
    waitUntil([&] { return openModals(&app.window()).isEmpty(); }, 5000);
    return ran;
}

} // namespace

TEST_F(JourneyFixture, EveryScreenOfTheBookMenuOpensShowsAndCloses)
{
    App& app = startApp();
    BookEditorScreen* editor = blankBookAtFirstStart(app, QStringLiteral("Die Werkzeugkiste"));
    ASSERT_NE(editor, nullptr) << "the blank book did not open";
    app.expectCalmPage("a blank book");
    app.shot(QStringLiteral("21_blank_book_editor"));

    // A first page with text, as an author starts a blank book.
    QAbstractButton* add = buttonContaining(editor, QStringLiteral("Szene hinzufügen"));
    ASSERT_NE(add, nullptr) << textsIn(editor).toStdString();
    click(add);
    QPlainTextEdit* text = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (text = shown<QPlainTextEdit>(editor, QStringLiteral("scenePageText"))); }));
    text->setFocus();
    typeText(text, QStringLiteral("Im Keller stand eine alte Kiste. „Was ist da drin?“, fragte Mila und öffnete sie."));

    const struct {
        const char* key;
        const char* shot;
    } screens[] = {
        {"settings", "22_settings"},       {"storyAssist", "23_writing_assistant"}, {"proofread", "24_proofreading"},
        {"imageSets", "25_image_sets"},    {"cleanup", "26_cleanup"},               {"versions", "27_versions"},
        {"annotations", "28_annotations"}, {"search", "29_search_replace"},         {"marketing", "30_marketing"},
        {"bible", "31_story_bible"},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(s.key);
        throughBookMenu(app, editor, QString::fromLatin1(s.key), QString::fromLatin1(s.shot));
        app.expectCalmPage(s.key);
        ASSERT_TRUE(seen(editor)) << "the editor is gone after " << s.key;
    }
    expectCleanRun(support.path());
}

namespace {

/// Clicks `opener`, then leaves the presentation it starts by Escape.
void throughCinema(App& app, QAbstractButton* opener, const QString& shotName)
{
    auto left = whenLayer(&app.window(), [](QWidget* layer) { return layer->inherits("CinemaScreen"); },
                          [&](QWidget* cinema) {
                              EXPECT_TRUE(seen(cinema));
                              EXPECT_EQ(cinema->size(), app.window().size()) << "the presentation does not cover the window";
                              app.shot(shotName);
                              QPointer<QWidget> c = cinema;
                              QWidget* target = cinema->focusWidget() ? cinema->focusWidget() : cinema;
                              QTest::keyClick(target, Qt::Key_Escape);
                              EXPECT_TRUE(waitUntil([c] { return !c || !c->isVisible(); }, 10000))
                                  << "Escape does not leave the presentation";
                          });
    click(opener);
    ASSERT_TRUE(waitUntil([left] { return *left; }, 20000)) << "the presentation did not start";
}

} // namespace

TEST_F(JourneyFixture, TheCinemaFromTheShelfAndFromTheEditorLeavesTheEditorShown)
{
    App& app = startApp();
    app.window().showMaximized();
    BookEditorScreen* editor = blankBookAtFirstStart(app, QStringLiteral("Kinoabend"));
    ASSERT_NE(editor, nullptr);
    QAbstractButton* add = buttonContaining(editor, QStringLiteral("Szene hinzufügen"));
    ASSERT_NE(add, nullptr);
    click(add);
    QPlainTextEdit* text = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (text = shown<QPlainTextEdit>(editor, QStringLiteral("scenePageText"))); }));
    text->setFocus();
    typeText(text, QStringLiteral("Das Licht ging aus, und der Film begann."));

    // From the editor: the cinema button of the title bar, then Escape.
    QAbstractButton* cinemaButton = buttonContaining(editor, QStringLiteral("🎬"));
    ASSERT_NE(cinemaButton, nullptr) << textsIn(editor).toStdString();
    throughCinema(app, cinemaButton, QStringLiteral("32_cinema_from_editor"));
    ASSERT_TRUE(waitUntil([&] { return seen(editor); }, 10000)) << "the editor is not shown after the cinema";
    app.expectCalmPage("the editor after the cinema");
    EXPECT_TRUE(app.window().isMaximized()) << "leaving the cinema un-maximized the window";
    app.shot(QStringLiteral("33_editor_after_cinema"));

    // From the shelf: the card's play button.
    QAbstractButton* back = button(editor, QStringLiteral("←"));
    ASSERT_NE(back, nullptr);
    click(back);
    ASSERT_TRUE(waitUntil([&] { return seen(app.root()->home()); }));
    ProjectCard* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (ProjectCard* c : app.root()->home()->cards())
            if (seen(c))
                card = c;
        return card && card->presentButton() && seen(card->presentButton());
    })) << "no card with a play button";
    throughCinema(app, card->presentButton(), QStringLiteral("34_cinema_from_shelf"));
    ASSERT_TRUE(waitUntil([&] { return app.topPage() && seen(app.topPage()); }, 10000));
    app.expectCalmPage("after the cinema from the shelf");
    app.shot(QStringLiteral("35_after_cinema_from_shelf"));
    expectCleanRun(support.path());
}
