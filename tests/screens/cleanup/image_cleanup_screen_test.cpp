#include "screens/cleanup/image_cleanup_screen.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/book_editor/book_image_rules.h"
#include "services/settings/layout_prefs.h"
#include "support/fake_image_generator.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/fade_in_image.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

/// A book with one picture of every kind the clean-up must keep or offer.
class CleanupScreenTest : public BookEditorFixture {
protected:
    void SetUp() override
    {
        // The second scene has a blank name, which makes the group title fall back to its number.
        // The third gets no pictures and must therefore not show up as a group.
        bookId = createBook({{QStringLiteral("Wald"), QStringLiteral("T"), {}},
                             {QStringLiteral("  "), QStringLiteral("T"), {}},
                             {QStringLiteral("Meer"), QStringLiteral("T"), {}}});
        const std::vector<Scene> scenes = repo.loadScenes(bookId);
        a = scenes[0].id;
        b = scenes[1].id;
        const ImageVersion original = version(a);
        const ImageVersion contentTemplate = version(a);
        const ImageVersion styleRef = version(a);
        // Belongs to a picture set that isn't the active one. It must be kept although the scene
        // doesn't show it.
        inactiveSetPage = version(a, QStringLiteral("set-mal"));
        const ImageVersion missing = version(a);
        oldA = version(a);
        const ImageVersion current = version(a);
        oldB = version(b);
        const ImageVersion currentB = version(b);
        // Only the file goes; the version stays in the repository. Such an entry must not be
        // offered for deletion.
        QFile::remove(QDir(repo.imagesDirectory(bookId)).filePath(missing.fileName));
        // Points the scenes at their current pictures and pins the original and the content
        // template. Whatever is left without such a link, here oldA and oldB, is what the screen
        // should offer.
        for (Scene s : repo.loadScenes(bookId)) {
            if (s.id == a) {
                s.imageFile = current.fileName;
                s.originalImageVersionId = original.id;
                s.contentTemplateVersionId = contentTemplate.id;
            } else if (s.id == b) {
                s.imageFile = currentB.fileName;
            } else {
                continue;
            }
            repo.updateScene(s);
        }
        const AssetImageVersion coverTemplate = repo.addAssetImageVersion(bookId, "cover", png(), "generate");
        oldCover = repo.addAssetImageVersion(bookId, "cover", png(), "generate");
        const AssetImageVersion coverNow = repo.addAssetImageVersion(bookId, "cover", png(), "generate");
        // The project is loaded after the cover versions were added, then changed and stored once
        // with the cover, the cover template and the style reference together.
        Project p = *repo.loadProject(bookId);
        p.coverImageFile = coverNow.fileName;
        p.coverTemplateVersionId = coverTemplate.id;
        imagerules::setStyleReferenceNames(p, {styleRef.fileName});
        repo.updateProject(p);
        tray = repo.addImageAssetFromBytes(bookId, png(), QString(), QStringLiteral("Hof"));
        // Opened last, when the repository holds everything above.
        open(bookId);
    }
    QByteArray png()
    {
        static const QColor colours[] = {QColor(0x4a, 0x90, 0xd9), QColor(0xe8, 0x8e, 0x3c), QColor(0x5c, 0xb8, 0x5c),
                                         QColor(0x9b, 0x59, 0xb6), QColor(0xd9, 0x4a, 0x6a)};
        // The counter moves on with each picture, so neighbours in the grid differ in colour. The
        // sixth call has made = 5, and 5 % 5 = 0 starts again with the first colour.
        return FakeImageGenerator::png(160, 200, colours[made++ % 5]);
    }
    int made = 0;
    // Adds a stored picture to a scene without making it the current one. Without a set id it
    // belongs to no set.
    ImageVersion version(const QString& sceneId, const std::optional<QString>& setId = std::nullopt)
    {
        ImageVersionOptions options;
        options.setId = setId;
        return repo.addImageVersion(bookId, sceneId, png(), "generate", options);
    }
    void startScreen()
    {
        ImageCleanupScreen::Deps deps;
        deps.book = book;
        deps.prefs = &prefs;
        // Records each call as the book id, a colon and the names joined by commas, and reports
        // success at once.
        deps.removeCloudImages = [this](const QString& id, const QStringList& names) {
            cloudCalls << id + QStringLiteral(":") + names.join(',');
            return QtFuture::makeReadyFuture();
        };
        // Answers yes during the call itself, unless holdAnswer is set. Then the callback is kept,
        // and the test decides when the question is answered.
        deps.confirm = [this](QWidget*, const QString& message, const QString& title, const ConfirmOptions&,
                              std::function<void(bool)> answered) {
            questions << title + QStringLiteral(" | ") + message;
            if (holdAnswer)
                heldAnswer = std::move(answered);
            else
                answered(true);
        };
        screen = std::make_unique<ImageCleanupScreen>(deps);
        screen->resize(900, 700);
        screen->show();
        // The items stay unset until the search has finished, which differs from an empty list.
        // keys() dereferences them and relies on this wait.
        ASSERT_TRUE(pumpUntil([&] { return screen->items().has_value(); }));
    }
    QStringList keys() const
    {
        QStringList out;
        for (const auto& item : *screen->items())
            out << item.key();
        return out;
    }
    // Gives the text of the last snack bar found among the children, or an empty string if there
    // is none.
    QString lastSnack() const
    {
        QString text;
        for (const SnackBarView* view : screen->findChildren<SnackBarView*>())
            text = view->message();
        return text;
    }

