/*
 * Exercises front and back cover handling: size rules, stored versions, content templates, and the
 * jobs that ask an image generator for pictures. The first tests bring pictures in by paste or
 * file and follow them into a version list and into the book's current file name for that side.
 * The job tests script or hold back the answers of a fake generator in images, then check the
 * requests it received, the versions filed and the busy flags. Where persistence matters,
 * storedBook is compared as well as the loaded project. A held job needs its answer released
 * before its future is awaited, otherwise it cannot finish.
 */
#include "book_editor_asset_fixture.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_cover_rules.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/reference_selection.h"
#include "services/openai/openai_exception.h"
#include "utils/user_error.h"

#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSize>

namespace {

/// `<slot>__<uuid>.<extension>`
bool isAssetVersionName(const QString& name, const QString& slot, const QString& extension)
{
    // Both anchors are needed so that nothing may precede the slot or follow the extension. Slot
    // and extension enter the pattern unescaped, so callers have to pass plain words such as cover
    // and jpg.
    return QRegularExpression(QStringLiteral("^") + slot +
                              QStringLiteral("__[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.") +
                              extension + QStringLiteral("$"))
        .match(name)
        .hasMatch();
}

} // namespace

TEST(CoverRules, PanoramaSizeAndSplitFollowTheCoverMeasures)
{
    // The wrap is two widths plus the spine, here 2 × 210 + 10 = 430 mm by 297 mm. The long edge
    // is fixed and the height goes to the nearest multiple of 16: 1536 × 2970 / 4300 = 1060.9
    // gives 1056, and 3840 × 2970 / 4300 = 2652.3 gives 2656.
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
    // Without a spine the two sides share the panorama equally.
    EXPECT_DOUBLE_EQ(coverrules::panoramaSideFraction(100, 0), 0.5);
    // A spine of zero is allowed, while height and width have to be positive and the spine must
    // not be negative.
    EXPECT_TRUE(coverrules::panoramaMeasuresValid(297, 210, 0));
    EXPECT_FALSE(coverrules::panoramaMeasuresValid(0, 210, 10));
    EXPECT_FALSE(coverrules::panoramaMeasuresValid(297, -1, 10));
    EXPECT_FALSE(coverrules::panoramaMeasuresValid(297, 210, -5));
    EXPECT_EQ(coverrules::coverCandidateName(2), QStringLiteral("covervar_2"));
}

using BookEditorCoversTest = BookEditorAssetFixture;

