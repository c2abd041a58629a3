/*
 * Checks how a book turns its settings, a request's options and a job context into one image
 * request, and what it counts afterwards. A fake generator records the size, quality, files and
 * mask of each call, and scripted outcomes make it time out, fail or hold. A delivered image
 * raises the total and the counter of its tier, in the open book and in the stored row; a failed
 * or refused request raises neither. Settings are written to the row before opening, so a test
 * that needs another resolution opens another book.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "book_editor_test_peer.h"

#include "support/fake_image_generator.h"
#include "providers/book_editor/book_image_sets_controller.h"

#include <QFile>
#include <QImage>

namespace {

using RequestPeer = BookEditorTestPeer;

class ImageRequestTest : public BookEditorFixture {
protected:
    // open() hands this pointer to the book, so it has to be set before a test opens one.
    ImageRequestTest() { imageGenerator = &fake; }

    // Both settings are plain text in the row, so a test can also store a value that matches no
    // tier or aspect.
    void openWith(const QString& resolution, const QString& aspect = QStringLiteral("landscape"))
    {
        const QString id = createBook();
        Project p = *repo.loadProject(id);
        p.imageResolution = resolution;
        p.imageAspect = aspect;
        repo.updateProject(p);
        open(id);
    }

    // `all` is the total and the other three split it by tier, so {4, 2, 0, 2} is four images, two
    // of them drafts and two high.
    struct Counts {
        qint64 all, draft, standard, high;
        bool operator==(const Counts&) const = default;
    };
    Counts counts() const
    {
        const Project& p = book->project();
        return {p.generatedImageCount, p.generatedDraftCount, p.generatedStandardCount, p.generatedHighCount};
    }
    // Reads the row instead of the open book, so a count raised only in memory would show up as a
    // difference.
    Counts storedCounts()
    {
        const Project p = *repo.loadProject(book->project().id);
        return {p.generatedImageCount, p.generatedDraftCount, p.generatedStandardCount, p.generatedHighCount};
    }

    FakeImageGenerator fake;
};

struct ImageRequestSizeCase {
    const char* resolution;
    std::optional<QString> sceneAspect;   ///< the request's size from this scene aspect
    std::optional<ImageResolution> jobTier; ///< a job context built for this tier
    const char* size;
    const char* quality;
    // The tier whose counter rises: the job's own if it has one, otherwise the book's.
    ImageResolution counted;
};

TEST_F(ImageRequestTest, SizeQualityAndTierPerJobAndResolution)
{
    // Size and tier are decided separately. In the last row the request's square size 1024x1024
    // holds although the job is high, but quality and counter still follow the job. A resolution
    // the book doesn't know is treated as standard.
    const ImageRequestSizeCase cases[] = {
        {"standard", QStringLiteral("portrait"), {}, "1024x1536", "medium", ImageResolution::standard},
        {"high", QStringLiteral("portrait"), {}, "2352x3520", "high", ImageResolution::high},
        {"draft", {}, {}, "1536x1024", "low", ImageResolution::draft},
        {"standard", {}, {}, "1536x1024", "medium", ImageResolution::standard},
        {"unbekannt", {}, {}, "1536x1024", "medium", ImageResolution::standard},
        // A job at its own tier (restyle, draft redraw, detail edit) against the book's.
        {"high", {}, ImageResolution::draft, "1536x1024", "low", ImageResolution::draft},
        {"standard", {}, ImageResolution::high, "3520x2352", "high", ImageResolution::high},
        // A size given by the request wins over the job's.
        {"standard", QStringLiteral("square"), ImageResolution::high, "1024x1024", "high", ImageResolution::high},
    };
    for (const ImageRequestSizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.resolution) + " " + c.size);
        // The book of the round before is closed before open() replaces it; the last one is left
        // to the fixture's destructor.
        if (book)
            await(book->dispose());
        // The fake is shared by all rounds, so the number of earlier calls is the index of this
        // round's call.
        const size_t before = fake.calls().size();
        openWith(QString::fromLatin1(c.resolution));
        ImageRequestOptions options;
        if (c.sceneAspect) {
            Scene scene = book->scenes().front();
            // The aspect is set on a copy, so the book's own scene keeps its value and only the
            // computed size carries it.
            scene.imageAspect = c.sceneAspect;
            options.size = RequestPeer::sceneImageSize(*book, scene);
        }
        const ImageJobContext job = c.jobTier ? RequestPeer::jobContextFor(*book, *c.jobTier) : ImageJobContext{};
        await(RequestPeer::generate(*book, QStringLiteral("Ein Drache"), options, job)).waitForFinished();
        ASSERT_EQ(fake.calls().size(), before + 1);
        EXPECT_EQ(fake.calls()[before].size, c.size);
        EXPECT_EQ(fake.calls()[before].quality, c.quality);
        // Each comparison gives 0 or 1, so a draft case expects {1, 1, 0, 0}. The total is 1 in
        // every round because each one creates a new book.
        const Counts expected{1, c.counted == ImageResolution::draft, c.counted == ImageResolution::standard,
                              c.counted == ImageResolution::high};
        EXPECT_EQ(counts(), expected);
        EXPECT_EQ(storedCounts(), expected);
    }
}

TEST_F(ImageRequestTest, BookSizesAndLossyRule)
{
    openWith(QStringLiteral("high"), QStringLiteral("portrait"));
    EXPECT_EQ(RequestPeer::imageSize(*book), "2352x3520");
    EXPECT_EQ(RequestPeer::imageQuality(*book), "high");
    // Images are stored without loss at high resolution, while the draft book below allows lossy
    // storage.
    EXPECT_FALSE(RequestPeer::storeLossy(*book));
    await(book->dispose());
    openWith(QStringLiteral("draft"), QStringLiteral("nichts"));
    // The aspect "nichts" matches none, and the size falls back to the square one.
    EXPECT_EQ(RequestPeer::imageSize(*book), "1024x1024");
    EXPECT_TRUE(RequestPeer::storeLossy(*book));
}

TEST_F(ImageRequestTest, EditSendsFilesInOrderWithMaskAndFormat)
{
    openWith(QStringLiteral("standard"));
    ImageRequestOptions options;
    options.lossy = true;
    // The mask needn't be an image here, since the test only compares the bytes that arrive with
    // those given.
    options.mask = QByteArray("maske");
    await(RequestPeer::edit(*book, QStringLiteral("p"), {"/a.png", "/b.png", "/c.png"}, options)).waitForFinished();
    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(fake.calls()[0].kind, "edit");
    EXPECT_EQ(fake.calls()[0].files, (QStringList{"/a.png", "/b.png", "/c.png"}));
    EXPECT_EQ(fake.calls()[0].mask, QByteArray("maske"));
    EXPECT_TRUE(fake.calls()[0].lossy);
}

TEST_F(ImageRequestTest, TimeoutThenSuccessCountsOneImage)
{
    openWith(QStringLiteral("standard"));
    // Outcomes are used in the order they were scripted: the first attempt times out and the
    // repeat gets the image.
    fake.script(FakeImageGenerator::Outcome::timedOut());
    fake.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(4, 4)));
    std::vector<bool> retrying;
    // Notes the retry flag at each notification. The first must come when the repeat begins and
    // the second when the flag has been cleared.
    QObject::connect(book.get(), &BookEditorProvider::changed, [&] { retrying.push_back(book->imageJobs().isRetryingAfterTimeout()); });
    int generated = 0;
    QObject::connect(book.get(), &BookEditorProvider::imageGenerated, [&] { ++generated; });

    const QByteArray bytes = await(RequestPeer::generate(*book, QStringLiteral("p"))).result();
    EXPECT_EQ(bytes, FakeImageGenerator::png(4, 4));
    EXPECT_EQ(fake.calls().size(), 2u);
    EXPECT_FALSE(book->imageJobs().isRetryingAfterTimeout());
    // Stops the test before the two reads below could go past the end; further notifications are
    // allowed.
    ASSERT_GE(retrying.size(), 2u);
    EXPECT_TRUE(retrying[0]);
    EXPECT_FALSE(retrying[1]);
    // Two calls were made but one image was delivered, so one standard image is counted.
    EXPECT_EQ(storedCounts(), (Counts{1, 0, 1, 0}));
    EXPECT_EQ(generated, 1);
}

TEST_F(ImageRequestTest, TwoTimeoutsPassTheErrorOnAfterTwoAttempts)
{
    openWith(QStringLiteral("standard"));
    fake.script(FakeImageGenerator::Outcome::timedOut());
    fake.script(FakeImageGenerator::Outcome::timedOut());
    int generated = 0;
    QObject::connect(book.get(), &BookEditorProvider::imageGenerated, [&] { ++generated; });
    QFuture<QByteArray> done = await(RequestPeer::generate(*book, QStringLiteral("p")));
    try {
        // await() only runs the event loop until the future has ended; the stored exception is
        // thrown here.
        done.waitForFinished();
        ADD_FAILURE() << "no error";
    } catch (const OpenAiException& e) {
        EXPECT_TRUE(e.isTimeout());
    }
    // One repeat is the limit: the second timeout goes to the caller instead of starting a third
    // attempt.
    EXPECT_EQ(fake.calls().size(), 2u);
    EXPECT_FALSE(book->imageJobs().isRetryingAfterTimeout());
    EXPECT_EQ(storedCounts(), (Counts{0, 0, 0, 0}));
    EXPECT_EQ(generated, 0);
}

TEST_F(ImageRequestTest, OtherErrorsAreNotRepeated)
{
    openWith(QStringLiteral("standard"));
    fake.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Abgelehnt")));
    QFuture<QByteArray> done = await(RequestPeer::generate(*book, QStringLiteral("p")));
    EXPECT_THROW(done.waitForFinished(), OpenAiException);
    // Only a timeout is worth a second attempt, so a refusal by the service ends the request after
    // one call.
    EXPECT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(storedCounts(), (Counts{0, 0, 0, 0}));
}

TEST_F(ImageRequestTest, RequestDuringBatchCancelIsRefusedAndNotCounted)
{
    openWith(QStringLiteral("standard"));
    // The peer sets a running batch of 3 whose cancel has been asked for, and both kinds of
    // request are then refused with Cancelled.
    RequestPeer::setBatch(*book, 3, true);
    QFuture<QByteArray> refused = await(RequestPeer::generate(*book, QStringLiteral("p")));
    EXPECT_THROW(refused.waitForFinished(), Cancelled);
    QFuture<QByteArray> refusedEdit = await(RequestPeer::edit(*book, QStringLiteral("p"), {"/a.png"}));
    EXPECT_THROW(refusedEdit.waitForFinished(), Cancelled);
    EXPECT_TRUE(fake.calls().empty());
    // Lets a row write that might still be queued finish, so a wrong count couldn't slip in after
    // the check.
    drain();
    EXPECT_EQ(storedCounts(), (Counts{0, 0, 0, 0}));

    // A request already on its way when the cancel comes finishes and is counted.
    RequestPeer::setBatch(*book, 3, false);
    fake.script(FakeImageGenerator::Outcome::held());
    // Started but not awaited: the request has to be at the generator before the cancel flag
    // changes, and the fake holds it there.
    QFuture<QByteArray> inFlight = RequestPeer::generate(*book, QStringLiteral("p"));
    RequestPeer::setBatch(*book, 3, true);
    fake.releaseAll();
    EXPECT_FALSE(await(inFlight).result().isEmpty());
    EXPECT_EQ(storedCounts(), (Counts{1, 0, 1, 0}));

    // A cancel flag left over without a running batch refuses nothing.
    RequestPeer::setBatch(*book, 0, true);
    await(RequestPeer::generate(*book, QStringLiteral("p"))).waitForFinished();
    EXPECT_EQ(fake.calls().size(), 2u);
}

TEST_F(ImageRequestTest, RequestsFinishingTogetherAreEachCounted)
{
    openWith(QStringLiteral("high"));
    fake.setHoldAll(true);
    // Requests 0 and 2 use the book's high tier, 1 and 3 a draft job, which gives {4, 2, 0, 2}.
    std::vector<QFuture<QByteArray>> running;
    for (int i = 0; i < 4; ++i)
        running.push_back(RequestPeer::generate(*book, QStringLiteral("p"), {}, i % 2 ? RequestPeer::jobContextFor(*book, ImageResolution::draft) : ImageJobContext{}));
    // Shows that all four requests overlap; had they run one after another, the test couldn't
    // reveal a lost count.
    EXPECT_EQ(fake.peakRunning(), 4);
    fake.releaseAll();
    for (auto& f : running)
        await(f).waitForFinished();
    // If two finished requests both started from the same old total, one image would be lost and
    // the total would stay below 4.
    EXPECT_EQ(storedCounts(), (Counts{4, 2, 0, 2}));
    EXPECT_EQ(counts(), (Counts{4, 2, 0, 2}));
}

TEST_F(ImageRequestTest, FinishedRequestRefreshesSetMembership)
{
    openWith(QStringLiteral("standard"));
    // The version goes straight into the repository, so the open book hasn't loaded any set
    // membership yet and gives no value below.
    repo.addImageVersion(book->project().id, sceneId(0), FakeImageGenerator::png(), "generate");
    EXPECT_FALSE(book->sets().setSceneIds().has_value());
    await(RequestPeer::generate(*book, QStringLiteral("p"))).waitForFinished();
    // Gives the refresh time to run on the worker and deliver its result before it is read.
    drain();
    ASSERT_TRUE(book->sets().setSceneIds().has_value());
    // The image was added without naming a set, so its scene is found under the key std::nullopt.
    EXPECT_EQ(book->sets().setSceneIds()->at(std::nullopt), QSet<QString>{sceneId(0)});
}

TEST_F(ImageRequestTest, DetailEditTierFromTheHeader)
{
    openWith(QStringLiteral("standard"));
    // Takes raw bytes so that a broken file can be made too. The QFile closes when the lambda
    // ends, so the data is on disk before the path is used.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = temp.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    // The two images differ by one pixel of width: with the same height, 1999 gives standard and
    // 2000 gives high.
    const QString narrow = write("a.png", FakeImageGenerator::png(1999, 1400));
    const QString wide = write("b.png", FakeImageGenerator::png(2000, 1400));
    const QString broken = write("c.png", "kein Bild");
    EXPECT_EQ(await(RequestPeer::detailEditTier(*book, narrow)).result(), ImageResolution::standard);
    EXPECT_EQ(await(RequestPeer::detailEditTier(*book, wide)).result(), ImageResolution::high);
    // A file that is no image, or doesn't exist, gives the standard tier instead of an error.
    EXPECT_EQ(await(RequestPeer::detailEditTier(*book, broken)).result(), ImageResolution::standard);
    EXPECT_EQ(await(RequestPeer::detailEditTier(*book, temp.filePath("fehlt.png"))).result(), ImageResolution::standard);
    EXPECT_EQ(await(RequestPeer::imageSizePx(*book, wide)).result(), QSize(2000, 1400));
    // Asking for the size itself has no such fallback, so the same broken file makes the future
    // fail with UserError.
    QFuture<QSize> failed = await(RequestPeer::imageSizePx(*book, broken));
    EXPECT_THROW(failed.waitForFinished(), UserError);
}

TEST_F(ImageRequestTest, PrintUpscaleOnlyAtHighResolution)
{
    openWith(QStringLiteral("standard"));
    const QByteArray small = FakeImageGenerator::png(16, 16);
    // Below high resolution the bytes come back unchanged.
    EXPECT_EQ(await(RequestPeer::autoUpscale(*book, small)).result(), small);
    await(book->dispose());
    openWith(QStringLiteral("high"));
    const QByteArray enlarged = await(RequestPeer::autoUpscale(*book, small)).result();
    // The result is encoded image data, so it is decoded to measure it: 16 pixels times 4 are 64.
    const QImage image = QImage::fromData(enlarged);
    EXPECT_EQ(image.width(), 64); // limited to 4 times
}

} // namespace
