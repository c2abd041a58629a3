/*
 * Runs restyling of a whole book against a scripted picture generator and a fake describer, and
 * checks both the requests sent and what is stored afterwards. SetUp fills storage, a test adds
 * its own data and opens the book, and the run then goes through book->sets(). A full run draws
 * the style reference, the subjects and the cover one after another, and then the pages in
 * parallel, each result feeding the new image set. Later tests draw single pieces into a variant
 * set that is already active. A batch total of 0 marks the book as idle, which a new run needs in
 * order to start.
 */
#include "book_editor_fixture.h"
#include "book_editor_test_peer.h"

#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_rules.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_restyle_rules.h"
#include "services/openai/image_describer.h"
#include "support/fake_image_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <functional>

namespace {

/// A text service that answers every description at once and records the modes asked for.
class FakeDescriber : public ImageDescriber {
public:
    // The blanks around the answer are deliberate: the expected prompts hold the text without
    // them, so the caller has to trim it.
    QFuture<QString> describeImage(const QByteArray& image, const QString& knownSubjects, BookLanguage,
                                   DescribeMode mode) const override
    {
        modes.push_back(mode);
        // Overwritten by each call, so it shows only the last list of names, whereas modes and
        // sizes grow with every description.
        subjects = knownSubjects;
        sizes.push_back(image.size());
        return QtFuture::makeReadyFuture(QStringLiteral("  Ein Hase im Wald  "));
    }
    // Mutable because describeImage is const but still has to record its calls. The list is not
    // reset between runs; a test with several runs clears it itself.
    mutable std::vector<DescribeMode> modes;
    mutable std::vector<qsizetype> sizes;
    mutable QString subjects;
};

// Written out in full instead of taken from the code under test, so a change to the wording of the
// edit prompt shows up as a failure.
const QString kEditHead = QStringLiteral("Wandle dieses Bild in einen neuen Zeichenstil um. Behalte Komposition, "
                                         "Figuren, Perspektive und Bildaufbau exakt bei; ändere ausschließlich den Stil.");
const QString kGrey = QStringLiteral("als reine Schwarz-Weiß-Zeichnung in Graustufen, ohne Farben");

/// A book of five illustrated pages (Mia linked to pages 1 and 2), an
/// unillustrated sixth page, Mia's picture, a cover and one style reference.
class RestyleTest : public BookEditorFixture {
protected:
    // Builds everything in storage and leaves the book closed, so a test can change the resolution
    // or add subjects before it calls open.
    void SetUp() override
    {
        // Points the base fixture at this generator, so the requests of the opened book are
        // recorded in images.
        imageGenerator = &images;
        std::vector<SceneDraft> drafts;
        // The second title is empty, which gives one page without a title.
        for (const QString title : {"Im Wald", "", "C", "D", "E", "Leer"})
            drafts.push_back({title, QStringLiteral("Text"), {}});
        bookId = createBook(drafts);
        const std::vector<Scene> scenes = repo.loadScenes(bookId);
        // Stops at five so that the sixth page has no picture. Runs must therefore count five
        // pages, not six.
        for (int i = 0; i < 5; ++i)
            pageFiles << showVersion(scenes[i].id).fileName;
        for (const Scene& s : scenes)
            sceneIds << s.id;
        const AssetImageVersion cover = repo.addAssetImageVersion(bookId, "cover", png(), "generate");
        Character mia = repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("Mia"), {}});
        miaId = mia.id;
        const ReferenceImage ref = repo.addReferenceImageFromBytes(bookId, "character", mia.id, png(), std::nullopt);
        // Read again after the picture was added, so the update below writes back the current row
        // and not the copy from the insert.
        mia = repo.loadCharacters(bookId)[0];
        mia.referenceImageFile = ref.fileName;
        repo.updateCharacter(mia);
        miaFile = ref.fileName;
        repo.addSceneRef(bookId, scenes[0].id, "character", miaId);
        repo.addSceneRef(bookId, scenes[1].id, "character", miaId);
        styleFile = repo.saveImageBytes(bookId, "style__one", png());
        // Loaded only once the cover and the style file exist, and stored once with both names
        // set.
        Project p = *repo.loadProject(bookId);
        p.coverImageFile = cover.fileName;
        imagerules::setStyleReferenceNames(p, {styleFile});
        repo.updateProject(p);
        coverFile = cover.fileName;
    }

    static QByteArray png() { return FakeImageGenerator::png(); }
    // Adds a version and makes it the page's shown picture. File name and active version id are
    // set together so that the page and its version agree.
    ImageVersion showVersion(const QString& sceneId)
    {
        const ImageVersion v = repo.addImageVersion(bookId, sceneId, png(), "generate");
        for (Scene s : repo.loadScenes(bookId))
            if (s.id == sceneId) {
                s.imageFile = v.fileName;
                s.activeImageVersionId = v.id;
                repo.updateScene(s);
            }
        return v;
    }
    // Changes the stored project only, so it has to run before open for the book to load the new
    // tier.
    void setResolution(const QString& tier)
    {
        Project p = *repo.loadProject(bookId);
        p.imageResolution = tier;
        repo.updateProject(p);
    }
    // Asks the opened book for its directory, so it cannot be used before open.
    QString path(const QString& name) const { return QDir(book->imagesDir()).filePath(name); }

    // Waits for the whole run and returns the new set, or nullopt when the run was refused. One
    // flag switches subjects and covers together, and the describer is passed only when
    // regenerating. The blanks around Wasserfarben are deliberate: the prompts are expected to
    // hold the trimmed word.
    std::optional<ImageSet> restyle(bool regenerate, bool keep = true, ColorMode mode = ColorMode::color,
                                    bool withSubjectsAndCovers = true,
                                    ImageResolution quality = ImageResolution::draft)
    {
        return await(book->sets().createImageSetByRestyle(mode, withSubjectsAndCovers, withSubjectsAndCovers, keep,
                                                   QStringLiteral("Aquarell"), quality, regenerate,
                                                   QStringLiteral("Aquarell"), QStringLiteral(" Wasserfarben "),
                                                   regenerate ? &describer : nullptr))
            .result();
    }
    /// Runs the event loop until the condition holds (fails after many turns instead of hanging).
    static bool pumpUntil(const std::function<bool()>& condition)
    {
        // Each turn handles events for at most about 5 ms. The condition is tested once more after
        // the loop, so success on the very last turn still counts.
        for (int i = 0; i < 100000 && !condition(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    }
    // Collects in page order over all six pages. Covers and reference pictures are kept elsewhere
    // and do not count here.
    std::vector<ImageVersion> versionsIn(const QString& setId)
    {
        std::vector<ImageVersion> out;
        for (const QString& id : sceneIds)
            for (const ImageVersion& v : repo.loadImageVersions(id))
                if (v.setId == setId)
                    out.push_back(v);
        return out;
    }

    /// An empty variant set "Skizze", made active.
    std::optional<ImageSet> switchToNewVariant()
    {
        // The last argument is the style text that later requests carry, as in "Stil: Bleistift";
        // the name Skizze does not appear in the prompt.
        const std::optional<ImageSet> set =
            await(book->sets().createImageSet(ColorMode::color, "Skizze", "skizze", "Bleistift")).result();
        if (set)
            await(book->sets().switchImageSet(set->id));
        return set;
    }

    FakeImageGenerator images;
    FakeDescriber describer;
    QString bookId, miaId, miaFile, coverFile, styleFile;
    QStringList pageFiles, sceneIds;
};

TEST_F(RestyleTest, EditModeRedrawsEveryPictureAndShowsTheNewSet)
{
    open(bookId);
    const std::optional<ImageSet> set = restyle(false);
    ASSERT_TRUE(set);

    // Style reference, Mia, cover one after another, then five pages by three workers.
    const auto& calls = images.calls();
    // One style reference, one subject, one cover and five pages: 1 + 1 + 1 + 5 = 8.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(images.peakRunning(), 3);
    const QString prompt = kEditHead + QStringLiteral("\nStil: Wasserfarben");
    // Quality and size are taken from the book's own draft context, so the test checks that the
    // run uses that tier without fixing the values here.
    const ImageJobContext draft = BookEditorTestPeer::jobContextFor(*book, ImageResolution::draft);
    for (const auto& call : calls) {
        EXPECT_EQ(call.kind, "edit");
        EXPECT_EQ(call.prompt, prompt);
        EXPECT_EQ(call.quality, *draft.quality);
        EXPECT_EQ(call.size, *draft.size);
        EXPECT_TRUE(call.lossy);
    }
    // The first three requests run one at a time, so their positions are fixed. From index 3 on
    // three workers share the pages, and the order among them is not assumed.
    EXPECT_EQ(calls[0].files, QStringList{path(styleFile)});
    EXPECT_EQ(calls[1].files, QStringList{path(miaFile)});
    EXPECT_EQ(calls[2].files, QStringList{path(coverFile)});
    // Pages linked to Mia also get her restyled picture.
    const QString restyledMia = book->sets().restyledFiles().at(1);
    EXPECT_EQ(book->sets().restyledFileGroups().value(restyledMia), "Archiv-Objekte");
    int withMia = 0;
    for (size_t i = 3; i < calls.size(); ++i) {
        EXPECT_TRUE(pageFiles.contains(QFileInfo(calls[i].files.first()).fileName()));
        // The page's own picture comes first and the subject pictures follow. Mia's must be the
        // restyled file, which is why she is drawn before the pages. SetUp links her to two pages,
        // hence the count of 2 below.
        if (calls[i].files.size() == 2 && calls[i].files[1] == path(restyledMia))
            ++withMia;
    }
    EXPECT_EQ(withMia, 2);

    // The summary has its own order: subjects come first in the text although the style reference
    // is drawn first.
    EXPECT_EQ(book->sets().lastRestyleSummary(), "Referenzen 1/1, Stil-Ref. 1/1, Cover 1/1, Seiten 5/5");
    EXPECT_EQ(book->sets().restyledFiles().size(), 8);
    EXPECT_EQ(book->sets().restyledFileGroups().value(book->sets().restyledFiles().first()), "Stil-Referenz");
    EXPECT_EQ(book->sets().activeImageSetId(), set->id);
    EXPECT_EQ(versionsIn(set->id).size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(book->scenes()[i].imageFile, pageFiles[i]);
    // The set and the book must name the same new style picture; the original is no longer in
    // either list.
    EXPECT_EQ(imagerules::decodeFileList(set->styleRefFiles), QStringList{book->sets().restyledFiles().first()});
    EXPECT_EQ(book->references().styleReferenceFileNames(), QStringList{book->sets().restyledFiles().first()});
    EXPECT_NE(book->project().coverImageFile, coverFile);
    EXPECT_EQ(book->characters()[0].referenceImageFile, restyledMia);
    // Idle again; every request counted under the run's tier.
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);
    EXPECT_FALSE(book->sets().restyleResolution());
    EXPECT_EQ(book->sets().restyleStatus(), "");
    // Eight requests at draft quality give a draft count of 8, although the book may be set to
    // another tier.
    EXPECT_EQ(repo.loadProject(bookId)->generatedDraftCount, 8);
}

TEST_F(RestyleTest, RegenerateModeDescribesAndDrawsAnew)
{
    struct Case {
        bool keep;
        DescribeMode styleMode, subjectMode;
        QString lastLine;
    };
    // With the arrangement kept, style reference and cover are described with content, Mia and the
    // pages with contentDetailed. When it may change, contentLoose is used for all of them. The
    // last prompt line follows the same choice.
    const Case cases[] = {
        {true, DescribeMode::content, DescribeMode::contentDetailed,
         "Behalte die beschriebene Anordnung und Bildkomposition bei."},
        {false, DescribeMode::contentLoose, DescribeMode::contentLoose,
         "Die Anordnung darf im neuen Stil frei gestaltet werden; der Inhalt bleibt gleich."},
    };
    open(bookId);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        // Recorded requests pile up over both rounds, so this marks where the round begins: 0 in
        // the first, 8 in the second. The second round also starts with the first round's set
        // active and must still send eight.
        const size_t before = images.calls().size();
        describer.modes.clear();
        const std::optional<ImageSet> set = restyle(true, c.keep);
        ASSERT_TRUE(set);
        const std::vector calls(images.calls().begin() + before, images.calls().end());
        ASSERT_EQ(calls.size(), 8u);
        const QString prompt = QStringLiteral("Erzeuge ein neues Kinderbuch-Bild mit folgendem Inhalt:\nEin Hase im "
                                              "Wald\nZeichenstil: Wasserfarben\n") +
                               c.lastLine;
        for (const auto& call : calls)
            EXPECT_EQ(call.prompt, prompt);
        // Without references nothing is sent but the prompt; the source itself never.
        EXPECT_EQ(calls[0].kind, "generate");
        EXPECT_EQ(calls[1].kind, "generate");
        EXPECT_EQ(calls[2].kind, "generate");
        int edits = 0;
        // Only the two pages linked to Mia send a file, and it is her picture, not the old page. A
        // request with a file counts as an edit, one without as a generate.
        for (size_t i = 3; i < calls.size(); ++i)
            if (calls[i].kind == "edit") {
                ++edits;
                EXPECT_EQ(calls[i].files.size(), 1);
                EXPECT_TRUE(calls[i].files[0].contains("ref__"));
            }
        EXPECT_EQ(edits, 2);
        ASSERT_EQ(describer.modes.size(), 8u);
        // Descriptions arrive in drawing order: style reference, Mia, cover, first page. The cover
        // shares the style reference's mode, and the pages share Mia's.
        EXPECT_EQ(describer.modes[0], c.styleMode);
        EXPECT_EQ(describer.modes[1], c.subjectMode);
        EXPECT_EQ(describer.modes[2], c.styleMode);
        EXPECT_EQ(describer.modes[3], c.subjectMode);
        EXPECT_EQ(describer.subjects, "Mia");
        EXPECT_EQ(book->sets().activeImageSetId(), set->id);
        // Stored under "regenerate".
        for (const ImageVersion& v : versionsIn(set->id))
            EXPECT_EQ(v.prompt, "regenerate");
    }
}

