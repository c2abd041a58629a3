/*
 * Checks that the publisher page shows the covers of listed books, and only while the imprint asks
 * for them. The fixture stores a real cover in the open book and lists it beside an entry whose
 * image file does not exist. One test resolves image names directly through the book, the other
 * follows the page as the setting is switched on.
 */
#include "screens/storybook_designer/publisher_page.h"
#include "providers/book_editor/book_covers_controller.h"

#include "providers/book_editor/book_editor_asset_fixture.h"
#include "providers/settings_provider.h"
#include "records/tables.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QtTest/QTest>

class PublisherPageCoversTest : public BookEditorAssetFixture {
protected:
    // Members are built in the order of their declaration, so the database and the store exist
    // before the service that refers to them.
    PublisherPageCoversTest() : settingsService(*settingsDb, secure), settings(settingsService) {}

    void SetUp() override
    {
        openBook();
        QImage cover(300, 400, QImage::Format_RGB32);
        cover.fill(QColor(0x5B, 0x4A, 0xA8));
        await(book->covers().setCoverFromFile(writeFile(QStringLiteral("titel.png"), pngBytes(cover))));
        env.settings = &settings;
    }

    QList<PublisherEntry> coverEntries()
    {
        // The first entry uses the cover stored in SetUp(), the second a file name that leads
        // nowhere, so success and failure appear on one page.
        return {{book->project().id, QStringLiteral("Ina Roth"), QStringLiteral("Mit Bild"), QString(), QString(),
                 book->project().coverImageFile},
                {QStringLiteral("anderes"), QStringLiteral("Ina Roth"), QStringLiteral("Ohne Bild"), QString(),
                 QString(), QStringLiteral("gibtsnicht.png")}};
    }

    std::unique_ptr<AppDatabase> settingsDb = AppDatabase::inMemory();
    InMemorySecureStore secure;
    SettingsService settingsService;
    SettingsProvider settings;
    SpecialPagesEnv env;
};

TEST_F(PublisherPageCoversTest, OtherBooksImagesResolveThroughTheBook)
{
    ASSERT_TRUE(book->project().coverImageFile);
    const std::optional<QString> path = await(book->covers().resolveBookImage(book->project().id, book->project().coverImageFile)).result();
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo(*path).isFile());
    // A name without a file and a missing name both give no path, so callers have a single case to
    // handle.
    EXPECT_FALSE(await(book->covers().resolveBookImage(book->project().id, QStringLiteral("weg.png"))).result());
    EXPECT_FALSE(await(book->covers().resolveBookImage(book->project().id, std::nullopt)).result());
}

TEST_F(PublisherPageCoversTest, CoversLoadOnlyWhileTheImprintShowsThem)
{
    uicheck::ThemeScope look;
    DesignerPublisherPage page(*book, env);
    page.setEntries(coverEntries());
    // Gives a load that should not have started the chance to finish, otherwise the check below
    // could pass too early.
    drain();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.coverOf(book->project().id).isNull()); // covers are off

    // The imprint is changed as a copy and set as a whole, which keeps its other fields. Setting
    // it is what makes the page start loading.
    ImprintInfo imprint = settings.imprint();
    imprint.publisherShowCovers = true;
    settings.setImprint(imprint);
    // Covers load in the background, so the check is repeated for up to 3000 ms, with pending work
    // drained each time.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        drain();
        return !page.coverOf(book->project().id).isNull();
    }, 3000));
    EXPECT_TRUE(page.coverOf(QStringLiteral("anderes")).isNull()); // a missing file stays empty
    page.resize(300, 420);
    saveWidgetShot(page, "publisher_page_covers");
    uicheck::expectUiClean(page, "publisher_page_covers");
}
