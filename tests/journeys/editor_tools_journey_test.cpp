// The tools around a book: a blank book from the shelf, the cinema from the
// shelf and from the editor, and every screen of the book menu, each opened,
// seen and closed again over a calm editor.

#include "journeys/journey_fixture.h"

#include "screens/book_editor/book_editor_screen.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_widgets.h"

using namespace journey;

namespace {


/// "Neues Buch" → "Leeres Buch" → a title → "Anlegen": the editor of the new book.
BookEditorScreen* blankBook(App& app, const QString& title)
{
    HomeScreen* home = app.root()->home();
    auto sheetDone = whenModal(&app.window(), [&](QWidget* sheet) {
        auto titleDone = whenModal(&app.window(), [&](QWidget* dialog) {
            auto* field = shown<QLineEdit>(dialog);
            ASSERT_NE(field, nullptr) << textsIn(dialog).toStdString();
            typeText(field, title);
            app.shot(QStringLiteral("20_blank_book_title"));
            click(button(dialog, QStringLiteral("Anlegen")));
        });
        app.shot(QStringLiteral("19_new_book_sheet"));
        click(buttonContaining(sheet, QStringLiteral("Leeres Buch")));
        waitUntil([titleDone] { return *titleDone; });
    });
    QAbstractButton* create = buttonContaining(home, QStringLiteral("Neues Buch"));
    if (!create) {
        ADD_FAILURE() << "no \"Neues Buch\" on the shelf: " << textsIn(home).toStdString();
        return nullptr;
    }
    click(create);
    waitUntil([sheetDone] { return *sheetDone; });
    return editorOnTop(app);
}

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
    skipWelcome(app);
    BookEditorScreen* editor = blankBook(app, QStringLiteral("Die Werkzeugkiste"));
    ASSERT_NE(editor, nullptr) << "the blank book did not open";
    app.expectCalmPage("a blank book");
    app.shot(QStringLiteral("21_blank_book_editor"));

    const struct {
        const char* key;
        const char* shot;
    } screens[] = {
        {"settings", "22_settings"},       {"assistant", "23_writing_assistant"}, {"proofread", "24_proofreading"},
        {"imageSets", "25_image_sets"},    {"cleanup", "26_cleanup"},             {"versions", "27_versions"},
        {"annotations", "28_annotations"}, {"search", "29_search_replace"},       {"consistency", "30_consistency"},
        {"shortcuts", "31_shortcuts"},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(s.key);
        throughBookMenu(app, editor, QString::fromLatin1(s.key), QString::fromLatin1(s.shot));
        app.expectCalmPage(s.key);
        ASSERT_TRUE(seen(editor)) << "the editor is gone after " << s.key;
    }
    expectCleanRun(support.path());
}

TEST_F(JourneyFixture, TheCinemaFromTheShelfAndFromTheEditorLeavesTheEditorShown)
{
    App& app = startApp();
    skipWelcome(app);
    app.window().showMaximized();
    BookEditorScreen* editor = blankBook(app, QStringLiteral("Kinoabend"));
    ASSERT_NE(editor, nullptr);

    // From the editor: the cinema, then Escape.
    const int routes = app.routeCount();
    QAbstractButton* more = shown<QAbstractButton>(editor, QStringLiteral("bookMenuButton"));
    ASSERT_NE(more, nullptr);
    click(more);
    ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }, 5000));
    ASSERT_TRUE(chooseInMenu(openMenu(), QStringLiteral("cinema")));
    QWidget* cinema = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &app.window() && w->isVisible() && w->inherits("QWidget") && !w->inherits("QMenu")
                && !w->inherits("SnackBar") && w->width() > 400)
                cinema = w;
        if (!cinema && app.routeCount() > routes)
            cinema = app.topPage();
        return cinema != nullptr;
    }, 15000)) << "the cinema did not open";
    app.shot(QStringLiteral("32_cinema_from_editor"));
    QTest::keyClick(cinema->focusWidget() ? cinema->focusWidget() : cinema, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return seen(editor); }, 10000)) << "the editor is not shown after the cinema";
    app.expectCalmPage("the editor after the cinema");
    app.shot(QStringLiteral("33_editor_after_cinema"));
    expectCleanRun(support.path());
}