TEST_F(RestyleTest, BlackAndWhiteSetAddsTheGreyScaleLineToEveryPrompt)
{
    open(bookId);
    // The edit run fills requests 0 to 7 and the regenerate run 8 to 15, which the two loops below
    // rely on.
    ASSERT_TRUE(restyle(false, true, ColorMode::blackWhite));
    ASSERT_TRUE(restyle(true, true, ColorMode::blackWhite));
    ASSERT_EQ(images.calls().size(), 16u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(images.calls()[i].prompt, kEditHead + "\nStil: Wasserfarben\n" + kGrey);
    // Here the grey line sits between the style line and the closing line about the arrangement;
    // in the edit prompt it comes last.
    for (size_t i = 8; i < 16; ++i)
        EXPECT_TRUE(images.calls()[i].prompt.contains("\nZeichenstil: Wasserfarben\n" + kGrey + "\nBehalte"));
}

TEST_F(RestyleTest, CancelAfterTheStyleReferencesStillSummarisesAndSwitches)
{
    open(bookId);
    // The first request is held back, so the run stops in the middle of the style reference and
    // its state can be looked at.
    images.script(FakeImageGenerator::Outcome::held());
    // Not awaited yet: the held answer is released further down, and waiting here would block the
    // test.
    auto run = book->sets().createImageSetByRestyle(ColorMode::color, true, true, true, QStringLiteral("Aquarell"),
                                             ImageResolution::standard, false, QStringLiteral("Aquarell"),
                                             QString(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return images.heldCount() == 1; }));
    // The total covers the whole run from the start, though only one request has been sent: 1 + 1
    // + 1 + 5 = 8.
    EXPECT_EQ(book->imageJobs().batchTotal(), 8);
    EXPECT_EQ(book->sets().restyleStatus(), "Stil-Referenz");
    EXPECT_EQ(book->sets().restyleStage(), "wird in den neuen Stil übertragen (Standard, Bild-KI) …");
    // The run's tier is shown, never sent with other jobs' requests.
    EXPECT_EQ(book->sets().restyleResolution(), ImageResolution::standard);
    EXPECT_EQ(book->sets().restyleStyleLabel(), "Aquarell");
    // Cancel has to come before the release. The other way round, the answer could let the run
    // start its next request before it sees the cancellation.
    BookEditorTestPeer::requestCancel(*book);
    images.releaseAll();
    const std::optional<ImageSet> set = await(run).result();
    ASSERT_TRUE(set);
    // The request already sent is kept; nothing after it started.
    EXPECT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(book->sets().lastRestyleSummary(), "Referenzen 0/1, Stil-Ref. 1/1, Cover 0/1, Seiten 0/5");
    EXPECT_EQ(book->sets().activeImageSetId(), set->id);
    EXPECT_TRUE(versionsIn(set->id).empty());
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);
    // A cancelled run is not a failed one, so no batch error may be left behind.
    EXPECT_FALSE(book->imageJobs().takeLastBatchError());
}