TEST_F(BookEditorCoversTest, PastedCoverBecomesCurrentVersionAndFirstStyleReference)
{
    openBook();
    const QByteArray png = FakeImageGenerator::png(16, 12);
    await(book->covers().setCoverFromBytes(png)).waitForFinished();

    const std::vector<AssetImageVersion> stored = versions(QStringLiteral("cover"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(isAssetVersionName(stored[0].fileName, QStringLiteral("cover"), QStringLiteral("png")))
        << stored[0].fileName.toStdString();
    EXPECT_EQ(stored[0].source, QStringLiteral("paste"));
    EXPECT_EQ(book->project().coverImageFile, stored[0].fileName);
    // Both the loaded project and the stored row have to name the version's file; a match in only
    // one of them would be lost or stale after the next load.
    EXPECT_EQ(storedBook().coverImageFile, stored[0].fileName);
    // A paste keeps its format and leaves prompt and style of the cover alone.
    QFile file(*book->covers().coverImage());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
    EXPECT_EQ(book->project().coverPrompt, QString());
    // The book had no style reference: its cover is one now.
    EXPECT_EQ(book->project().styleReferenceFile, stored[0].fileName);
    EXPECT_FALSE(book->covers().backCoverImage());
}

TEST_F(BookEditorCoversTest, ImportedBackCoverJoinsTheActiveSetAndLeavesTheStyleReference)
{
    openBook();
    const QString path = writeFile(QStringLiteral("hinten.jpg"), FakeImageGenerator::jpeg());
    await(book->covers().setBackCoverFromFile(path)).waitForFinished();
    const std::vector<AssetImageVersion> stored = versions(QStringLiteral("back"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(isAssetVersionName(stored[0].fileName, QStringLiteral("back"), QStringLiteral("jpg")));
    EXPECT_EQ(stored[0].source, QStringLiteral("import"));
    EXPECT_EQ(book->project().backCoverImageFile, stored[0].fileName);
    // Unlike a first front cover, a first back cover does not turn into a style reference.
    EXPECT_FALSE(book->project().styleReferenceFile);
    EXPECT_TRUE(book->covers().backCoverImage());
}

TEST_F(BookEditorCoversTest, DeletingTheCurrentVersionPromotesTheNewestRemainingOrClears)
{
    openBook();
    // The widths 8, 9 and 10 make three different pictures. Each paste becomes the current one, so
    // the last is current and stands first in the list.
    for (int i = 0; i < 3; ++i)
        await(book->covers().setBackCoverFromBytes(FakeImageGenerator::png(8 + i, 8))).waitForFinished();
    std::vector<AssetImageVersion> all = versions(QStringLiteral("back")); // newest first
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(book->project().backCoverImageFile, all[0].fileName);

    // An older, not current version goes without touching the current one.
    await(book->covers().deleteAssetVersion(QStringLiteral("back"), all[2])).waitForFinished();
    EXPECT_EQ(book->project().backCoverImageFile, all[0].fileName);
    // Deleting a version also removes its picture file from disk, not just the entry.
    EXPECT_FALSE(QFileInfo::exists(*book->fileForName(all[2].fileName)));

    // This deletes the current version. With all[2] already gone, all[1] is the newest one left
    // and takes over, in the loaded project as well as in the stored row.
    await(book->covers().deleteAssetVersion(QStringLiteral("back"), all[0])).waitForFinished();
    EXPECT_EQ(book->project().backCoverImageFile, all[1].fileName);
    EXPECT_EQ(storedBook().backCoverImageFile, all[1].fileName);

    // No version remains to be promoted after this, so the side ends up without a picture instead
    // of naming a deleted file.
    await(book->covers().deleteAssetVersion(QStringLiteral("back"), all[1])).waitForFinished();
    EXPECT_FALSE(book->project().backCoverImageFile);
    EXPECT_FALSE(book->covers().backCoverImage());
    EXPECT_TRUE(versions(QStringLiteral("back")).empty());
}

TEST_F(BookEditorCoversTest, ActivatingAnOlderVersionAndChoosingATemplate)
{
    openBook();
    await(book->covers().setCoverFromBytes(FakeImageGenerator::png(8, 8))).waitForFinished();
    await(book->covers().setCoverFromBytes(FakeImageGenerator::png(9, 9))).waitForFinished();
    // The list is newest first, so all[1] is the picture pasted first and all[0] the one that is
    // current now.
    const std::vector<AssetImageVersion> all = await(book->covers().assetImageVersions(QStringLiteral("cover"))).result();
    ASSERT_EQ(all.size(), 2u);
    await(book->covers().activateAssetVersion(QStringLiteral("cover"), all[1])).waitForFinished();
    EXPECT_EQ(storedBook().coverImageFile, all[1].fileName);

    // A template may come from the other side: a front cover version serves as template for the
    // back. It is stored per side, so the front's own template stays empty, and passing nullopt
    // clears it again.
    await(book->covers().setAssetContentTemplate(QStringLiteral("back"), all[0])).waitForFinished();
    EXPECT_EQ(storedBook().backTemplateVersionId, all[0].id);
    EXPECT_FALSE(storedBook().coverTemplateVersionId);
    await(book->covers().setAssetContentTemplate(QStringLiteral("back"), std::nullopt)).waitForFinished();
    EXPECT_FALSE(storedBook().backTemplateVersionId);

    // Nothing changes on a locked book.
    lock();
    // Calls on a locked book still finish normally: waitForFinished would rethrow an error, and no
    // notification is counted either.
    await(book->covers().activateAssetVersion(QStringLiteral("cover"), all[0])).waitForFinished();
    await(book->covers().setCoverFromBytes(FakeImageGenerator::png(10, 10))).waitForFinished();
    EXPECT_EQ(storedBook().coverImageFile, all[1].fileName);
    EXPECT_EQ(versions(QStringLiteral("cover")).size(), 2u);
    EXPECT_EQ(notifications, 0);
}

TEST_F(BookEditorCoversTest, AdoptCurrentAssetCopiesOnlyAPictureNoVersionHolds)
{
    const QString bookId = createBook();
    // Sets up a book whose current cover is a plain image file with no version behind it. The row
    // is changed before the book is opened, so the load already finds that file name.
    const QString loose = repo.saveImageBytes(bookId, QStringLiteral("altes_cover"), FakeImageGenerator::png(8, 8));
    changeBook(bookId, [&](Project& p) { p.coverImageFile = loose; });
    open(bookId);

    await(book->covers().adoptCurrentAsset(QStringLiteral("cover"))).waitForFinished();
    std::vector<AssetImageVersion> stored = versions(QStringLiteral("cover"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].source, QStringLiteral("import"));
    // Adopting files the picture as a version and makes the book point at that version's file.
    EXPECT_EQ(book->project().coverImageFile, stored[0].fileName);

    // The current picture is a version now: a second call does nothing.
    await(book->covers().adoptCurrentAsset(QStringLiteral("cover"))).waitForFinished();
    EXPECT_EQ(versions(QStringLiteral("cover")).size(), 1u);
    // A back cover without picture has nothing to adopt.
    await(book->covers().adoptCurrentAsset(QStringLiteral("back"))).waitForFinished();
    EXPECT_TRUE(versions(QStringLiteral("back")).empty());
}

TEST_F(BookEditorCoversTest, VersionsOfOtherImageSetsAreHiddenButPromotedAcrossSets)
{
    openBook();
    await(book->covers().setCoverFromBytes(FakeImageGenerator::png(8, 8))).waitForFinished();
    const AssetImageVersion other = versions(QStringLiteral("cover"))[0];
    // Moves the first version to another image set directly in the repository. The next paste
    // belongs to the set of the open book, so the two versions now lie in different sets.
    repo.setAssetImageVersionSet(other.id, QStringLiteral("anderes-set"));
    await(book->covers().setCoverFromBytes(FakeImageGenerator::png(9, 9))).waitForFinished();
    const std::vector<AssetImageVersion> shown = await(book->covers().assetImageVersions(QStringLiteral("cover"))).result();
    // The controller lists only the version of the open book's set.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].id, other.id);

    // Removes the only version visible in this set. The replacement is looked for across sets, so
    // the cover falls back to the hidden picture instead of becoming empty.
    await(book->covers().deleteAssetVersion(QStringLiteral("cover"), shown[0])).waitForFinished();
    EXPECT_EQ(book->project().coverImageFile, other.fileName);
}

TEST_F(BookEditorCoversTest, BackCoverLogoImportGivesTheNameOrNone)
{
    openBook();
    const QString path = writeFile(QStringLiteral("logo.png"), FakeImageGenerator::png(4, 4));
    // The result is an optional file name: a missing source file gives an empty result and no
    // exception.
    EXPECT_EQ(await(book->covers().importBackCoverLogo(path)).result(), QStringLiteral("back_logo.png"));
    EXPECT_FALSE(await(book->covers().importBackCoverLogo(temp.filePath(QStringLiteral("fehlt.png")))).result());
    // Importing only brings the file in; the book's logo field is not touched by it.
    EXPECT_FALSE(book->project().backCoverLogoFile);
}

// Image jobs -------------------------------------------------------------------

namespace {

QSize coverFilePixelSize(const QString& path)
{
    // Reads the size from the stored file itself. A picture that cannot be read gives an empty
    // size, so the comparison in the test fails cleanly.
    return QImage(path).size();
}

} // namespace

// Adds the set-up shared by the job tests: a book with a chosen resolution and the style Aquarell,
// a cover that is no style reference, and short checks of the busy flags and the image counter.
class CoverJobsTest : public BookEditorAssetFixture {
protected:
    void openAt(const QString& resolution)
    {
        // Resolution and style are written to the stored row before the book is opened, because
        // the load takes them from there. The style text returns later as the style of generated
        // versions and of the cover.
        const QString id = createBook();
        changeBook(id, [&](Project& p) {
            p.imageResolution = resolution;
            p.stylePrompt = QStringLiteral("Aquarell");
        });
        open(id);
    }
    /// A current cover that is not a style reference, so that only the cover match sends it.
    QString plainCover()
    {
        // The first cover of a book without style reference becomes one by itself, so it has to be
        // taken out again after it is set. It stays the current cover; only its role as reference
        // ends.
        await(book->covers().setCoverFromBytes(FakeImageGenerator::png(8, 8))).waitForFinished();
        await(book->references().removeStyleReference(*book->project().coverImageFile)).waitForFinished();
        return *book->covers().coverImage();
    }
    bool idle() const
    {
        // Both sides have to be free, since a panorama occupies the two of them together.
        return !book->covers().isGeneratingCover() && !book->covers().isGeneratingBackCover();
    }
    // Reads the loaded project, not the stored row, so it shows what the open book has counted.
    qint64 imageCount() const { return book->project().generatedImageCount; }
};

TEST_F(CoverJobsTest, PanoramaIsRequestedAtTheWrapProportionsAndCutIntoBothSides)
{
    openAt(QStringLiteral("standard"));
    // The scripted answer has exactly the size that will be requested, so the pixel widths after
    // the cut can be worked out. It has to be queued before the job starts.
    images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(1536, 1056)));
    await(book->covers().generatePanoramaWrap(QStringLiteral("Ein Wald"), 297, 210, 10)).waitForFinished();

    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, QStringLiteral("generate"));
    EXPECT_EQ(images.calls()[0].size, QStringLiteral("1536x1056"));
    EXPECT_EQ(images.calls()[0].prompt, QStringLiteral("Ein Wald"));
    const std::vector<AssetImageVersion> back = versions(QStringLiteral("back"));
    const std::vector<AssetImageVersion> front = versions(QStringLiteral("cover"));
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(front.size(), 1u);
    EXPECT_EQ(back[0].source, QStringLiteral("generate"));
    EXPECT_EQ(front[0].prompt, QStringLiteral("Ein Wald"));
    // Each side takes round(1536 × 210 / 430) = 750 px. Together that is 1500 px, and the 36 px
    // left over are the spine, which goes into neither version. The height is kept.
    EXPECT_EQ(coverFilePixelSize(*book->covers().backCoverImage()), QSize(750, 1056));
    EXPECT_EQ(coverFilePixelSize(*book->covers().coverImage()), QSize(750, 1056));
    // The panorama's prompt and the book's style are also recorded as those of the front cover.
    EXPECT_EQ(book->project().coverPrompt, QStringLiteral("Ein Wald"));
    EXPECT_EQ(book->project().coverStyle, QStringLiteral("Aquarell"));
    EXPECT_TRUE(idle());
}

TEST_F(CoverJobsTest, PanoramaAtPrintQualityUsesTheLongEdgeOf3840)
{
    openAt(QStringLiteral("high"));
    // The request is refused, but its size can still be read from the recorded call. The error
    // reaches the caller through the future.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("abgelehnt")));
    QFuture<void> job = await(book->covers().generatePanoramaWrap(QStringLiteral("Ein Wald"), 297, 210, 10));
    EXPECT_THROW(job.waitForFinished(), OpenAiException);
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].size, QStringLiteral("3840x2656"));
    EXPECT_TRUE(versions(QStringLiteral("cover")).empty());
    // A failed job has to free both sides as well, otherwise no later cover job could start.
    EXPECT_TRUE(idle());
}

