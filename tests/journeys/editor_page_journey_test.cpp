// The editor page's parts that come only when the author asks for them: the
// selection bar of the tiles, the list of voices, the lock's banner, the bar
// of a narrow window and the picture's AI set-up row, each reached, seen and
// used in the real window.

#include "journeys/journey_fixture.h"

#include "screens/book_editor/book_editor_screen.h"

#include <QListView>
#include <QPointer>
#include <QToolButton>

using namespace journey;

namespace {

QRect tileRect(QListView* tiles, int row)
{
    return tiles->visualRect(tiles->model()->index(row, 0));
}

/// Holds the mouse on a tile until the long press is taken, as a finger does.
void longPress(QListView* tiles, int row)
{
    const QPoint at = tileRect(tiles, row).center();
    QTest::mousePress(tiles->viewport(), Qt::LeftButton, {}, at);
    settle(800);
    QTest::mouseRelease(tiles->viewport(), Qt::LeftButton, {}, at);
    settle();
}

QString selectionCount(BookEditorScreen* editor)
{
    auto* count = shown<QLabel>(editor, QStringLiteral("sceneSelectionCount"));
    return count ? count->text() : QString();
}

} // namespace

TEST_F(JourneyFixture, TheEditorPageSelectsTilesListsVoicesShowsTheLockAndFitsANarrowWindow)
{
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    ASSERT_NE(pageText(editor), nullptr) << textsIn(editor).toStdString();
    app.expectCalmPage("the demo book");

    // A long press on a tile starts the selection; its bar takes the place
    // of the search, with the count and the actions for the chosen scenes.
    auto* tiles = shown<QListView>(editor, QStringLiteral("sceneTiles"));
    ASSERT_NE(tiles, nullptr) << textsIn(editor).toStdString();
    ASSERT_GE(tiles->model()->rowCount(), 3);
    ASSERT_TRUE(seen(shown<QWidget>(editor, QStringLiteral("sceneSearchBar"))));
    longPress(tiles, 0);
    ASSERT_TRUE(waitUntil([&] { return seen(shown<QWidget>(editor, QStringLiteral("sceneSelectionBar"))); }, 5000))
        << "no selection bar after a long press";
    EXPECT_EQ(shown<QWidget>(editor, QStringLiteral("sceneSearchBar")), nullptr) << "the search stays over the selection";
    EXPECT_EQ(selectionCount(editor), QStringLiteral("1"));
    QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tileRect(tiles, 2).center());
    ASSERT_TRUE(waitUntil([&] { return selectionCount(editor) == QStringLiteral("2"); }, 5000))
        << selectionCount(editor).toStdString();
    QAbstractButton* done = shown<QAbstractButton>(editor, QStringLiteral("markScenesDone"));
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->isEnabled());
    app.shot(QStringLiteral("121_scene_selection"));
    click(shown<QAbstractButton>(editor, QStringLiteral("exitSceneSelection")));
    EXPECT_TRUE(waitUntil([&] { return seen(shown<QWidget>(editor, QStringLiteral("sceneSearchBar"))); }, 5000))
        << "the search did not come back after the selection";
    EXPECT_EQ(shown<QWidget>(editor, QStringLiteral("sceneSelectionBar")), nullptr);
    app.expectCalmPage("after the selection");

    // The voice chip lists the voices when it opens, the book's voice ticked;
    // another voice picked is named on the chip and ticked the next time.
    auto* voice = shown<QToolButton>(editor, QStringLiteral("narrationVoice"));
    ASSERT_NE(voice, nullptr) << textsIn(editor).toStdString();
    const QString before = voice->text();
    QString ticked;
    QString other;
    int voices = 0;
    auto picked = std::make_shared<bool>(false);
    whenReady(
        [&]() -> std::function<void()> {
            QMenu* menu = openMenu();
            if (!menu || !seen(menu))
                return {};
            return [&, menu] {
                settle(100);
                for (QAction* a : menu->actions()) {
                    if (!a->isCheckable())
                        continue;
                    ++voices;
                    if (a->isChecked())
                        ticked = a->text();
                    else if (other.isEmpty())
                        other = a->text();
                }
                app.shot(QStringLiteral("122_narration_voices"));
                *picked = chooseInMenu(menu, other);
            };
        },
        10000, QStringLiteral("the voice menu did not open"));
    click(voice);
    ASSERT_TRUE(waitUntil([picked] { return *picked; }, 10000));
    EXPECT_GE(voices, 10) << "the voices are listed when the menu opens";
    EXPECT_FALSE(ticked.isEmpty()) << "no voice is ticked";
    EXPECT_TRUE(before.contains(ticked)) << before.toStdString() << " / " << ticked.toStdString();
    EXPECT_TRUE(waitUntil([&] { return voice->text().contains(other); }, 5000)) << voice->text().toStdString();
    waitUntil([] { return openMenu() == nullptr; }, 5000);

    // The lock: the page text turns read-only under the banner that says
    // why, and comes back when the book is unlocked.
    QPlainTextEdit* text = pageText(editor);
    ASSERT_NE(text, nullptr);
    click(shown<QAbstractButton>(editor, QStringLiteral("lockToggle")));
    auto* banner = qobject_cast<QLabel*>(editor->findChild<QWidget*>(QStringLiteral("sceneLockBanner")));
    ASSERT_TRUE(waitUntil([&] {
        banner = qobject_cast<QLabel*>(editor->findChild<QWidget*>(QStringLiteral("sceneLockBanner")));
        return seen(banner);
    }, 5000)) << "no lock banner";
    EXPECT_TRUE(banner->text().contains(QStringLiteral("schreibgeschützt"))) << banner->text().toStdString();
    EXPECT_TRUE(text->isReadOnly());
    app.shot(QStringLiteral("123_book_locked"));
    click(shown<QAbstractButton>(editor, QStringLiteral("lockToggle")));
    EXPECT_TRUE(waitUntil([&] { return !seen(banner) && !text->isReadOnly(); }, 5000)) << "the lock did not end";

    // The narrowest window the program allows (the phone layout's bar is
    // for narrower screens than that): the page keeps the desktop layout,
    // with every shown tool inside the window.
    app.window().resize(560, 600);
    ASSERT_TRUE(waitUntil([&] { return app.window().width() < 1600; }, 5000));
    settle(200);
    EXPECT_EQ(app.window().size(), app.window().minimumSize());
    EXPECT_EQ(shown<QWidget>(editor, QStringLiteral("phoneBar")), nullptr) << app.window().width();
    EXPECT_NE(shown<QAbstractButton>(editor, QStringLiteral("lockToggle")), nullptr);
    const QRect window = app.window().rect();
    for (QAbstractButton* b : editor->findChildren<QAbstractButton*>())
        if (seen(b) && !b->window()->inherits("QMenu"))
            EXPECT_TRUE(window.contains(QRect(b->mapTo(&app.window(), QPoint(0, 0)), b->size())))
                << b->objectName().toStdString() << " " << b->text().toStdString() << " is cut off";
    EXPECT_NE(pageText(editor), nullptr);
    app.shot(QStringLiteral("124_editor_narrow"));
    app.window().resize(1600, 1000);
    EXPECT_TRUE(waitUntil([&] { return app.window().width() == 1600; }, 5000));
    app.expectCalmPage("the wide window again");
}