TEST_F(RestyleTest, FailedItemIsSkippedAndLeftAsTheBatchError)
{
    open(bookId);
    // Outcomes are used in the order they are scripted: the style reference succeeds and the next
    // request, Mia, fails. The requests after that get the normal answer, so the cover and all
    // five pages are still drawn.
    images.script(FakeImageGenerator::Outcome::image(png()));
    images.script(FakeImageGenerator::Outcome::failed("kaputt"));
    const std::optional<ImageSet> set = restyle(false);
    ASSERT_TRUE(set);
    EXPECT_EQ(book->sets().lastRestyleSummary(), "Referenzen 0/1, Stil-Ref. 1/1, Cover 1/1, Seiten 5/5");
    EXPECT_TRUE(book->imageJobs().takeLastBatchError());
    EXPECT_EQ(book->sets().activeImageSetId(), set->id);
}

TEST_F(RestyleTest, RefusalsStartNothing)
{
    open(bookId);
    // Regenerating needs a describer; without one the call is refused before a set is created.
    EXPECT_FALSE(await(book->sets().createImageSetByRestyle(ColorMode::color, true, true, true, "X",
                                                     ImageResolution::standard, true, "X", "", nullptr))
                     .result());
    // Pretends that a batch of two is running. The full run, the missing pages and the test image
    // must each refuse while it lasts.
    BookEditorTestPeer::setBatch(*book, 2, false);
    EXPECT_FALSE(restyle(false));
    EXPECT_EQ(await(book->sets().restyleMissingScenesInActiveSet()).result(), 0);
    EXPECT_FALSE(await(book->sets().restyleTestImage(ColorMode::color, false, true, ImageResolution::draft, false, "", nullptr))
                     .result());
    // Cleared again so that the lock is the only reason left for the next refusal.
    BookEditorTestPeer::setBatch(*book, 0, false);
    lock();
    EXPECT_FALSE(restyle(false));
    EXPECT_TRUE(images.calls().empty());
    // A refusal must come before anything is stored, so there is not even an empty set.
    EXPECT_TRUE(book->sets().imageSets().empty());
}