TEST_F(CoverJobsTest, PanoramaThatCannotBeCutFailsAndKeepsBothSides)
{
    openAt(QStringLiteral("standard"));
    // The request itself succeeds but the bytes are no picture, so the failure comes from the
    // cutting step and appears as a UserError with a readable text.
    images.script(FakeImageGenerator::Outcome::image(QByteArray("kein Bild")));
    QFuture<void> job = await(book->covers().generatePanoramaWrap(QStringLiteral("Ein Wald"), 297, 210, 10));
    try {
        job.waitForFinished();
        ADD_FAILURE() << "no failure";
    } catch (const UserError& e) {
        EXPECT_EQ(e.userMessage(), QStringLiteral("Das Panorama ließ sich nicht teilen."));
    }
    // Neither side may change when the cut fails: no version is filed and the book has no new
    // cover file.
    EXPECT_TRUE(versions(QStringLiteral("back")).empty());
    EXPECT_FALSE(book->project().coverImageFile);
    EXPECT_TRUE(idle());

    // Measures that cannot be cut send nothing.
    EXPECT_THROW(await(book->covers().generatePanoramaWrap(QStringLiteral("x"), 297, 0, 10)).waitForFinished(), UserError);
    // The width of 0 is rejected before anything is sent, so the count still shows only the
    // request from above.
    EXPECT_EQ(images.calls().size(), 1u);
    EXPECT_TRUE(idle());
}

