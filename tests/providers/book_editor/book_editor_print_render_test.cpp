/*
 * The tests cover how the print controller finds pictures too weak for the page size and improves
 * them by redrawing or upscaling, and how it converts PNG versions to JPEG. Books are prepared in
 * the repository first and opened afterwards. A plan lists the weak pictures, a run works through
 * that plan with a fake generator, and the tests then compare the report, the memory state and the
 * stored versions. Measuring and upscaling answer from worker threads, so the tests keep the event
 * loop running while they wait.
 */
#include "book_editor_fixture.h"
#include "book_editor_test_peer.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_print_controller.h"
#include "support/event_wait.h"
#include "support/fake_image_generator.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <optional>

/// Private state of the print render and upscale jobs for tests.
struct PrintRenderTestPeer {
    // Raises the flag in the middle of a run: items already started still finish, the others are
    // not begun.
    static void requestBatchCancel(BookEditorProvider& b) { b.imageJobs().m_batchCancelRequested = true; }
    // A total above 0 looks like a batch in progress and makes a print run refuse to start; set it
    // back to 0 afterwards.
    static void setBatchTotal(BookEditorProvider& b, int total) { b.imageJobs().m_batchTotal = total; }
    // Changes the scene in memory only; the stored scene keeps its file name.
    static void setImageFileInMemory(BookEditorProvider& b, int index, const QString& name)
    {
        b.m_scenes.at(index).imageFile = name;
    }
    // A cached size shows that the picture has been measured, which tells a test how far a scan
    // has come.
    static bool sizeCached(const BookEditorProvider& b, const QString& name) { return b.print().m_imageSizeCache.contains(name); }
    // Makes the scene look busy. The mark stays until something else removes it.
    static void markGenerating(BookEditorProvider& b, const QString& sceneId) { b.m_generatingScenes.insert(sceneId); }
};

namespace {

/// A picture that JPEG compresses better than PNG.
QByteArray printNoisyPng(int width, int height)
{
    // The fixed seed gives the same picture in each run. Blue varies at random between 100 and 139
    // on top of steep red and green ramps, which PNG's lossless packing handles badly.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 3 + y) % 256, (y * 5) % 256, int(random.bounded(40)) + 100));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PrintRenderTest : public BookEditorFixture {
protected:
    // Set in the constructor so that the generator is in place before a test opens a book.
    PrintRenderTest() { imageGenerator = &images; }

    /// A book on a square custom page of `mm` millimetres.
    QString makeBook(const std::vector<SceneDraft>& drafts, qint64 widthMm = 127, qint64 heightMm = 127)
    {
        const QString id = createBook(drafts);
        // Changes the stored project, so it has to happen before open().
        Project p = *repo.loadProject(id);
        p.pageFormat = QStringLiteral("custom");
        p.customWidthMm = widthMm;
        p.customHeightMm = heightMm;
        repo.updateProject(p);
        return id;
    }
    Scene storedScene(const QString& bookId, int index) { return repo.loadScenes(bookId).at(index); }
    /// Stores a picture of that size as the scene's current version.
    ImageVersion giveImage(const QString& bookId, int index, const QByteArray& bytes,
                           const std::function<void(Scene&)>& more = {})
    {
        // Loads the scene anew each time, so that changes stored by earlier calls are not
        // overwritten.
        Scene s = storedScene(bookId, index);
        const ImageVersion v = repo.addImageVersion(bookId, s.id, bytes, QStringLiteral("generate"));
        s.imageFile = v.fileName;
        s.activeImageVersionId = v.id;
        // Runs after the picture fields are set and before the one update, so extra changes such
        // as hidden are stored together with them.
        if (more)
            more(s);
        repo.updateScene(s);
        return v;
    }
    void giveCover(const QString& bookId, const QByteArray& bytes)
    {
        const AssetImageVersion v = repo.addAssetImageVersion(bookId, QStringLiteral("cover"), bytes,
                                                              QStringLiteral("generate"));
        Project p = *repo.loadProject(bookId);
        p.coverImageFile = v.fileName;
        repo.updateProject(p);
    }
    // Needs an open book. Planning changes nothing in the pictures, so tests can call it
    // repeatedly.
    PrintRenderPlan plan() { return await(book->print().planPrintRender()).result(); }
    /// Runs the event loop until the condition holds (header reads and
    /// upscales answer from worker threads); gives up after 90 s. The limit
    /// only ends a hung test: sanitised builds on a loaded machine have
    /// needed more than 20 s for a scan.
    void pumpUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer waited;
        waited.start();
        // Events are handled in slices of up to 5 ms; the short sleep leaves processor time to the
        // worker threads.
        while (!condition() && waited.elapsed() < 90000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        // After a timeout this fails the test, but it returns only from this helper, so the
        // caller's next lines still run.
        ASSERT_TRUE(condition());
    }

    FakeImageGenerator images;
};

// Titles are kept as given, spaces included; the plan test relies on this with " D ".
std::vector<SceneDraft> printDrafts(std::initializer_list<const char*> titles)
{
    std::vector<SceneDraft> out;
    for (const char* t : titles)
        out.push_back({QString::fromUtf8(t), QStringLiteral("Text"), {}});
    return out;
}

} // namespace