TEST_F(RestyleTest, HighResolutionBookStoresLosslessPicturesScaledForPrint)
{
    setResolution("high");
    open(bookId);
    // Without subjects and covers only the style reference and the five pages remain, 1 + 5 = 6
    // requests, and the summary shows 0/0 for the parts left out.
    const std::optional<ImageSet> set = restyle(false, true, ColorMode::color, false);
    ASSERT_TRUE(set);
    ASSERT_EQ(images.calls().size(), 6u);
    for (const auto& call : images.calls())
        EXPECT_FALSE(call.lossy);
    EXPECT_EQ(book->sets().lastRestyleSummary(), "Referenzen 0/0, Stil-Ref. 1/1, Cover 0/0, Seiten 5/5");
    for (const QString& name : book->sets().restyledFiles()) {
        // Lossless answers are stored as PNG. The width grows from 8 to 32 pixels, a factor of 4.
        EXPECT_TRUE(name.endsWith(".png")) << name.toStdString();
        // The 8-px answer enlarged for the page, by the upscaler's largest factor.
        EXPECT_EQ(QImage(path(name)).width(), 32);
    }
}

TEST_F(RestyleTest, MissingPagesComeOneByOneFromTheStandardSet)
{
    open(bookId);
    const std::optional<ImageSet> variant = switchToNewVariant();
    ASSERT_TRUE(variant);
    // The new variant has no pictures yet, so page 1 shows none. The old picture still exists in
    // the standard set and serves as the source.
    ASSERT_FALSE(book->scenes()[0].imageFile);

    // Returns the number of pages drawn. The sixth page has no picture in the standard set either,
    // so the answer is 5.
    EXPECT_EQ(await(book->sets().restyleMissingScenesInActiveSet()).result(), 5);
    ASSERT_EQ(images.calls().size(), 5u);
    // With one request at a time the calls come in page order, so call i can be compared directly
    // with page i.
    EXPECT_EQ(images.peakRunning(), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(images.calls()[i].prompt, kEditHead + "\nStil: Bleistift");
        EXPECT_EQ(images.calls()[i].files.first(), path(pageFiles[i]));
    }
    EXPECT_EQ(versionsIn(variant->id).size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(book->scenes()[i].imageFile);
    // A page without a source stays empty; it is neither drawn nor treated as a failure.
    EXPECT_FALSE(book->scenes()[5].imageFile);
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);
    // All there now: nothing more to draw.
    EXPECT_EQ(await(book->sets().restyleMissingScenesInActiveSet()).result(), 0);
    EXPECT_EQ(images.calls().size(), 5u);
    // The standard set refuses.
    for (const ImageSet& s : book->sets().imageSets())
        if (BookImageSetsController::isStandardSet(s))
            await(book->sets().switchImageSet(s.id));
    EXPECT_EQ(await(book->sets().restyleMissingScenesInActiveSet()).result(), 0);
}