TEST_F(CoverJobsTest, OneJobPerSideAndThePanoramaTakesBoth)
{
    openAt(QStringLiteral("standard"));
    // Answers are held back, which keeps the first job running while the other calls are tried
    // against it.
    images.setHoldAll(true);
    QFuture<void> front = book->covers().generateCover(QStringLiteral("vorne"));
    // The request has to reach the generator before it is counted; its answer stays held.
    drain();
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_TRUE(book->covers().isGeneratingCover());

    // The front side is busy: a second front job, candidates and the panorama send nothing.
    EXPECT_TRUE(await(book->covers().generateCover(QStringLiteral("nochmal"))).isFinished());
    EXPECT_TRUE(await(book->covers().editCover(QStringLiteral("anders"))).isFinished());
    // Refused jobs return a future that finishes without an error, and for candidates it holds an
    // empty list.
    EXPECT_TRUE(await(book->covers().generateCoverCandidates(QStringLiteral("k"), 2)).result().isEmpty());
    EXPECT_TRUE(await(book->covers().generatePanoramaWrap(QStringLiteral("p"), 297, 210, 10)).isFinished());
    EXPECT_EQ(images.calls().size(), 1u);
    // The back side is free.
    QFuture<void> back = book->covers().generateBackCover(QStringLiteral("hinten"));
    drain();
    EXPECT_EQ(images.calls().size(), 2u);
    images.releaseAll();
    await(front).waitForFinished();
    await(back).waitForFinished();
    EXPECT_TRUE(idle());

    QFuture<void> wrap = book->covers().generatePanoramaWrap(QStringLiteral("p"), 297, 210, 10);
    // Both flags are checked straight after the call, before any event is processed. They have to
    // be set at once, or a second call in the same turn could still start.
    EXPECT_TRUE(book->covers().isGeneratingCover());
    EXPECT_TRUE(book->covers().isGeneratingBackCover());
    EXPECT_TRUE(await(book->covers().generateCover(QStringLiteral("vorne"))).isFinished());
    EXPECT_TRUE(await(book->covers().generateBackCover(QStringLiteral("hinten"))).isFinished());
    // The three requests are front, back and panorama; the two refused calls in between added
    // none.
    EXPECT_EQ(images.calls().size(), 3u);
    images.releaseAll();
    // Only the freeing of both sides matters at this point; the cut is covered by its own tests.
    await(wrap);
    EXPECT_TRUE(idle());
}

