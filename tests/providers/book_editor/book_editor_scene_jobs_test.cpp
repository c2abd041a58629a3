/*
 * Runs a book's image jobs against a scriptable fake image service and checks both ends: the
 * request that went out (files, prompt, size, quality, mask) and what the repository keeps
 * afterwards (image versions, scene rows, the book's counters). To look at a job halfway, a test
 * holds the service's answers, waits until the expected number of requests is held, checks or
 * changes the book, and then releases them. Requests are recorded in the order they were sent,
 * which is how the order of a batch is proved. Results are mostly read back from the repository,
 * so a change that stayed in memory does not pass.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/reference_selection.h"
#include "providers/book_editor/scene_image_jobs.h"
#include "services/prompts/prompt_builder.h"
#include "support/fake_image_generator.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QThread>
#include <functional>

/// A book whose image requests go to the scriptable fake image service.
class BookEditorSceneJobsTest : public BookEditorFixture {
protected:
    /// Opens a book of the given scene texts; `style` names a style reference file,
    /// `resolution` the book's resolution.
    void openWith(int sceneCount, bool withStyleReference, const QString& resolution = QStringLiteral("standard"))
    {
        // The numbered texts matter: sceneOf() finds the scene of a request by looking for
        // "Szenentext" and its number in the prompt.
        std::vector<SceneDraft> drafts;
        for (int i = 0; i < sceneCount; ++i)
            drafts.push_back({QStringLiteral("S%1").arg(i), QStringLiteral("Szenentext %1").arg(i), {}});
        const QString id = createBook(drafts);
        // The row is changed before the book is loaded, because the book works on the project it
        // read at load time.
        Project row = *repo.loadProject(id);
        row.imageResolution = resolution;
        // With a reference named, a batch starts three requests at once; without one its first
        // scene runs alone and its picture becomes the reference.
        if (withStyleReference)
            row.styleReferenceFile = QStringLiteral("stil.png");
        repo.updateProject(row);
        book = await(BookEditorProvider::load(repo, executor, &images, &prompts, id, {}, &timers)).result();
        // The connection belongs to the book and ends with it, so a test that opens several books
        // counts the current one.
        QObject::connect(book.get(), &BookEditorProvider::changed, [this] { ++notifications; });
    }

    /// Gives the scene a current picture of that size.
    void giveImage(const QString& scene, int width, int height)
    {
        // This adds an image version of source "paste", so a scene prepared here starts with one
        // version before any job runs.
        await(book->sceneImages().setSceneImageFromBytes(scene, FakeImageGenerator::png(width, height), QStringLiteral("paste")))
            .waitForFinished();
    }

    /// Turns the event loop until the condition holds (the repository worker
    /// answers on it); a generous guard instead of hanging on a fault.
    template <class Pred>
    void pumpUntil(Pred pred)
    {
        // Thirty seconds is a limit for a broken run; a passing one leaves the loop as soon as the
        // condition holds.
        QDeadlineTimer guard(30000);
        while (!pred() && !guard.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        // The condition is asked once more, so one that came true just as the guard ran out still
        // passes. A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(pred());
    }

    // Both readers go to the repository and not to the book, so what they return has really been
    // stored.
    std::vector<ImageVersion> versions(const QString& scene) { return repo.loadImageVersions(scene); }
    Project storedBook() { return *repo.loadProject(book->project().id); }
    /// The number of the scene whose text a request prompt names.
    static int sceneOf(const FakeImageGenerator::Call& call)
    {
        // Knows the texts 0 to 9, enough for the books opened here; a prompt naming none of them
        // gives -1, which matches no scene.
        for (int i = 9; i >= 0; --i)
            if (call.prompt.contains(QStringLiteral("Szenentext %1").arg(i)))
                return i;
        return -1;
    }

    FakeImageGenerator images;
    PromptBuilder prompts;
};

// With no picture and no reference there is no file to send, so the request is a "generate". The
// one answer must then show up in four places: the version, the scene row, the book's style
// reference and its counter.
TEST_F(BookEditorSceneJobsTest, APlainSceneIsAGenerationAndTheFirstPictureBecomesTheStyleReference)
{
    openWith(2, false);
    const QString a = sceneId(0);
    await(book->imageJobs().generateSceneImage(a, QStringLiteral("Ein Fuchs"))).waitForFinished();

    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, QStringLiteral("generate"));
    EXPECT_EQ(images.calls()[0].prompt, QStringLiteral("Ein Fuchs"));
    EXPECT_EQ(images.calls()[0].size, imageSizeString(book->sceneAspect(book->scenes()[0]), ImageResolution::standard));
    EXPECT_TRUE(images.calls()[0].lossy);
    const std::vector<ImageVersion> stored = versions(a);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].source, QStringLiteral("generate"));
    EXPECT_EQ(stored[0].prompt, QStringLiteral("Ein Fuchs"));
    EXPECT_EQ(stored[0].setId, book->project().activeImageSetId);
    // The local vector hides the fixture's stored(), hence the explicit this.
    EXPECT_EQ(this->stored(a).imageFile, stored[0].fileName);
    EXPECT_EQ(this->stored(a).activeImageVersionId, stored[0].id);
    EXPECT_EQ(this->stored(a).lastImagePrompt, QStringLiteral("Ein Fuchs"));
    EXPECT_EQ(storedBook().styleReferenceFile, stored[0].fileName);
    EXPECT_EQ(storedBook().generatedImageCount, 1);
    EXPECT_FALSE(book->imageJobs().isGeneratingScene(a));

    // A second picture keeps the first one as style reference.
    await(book->imageJobs().generateSceneImage(sceneId(1), QStringLiteral("Ein Hase"))).waitForFinished();
    EXPECT_EQ(storedBook().styleReferenceFile, stored[0].fileName);
}

TEST_F(BookEditorSceneJobsTest, TheContentTemplateGoesFirstAndItsLineNeverReachesTheStoredPrompt)
{
    openWith(1, false);
    const QString a = sceneId(0);
    giveImage(a, 16, 16);
    const ImageVersion templ = versions(a).at(0);
    await(book->sceneImages().setSceneContentTemplate(a, templ)).waitForFinished();

    await(book->imageJobs().generateSceneImage(a, QStringLiteral("Ein Fuchs"))).waitForFinished();
    ASSERT_EQ(images.calls().size(), 1u);
    const FakeImageGenerator::Call& call = images.calls()[0];
    // A file goes along, which makes the request an "edit" although the scene is being generated.
    EXPECT_EQ(call.kind, QStringLiteral("edit"));
    ASSERT_FALSE(call.files.isEmpty());
    EXPECT_EQ(call.files.first(), *book->fileForName(templ.fileName));
    // The line about the template is added after a blank line for the service alone. If it were
    // stored with the prompt, it would come back as part of the user's text the next time.
    EXPECT_EQ(call.prompt, QStringLiteral("Ein Fuchs\n\n") + refselection::contentTemplateLine());
    EXPECT_EQ(versions(a).back().prompt, QStringLiteral("Ein Fuchs"));
    EXPECT_EQ(stored(a).lastImagePrompt, QStringLiteral("Ein Fuchs"));
}

TEST_F(BookEditorSceneJobsTest, OneJobPerSceneSharedByGenerationAndEdits)
{
    openWith(2, true);
    const QString a = sceneId(0);
    giveImage(a, 16, 16);
    images.setHoldAll(true);
    // Preparing the picture may have notified already, so the count starts afresh before the job.
    notifications = 0;
    QFuture<void> first = book->imageJobs().generateSceneImage(a, QStringLiteral("Eins"));
    EXPECT_TRUE(book->imageJobs().isGeneratingScene(a));
    EXPECT_GE(notifications, 1);
    QFuture<void> second = book->imageJobs().generateSceneImage(a, QStringLiteral("Zwei"));
    QFuture<void> edit = book->imageJobs().editSceneImage(a, QStringLiteral("Drei"));
    QFuture<void> draft = book->imageJobs().redrawSceneAsDraft(a, false);
    // Each refused call returns a finished future at once, without a request and without an error,
    // so a caller may wait for it like for a real job.
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(edit.isFinished());
    EXPECT_TRUE(draft.isFinished());
    // Another scene runs beside it.
    QFuture<void> other = book->imageJobs().generateSceneImage(sceneId(1), QStringLiteral("Vier"));
    pumpUntil([&] { return images.calls().size() == 2; });
    images.releaseAll();
    await(first).waitForFinished();
    await(other).waitForFinished();
    EXPECT_EQ(images.calls().size(), 2u);
    // The pasted picture and the result of "Eins"; the three refused calls added nothing.
    EXPECT_EQ(versions(a).size(), 2u);
    EXPECT_FALSE(book->imageJobs().isGeneratingScene(a));
}

TEST_F(BookEditorSceneJobsTest, ACancelledJobIsCountedButStoresNothing)
{
    openWith(1, true);
    const QString a = sceneId(0);
    giveImage(a, 16, 16);
    const std::optional<QString> before = stored(a).imageFile;
    images.setHoldAll(true);
    QFuture<void> job = book->imageJobs().generateSceneImage(a, QStringLiteral("Eins"));
    // Cancelling has to meet a request that is already out. It cannot be recalled, so its answer
    // still counts as a generated picture but is thrown away.
    pumpUntil([&] { return images.heldCount() == 1; });
    notifications = 0;
    book->imageJobs().cancelSceneGeneration(a);
    EXPECT_EQ(notifications, 1);
    book->imageJobs().cancelSceneGeneration(sceneId(0) + QStringLiteral("x")); // not generating: nothing
    EXPECT_EQ(notifications, 1);
    images.releaseAll();
    await(job).waitForFinished();
    drain();
    EXPECT_EQ(storedBook().generatedImageCount, 1);
    // The one version is the pasted picture, and the scene still shows it.
    EXPECT_EQ(versions(a).size(), 1u);
    EXPECT_EQ(stored(a).imageFile, before);
    EXPECT_FALSE(book->imageJobs().isGeneratingScene(a));
}

TEST_F(BookEditorSceneJobsTest, AFailedJobFreesTheSceneAndPassesTheErrorOn)
{
    openWith(1, true);
    const QString a = sceneId(0);
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Abgelehnt")));
    // The future carries the service's error to the caller. The scene must be freed on this path
    // too, since a scene marked as busy refuses every further job.
    QFuture<void> job = await(book->imageJobs().generateSceneImage(a, QStringLiteral("Eins")));
    EXPECT_THROW(job.waitForFinished(), OpenAiException);
    EXPECT_FALSE(book->imageJobs().isGeneratingScene(a));
    EXPECT_TRUE(versions(a).empty());
    EXPECT_FALSE(stored(a).imageFile.has_value());
}

TEST_F(BookEditorSceneJobsTest, SevenScenesRunThreeAtATimeStartedInOrder)
{
    openWith(7, true);
    images.setHoldAll(true);
    // A QSet has no order of its own, so the order checked below can only come from the book's
    // scene list.
    QSet<QString> all;
    for (int i = 0; i < 7; ++i)
        all << sceneId(i);
    QFuture<int> batch = book->imageJobs().generateImagesForScenes(all);
    // Three held requests mean the batch has filled its slots; the other four scenes have to wait
    // for an answer.
    pumpUntil([&] { return images.heldCount() == 3; });
    EXPECT_EQ(book->imageJobs().batchTotal(), 7);
    EXPECT_EQ(book->imageJobs().batchDone(), 0);
    // Another batch is refused while this one runs.
    EXPECT_EQ(await(book->imageJobs().generateMissingSceneImages()).result(), 0);
    // Each released answer frees a slot for the next scene. The loop ends when the seventh request
    // has been sent and none is held any more.
    while (images.calls().size() < 7 || images.heldCount() > 0) {
        images.releaseOne();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        drain();
    }
    EXPECT_EQ(await(batch).result(), 7);
    // The peak proves the limit over the whole run, not just at the start.
    EXPECT_EQ(images.peakRunning(), 3);
    ASSERT_EQ(images.calls().size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(sceneOf(images.calls()[i]), i);
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);
    EXPECT_EQ(book->imageJobs().batchDone(), 0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(stored(sceneId(i)).imageFile.has_value());
        // Jobs running side by side must not mix up their prompts: each scene's version and row
        // have to name the same one.
        EXPECT_EQ(versions(sceneId(i)).at(0).prompt, stored(sceneId(i)).lastImagePrompt);
    }
    EXPECT_EQ(storedBook().generatedImageCount, 7);
}

TEST_F(BookEditorSceneJobsTest, RegeneratingAllInStyleDrawsTheScenesWithTextOrIdeaInOrder)
{
    // Scene B has blanks for both text and idea and is passed over, while C has no text but is
    // drawn from its idea. That leaves three of the four scenes.
    const QString id = createBook({{QStringLiteral("A"), QStringLiteral("Szenentext 0"), {}},
                                   {QStringLiteral("B"), QStringLiteral("   "), QStringLiteral(" ")},
                                   {QStringLiteral("C"), {}, QStringLiteral("Bildidee Leuchtturm")},
                                   {QStringLiteral("D"), QStringLiteral("Szenentext 3"), {}}});
    Project row = *repo.loadProject(id);
    row.styleReferenceFile = QStringLiteral("stil.png");
    repo.updateProject(row);
    book = await(BookEditorProvider::load(repo, executor, &images, &prompts, id, {}, &timers)).result();

    QFuture<int> batch = book->sets().regenerateAllInStyle();
    pumpUntil([&] { return batch.isFinished(); });
    EXPECT_EQ(batch.result(), 3);
    // Request 1 belongs to C, not B: a skipped scene takes no place in the order.
    ASSERT_EQ(images.calls().size(), 3u);
    EXPECT_TRUE(images.calls()[0].prompt.contains(QStringLiteral("Szenentext 0")));
    EXPECT_TRUE(images.calls()[1].prompt.contains(QStringLiteral("Leuchtturm")));
    EXPECT_TRUE(images.calls()[2].prompt.contains(QStringLiteral("Szenentext 3")));
    EXPECT_FALSE(book->scenes().at(1).imageFile.has_value());
}

TEST_F(BookEditorSceneJobsTest, WithoutAStyleReferenceTheFirstSceneRunsAlone)
{
    openWith(5, false);
    images.setHoldAll(true);
    QFuture<int> batch = book->imageJobs().generateMissingSceneImages();
    pumpUntil([&] { return images.heldCount() == 1; });
    // Draining gives a second request the chance to slip out; there must still be one, because the
    // rest wait for the first picture as their style reference.
    drain();
    EXPECT_EQ(images.calls().size(), 1u);
    images.releaseOne();
    pumpUntil([&] { return images.heldCount() == 3; });
    EXPECT_EQ(book->imageJobs().batchDone(), 1);
    // The first picture is the style reference of the rest.
    EXPECT_TRUE(book->project().styleReferenceFile.has_value());
    // Holding ends before the release, as the fifth scene starts only when one of these three is
    // answered and would otherwise be held for good: 1 + 3 + 1 = 5.
    images.setHoldAll(false);
    images.releaseAll();
    pumpUntil([&] { return batch.isFinished(); });
    EXPECT_EQ(batch.result(), 5);
    EXPECT_EQ(images.peakRunning(), 3);
}

TEST_F(BookEditorSceneJobsTest, CancellingABatchStoresRunningRequestsAndStartsNoMore)
{
    openWith(7, true);
    images.setHoldAll(true);
    QFuture<int> batch = book->imageJobs().generateMissingSceneImages();
    pumpUntil([&] { return images.heldCount() == 3; });
    notifications = 0;
    // Unlike cancelling a single scene, cancelling the batch keeps the answers still on their way:
    // three are stored and counted, and the four scenes not yet started stay empty.
    book->imageJobs().cancelBatch();
    EXPECT_TRUE(book->imageJobs().isBatchCancelRequested());
    EXPECT_EQ(notifications, 1);
    // Asking again changes nothing and so notifies nobody.
    book->imageJobs().cancelBatch();
    EXPECT_EQ(notifications, 1);
    images.releaseAll();
    pumpUntil([&] { return batch.isFinished(); });
    EXPECT_EQ(batch.result(), 3);
    EXPECT_EQ(images.calls().size(), 3u);
    // The request to cancel ends with the batch; left standing, it would stop the next one.
    EXPECT_FALSE(book->imageJobs().isBatchCancelRequested());
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);
    drain();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(stored(sceneId(i)).imageFile.has_value()) << i;
    for (int i = 3; i < 7; ++i)
        EXPECT_FALSE(stored(sceneId(i)).imageFile.has_value()) << i;
    EXPECT_EQ(storedBook().generatedImageCount, 3);
    // A cancelled batch is not a failed one, so there is no error to take.
    EXPECT_EQ(book->imageJobs().takeLastBatchError(), nullptr);
}

TEST_F(BookEditorSceneJobsTest, TheLastErrorOfABatchIsTakenOnce)
{
    openWith(3, true);
    // Two scripted failures leave one of the three scenes drawn. A failure does not end the batch,
    // and the result counts successes.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Erster Fehler")));
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Zweiter Fehler")));
    QSet<QString> all{sceneId(0), sceneId(1), sceneId(2)};
    EXPECT_EQ(await(book->imageJobs().generateImagesForScenes(all)).result(), 1);
    const std::exception_ptr error = book->imageJobs().takeLastBatchError();
    ASSERT_NE(error, nullptr);
    try {
        std::rethrow_exception(error);
    } catch (const OpenAiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Zweiter Fehler"));
    }
    // Taking the error also clears it, so the same failure is not shown twice.
    EXPECT_EQ(book->imageJobs().takeLastBatchError(), nullptr);
}

TEST_F(BookEditorSceneJobsTest, ADraftRedrawAndAJobBesideItKeepTheirOwnTier)
{
    openWith(2, true, QStringLiteral("standard"));
    const QString a = sceneId(0);
    const QString b = sceneId(1);
    giveImage(b, 16, 16);
    images.setHoldAll(true);
    QFuture<void> draft = book->imageJobs().redrawSceneAsDraft(b, false);
    // Waiting for the first request before starting the second job fixes their places: the redraw
    // is call 0, the single picture call 1.
    pumpUntil([&] { return images.heldCount() == 1; });
    QFuture<void> single = book->imageJobs().generateSceneImage(a, QStringLiteral("Ein Fuchs"));
    pumpUntil([&] { return images.heldCount() == 2; });

    const FakeImageGenerator::Call& redraw = images.calls()[0];
    // The redraw goes out as "low" in draft size while the book stays at standard. A tier kept on
    // the book instead of with the job would leak into the request beside it.
    EXPECT_EQ(redraw.quality, QStringLiteral("low"));
    EXPECT_EQ(redraw.size, imageSizeString(book->sceneAspect(*book->sceneById(b)), ImageResolution::draft));
    EXPECT_EQ(redraw.files.first(), *book->sceneImage(*book->sceneById(b)));
    EXPECT_TRUE(redraw.prompt.endsWith(refselection::contentTemplateLine()));
    const FakeImageGenerator::Call& other = images.calls()[1];
    EXPECT_EQ(other.quality, QStringLiteral("medium"));

    images.releaseOne(); // the redraw ends first
    await(draft).waitForFinished();
    images.releaseOne();
    await(single).waitForFinished();
    drain();
    // The counters follow each job's own tier: one draft and one standard picture make two in
    // total.
    const Project counted = storedBook();
    EXPECT_EQ(counted.generatedImageCount, 2);
    EXPECT_EQ(counted.generatedDraftCount, 1);
    EXPECT_EQ(counted.generatedStandardCount, 1);
    EXPECT_EQ(versions(b).back().source, QStringLiteral("generate"));
}

TEST_F(BookEditorSceneJobsTest, DetailEditTierFollowsThePictureSize)
{
    struct Case {
        int width, height;
        QString resolution;
        ImageResolution tier;
        bool lossy;
    };
    // The size of the picture picks the tier and the book's resolution does not: 2048 wide is
    // edited as high even in a standard book, 1999 wide as standard even in a high one. Lossless
    // answers are asked for when both are high, as in the first case.
    for (const Case& c : {Case{2048, 1536, QStringLiteral("high"), ImageResolution::high, false},
                          Case{2048, 1536, QStringLiteral("standard"), ImageResolution::high, true},
                          Case{1999, 1024, QStringLiteral("high"), ImageResolution::standard, true}}) {
        SCOPED_TRACE(c.resolution.toStdString() + " " + std::to_string(c.width));
        // Every round opens a new book, so the previous one is disposed and its pending work
        // finished before it is replaced.
        if (book)
            await(book->dispose());
        openWith(1, true, c.resolution);
        const QString a = sceneId(0);
        giveImage(a, c.width, c.height);
        // The fake service lives through all three rounds and keeps its calls, so this round's
        // request is the one at the old count.
        const size_t before = images.calls().size();
        const Project counted = storedBook();
        await(book->imageJobs().editSceneImage(a, QStringLiteral("Mehr Sterne"))).waitForFinished();
        drain();
        ASSERT_EQ(images.calls().size(), before + 1);
        const FakeImageGenerator::Call& call = images.calls()[before];
        EXPECT_EQ(call.size, imageSizeString(book->sceneAspect(book->scenes()[0]), c.tier));
        EXPECT_EQ(call.quality, apiQuality(c.tier));
        EXPECT_EQ(call.lossy, c.lossy);
        EXPECT_EQ(storedBook().generatedHighCount - counted.generatedHighCount, c.tier == ImageResolution::high ? 1 : 0);
        EXPECT_EQ(versions(a).back().source, QStringLiteral("edit"));
        EXPECT_EQ(stored(a).lastImagePrompt, QStringLiteral("Mehr Sterne"));
    }
}

TEST_F(BookEditorSceneJobsTest, HidingACharacterSendsThePictureAndAMaskOfItsSize)
{
    openWith(1, true);
    const QString a = sceneId(0);
    giveImage(a, 40, 20);
    await(book->imageJobs().hideCharacterInScene(QStringLiteral("Mia"), std::nullopt, QString(), a, 0.5, 0.5, 0.9))
        .waitForFinished();
    ASSERT_EQ(images.calls().size(), 1u);
    const FakeImageGenerator::Call& call = images.calls()[0];
    EXPECT_EQ(call.files.size(), 1);
    ASSERT_TRUE(call.mask.has_value());
    QImage mask;
    ASSERT_TRUE(mask.loadFromData(*call.mask, "PNG"));
    EXPECT_EQ(mask.size(), QSize(40, 20));
    // The point 0.5, 0.5 of a 40 by 20 picture is pixel (20, 10). A transparent pixel marks what
    // the service may repaint, and the opaque corner is to be kept.
    EXPECT_EQ(qAlpha(mask.pixel(20, 10)), 0);
    EXPECT_EQ(qAlpha(mask.pixel(0, 0)), 255);
    EXPECT_EQ(call.prompt, sceneimagejobs::hideCharacterPrompt(QStringLiteral("Mia"), QString()));
    EXPECT_EQ(versions(a).back().source, QStringLiteral("edit"));
}

TEST_F(BookEditorSceneJobsTest, ColoringAndMatchingStoreTheirSources)
{
    openWith(1, true);
    const QString a = sceneId(0);
    giveImage(a, 16, 16);
    await(book->imageJobs().createColoringPage(a)).waitForFinished();
    EXPECT_EQ(versions(a).back().source, QStringLiteral("coloring"));
    EXPECT_EQ(images.calls().back().quality, QStringLiteral("medium"));

    const QString reference = temp.filePath(QStringLiteral("mia.png"));
    QFile out(reference);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(FakeImageGenerator::png(8, 8));
    // Closing puts the bytes on disk before the job uses the file.
    out.close();
    await(book->imageJobs().regenerateSceneToMatchReference(a, QString(), QStringLiteral("Mia"), reference)).waitForFinished();
    EXPECT_EQ(versions(a).back().source, QStringLiteral("consistency"));
    // Two files go out, and the reference must be the second of them.
    ASSERT_EQ(images.calls().back().files.size(), 2);
    EXPECT_EQ(images.calls().back().files.at(1), reference);
}

TEST_F(BookEditorSceneJobsTest, PreservingTheSourceResolutionScalesTheAnswerUp)
{
    openWith(1, true);
    const QString a = sceneId(0);
    giveImage(a, 64, 32);
    // The service answers with 16 by 16, smaller than the scene's 64 by 32 picture. Asked to
    // preserve the resolution, the job enlarges the answer until its longer side is 64 again, four
    // times its size.
    images.setDefaultBytes(FakeImageGenerator::png(16, 16));
    await(book->imageJobs().editSceneImage(a, QStringLiteral("Mehr Sterne"), true)).waitForFinished();
    QImage stored(*book->fileForName(versions(a).back().fileName));
    EXPECT_EQ(std::max(stored.width(), stored.height()), 64);
}

TEST_F(BookEditorSceneJobsTest, ADraftRedrawSendsThePictureAndThreeReferencesAFreshOneOnlyReferences)
{
    openWith(1, false);
    const QString a = sceneId(0);
    // The widths run from 6 to 10, which makes five different pictures and not one added five
    // times.
    for (int i = 0; i < 5; ++i)
        await(book->references().addStyleReferenceFromBytes(FakeImageGenerator::png(6 + i, 6))).waitForFinished();
    const QStringList style = book->references().styleReferenceImages();
    ASSERT_EQ(style.size(), 5);
    giveImage(a, 16, 16);
    const QString current = *book->sceneImage(*book->sceneById(a));

    await(book->imageJobs().redrawSceneAsDraft(a, false)).waitForFinished();
    ASSERT_EQ(images.calls().size(), 1u);
    // The current picture comes first, followed by the first three of the five references: four
    // files, with the template line in the prompt referring to that picture.
    EXPECT_EQ(images.calls()[0].files, (QStringList{current} + style.mid(0, 3)));
    EXPECT_TRUE(images.calls()[0].prompt.endsWith(refselection::contentTemplateLine()));
    EXPECT_EQ(versions(a).back().prompt, book->sceneById(a)->lastImagePrompt.value_or(QString()));
    EXPECT_FALSE(versions(a).back().prompt.contains(refselection::contentTemplateLine()));

    await(book->imageJobs().redrawSceneAsDraft(a, true)).waitForFinished();
    ASSERT_EQ(images.calls().size(), 2u);
    // A fresh draft sends no current picture, so all five references go along and the template
    // line has nothing to refer to. It is still a draft, in quality and in the counter.
    EXPECT_EQ(images.calls()[1].files, style);
    EXPECT_FALSE(images.calls()[1].prompt.contains(refselection::contentTemplateLine()));
    EXPECT_EQ(images.calls()[1].quality, QStringLiteral("low"));
    EXPECT_EQ(storedBook().generatedDraftCount, 2);
}

TEST_F(BookEditorSceneJobsTest, UntickedReferencesAreNotSent)
{
    openWith(1, false);
    for (int i = 0; i < 4; ++i)
        await(book->references().addStyleReferenceFromBytes(FakeImageGenerator::png(6 + i, 6))).waitForFinished();
    const QStringList style = book->references().styleReferenceImages();
    // The last argument lists what to leave out: without references 1 and 3, the files are 0 and 2
    // in their old order.
    await(book->imageJobs().generateSceneImage(sceneId(0), QStringLiteral("Ein Fuchs"), {style[1], style[3]})).waitForFinished();
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].files, (QStringList{style[0], style[2]}));
}

TEST_F(BookEditorSceneJobsTest, ASceneEditedWhileItsBatchJobRunsKeepsTheEdit)
{
    openWith(2, true);
    images.setHoldAll(true);
    QFuture<int> batch = book->imageJobs().generateMissingSceneImages();
    pumpUntil([&] { return images.heldCount() == 2; });
    // Both jobs are in flight when the alt text is stored. A job that wrote back the scene as it
    // was at the start would erase it, so the answer may change just the picture's own fields.
    await(book->texts().setSceneAltText(sceneId(0), QStringLiteral("Ein Fuchs im Wald"))).waitForFinished();
    images.releaseAll();
    pumpUntil([&] { return batch.isFinished(); });
    EXPECT_EQ(batch.result(), 2);
    EXPECT_EQ(stored(sceneId(0)).altText, QStringLiteral("Ein Fuchs im Wald"));
    EXPECT_TRUE(stored(sceneId(0)).imageFile.has_value());
    EXPECT_EQ(book->imageJobs().missingImageCount(), 0);
    EXPECT_TRUE(book->imageJobs().allScenesIllustrated());
}

TEST_F(BookEditorSceneJobsTest, CountsOfScenesWithoutPicturesAndTheDirectRoute)
{
    openWith(3, true);
    EXPECT_EQ(book->imageJobs().missingImageCount(), 3);
    EXPECT_FALSE(book->imageJobs().allScenesIllustrated());
    giveImage(sceneId(0), 8, 8);
    await(book->sceneList().setSceneHidden(sceneId(1), true)).waitForFinished();
    // Of three scenes, one has a picture and one is hidden, which leaves one missing.
    EXPECT_EQ(book->imageJobs().missingImageCount(), 1); // hidden scenes do not count
    EXPECT_FALSE(book->imageJobs().allScenesIllustrated());

    notifications = 0;
    // The switch is passed on to the image service itself, and setting the same value again is no
    // change and stays silent.
    book->imageJobs().setImageForceDirect(true);
    EXPECT_TRUE(images.forceDirect());
    EXPECT_EQ(notifications, 1);
    book->imageJobs().setImageForceDirect(true);
    EXPECT_EQ(notifications, 1);
}