TEST_F(RestyleTest, TestImageIsCountedButNothingIsStored)
{
    open(bookId);
    const int versionsBefore = int(versionsIn(QString()).size());
    const std::optional<QByteArray> bytes = await(book->sets().restyleTestImage(ColorMode::blackWhite, true, true,
                                                                         ImageResolution::draft, true, "Kreide",
                                                                         &describer))
                                                .result();
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->isEmpty());
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, "generate");
    EXPECT_TRUE(images.calls()[0].prompt.endsWith(kGrey + "\nBehalte die beschriebene Anordnung und Bildkomposition bei."));
    EXPECT_EQ(describer.modes, std::vector{DescribeMode::contentDetailed});
    // A paid request: counted like every other.
    EXPECT_EQ(repo.loadProject(bookId)->generatedImageCount, 1);
    EXPECT_EQ(repo.loadProject(bookId)->generatedDraftCount, 1);
    // The bytes are only handed back: no set, page version or style version may appear in storage.
    EXPECT_TRUE(repo.loadImageSets(bookId).empty());
    EXPECT_EQ(int(versionsIn(QString()).size()), versionsBefore);
    EXPECT_EQ(repo.loadAssetImageVersions(bookId, "style").size(), 0u);
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);

    // Without a style reference the cover is drawn; a failure gives none.
    await(book->references().removeStyleReference(styleFile));
    // Scripted only now, after the first request has had its normal answer, so it applies to the
    // second test image.
    images.script(FakeImageGenerator::Outcome::failed("nein"));
    EXPECT_FALSE(await(book->sets().restyleTestImage(ColorMode::color, true, true, ImageResolution::draft, false, "", nullptr))
                     .result());
    // The failed request is still recorded, which is how the chosen source can be checked.
    EXPECT_EQ(images.calls().back().files, QStringList{path(coverFile)});
    // Unlike an item that fails in a full run, a failed test image leaves no batch error; the
    // caller sees only the missing result.
    EXPECT_FALSE(book->imageJobs().takeLastBatchError());
}