TEST_F(CoverJobsTest, GeneratedCoverIsAStoredVersionAndTheFirstStyleReference)
{
    openAt(QStringLiteral("standard"));
    await(book->covers().generateCover(QStringLiteral("Ein Drache"))).waitForFinished();

    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, QStringLiteral("generate"));
    EXPECT_EQ(images.calls()[0].size, QStringLiteral("1536x1024")); // landscape
    // The standard resolution asks for medium quality.
    EXPECT_EQ(images.calls()[0].quality, QStringLiteral("medium"));
    EXPECT_FALSE(images.calls()[0].lossy);
    const std::vector<AssetImageVersion> stored = versions(QStringLiteral("cover"));
    ASSERT_EQ(stored.size(), 1u);
    // Generated pictures below print quality are stored as JPEG.
    EXPECT_TRUE(isAssetVersionName(stored[0].fileName, QStringLiteral("cover"), QStringLiteral("jpg")))
        << stored[0].fileName.toStdString();
    EXPECT_EQ(stored[0].source, QStringLiteral("generate"));
    EXPECT_EQ(stored[0].prompt, QStringLiteral("Ein Drache"));
    EXPECT_EQ(stored[0].style, QStringLiteral("Aquarell"));
    // The stored row is read again to prove that file name, prompt and style were saved and not
    // only set in the open book.
    const Project row = storedBook();
    EXPECT_EQ(row.coverImageFile, stored[0].fileName);
    EXPECT_EQ(row.coverPrompt, QStringLiteral("Ein Drache"));
    EXPECT_EQ(row.coverStyle, QStringLiteral("Aquarell"));
    EXPECT_EQ(book->references().styleReferenceFileNames(), QStringList{stored[0].fileName});
    EXPECT_EQ(row.styleReferenceFile, stored[0].fileName);
    EXPECT_EQ(imageCount(), 1);

    // The second cover is sent with the first as style reference and does not replace it.
    await(book->covers().generateCover(QStringLiteral("Zwei Drachen"))).waitForFinished();
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[1].files, QStringList{*book->fileForName(stored[0].fileName)});
    // The call was generateCover, yet the version is marked as edit, because a style reference
    // went along with the request.
    EXPECT_EQ(versions(QStringLiteral("cover"))[0].source, QStringLiteral("edit"));
    EXPECT_EQ(book->references().styleReferenceFileNames(), QStringList{stored[0].fileName});
}