// On a 127 mm (5 inch) page a picture has a fifth of its pixels in dpi.
TEST_F(PrintRenderTest, PlanListsWeakImagesAndCountsReadyAndMissingOnes)
{
    const QString id = makeBook(printDrafts({"A", "B", "C", " D ", "E", "F"}));
    giveImage(id, 0, FakeImageGenerator::png(1500, 1500));                           // 300 dpi: ready
    giveImage(id, 1, FakeImageGenerator::png(1498, 1498));                           // 299.6 dpi: rounds to 300
    giveImage(id, 2, FakeImageGenerator::png(100, 100), [](Scene& s) { s.hidden = true; }); // hidden: not planned
    // The sides give 1000 / 5 = 200 and 1400 / 5 = 280 dpi; the lower value counts.
    giveImage(id, 3, FakeImageGenerator::png(1000, 1400));                           // 200 dpi
    // E has no picture; F's file is no picture at all.
    giveImage(id, 5, QByteArray("kein Bild"));
    giveCover(id, FakeImageGenerator::png(600, 600));
    open(id);

    const PrintRenderPlan p = plan();
    // The cover comes first (600 / 5 = 120 dpi), then the scenes in book order.
    ASSERT_EQ(p.items.size(), 3);
    EXPECT_EQ(p.items[0].id, QStringLiteral("cover"));
    EXPECT_EQ(p.items[0].label, QStringLiteral("Cover"));
    EXPECT_EQ(p.items[0].dpi, 120);
    // D is the fourth scene but page 3, because hidden C takes no page number. The title is
    // trimmed for the label.
    EXPECT_EQ(p.items[1].label, QStringLiteral("Seite 3: D"));
    EXPECT_EQ(p.items[1].kind, PrintRenderKind::scene);
    EXPECT_EQ(p.items[1].dpi, 200);
    EXPECT_EQ(p.items[1].status, PrintRenderStatus::pending);
    EXPECT_EQ(p.items[2].label, QStringLiteral("Seite 5: F"));
    // A file that can't be read as a picture has no resolution, but it is planned for redrawing
    // and not counted as missing.
    EXPECT_EQ(p.items[2].dpi, std::nullopt);
    // These are A and B: 1498 / 5 = 299.6 rounds to 300. The one missing picture is E's.
    EXPECT_EQ(p.alreadyOk, 2);
    EXPECT_EQ(p.missing, 1); // no back cover counts nothing
    // Planning alone does not start a batch.
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);
}

TEST_F(PrintRenderTest, ZeroPageSideGivesZeroDpiAndPlansTheImage)
{
    // Pixels can't be divided by a page width of 0. The result is defined as 0 dpi, so even a
    // picture of 3000 pixels is planned.
    const QString id = makeBook(printDrafts({"A"}), 0, 127);
    giveImage(id, 0, FakeImageGenerator::png(3000, 3000));
    open(id);
    const PrintRenderPlan p = plan();
    ASSERT_EQ(p.items.size(), 1);
    EXPECT_EQ(p.items[0].dpi, 0);
}