TEST_F(RestyleTest, StyleReferencesForTheActiveSetReplaceItsListAndTheBooks)
{
    open(bookId);
    const std::optional<ImageSet> variant = switchToNewVariant();
    ASSERT_TRUE(variant);
    // Returns the number of style references drawn. The new picture is described loosely and drawn
    // from text alone, so the request is a generate.
    EXPECT_EQ(await(book->sets().restyleStyleRefsForActiveSet(&describer)).result(), 1);
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, "generate");
    EXPECT_EQ(describer.modes, std::vector{DescribeMode::contentLoose});
    // The book's list must be the set's new list, with the old style file gone from it.
    const QStringList made = book->references().styleReferenceFileNames();
    ASSERT_EQ(made.size(), 1);
    EXPECT_NE(made.first(), styleFile);
    EXPECT_EQ(imagerules::decodeFileList(book->sets().activeImageSet()->styleRefFiles), made);
    // Has its own now: only with force again.
    EXPECT_EQ(await(book->sets().restyleStyleRefsForActiveSet(&describer)).result(), 0);
    // The last argument forces a redraw even though the set already has its own style reference.
    EXPECT_EQ(await(book->sets().restyleStyleRefsForActiveSet(&describer, true)).result(), 1);
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);
}

TEST_F(RestyleTest, SubjectPictureFromAnotherSetRedrawnOrTakenOver)
{
    open(bookId);
    const std::optional<ImageSet> variant = switchToNewVariant();
    ASSERT_TRUE(variant);
    // Mia's only picture at this point, stored without a set, so it does not belong to the active
    // variant.
    const ReferenceImage original = repo.loadReferenceImages(miaId).front();

    // Describes the original, draws it anew and makes the result Mia's main picture, in the loaded
    // book and in storage.
    EXPECT_TRUE(await(book->sets().restyleReferenceIntoActiveSet("character", miaId, original, &describer)).result());
    EXPECT_EQ(describer.modes, std::vector{DescribeMode::contentDetailed});
    const QString redrawn = *book->characters()[0].referenceImageFile;
    EXPECT_NE(redrawn, miaFile);
    EXPECT_EQ(repo.loadCharacters(bookId)[0].referenceImageFile, redrawn);
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);

    // Takes the picture over without a request, so the call count below stays at the 1 from the
    // redraw. It still becomes Mia's main picture in place of the redrawn one.
    await(book->sets().adoptReferenceIntoActiveSet("character", miaId, original));
    const QString adopted = *book->characters()[0].referenceImageFile;
    EXPECT_NE(adopted, redrawn);
    // Starts as false so that a missing row fails the test too. The adopted row must belong to the
    // variant and not be primary, although it is the picture shown.
    bool inSet = false;
    for (const ReferenceImage& r : repo.loadReferenceImages(miaId))
        if (r.fileName == adopted)
            inSet = r.setId == variant->id && !r.isPrimary;
    EXPECT_TRUE(inSet);
    EXPECT_EQ(images.calls().size(), 1u);
}