TEST_F(CoverJobsTest, BackCoverFollowsTheFrontCoverAndTheTemplate)
{
    openAt(QStringLiteral("standard"));
    // Neither this cover nor the pasted back cover sends a request, so the generator's first
    // recorded call is the one under test.
    const QString cover = plainCover();
    await(book->covers().setBackCoverFromBytes(FakeImageGenerator::png(9, 9))).waitForFinished();
    const AssetImageVersion tpl = versions(QStringLiteral("back"))[0];
    await(book->covers().setAssetContentTemplate(QStringLiteral("back"), tpl)).waitForFinished();

    await(book->covers().generateBackCover(QStringLiteral("Rückseite"))).waitForFinished();
    ASSERT_EQ(images.calls().size(), 1u);
    const FakeImageGenerator::Call& call = images.calls()[0];
    EXPECT_EQ(call.kind, QStringLiteral("edit"));
    // The order counts: the template comes first and the cover second, and the sentences added to
    // the prompt follow the same order after a blank line.
    EXPECT_EQ(call.files, (QStringList{*book->fileForName(tpl.fileName), cover}));
    EXPECT_EQ(call.prompt, QStringLiteral("Rückseite\n\n") + refselection::contentTemplateLine() + QLatin1Char(' ') +
                               coverrules::kCoverMatchingLine);
    // The newest version comes first, so this is the generated picture and not the pasted
    // template.
    const AssetImageVersion made = versions(QStringLiteral("back"))[0];
    // Neither template nor cover count as references; the stored prompt is the caller's.
    EXPECT_EQ(made.source, QStringLiteral("generate"));
    EXPECT_EQ(made.prompt, QStringLiteral("Rückseite"));
    EXPECT_EQ(book->project().backCoverImageFile, made.fileName);

    // Without the cover match only the template goes.
    changeBook(book->project().id, [](Project& p) { p.backCoverUseCover = false; });
    // The flag was changed in the stored row only, so the book is closed and loaded again for the
    // new value to count.
    await(book->dispose()).waitForFinished();
    open(book->project().id);
    await(book->covers().generateBackCover(QStringLiteral("Rückseite"))).waitForFinished();
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[1].files, QStringList{*book->fileForName(tpl.fileName)});
    // When the cover is not sent, the sentence that refers to it has to be missing too, or the
    // prompt would speak of a picture the generator never received.
    EXPECT_FALSE(images.calls()[1].prompt.contains(coverrules::kCoverMatchingLine));
}