    // Declared before the screen, which holds a pointer to it: members are destroyed in reverse
    // order, so the screen goes first.
    LayoutPrefs prefs;
    QString bookId, a, b;
    ImageVersion oldA, oldB, inactiveSetPage;
    AssetImageVersion oldCover;
    BookAsset tray;
    std::unique_ptr<ImageCleanupScreen> screen;
    QStringList cloudCalls, questions;
    bool holdAnswer = false;
    std::function<void(bool)> heldAnswer;
};

} // namespace

TEST(CleanupFormatSize, GermanSizes)
{
    // The unit follows the byte count, not the rounded number: 1048575 is one byte short of a
    // megabyte and shows as 1024 KB. There is no larger unit than MB, so two gigabytes read 2048,0
    // MB.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0,0 KB"},           {512, "0,5 KB"},          {10240, "10 KB"},
                 {1048575, "1024 KB"},   {1048576, "1,00 MB"},     {15 * 1048576LL, "15,0 MB"},
                 {2LL * 1073741824, "2048,0 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(cleanupFormatSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    // With false the decimal separator is a point.
    EXPECT_EQ(cleanupFormatSize(512, false), "0.5 KB");
}

TEST(CleanupGrid, ColumnsAndWidthFollowTheSpace)
{
    // The widths fit tiles of 160 with gaps of 12: five columns take 5 × 160 + 4 × 12 = 848. At
    // 100 there is no room for a whole tile, so the single column shrinks to 68.
    const struct {
        int width, columns, gridWidth;
    } cases[] = {{100, 1, 68}, {204, 1, 160}, {376, 2, 332}, {548, 3, 504}, {1000, 5, 848}};
    for (const auto& c : cases) {
        const CleanupGridGeometry g = cleanupGridGeometry(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_EQ(g.gridWidth, c.gridWidth) << c.width;
    }
    // The number of columns is capped at 99, however wide the space is.
    EXPECT_EQ(cleanupGridGeometry(100000).columns, 99);
}

TEST_F(CleanupScreenTest, ListsOnlyWhatNothingUsesSortedAndGrouped)
{
    uicheck::ThemeScope look;
    startScreen();
    EXPECT_EQ(keys(), (QStringList{"sceneVersion:" + oldA.id, "sceneVersion:" + oldB.id,
                                   "coverVersion:" + oldCover.id, "bookAsset:" + tray.id}));
    EXPECT_FALSE(keys().contains("sceneVersion:" + inactiveSetPage.id));
    const std::vector<CleanupGroup> byScene = screen->groups();
    QStringList titles;
    for (const CleanupGroup& g : byScene)
        titles << g.title;
    EXPECT_EQ(titles, (QStringList{"Wald", "Szene 2", "Cover", "Ablage/Archiv"}));
    EXPECT_GT(screen->totalBytes(), 0);
    EXPECT_GT(screen->builtTileCount(), 0);

    screen->toggle(keys()[0]);
    screen->setGroupMode("source");
    EXPECT_EQ(prefs.string("cleanup.group"), "source");
    titles.clear();
    for (const CleanupGroup& g : screen->groups())
        titles << g.title;
    EXPECT_EQ(titles, (QStringList{"Szenen-Versionen", "Cover & Rückseite", "Ablage/Archiv"}));
    // The selection is held by key, so it survives the change of grouping.
    EXPECT_EQ(screen->selection().size(), 1);
    EXPECT_EQ(screen->allButton()->text(), "Alle auswählen");
    // One of the two scene versions is already selected. Toggling a partly selected group
    // completes it, and toggling the full group clears it.
    screen->toggleGroup("scenes");
    EXPECT_EQ(screen->selection().size(), 2);
    screen->toggleGroup("scenes");
    EXPECT_EQ(screen->selection().size(), 0);
    screen->toggleAll();
    EXPECT_EQ(screen->allButton()->text(), "Keine");
    EXPECT_TRUE(screen->cleanButton()->isEnabled());
    // Takes one picture out again, so the screenshot shows both selected and unselected tiles.
    screen->toggle(keys()[1]);
    screen->setGroupMode("scene");
    // Waits until every picture has loaded or failed and is fully faded in. A shot taken earlier
    // would differ from run to run.
    pumpUntil([&] {
        for (const FadeInImageFile* image : screen->findChildren<FadeInImageFile*>())
            if ((image->image().isNull() && !image->failed()) || image->opacity() < 1)
                return false;
        return true;
    });
    saveWidgetShot(*screen, "image_cleanup_grid");
    uicheck::expectUiClean(*screen, "image_cleanup_grid");
}

TEST_F(CleanupScreenTest, CleaningDeletesInOrderTellsTheCloudAndCountsWhatWentAway)
{
    startScreen();
    screen->toggleAll();
    const QStringList expectedNames{oldA.fileName, oldB.fileName, oldCover.fileName, *tray.imageFile};
    screen->cleanUp();
    // The screen reloads its list after deleting, so the items are checked for being set before
    // they are asked whether they are empty.
    ASSERT_TRUE(pumpUntil([&] { return !screen->isBusy() && screen->items() && screen->items()->empty(); }));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("4 Bilder löschen? | "));
    // One call carries all names, in the order of the list.
    EXPECT_EQ(cloudCalls, QStringList{bookId + ":" + expectedNames.join(',')});
    EXPECT_TRUE(screen->selection().isEmpty());
    EXPECT_TRUE(lastSnack().startsWith("4 Bilder gelöscht · "));
    // The style reference, the set's page and the pinned versions are still there.
    EXPECT_EQ(repo.loadImageVersions(a).size(), 6u);
}

TEST_F(CleanupScreenTest, TheCloudHearsOfTheDeletionsAlsoWhenTheScreenClosedMeanwhile)
{
    startScreen();
    screen->toggle("sceneVersion:" + oldB.id);
    screen->cleanUp();
    // The question was answered inside cleanUp(), so the deletion is already under way when the
    // screen is destroyed. The cloud callback belongs to the fixture and can still be called.
    screen.reset();
    ASSERT_TRUE(pumpUntil([&] { return !cloudCalls.isEmpty(); }));
    EXPECT_EQ(cloudCalls, QStringList{bookId + ":" + oldB.fileName});
    EXPECT_FALSE(QFileInfo::exists(QDir(repo.imagesDirectory(bookId)).filePath(oldB.fileName)));
}

TEST_F(CleanupScreenTest, AFailedDeletionEndsBusyReloadsShowsTheErrorAndStillTellsTheCloud)
{
    startScreen();
    screen->toggleAll();
    // The repository refuses a version that names a scene of another book.
    auto& items = const_cast<std::vector<BookTrayController::CleanupImage>&>(*screen->items());
    // Spoils the second item. The first, oldA, is deleted before the error stops the run, so the
    // cloud hears of that one and three pictures remain. The reference isn't used after cleanUp(),
    // as the reload replaces the items.
    items[1].version->sceneId = repo.loadScenes(createBook())[0].id;
    screen->cleanUp();
    ASSERT_TRUE(pumpUntil([&] { return !screen->isBusy() && !lastSnack().isEmpty(); }));
    EXPECT_EQ(cloudCalls, QStringList{bookId + ":" + oldA.fileName});
    EXPECT_FALSE(lastSnack().contains("Bilder gelöscht"));
    EXPECT_EQ(keys().size(), 3);
}

// The question is open while the book gets locked elsewhere: its "yes"
// then deletes nothing.
TEST_F(CleanupScreenTest, AYesAfterTheBookWasLockedMeanwhileDeletesNothing)
{
    startScreen();
    screen->toggleAll();
    holdAnswer = true;
    screen->cleanUp();
    ASSERT_TRUE(heldAnswer);
    EXPECT_FALSE(screen->isBusy()) << "nothing runs while the question is open";
    // Locked after the question was asked, so a check made at the start of cleanUp() alone would
    // not catch it.
    lock();
    heldAnswer(true);
    // Gives queued work a chance to run, so a deletion started by mistake would show in the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isBusy());
    EXPECT_TRUE(cloudCalls.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(repo.imagesDirectory(bookId)).filePath(oldB.fileName)));
}

TEST_F(CleanupScreenTest, ALockedBookCannotBeCleaned)
{
    lock();
    startScreen();
    // Called first because a button that is off for want of a selection would say nothing about
    // the lock.
    screen->toggleAll();
    EXPECT_FALSE(screen->cleanButton()->isEnabled());
}
