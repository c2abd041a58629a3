// The tools around a book: a blank book from the welcome guide and every
// screen of the book menu, each opened, seen and closed again over a calm editor.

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