TEST_F(CoverJobsTest, EditSendsTheCurrentPictureAndFallsBackToGenerating)
{
    openAt(QStringLiteral("standard"));
    // The side has no picture yet, so there is nothing to edit and the request is an ordinary
    // generation.
    await(book->covers().editBackCover(QStringLiteral("neu"))).waitForFinished();
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, QStringLiteral("generate"));
    const QString current = *book->covers().backCoverImage();

    // With references switched off, the current picture is the only file sent and the prompt goes
    // out without additions.
    AssetEditOptions options;
    options.size = QStringLiteral("1536x1024");
    options.withReferences = false;
    await(book->covers().editBackCover(QStringLiteral("heller"), options)).waitForFinished();
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[1].files, QStringList{current});
    EXPECT_EQ(images.calls()[1].size, QStringLiteral("1536x1024"));
    EXPECT_EQ(images.calls()[1].prompt, QStringLiteral("heller"));
    const std::vector<AssetImageVersion> stored = versions(QStringLiteral("back"));
    // Editing adds a version beside the generated one, which stays in the list.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].source, QStringLiteral("edit"));
    EXPECT_EQ(book->project().backCoverImageFile, stored[0].fileName);
}

TEST_F(CoverJobsTest, KeepingTheSourceResolutionScalesTheAnswerUp)
{
    openAt(QStringLiteral("standard"));
    // The first answer fixes the source size at 64 × 32. The edit is answered at 32 × 16, and
    // preserveSourceResolution makes the stored result 64 × 32 again.
    images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(64, 32)));
    await(book->covers().generateCover(QStringLiteral("groß"))).waitForFinished();
    images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(32, 16)));
    AssetEditOptions options;
    options.preserveSourceResolution = true;
    await(book->covers().editCover(QStringLiteral("klein"), options)).waitForFinished();
    EXPECT_EQ(coverFilePixelSize(*book->covers().coverImage()), QSize(64, 32));
}

TEST_F(CoverJobsTest, CancelledJobDropsTheAnswerButCountsIt)
{
    openAt(QStringLiteral("standard"));
    const QString cover = plainCover();
    images.setHoldAll(true);
    QFuture<void> job = book->covers().generateCover(QStringLiteral("vorne"));
    drain();
    // Only the running side can be cancelled.
    book->covers().cancelBackCoverGeneration();
    // Cancelling the back side while only the front is running leaves the front job alone.
    EXPECT_TRUE(book->covers().isGeneratingCover());
    book->covers().cancelCoverGeneration();
    EXPECT_FALSE(book->covers().isGeneratingCover()) << "the side is free at once";
    // The answer arrives after the cancellation, as it can with a request already under way. The
    // job then ends without an error.
    images.releaseAll();
    await(job).waitForFinished();

    // The one version is the pasted cover; the late answer is not filed.
    EXPECT_EQ(versions(QStringLiteral("cover")).size(), 1u);
    EXPECT_EQ(*book->covers().coverImage(), cover);
    // The paste is not counted, so the 1 stands for the cancelled request, which had already been
    // sent.
    EXPECT_EQ(imageCount(), 1);
    EXPECT_TRUE(idle());
}