TEST_F(JourneyFixture, WithoutAiTheScenePictureOffersTheSetUpThatOpensTheSettings)
{
    // Signed in to an account whose AI is shut off, and no key of the
    // author's own: the picture panel says so under its buttons, and its
    // "Jetzt einrichten" opens the settings.
    LoopbackBackend& cloud = signedInAs("autor");
    cloud.putRows(QStringLiteral("user_profiles"), cloudUserId,
                  Json::array({Json{{"id", "profile-1"}, {"user_id", cloudUserId.toStdString()},
                                    {"email", "ida@example.org"}, {"role", "autor"}, {"blocked", true}}}));
    {
        QMutexLocker lock(&secrets->mutex);
        secrets->values.remove(QStringLiteral("openai_api_key"));
    }
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    ASSERT_NE(pageText(editor), nullptr) << textsIn(editor).toStdString();
    ASSERT_TRUE(waitUntil([&] { return app.context().cloud && app.context().cloud->isAccountBlocked(); }))
        << "the stored sign-in was not restored";
    QAbstractButton* setUp = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (setUp = button(editor, QStringLiteral("Jetzt einrichten"))) != nullptr; }, 5000))
        << textsIn(editor).toStdString();
    QWidget* row = setUp->parentWidget();
    EXPECT_TRUE(textsIn(row).contains(QStringLiteral("KI"))) << textsIn(row).toStdString();
    app.expectCalmPage("the scene without an AI key");
    app.shot(QStringLiteral("125_scene_without_ai_key"));
    const int before = app.routeCount();
    click(setUp);
    QWidget* settings = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : app.window().findChildren<QWidget*>())
            if (w->inherits("SettingsScreen") && seen(w))
                settings = w;
        return settings != nullptr;
    }, 5000)) << "the settings did not open; routes " << before << " → " << app.routeCount();
    app.shot(QStringLiteral("126_settings_from_the_scene"));
    QPointer<QWidget> open = settings;
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !open || !seen(open); }, 5000)) << "the settings did not close";
}
