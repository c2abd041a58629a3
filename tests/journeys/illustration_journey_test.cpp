// Pictures: the demo book from the shelf, a scene illustrated through the
// prompt dialog with building blocks and once without, the picture in the
// scene's pane and in the lightbox.

#include "journeys/journey_fixture.h"

#include "screens/book_editor/book_editor_screen.h"
#include "screens/home/home_screen.h"
#include "widgets/image_panel.h"

#include <QFileInfo>

using namespace journey;

namespace {


/// "Beispiel" on the shelf, then the first demo story of the chooser.
BookEditorScreen* demoBook(App& app)
{
    HomeScreen* home = app.root()->home();
    // Armed before the click, because a chooser with its own event loop would keep click() from
    // returning. whenModal polls by timer, so the answer also runs inside such a loop.
    auto chosen = whenModal(&app.window(), [&](QWidget* chooser) {
        app.shot(QStringLiteral("40_demo_chooser"));
        QAbstractButton* first = nullptr;
        // showsText searches only the widgets inside b, so the title has to stand in a child of
        // the button; the button's own text is not looked at.
        for (QAbstractButton* b : chooser->findChildren<QAbstractButton*>())
            if (seen(b) && b->isEnabled() && showsText(b, QStringLiteral("Rasko und die freche Ente")))
                first = b;
        ASSERT_NE(first, nullptr) << textsIn(chooser).toStdString();
        click(first);
    });
    QAbstractButton* demo = buttonContaining(home, QStringLiteral("Beispiel"));
    if (!demo) {
        // ASSERT macros return void and cannot be used in a function that returns a pointer, hence
        // the recorded failure and the null that the test checks.
        ADD_FAILURE() << "no demo button: " << textsIn(home).toStdString();
        return nullptr;
    }
    click(demo);
    // The flag is set just before the answer runs, so it tells that the chooser came, not that a
    // story was picked.
    waitUntil([chosen] { return *chosen; });
    return editorOnTop(app);
}

/// The scene's picture as the pane shows it.
std::optional<QString> shownPicture(BookEditorScreen* editor)
{
    // A picture in a hidden panel, or in one outside the window, does not count.
    for (ImagePanel* panel : editor->findChildren<ImagePanel*>())
        if (seen(panel) && panel->inputs().image)
            return panel->inputs().image;
    return std::nullopt;
}

/// "Bild erzeugen" on the current scene; with `blocks` they are chosen in the dialog first.
void illustrate(App& app, BookEditorScreen* editor, const QStringList& blocks, const QString& shotName)
{
    auto confirmed = whenModal(&app.window(), [&](QWidget* dialog) {
        // An empty list skips this loop and the dialog is confirmed as it opened.
        for (const QString& block : blocks) {
            QAbstractButton* chip = buttonContaining(dialog, block);
            ASSERT_NE(chip, nullptr) << block.toStdString() << " not in: " << textsIn(dialog).toStdString();
            click(chip);
            EXPECT_TRUE(chip->isChecked()) << block.toStdString();
        }
        app.shot(shotName);
        QAbstractButton* go = buttonContaining(dialog, QStringLiteral("Erzeugen"));
        // The search respects case: "Erzeugen" does not match "Bild erzeugen", so that label needs
        // its own lookup.
        if (!go)
            go = buttonContaining(dialog, QStringLiteral("Bild erzeugen"));
        ASSERT_NE(go, nullptr) << textsIn(dialog).toStdString();
        click(go);
    });
    QAbstractButton* generate = buttonContaining(editor, QStringLiteral("Bild erzeugen"));
    ASSERT_NE(generate, nullptr) << textsIn(editor).toStdString();
    click(generate);
    // This waits for the dialog's answer only. The picture arrives later, so callers poll
    // shownPicture themselves.
    ASSERT_TRUE(waitUntil([confirmed] { return *confirmed; }));
}

} // namespace

TEST_F(JourneyFixture, AScenePictureMadeWithAndWithoutBuildingBlocksShowsInThePaneAndTheLightbox)
{
    App& app = startApp();
    skipWelcome(app);
    BookEditorScreen* editor = demoBook(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    app.expectCalmPage("the demo book");
    app.shot(QStringLiteral("41_demo_book"));

    // Taken first, so that requests made before this step cannot satisfy the comparison below.
    const int before = openAi.count("/v1/images/");
    illustrate(app, editor, {QStringLiteral("Fröhlich"), QStringLiteral("Morgens")}, QStringLiteral("42_prompt_blocks"));
    ASSERT_TRUE(waitUntil([&] { return shownPicture(editor).has_value(); }, 30000))
        << "no picture in the pane: " << textsIn(editor).toStdString();
    EXPECT_GT(openAi.count("/v1/images/"), before);
    // waitUntil tests its condition once more after its last events and none run in between, so
    // the optional still holds a value.
    const QString picture = *shownPicture(editor);
    EXPECT_TRUE(QFileInfo::exists(picture)) << picture.toStdString();
    app.expectCalmPage("the picture in the pane");
    app.shot(QStringLiteral("43_picture_in_pane"));

    // The lightbox shows it big, and closes on Escape.
    auto looked = whenModal(&app.window(), [&](QWidget* lightbox) {
        EXPECT_TRUE(seen(lightbox));
        app.shot(QStringLiteral("44_lightbox"));
        closeLayer(lightbox);
    });
    ImagePanel* panel = nullptr;
    for (ImagePanel* p : editor->findChildren<ImagePanel*>())
        if (seen(p) && p->inputs().image)
            panel = p;
    ASSERT_NE(panel, nullptr);
    QTest::mouseDClick(panel, Qt::LeftButton, {}, panel->rect().center());
    // A single click is tried when the double click brings no layer within 5 s. The 30 s watch set
    // up above is still running then, since both waits together take at most about 15 s.
    if (!waitUntil([looked] { return *looked; }, 5000))
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->rect().center());
    EXPECT_TRUE(waitUntil([looked] { return *looked; }, 10000)) << "no lightbox";
    app.expectCalmPage("after the lightbox");

    // The next scene, without building blocks.
    QAbstractButton* next = buttonContaining(editor, QStringLiteral("›"));
    ASSERT_NE(next, nullptr);
    click(next);
    settle(300);
    // The new scene must start without a picture, otherwise the wait after illustrate would be met
    // at once by one already there.
    ASSERT_FALSE(shownPicture(editor).has_value());
    illustrate(app, editor, {}, QStringLiteral("45_prompt_plain"));
    EXPECT_TRUE(waitUntil([&] { return shownPicture(editor).has_value(); }, 30000));
    app.expectCalmPage("the second picture");
    expectCleanRun(support.path());
}