TEST_F(CoverJobsTest, CandidatesAreMadeOneAfterTheOther)
{
    openAt(QStringLiteral("standard"));
    const QStringList files = await(book->covers().generateCoverCandidates(QStringLiteral("Vorschlag"), 3)).result();
    ASSERT_EQ(files.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QFileInfo(files[i]).fileName(), QStringLiteral("covervar_%1.png").arg(i));
    EXPECT_EQ(images.calls().size(), 3u);
    // At no time was more than one request open, so the candidates are not sent in parallel.
    EXPECT_EQ(images.peakRunning(), 1);
    // Candidates are plain files until one is chosen; they do not show up as versions.
    EXPECT_TRUE(versions(QStringLiteral("cover")).empty());
    EXPECT_TRUE(idle());

    // Choosing one files it as a version and keeps the prompt.
    await(book->covers().setCoverFromCandidate(files[1], QStringLiteral("Vorschlag"))).waitForFinished();
    EXPECT_EQ(versions(QStringLiteral("cover")).size(), 1u);
    EXPECT_EQ(storedBook().coverPrompt, QStringLiteral("Vorschlag"));
    EXPECT_EQ(storedBook().coverStyle, QStringLiteral("Aquarell"));
}

TEST_F(CoverJobsTest, CancellingCandidatesKeepsThoseMadeBefore)
{
    openAt(QStringLiteral("standard"));
    images.setHoldAll(true);
    QFuture<QStringList> run = book->covers().generateCoverCandidates(QStringLiteral("Vorschlag"), 3);
    drain();
    // Lets the first candidate finish while all later answers stay held.
    ASSERT_TRUE(images.releaseOne());
    // Waits until the second request is held at the generator. Cancelling earlier could stop the
    // run before that request is sent, and the count of 2 below would not hold.
    while (images.heldCount() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    book->covers().cancelCoverGeneration();
    images.releaseAll();
    const QStringList files = await(run).result();
    // Only covervar_0 was complete at the time of the cancellation. The second answer is dropped,
    // and the third request is never sent.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]).fileName(), QStringLiteral("covervar_0.png"));
    EXPECT_EQ(images.calls().size(), 2u);
    EXPECT_TRUE(idle());
}

TEST_F(CoverJobsTest, SampleIsADraftThatIsCountedButNotStored)
{
    // The book is set to high on purpose: the sample is still requested at 1536x1024 in low
    // quality.
    openAt(QStringLiteral("high"));
    const QString cover = plainCover();
    const QByteArray bytes = await(book->covers().assetSample(QStringLiteral("back"), QStringLiteral("Skizze"))).result();
    EXPECT_FALSE(bytes.isEmpty());
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].size, QStringLiteral("1536x1024")); // landscape
    EXPECT_EQ(images.calls()[0].quality, QStringLiteral("low"));
    // The current cover goes along by default for the back side, though it is no style reference.
    EXPECT_EQ(images.calls()[0].files, QStringList{cover});
    EXPECT_TRUE(versions(QStringLiteral("back")).empty());
    EXPECT_EQ(storedBook().generatedImageCount, 1);
    // A sample raises the draft counter in addition to the general image counter, and both are
    // saved.
    EXPECT_EQ(storedBook().generatedDraftCount, 1);
    EXPECT_TRUE(idle());

    // The caller may turn the cover match off.
    await(book->covers().assetSample(QStringLiteral("back"), QStringLiteral("Skizze"), false)).waitForFinished();
    EXPECT_TRUE(images.calls()[1].files.isEmpty());

    // Adopting works with the bytes the sample returned. They are filed as a version marked
    // generate, and that version becomes the current back cover.
    await(book->covers().adoptAssetSample(QStringLiteral("back"), bytes, QStringLiteral("Skizze"))).waitForFinished();
    const std::vector<AssetImageVersion> stored = versions(QStringLiteral("back"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].source, QStringLiteral("generate"));
    EXPECT_EQ(book->project().backCoverImageFile, stored[0].fileName);
}