TEST_F(PrintRenderTest, ScanCountsUnroundedResolutionAndHiddenScenes)
{
    const QString id = makeBook(printDrafts({"A", "B"}));
    giveImage(id, 0, FakeImageGenerator::png(1500, 1500));
    giveImage(id, 1, FakeImageGenerator::png(1498, 1498), [](Scene& s) { s.hidden = true; });
    open(id);
    // Only starts the scan; its answer arrives later through the event loop.
    book->print().ensureLowResPrintFresh();
    // A has exactly 300 dpi, so the flag can come only from hidden B with 299.6: the scan does not
    // round and does not skip hidden scenes.
    pumpUntil([&] { return book->print().hasLowResImages(); });
    EXPECT_TRUE(plan().items.isEmpty()) << "299.6 dpi is ready for the plan";
}

TEST_F(PrintRenderTest, StaleScanResultIsIgnored)
{
    const QString id = makeBook(printDrafts({"A"}));
    const ImageVersion sharp = giveImage(id, 0, FakeImageGenerator::png(1500, 1500));
    open(id);
    // The file is put into the folder directly, without a version, because the test only switches
    // the name in memory.
    QFile small(book->imagesDir() + QStringLiteral("/small.png"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write(FakeImageGenerator::png(100, 100));
    small.close();

    book->print().ensureLowResPrintFresh();
    // The sharp picture must be measured first. Its size then comes from the cache, and the later
    // scan can answer while the small picture is still being read.
    pumpUntil([&] { return PrintRenderTestPeer::sizeCached(*book, sharp.fileName); });
    ASSERT_FALSE(book->print().hasLowResImages());

    // The scan of the small picture must read it; before it ends the scene
    // has its sharp (already measured) picture again.
    PrintRenderTestPeer::setImageFileInMemory(*book, 0, QStringLiteral("small.png"));
    book->print().ensureLowResPrintFresh();
    PrintRenderTestPeer::setImageFileInMemory(*book, 0, sharp.fileName);
    // This newer scan sees the sharp picture and replaces the one started two lines above.
    book->print().ensureLowResPrintFresh();
    // The outdated scan has read the small picture; its answer follows on the event loop.
    pumpUntil([&] { return PrintRenderTestPeer::sizeCached(*book, QStringLiteral("small.png")); });
    // The absence of a change can't be waited for, so 50 short rounds give the outdated answer
    // time to arrive before the check.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    EXPECT_FALSE(book->print().hasLowResImages());

    // The small picture alone does count.
    PrintRenderTestPeer::setImageFileInMemory(*book, 0, QStringLiteral("small.png"));
    // The counter-check: without it, a scan that never reports anything would pass this test too.
    book->print().ensureLowResPrintFresh();
    pumpUntil([&] { return book->print().hasLowResImages(); });
}

TEST_F(PrintRenderTest, RunRedrawsTwoAtATimeInHighQualityAndAdoptsTheResults)
{
    const QString id = makeBook(printDrafts({"A", "B", "C"}));
    // Only B gets a stored prompt, so requests with and without an original description can be
    // compared.
    for (int i = 0; i < 3; ++i)
        giveImage(id, i, FakeImageGenerator::png(200, 200), [i](Scene& s) {
            if (i == 1)
                s.lastImagePrompt = QStringLiteral("  Ein Fuchs im Wald ");
        });
    open(id);
    const PrintRenderPlan p = plan();
    ASSERT_EQ(p.items.size(), 3);
    // Held calls don't answer until they are released, which freezes the run while its state is
    // checked.
    images.setHoldAll(true);
    // Not waited for, because the run can't end while the calls are held.
    QFuture<PrintRenderReport> running = book->print().runPrintRender(p);
    EXPECT_TRUE(book->print().isPrintRenderRunning());
    EXPECT_EQ(book->imageJobs().batchTotal(), 3);
    // The refusal comes as a finished future, so no event loop is needed, and the first run goes
    // on undisturbed.
    EXPECT_TRUE(book->print().runPrintRender(p).result().cancelled) << "a second run is refused";
    // Two held calls are the limit: the third item stays pending until one of them ends.
    pumpUntil([&] { return images.heldCount() == 2; });
    EXPECT_EQ(book->print().printRenderItems()[0].status, PrintRenderStatus::running);
    EXPECT_EQ(book->print().printRenderItems()[2].status, PrintRenderStatus::pending);
    // Releases repeatedly, because the third call starts only after an earlier one has finished.
    while (!running.isFinished()) {
        images.releaseAll();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const PrintRenderReport report = running.result();
    EXPECT_EQ(images.peakRunning(), 2);
    ASSERT_EQ(images.calls().size(), 3u);
    // The expected quality and size come from the book's own context for high resolution, so no
    // values are repeated here.
    const ImageJobContext high = BookEditorTestPeer::jobContextFor(*book, ImageResolution::high);
    for (const FakeImageGenerator::Call& call : images.calls()) {
        EXPECT_EQ(call.kind, QStringLiteral("edit"));
        EXPECT_EQ(call.quality, *high.quality);
        EXPECT_EQ(call.size, *high.size);
        EXPECT_TRUE(call.lossy);
        EXPECT_TRUE(call.prompt.startsWith(QStringLiteral("Erzeuge dieses Bild noch einmal in höchster Qualität")));
    }
    // The request carries the trimmed prompt, while the new version further down keeps the stored
    // one with its spaces.
    EXPECT_TRUE(images.calls()[1].prompt.endsWith(
        QStringLiteral("Texturen.\n\nUrsprüngliche Bildbeschreibung (zur Orientierung): Ein Fuchs im Wald")));
    EXPECT_FALSE(images.calls()[0].prompt.contains(QStringLiteral("Ursprüngliche")));
    EXPECT_EQ(report.done(), 3);
    EXPECT_FALSE(report.cancelled);
    EXPECT_FALSE(book->print().isPrintRenderRunning());
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);
    ASSERT_TRUE(book->print().printRenderReport());
    ASSERT_TRUE(book->print().printRenderAvgSeconds());
    // The average has a value even when it is 0.0, so an empty value and zero mean different
    // things.
    EXPECT_EQ(*book->print().printRenderAvgSeconds(), 0.0);
    // The stored rows are compared with memory only after outstanding work has been let through.
    drain();
    const Scene b = stored(sceneId(1));
    EXPECT_EQ(book->scenes()[1].imageFile, b.imageFile);
    const std::vector<ImageVersion> versions = repo.loadImageVersions(b.id);
    // The original picture stays as a version; the redraw is added behind it and becomes the
    // scene's current picture.
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions.back().fileName, b.imageFile);
    EXPECT_EQ(versions.back().prompt, QStringLiteral("  Ein Fuchs im Wald "));
    EXPECT_EQ(repo.loadProject(id)->generatedHighCount, 3);
}

TEST_F(PrintRenderTest, CancelFinishesRunningItemsAndCancelsTheRest)
{
    const QString id = makeBook(printDrafts({"A", "B", "C", "D"}));
    for (int i = 0; i < 4; ++i)
        giveImage(id, i, FakeImageGenerator::png(200, 200));
    open(id);
    images.setHoldAll(true);
    QFuture<PrintRenderReport> running = book->print().runPrintRender(plan());
    // Cancelling is tested with exactly two items running, which fixes the outcome: A and B are
    // done, C and D are not run.
    pumpUntil([&] { return images.heldCount() == 2; });
    PrintRenderTestPeer::requestBatchCancel(*book);
    while (!running.isFinished()) {
        images.releaseAll();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const PrintRenderReport report = running.result();
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.done(), 2);
    EXPECT_EQ(report.notRun(), 2);
    // No request went out for the cancelled items.
    EXPECT_EQ(images.calls().size(), 2u);
    const QString log = report.log();
    // The header gives the duration, the cancel note and the three counts; one line per item
    // follows in plan order.
    EXPECT_TRUE(log.startsWith(QStringLiteral("Druckqualität berechnen – Protokoll\nDauer: 0 min 0 s (abgebrochen)\n"
                                              "Erfolgreich: 2 · Fehler: 0 · Nicht ausgeführt: 2\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("- Seite 1: A: OK (0 s)\n")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("- Seite 4: D: abgebrochen\n")));
}

TEST_F(PrintRenderTest, FailedItemsKeepTheirTextAndTheRunGoesOn)
{
    const QString id = makeBook(printDrafts({"A", "B", "C"}));
    for (int i = 0; i < 3; ++i)
        giveImage(id, i, FakeImageGenerator::png(200, 200));
    open(id);
    // The plan is taken before the scene is deleted, so its third item names a scene that is gone
    // when the run reaches it.
    const PrintRenderPlan p = plan();
    await(book->sceneList().deleteScene(sceneId(2)));
    // One scripted failure, which hits the first item; the second succeeds as usual.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Exception: Dienst nicht erreichbar")));
    const PrintRenderReport report = await(book->print().runPrintRender(p)).result();
    // Failed items do not make the run count as cancelled.
    EXPECT_FALSE(report.cancelled);
    ASSERT_EQ(report.items.size(), 3);
    EXPECT_EQ(report.items[0].status, PrintRenderStatus::failed);
    // The leading "Exception: " is removed before the text is shown and logged.
    EXPECT_EQ(report.items[0].error, QStringLiteral("Dienst nicht erreichbar"));
    EXPECT_EQ(report.items[1].status, PrintRenderStatus::done);
    EXPECT_EQ(report.items[2].error, QStringLiteral("Seite oder Bild nicht mehr vorhanden."));
    EXPECT_TRUE(report.log().contains(QStringLiteral("- Seite 1: A: FEHLER (0 s) – Dienst nicht erreichbar\n")));
}

TEST_F(PrintRenderTest, RefusalsLeaveEverythingAsItWas)
{
    const QString id = makeBook(printDrafts({"A"}));
    giveImage(id, 0, FakeImageGenerator::png(200, 200));
    open(id);
    const PrintRenderPlan p = plan();
    // An empty plan is reported as cancelled with no duration, just like a refused run.
    const PrintRenderReport empty = await(book->print().runPrintRender(PrintRenderPlan{})).result();
    EXPECT_TRUE(empty.cancelled);
    EXPECT_EQ(empty.duration.count(), 0);
    PrintRenderTestPeer::setBatchTotal(*book, 2);
    EXPECT_TRUE(await(book->print().runPrintRender(p)).result().cancelled);
    // The batch mark is removed so that the next refusal can come only from the lock.
    PrintRenderTestPeer::setBatchTotal(*book, 0);
    lock();
    const PrintRenderReport locked = await(book->print().runPrintRender(p)).result();
    EXPECT_TRUE(locked.cancelled);
    // A refused run hands the planned items back unchanged, and the controller's own list stays
    // empty.
    EXPECT_EQ(locked.items, p.items);
    EXPECT_TRUE(images.calls().empty());
    EXPECT_TRUE(book->print().printRenderItems().isEmpty());
}

// Upscaling ----------------------------------------------------------------------

TEST_F(PrintRenderTest, UpscaleAllStoresEnlargedVersionsAndStopsOnCancel)
{
    // D never gets a picture, so both upscale runs pass it over.
    const QString id = makeBook(printDrafts({"A", "B", "C", "D"}));
    giveImage(id, 0, FakeImageGenerator::png(100, 100));
    giveImage(id, 1, FakeImageGenerator::png(1500, 1500)); // already sharp enough
    giveImage(id, 2, FakeImageGenerator::png(100, 100));
    open(id);
    // A and C have 100 / 5 = 20 dpi and are enlarged; B is at 300 already and keeps its single
    // version.
    EXPECT_EQ(await(book->print().upscaleAllSceneImages(127, 127)).result(), 2);
    EXPECT_EQ(book->print().upscaleTotal(), 0);
    drain();
    const std::vector<ImageVersion> a = repo.loadImageVersions(sceneId(0));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a.back().source, QStringLiteral("upscale"));
    EXPECT_EQ(stored(sceneId(0)).imageFile, a.back().fileName);
    EXPECT_EQ(repo.loadImageVersions(sceneId(1)).size(), 1u);

    // A new, smaller page lets everything grow again; a cancel stops after the scene in progress.
    QFuture<int> second = book->print().upscaleAllSceneImages(2000, 2000);
    // 2000 mm are about 78.7 inches, so even B's 1500 pixels give only about 19 dpi. A, B and C
    // make 3.
    EXPECT_EQ(book->print().upscaleTotal(), 3);
    EXPECT_EQ(await(book->print().upscaleAllSceneImages(2000, 2000)).result(), 0) << "one run at a time";
    book->print().cancelUpscale();
    // The scene in progress is still completed and counted; the other two are not started. The
    // progress count then returns to 0.
    EXPECT_EQ(await(second).result(), 1);
    EXPECT_EQ(book->print().upscaleDone(), 0);
}

TEST_F(PrintRenderTest, UpscaleOneSceneRespectsBusyMarkAndSharpImages)
{
    const QString id = makeBook(printDrafts({"A", "B"}));
    giveImage(id, 0, FakeImageGenerator::png(1500, 1500));
    giveImage(id, 1, FakeImageGenerator::png(100, 100));
    open(id);
    // A sharp picture gives a result with upscaled set to false and no new version, unlike the
    // busy scene below, which gives no result at all.
    const std::optional<UpscaleResult> sharp = await(book->print().upscaleSceneImage(sceneId(0), 127, 127)).result();
    ASSERT_TRUE(sharp);
    EXPECT_FALSE(sharp->upscaled);
    EXPECT_EQ(repo.loadImageVersions(sceneId(0)).size(), 1u);
    PrintRenderTestPeer::markGenerating(*book, sceneId(1));
    EXPECT_FALSE(await(book->print().upscaleSceneImage(sceneId(1), 127, 127)).result());
    // A is sharp, so the one picture counted is B's.
    EXPECT_EQ(await(book->print().upscaleLowResSceneImages(127, 127)).result(), 1);
}

TEST_F(PrintRenderTest, UpscaleCoverStoresANewCoverVersion)
{
    const QString id = makeBook(printDrafts({"A"}));
    giveCover(id, FakeImageGenerator::png(100, 100));
    open(id);
    // A copy of the name, needed because the project changes during the call.
    const QString before = *book->project().coverImageFile;
    const std::optional<UpscaleResult> result = await(book->print().upscaleAssetImage(QStringLiteral("cover"), 127, 127)).result();
    ASSERT_TRUE(result && result->upscaled);
    // The side grows fourfold, from 100 to 400 pixels. 300 dpi on 5 inches would need 1500, so one
    // pass need not reach print resolution.
    EXPECT_EQ(result->width, 400);
    EXPECT_NE(book->project().coverImageFile, before);
    EXPECT_EQ(repo.loadProject(id)->coverImageFile, book->project().coverImageFile);
    // The book has no back picture, so there is nothing to enlarge and the result is empty.
    EXPECT_FALSE(await(book->print().upscaleAssetImage(QStringLiteral("back"), 127, 127)).result());
}

// JPEG conversion ------------------------------------------------------------------

TEST_F(PrintRenderTest, JpegConversionOfAStyleReferenceKeepsEveryListValid)
{
    const QString id = makeBook(printDrafts({"A"}));
    // The noisy picture makes the JPEG smaller than the PNG, which the size check below needs.
    const ImageVersion version = giveImage(id, 0, printNoisyPng(300, 200));
    // The set's list also names "x.png", an entry that must come through the renaming unchanged.
    ImageSet set{QStringLiteral("set-1"), id, QStringLiteral("Standard"), QStringLiteral("standard"), QString(),
                 QStringLiteral("color"), QStringLiteral("[\"") + version.fileName + QStringLiteral("\",\"x.png\"]"),
                 0, DateTime::now(), std::nullopt};
    repo.upsertImageSet(set);
    // The file name now stands in the scene, the image set and two project fields. If the
    // conversion missed one of them, it would point to a removed file.
    Project p = *repo.loadProject(id);
    p.styleReferenceFile = version.fileName;
    p.styleReferenceFiles = QStringLiteral("[\"") + version.fileName + QStringLiteral("\"]");
    p.activeImageSetId = set.id;
    repo.updateProject(p);
    open(id);

    const auto sizes = await(book->print().convertVersionToJpg(sceneId(0), version, true)).result();
    ASSERT_TRUE(sizes);
    // The first size belongs to the PNG, the second to the JPEG.
    EXPECT_GT(sizes->first, sizes->second);
    // Cuts off the four characters of ".png"; the rest of the name stays.
    const QString jpg = version.fileName.chopped(4) + QStringLiteral(".jpg");
    EXPECT_EQ(book->references().styleReferenceFileNames(), QStringList{jpg});
    const Project storedBook = *repo.loadProject(id);
    EXPECT_EQ(storedBook.styleReferenceFile, jpg);
    EXPECT_EQ(storedBook.styleReferenceFiles, QStringLiteral("[\"") + jpg + QStringLiteral("\"]"));
    const ImageSet storedSet = repo.loadImageSets(id).at(0);
    EXPECT_EQ(storedSet.styleRefFiles, QStringLiteral("[\"") + jpg + QStringLiteral("\",\"x.png\"]"));
    // The set held in memory must match the stored one, or a later save could bring the old name
    // back.
    EXPECT_EQ(book->sets().imageSets().at(0).styleRefFiles, storedSet.styleRefFiles);
    EXPECT_EQ(stored(sceneId(0)).imageFile, jpg);
    EXPECT_EQ(book->scenes()[0].imageFile, jpg);
    EXPECT_FALSE(QFileInfo::exists(book->imagesDir() + QLatin1Char('/') + version.fileName));
    EXPECT_EQ(book->references().styleReferenceImages(), QStringList{book->imagesDir() + QLatin1Char('/') + jpg});
}

TEST_F(PrintRenderTest, ConvertAllCountsSavedBytesAndOldNames)
{
    const QString id = makeBook(printDrafts({"A", "B"}));
    const ImageVersion first = giveImage(id, 0, printNoisyPng(200, 200));
    // Stored before B's current picture, so this version belongs to the scene without being its
    // image.
    const ImageVersion older = repo.addImageVersion(id, storedScene(id, 1).id, printNoisyPng(180, 120),
                                                    QStringLiteral("generate"));
    const ImageVersion plain = giveImage(id, 1, FakeImageGenerator::png(64, 64)); // JPEG would be larger
    // The lossy option stores this version as JPEG from the start, so the conversion has nothing
    // to do for it.
    ImageVersionOptions asJpeg;
    asJpeg.lossy = true;
    const ImageVersion jpeg = repo.addImageVersion(id, storedScene(id, 1).id, printNoisyPng(50, 50),
                                                   QStringLiteral("generate"), asJpeg);
    ASSERT_TRUE(jpeg.fileName.endsWith(QStringLiteral(".jpg")));
    const QString dir = repo.imagesDirectory(id) + QLatin1Char('/');
    // Measured before the conversion, while both PNG files are still in place.
    const qint64 pngBytes = QFileInfo(dir + first.fileName).size() + QFileInfo(dir + older.fileName).size();
    open(id);

    const BookPrintController::JpgConversion result = await(book->print().convertAllPngVersionsToJpg()).result();
    // Of the four versions only first and older are converted: plain would grow, and the last one
    // is a JPEG already.
    EXPECT_EQ(result.converted, 2);
    EXPECT_EQ(result.oldFileNames, (QStringList{first.fileName, older.fileName}));
    const qint64 jpgBytes = QFileInfo(dir + first.fileName.chopped(4) + QStringLiteral(".jpg")).size() +
                            QFileInfo(dir + older.fileName.chopped(4) + QStringLiteral(".jpg")).size();
    // The saving covers just the two converted files; the versions left alone add nothing to it.
    EXPECT_EQ(result.bytesSaved, pngBytes - jpgBytes);
    EXPECT_TRUE(QFileInfo::exists(dir + plain.fileName));
    EXPECT_EQ(stored(sceneId(1)).imageFile, plain.fileName) << "a version that is not current leaves the scene";
}
