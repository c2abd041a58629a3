#include "book_editor_asset_fixture.h"
#include "providers/book_editor/book_cover_rules.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString versionPattern(const QString& slot, const QString& extension)
{
    return QStringLiteral("^") + slot + QStringLiteral("__[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.") +
           extension + QStringLiteral("$");
}

} // namespace

TEST(CoverRules, PanoramaSizeAndSplitFollowTheCoverMeasures)
{
    const struct {
        double height, width, spine;
        bool high;
        const char* size;
    } cases[] = {
        {297, 210, 10, false, "1536x1056"}, // 4300 x 2970 tenths of a millimetre
        {297, 210, 10, true, "3840x2656"},
        {200, 200, 0, false, "1536x768"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(coverrules::panoramaSizeText(c.height, c.width, c.spine, c.high), QString::fromLatin1(c.size));
    }
    // Each side of a 1536 px panorama is round(1536 × 210 / 430) = 750 px wide.
    EXPECT_EQ(std::lround(1536 * coverrules::panoramaSideFraction(210, 10)), 750);
    EXPECT_DOUBLE_EQ(coverrules::panoramaSideFraction(100, 0), 0.5);
    EXPECT_TRUE(coverrules::panoramaMeasuresValid(297, 210, 0));
    EXPECT_FALSE(coverrules::panoramaMeasuresValid(0, 210, 10));
    EXPECT_FALSE(coverrules::panoramaMeasuresValid(297, -1, 10));
    EXPECT_FALSE(coverrules::panoramaMeasuresValid(297, 210, -5));
    EXPECT_EQ(coverrules::coverCandidateName(2), QStringLiteral("covervar_2"));
}

class BookEditorCoversTest : public BookEditorAssetFixture {
protected:
    std::vector<AssetImageVersion> versions(const QString& slot)
    {
        return repo.loadAssetImageVersions(book->project().id, slot);
    }
};

TEST_F(BookEditorCoversTest, PastedCoverBecomesCurrentVersionAndFirstStyleReference)
{
    openBook();
    const QByteArray png = FakeImageGenerator::png(16, 12);
    await(book->setCoverFromBytes(png)).waitForFinished();

    const std::vector<AssetImageVersion> stored = versions(QStringLiteral("cover"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(QRegularExpression(versionPattern(QStringLiteral("cover"), QStringLiteral("png")))
                    .match(stored[0].fileName)
                    .hasMatch())
        << stored[0].fileName.toStdString();
    EXPECT_EQ(stored[0].source, QStringLiteral("paste"));
    EXPECT_EQ(book->project().coverImageFile, stored[0].fileName);
    EXPECT_EQ(storedBook().coverImageFile, stored[0].fileName);
    // A paste keeps its format and leaves prompt and style of the cover alone.
    QFile file(*book->coverImage());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
    EXPECT_EQ(book->project().coverPrompt, QString());
    // The book had no style reference: its cover is one now.
    EXPECT_EQ(book->project().styleReferenceFile, stored[0].fileName);
    EXPECT_FALSE(book->backCoverImage());
}

TEST_F(BookEditorCoversTest, ImportedBackCoverJoinsTheActiveSetAndLeavesTheStyleReference)
{
    openBook();
    const QString path = writeFile(QStringLiteral("hinten.jpg"), FakeImageGenerator::jpeg());
    await(book->setBackCoverFromFile(path)).waitForFinished();
    const std::vector<AssetImageVersion> stored = versions(QStringLiteral("back"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(QRegularExpression(versionPattern(QStringLiteral("back"), QStringLiteral("jpg")))
                    .match(stored[0].fileName)
                    .hasMatch());
    EXPECT_EQ(stored[0].source, QStringLiteral("import"));
    EXPECT_EQ(book->project().backCoverImageFile, stored[0].fileName);
    EXPECT_FALSE(book->project().styleReferenceFile);
    EXPECT_TRUE(book->backCoverImage());
}

TEST_F(BookEditorCoversTest, DeletingTheCurrentVersionPromotesTheNewestRemainingOrClears)
{
    openBook();
    for (int i = 0; i < 3; ++i)
        await(book->setBackCoverFromBytes(FakeImageGenerator::png(8 + i, 8))).waitForFinished();
    std::vector<AssetImageVersion> all = versions(QStringLiteral("back")); // newest first
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(book->project().backCoverImageFile, all[0].fileName);

    // An older, not current version goes without touching the current one.
    await(book->deleteAssetVersion(QStringLiteral("back"), all[2])).waitForFinished();
    EXPECT_EQ(book->project().backCoverImageFile, all[0].fileName);
    EXPECT_FALSE(QFileInfo::exists(*book->fileForName(all[2].fileName)));

    await(book->deleteAssetVersion(QStringLiteral("back"), all[0])).waitForFinished();
    EXPECT_EQ(book->project().backCoverImageFile, all[1].fileName);
    EXPECT_EQ(storedBook().backCoverImageFile, all[1].fileName);

    await(book->deleteAssetVersion(QStringLiteral("back"), all[1])).waitForFinished();
    EXPECT_FALSE(book->project().backCoverImageFile);
    EXPECT_FALSE(book->backCoverImage());
    EXPECT_TRUE(versions(QStringLiteral("back")).empty());
}

TEST_F(BookEditorCoversTest, ActivatingAnOlderVersionAndChoosingATemplate)
{
    openBook();
    await(book->setCoverFromBytes(FakeImageGenerator::png(8, 8))).waitForFinished();
    await(book->setCoverFromBytes(FakeImageGenerator::png(9, 9))).waitForFinished();
    const std::vector<AssetImageVersion> all = await(book->assetImageVersions(QStringLiteral("cover"))).result();
    ASSERT_EQ(all.size(), 2u);
    await(book->activateAssetVersion(QStringLiteral("cover"), all[1])).waitForFinished();
    EXPECT_EQ(storedBook().coverImageFile, all[1].fileName);

    await(book->setAssetContentTemplate(QStringLiteral("back"), all[0])).waitForFinished();
    EXPECT_EQ(storedBook().backTemplateVersionId, all[0].id);
    EXPECT_FALSE(storedBook().coverTemplateVersionId);
    await(book->setAssetContentTemplate(QStringLiteral("back"), std::nullopt)).waitForFinished();
    EXPECT_FALSE(storedBook().backTemplateVersionId);

    // Nothing changes on a locked book.
    lock();
    await(book->activateAssetVersion(QStringLiteral("cover"), all[0])).waitForFinished();
    await(book->setCoverFromBytes(FakeImageGenerator::png(10, 10))).waitForFinished();
    EXPECT_EQ(storedBook().coverImageFile, all[1].fileName);
    EXPECT_EQ(versions(QStringLiteral("cover")).size(), 2u);
    EXPECT_EQ(notifications, 0);
}

TEST_F(BookEditorCoversTest, AdoptCurrentAssetCopiesOnlyAPictureNoVersionHolds)
{
    const QString bookId = createBook();
    const QString loose = repo.saveImageBytes(bookId, QStringLiteral("altes_cover"), FakeImageGenerator::png(8, 8));
    changeBook(bookId, [&](Project& p) { p.coverImageFile = loose; });
    open(bookId);

    await(book->adoptCurrentAsset(QStringLiteral("cover"))).waitForFinished();
    std::vector<AssetImageVersion> stored = versions(QStringLiteral("cover"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].source, QStringLiteral("import"));
    EXPECT_EQ(book->project().coverImageFile, stored[0].fileName);

    // The current picture is a version now: a second call does nothing.
    await(book->adoptCurrentAsset(QStringLiteral("cover"))).waitForFinished();
    EXPECT_EQ(versions(QStringLiteral("cover")).size(), 1u);
    // A back cover without picture has nothing to adopt.
    await(book->adoptCurrentAsset(QStringLiteral("back"))).waitForFinished();
    EXPECT_TRUE(versions(QStringLiteral("back")).empty());
}

TEST_F(BookEditorCoversTest, VersionsOfOtherImageSetsAreHiddenButPromotedAcrossSets)
{
    openBook();
    await(book->setCoverFromBytes(FakeImageGenerator::png(8, 8))).waitForFinished();
    const AssetImageVersion other = versions(QStringLiteral("cover"))[0];
    repo.setAssetImageVersionSet(other.id, QStringLiteral("anderes-set"));
    await(book->setCoverFromBytes(FakeImageGenerator::png(9, 9))).waitForFinished();
    const std::vector<AssetImageVersion> shown = await(book->assetImageVersions(QStringLiteral("cover"))).result();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].id, other.id);

    await(book->deleteAssetVersion(QStringLiteral("cover"), shown[0])).waitForFinished();
    EXPECT_EQ(book->project().coverImageFile, other.fileName);
}

TEST_F(BookEditorCoversTest, BackCoverLogoImportGivesTheNameOrNone)
{
    openBook();
    const QString path = writeFile(QStringLiteral("logo.png"), FakeImageGenerator::png(4, 4));
    EXPECT_EQ(await(book->importBackCoverLogo(path)).result(), QStringLiteral("back_logo.png"));
    EXPECT_FALSE(await(book->importBackCoverLogo(temp.filePath(QStringLiteral("fehlt.png")))).result());
    EXPECT_FALSE(book->project().backCoverLogoFile);
}