TEST(RestyleRules, LabelsAndStatuses)
{
    using namespace restylerules;
    // A name made only of blanks counts as no name; page titles below are treated the same way.
    EXPECT_EQ(subjectLabel("character", " "), "Figur: (ohne Name)");
    EXPECT_EQ(subjectLabel("element", "Ball"), "Gegenstand: Ball");
    EXPECT_EQ(subjectLabel("place", "Wald"), "Ort: Wald");
    EXPECT_EQ(pageStatus("4", "  "), "Seite 4");
    EXPECT_EQ(pageStatus("4", "Im Wald"), "Seite 4: Im Wald");
    // A single style reference gets no number. With several the position is shown, and the total
    // is added only when the flag is true: 2 of 3 without it gives "Stil-Referenz 2", 3 of 3 with
    // it gives "Stil-Referenz 3 von 3".
    EXPECT_EQ(styleRefStatus(1, 1, true), "Stil-Referenz");
    EXPECT_EQ(styleRefStatus(2, 3, false), "Stil-Referenz 2");
    EXPECT_EQ(styleRefStatus(3, 3, true), "Stil-Referenz 3 von 3");
}

} // namespace

namespace {

TEST_F(RestyleTest, PageGetsAtMostFourRestyledSubjectsCharactersFirst)
{
    const QString page = repo.loadScenes(bookId)[0].id;
    // Stores a picture for the subject and links the subject to page 1. The caller still has to
    // put the returned name into the subject's own row, as that is not done here.
    auto withPicture = [&](const QString& kind, const QString& id) {
        const ReferenceImage ref = repo.addReferenceImageFromBytes(bookId, kind, id, png(), std::nullopt);
        repo.addSceneRef(bookId, page, kind, id);
        return ref.fileName;
    };
    for (const QString name : {"Tom", "Ida"}) {
        Character c = repo.insertCharacter(bookId, CharacterDraft{name, {}});
        c.referenceImageFile = withPicture("character", c.id);
        repo.updateCharacter(c);
    }
    // With Mia, Tom and Ida this makes six subjects on page 1, two more than a page may send.
    for (const auto& [kind, name] : {std::pair{EntityKind::place, "Wald"}, std::pair{EntityKind::place, "See"},
                                     std::pair{EntityKind::element, "Ball"}}) {
        StoryEntity e = repo.insertEntity(bookId, kind, QString(), name);
        e.referenceImageFile = withPicture(enumName(kind), e.id);
        repo.updateEntity(e);
    }
    open(bookId);
    ASSERT_TRUE(restyle(false));
    // One style reference, six subjects, one cover and five pages. All six subjects are redrawn;
    // the limit of four applies only to what a page request carries.
    ASSERT_EQ(images.calls().size(), 1u + 6u + 1u + 5u);
    QStringList expectedOwners;
    for (const Character& c : book->characters())
        expectedOwners << c.id;
    // The three characters leave one free place, which goes to the book's first place. The second
    // place and the ball are left out.
    expectedOwners << book->places().front().id;
    for (const auto& call : images.calls()) {
        // The pages are drawn in parallel, so the request for page 1 is found by its source file,
        // not by its index.
        if (call.files.first() != path(pageFiles[0]))
            continue;
        // The page's own picture and four subjects make five files. The subjects have to follow in
        // the expected order, starting at index 1.
        ASSERT_EQ(call.files.size(), 5);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(QFileInfo(call.files[i + 1]).fileName().startsWith("ref__" + expectedOwners[i] + "__"))
                << i;
        // The request was found and checked. Reaching the end of the loop means page 1 was not
        // drawn, which is reported as a failure below.
        return;
    }
    ADD_FAILURE() << "page 1 was not drawn";
}

TEST_F(RestyleTest, EscapingErrorEndsTheRunWithoutSummaryOrSwitch)
{
    // Storing the set succeeds while its style list is empty and fails once a style reference is
    // entered. The error therefore comes after exactly one request, in the middle of the run.
    repo.failImageSetWhen = [](const ImageSet& set) {
        return set.styleLabel == "Aquarell" && !set.styleRefFiles.isEmpty();
    };
    open(bookId);
    const auto run = book->sets().createImageSetByRestyle(ColorMode::color, true, true, true, "Aquarell",
                                                   ImageResolution::draft, false, "Aquarell", "", nullptr);
    await(run);
    // The error may show up as a cancelled future or as a recorded failure; either one counts as
    // the run having ended.
    EXPECT_TRUE(run.isCanceled() || bookeditor::failureOf(run));
    EXPECT_FALSE(book->sets().lastRestyleSummary());
    EXPECT_EQ(images.calls().size(), 1u);
    // The half-finished set may remain in the list, but it must not have become the active one.
    for (const ImageSet& s : book->sets().imageSets())
        if (s.styleLabel == "Aquarell")
            EXPECT_NE(book->sets().activeImageSetId(), s.id);
    // Idle again: another restyle may start.
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);
    EXPECT_FALSE(book->sets().restyleResolution());
    // With the failure switched off the same call has to succeed, which shows that the aborted run
    // left no state behind that blocks a new one.
    repo.failImageSetWhen = {};
    EXPECT_TRUE(restyle(false));
}

} // namespace
