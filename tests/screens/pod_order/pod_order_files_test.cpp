// The print files of an order: the fingerprint that decides reuse, the
// reuse offer, and building, flattening, uploading and Lulu's file check
// against the loopback storage and print API.
#include "pod_order_files_fixture.h"

#include "l10n/app_localizations.h"
#include "services/pod/peecho_pod_service.h"
#include "utils/pdf_flatten.h"
#include "widgets/widget_texts.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The golden value further down is computed from these inputs, so any change here changes it too.
// The time is given in UTC, which keeps the result independent of the machine's time zone.
Project fingerprintProject()
{
    Project p{};
    p.id = u"book-1"_s;
    p.updatedAt = *DateTime::parseIso8601(u"2026-03-01T08:00:00.000Z"_s);
    p.coverImageFile = u"cover.png"_s;
    return p;
}

QList<Scene> fingerprintScenes()
{
    QList<Scene> scenes;
    for (int i = 0; i < 2; ++i) {
        Scene s{};
        s.id = u"s%1"_s.arg(i);
        s.imageFile = u"bild%1.jpg"_s.arg(i);
        s.layout = u"imageTop"_s;
        s.pageMode = u"single"_s;
        // Umlauts, ß and a long dash are in the text on purpose of the comparison: a change of
        // text encoding would alter the fingerprint.
        s.sceneText = u"Es war einmal ein Fuchs Nr. %1 – groß & grün."_s.arg(i);
        scenes.append(s);
    }
    return scenes;
}

// Computed anew on each call, both as the base for the comparisons and as the value the child
// process prints.
QString goldenFingerprint()
{
    return PodOrderPrintFiles::fingerprintOf(fingerprintProject(), fingerprintScenes(), u"0850X0850FCSTDPB080CW444GXX"_s,
                                        32, PodInteriorLayout{});
}

} // namespace

// --- fingerprint ------------------------------------------------------------------

TEST(PodOrderFingerprint, TextHashIsFnv1aOfTheUtf8Bytes)
{
    // With no bytes to mix in, FNV-1a returns its 32-bit start value unchanged.
    EXPECT_EQ(PodOrderPrintFiles::textHash(QString()), 2166136261u);
    // This and the next value are well-known results of 32-bit FNV-1a, so they hold the algorithm
    // itself in place and not just its stability.
    EXPECT_EQ(PodOrderPrintFiles::textHash(u"a"_s), 0xe40c292cu);
    EXPECT_EQ(PodOrderPrintFiles::textHash(u"foobar"_s), 0xbf9cf968u);
    EXPECT_NE(PodOrderPrintFiles::textHash(u"Bär"_s), PodOrderPrintFiles::textHash(u"Bar"_s));
}

// An input that did not count would let an order reuse files printed from an older state of the
// book. Each case changes exactly one input and expects another fingerprint.
TEST(PodOrderFingerprint, EveryInputChangesIt)
{
    const QString base = goldenFingerprint();
    // 32 characters without capitals. Stored fingerprints are compared as text, so the spelling is
    // part of the value.
    EXPECT_EQ(base.size(), 32);
    EXPECT_EQ(base, base.toLower());
    struct Case {
        const char* what;
        // Takes all the inputs by reference, so every case has the same shape and names only the
        // parameter that it changes.
        std::function<void(Project&, QList<Scene>&, std::optional<QString>&, int&, PodInteriorLayout&)> change;
    };
    const Case cases[] = {
        {"book id", [](Project& p, auto&, auto&, int&, auto&) { p.id = u"book-2"_s; }},
        {"saved again", [](Project& p, auto&, auto&, int&, auto&) { p.updatedAt = p.updatedAt.addSeconds(1); }},
        {"cover image", [](Project& p, auto&, auto&, int&, auto&) { p.coverImageFile = u"cover2.png"_s; }},
        {"no cover image", [](Project& p, auto&, auto&, int&, auto&) { p.coverImageFile.reset(); }},
        {"back cover image", [](Project& p, auto&, auto&, int&, auto&) { p.backCoverImageFile = u"back.png"_s; }},
        {"product key", [](auto&, auto&, std::optional<QString>& k, int&, auto&) { k = u"0850X0850FCSTDCW080CW444GXX"_s; }},
        {"no product key", [](auto&, auto&, std::optional<QString>& k, int&, auto&) { k.reset(); }},
        {"page count", [](auto&, auto&, auto&, int& pages, auto&) { pages = 34; }},
        {"cover in interior", [](auto&, auto&, auto&, int&, PodInteriorLayout& l) { l.includeCover = true; }},
        {"cover at end", [](auto&, auto&, auto&, int&, PodInteriorLayout& l) { l.coverAtEnd = true; }},
        {"back cover in interior", [](auto&, auto&, auto&, int&, PodInteriorLayout& l) { l.includeBackCover = true; }},
        {"back cover first", [](auto&, auto&, auto&, int&, PodInteriorLayout& l) { l.backCoverAtStart = true; }},
        {"page numbers", [](auto&, auto&, auto&, int&, PodInteriorLayout& l) { l.showPageNumbers = false; }},
        {"scene text", [](auto&, QList<Scene>& s, auto&, int&, auto&) { s[1].sceneText += u"!"_s; }},
        {"scene image", [](auto&, QList<Scene>& s, auto&, int&, auto&) { s[0].imageFile = u"neu.jpg"_s; }},
        {"scene without image", [](auto&, QList<Scene>& s, auto&, int&, auto&) { s[0].imageFile.reset(); }},
        {"scene layout", [](auto&, QList<Scene>& s, auto&, int&, auto&) { s[0].layout = u"textOnly"_s; }},
        {"page mode", [](auto&, QList<Scene>& s, auto&, int&, auto&) { s[1].pageMode = u"spread"_s; }},
        {"blank page before", [](auto&, QList<Scene>& s, auto&, int&, auto&) { s[1].blankBefore = true; }},
        {"scene order", [](auto&, QList<Scene>& s, auto&, int&, auto&) { s.swapItemsAt(0, 1); }},
        {"scene removed", [](auto&, QList<Scene>& s, auto&, int&, auto&) { s.removeLast(); }},
    };
    // The inputs are built afresh for each case; otherwise the changes would add up and an input
    // without effect would hide behind an earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = fingerprintProject();
        QList<Scene> scenes = fingerprintScenes();
        std::optional<QString> key = u"0850X0850FCSTDPB080CW444GXX"_s;
        int pages = 32;
        PodInteriorLayout layout;
        c.change(p, scenes, key, pages, layout);
        EXPECT_NE(PodOrderPrintFiles::fingerprintOf(p, scenes, key, pages, layout), base);
    }
}

// The child process of the next test: prints the fingerprint and ends.
TEST(PodOrderFingerprint, PrintForOtherProcess)
{
    // In a normal run this test is skipped; SameInEveryProcess sets the variable for its child.
    if (qEnvironmentVariable("BILVARO_PRINT_FINGERPRINT") != u"1"_s)
        GTEST_SKIP() << "only as the child of SameInEveryProcess";
    std::printf("FINGERPRINT=%s\n", qPrintable(goldenFingerprint()));
    // Pushes the line into the pipe right away, so the parent finds it whatever happens while the
    // child ends.
    std::fflush(stdout);
}

TEST(PodOrderFingerprint, SameInEveryProcess)
{
    // Stored fingerprints are compared across program runs: a seeded hash
    // would give another value in every process.
    EXPECT_EQ(goldenFingerprint(), u"4b158eabd2d6c179bd4417e113afb4b7"_s) << goldenFingerprint().toStdString();
    // The fixed value above shows that the result holds from one build to the next; the child
    // shows that it holds in a second process with its own environment.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BILVARO_PRINT_FINGERPRINT"_s, u"1"_s);
    env.insert(u"QT_HASH_SEED"_s, u"4711"_s);
    // A sharded run would hand its shard to the child, which then runs nothing.
    env.remove(u"GTEST_SHARD_INDEX"_s);
    env.remove(u"GTEST_TOTAL_SHARDS"_s);
    env.remove(u"GTEST_SHARD_STATUS_FILE"_s);
    child.setProcessEnvironment(env);
    // The child is this same test program, limited to the one test that prints, so it does not
    // start children of its own.
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=PodOrderFingerprint.PrintForOtherProcess"_s});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // Searches the output instead of comparing it, because GoogleTest prints its own lines around
    // the fingerprint.
    EXPECT_TRUE(out.contains(u"FINGERPRINT="_s + goldenFingerprint())) << out.toStdString();
}

// --- the reuse choice -----------------------------------------------------------

class PodOrderReuseTest : public PodFilesFixture {
protected:
    QStringList logTexts() const
    {
        QStringList out;
        // The offer can run before a log exists, so a missing one counts as empty.
        if (screen->state().log)
            for (const PodLogEntry& e : screen->state().log->entries())
                out << e.message;
        return out;
    }

    /// The Lulu files screen of a book with one shipped order of fingerprint "a…a"; the fingerprint.
    QString openWithOneEarlierOrder()
    {
        // The book comes first because record() reads its project id, and the service and screen
        // follow so that the order is there before the offer is made.
        openBook();
        usePrintService(PodProviderKind::lulu);
        openFilesScreen();
        const QString fp = u"a"_s.repeated(32);
        settings.addPodOrder(record(u"7"_s, fp, u"SHIPPED"_s, 1));
        return fp;
    }

    // Gives an order that can be reused as it stands; the tests then spoil one field at a time.
    // The date is 10 March minus `daysAgo`, so 1 means 9 March, and the value has to stay below 10
    // to be a day of that month.
    PodOrderRecord record(const QString& id, const QString& fp, const QString& status, int daysAgo)
    {
        PodOrderRecord r;
        r.id = id;
        r.provider = PodProviderKind::lulu;
        r.title = u"Der kleine Fuchs"_s;
        r.projectId = book->project().id;
        r.createdAt = DateTime::local(2026, 3, 10 - daysAgo, 9);
        r.statusLabel = status;
        r.printableId = 501;
        r.packageId = QString::fromLatin1(kLuluCode);
        r.pageCount = 32;
        r.fingerprint = fp;
        return r;
    }
};

// Walks through lists of earlier orders and checks which one the question offers. An order that
// fails, for its status, service, fingerprint or missing printable id, is passed over in favour of
// an older one that fits.
TEST_F(PodOrderReuseTest, OffersTheNewestUsableOrderWithTheSameFingerprint)
{
    openBook();
    usePrintService(PodProviderKind::lulu);
    openFilesScreen();
    // Accepting the offer writes a line to the log, which is checked below, so a log has to exist
    // first.
    state().log.emplace(u"Buch"_s, u"Lulu"_s, luluClock);
    struct Case {
        const char* what;
        // Statuses, oldest first; "other" marks an order of another service,
        // "bare" one without printable id, "foreign" one of another fingerprint.
        QStringList statuses;
        // Null means that no question may appear at all.
        std::optional<int> offered;  // index into statuses
    };
    const Case cases[] = {
        {"newest usable", {u"SHIPPED"_s, u"SHIPPED"_s}, 1},
        {"canceled in small letters is skipped, the older one is offered", {u"SHIPPED"_s, u"canceled"_s}, 0},
        {"rejected and error in any case", {u"Rejected"_s, u"ERROR"_s}, std::nullopt},
        {"another fingerprint", {u"foreign"_s}, std::nullopt},
        {"another service", {u"other"_s}, std::nullopt},
        {"without printable id", {u"bare"_s}, std::nullopt},
    };
    int caseIndex = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++caseIndex;
        // Each case has its own fingerprint, so the orders of earlier cases never match.
        const QString fp = u"%1"_s.arg(caseIndex, 32, 16, QLatin1Char('0'));
        QStringList ids;
        for (int i = 0; i < c.statuses.size(); ++i) {
            const QString status = c.statuses[i];
            const QString id = u"%1%2"_s.arg(caseIndex).arg(i);
            // Later entries are newer: index 0 falls on 5 March and index 1 on 6 March. This is
            // what makes the last usable status in the list the expected one.
            PodOrderRecord r = record(id, fp, status, 5 - i);
            if (status == u"other"_s)
                r.provider = PodProviderKind::expresta;
            // The printable id is what a new order would refer to, so without it there is nothing
            // to reuse.
            if (status == u"bare"_s)
                r.printableId.reset();
            if (status == u"foreign"_s)
                r.fingerprint = u"e"_s.repeated(32);
            settings.addPodOrder(r);
            ids << id;
        }
        // The choice of the case before is still set and would make a case without an offer look
        // wrong.
        state().printFiles().reuseFrom.reset();
        std::shared_ptr<PodDialogAnswer> reuse;
        // Armed only when a question is due. If one appears where none is expected, nobody answers
        // it, the future stays open and the wait below fails.
        if (c.offered)
            reuse = answer(u"podReuseDialog"_s, uiTexts(screen.get()).podFilesReuseUse());
        const QFuture<bool> go = state().printFiles().offerFileReuse(fp);
        ASSERT_TRUE(spinEventsUntil([&] { return go.isFinished(); }));
        // True means that the order may go on, with or without reused files; whether it reuses any
        // is read from `reuseFrom`.
        EXPECT_TRUE(go.result());
        if (c.offered) {
            EXPECT_TRUE(reuse->seen);
            ASSERT_TRUE(state().printFiles().reuseFrom.has_value());
            EXPECT_EQ(state().printFiles().reuseFrom->id, ids[*c.offered]);
            EXPECT_TRUE(logTexts().join(u"\n"_s).contains(u"Druckdateien von Auftrag "_s + ids[*c.offered]));
        } else {
            EXPECT_FALSE(state().printFiles().reuseFrom.has_value());
        }
    }
}

// The offer waits on a dialog that belongs to the screen. When the screen goes, the waiting future
// has to end too, or its caller would hang.
TEST_F(PodOrderReuseTest, ClosingTheScreenWhileTheQuestionIsOpenLeavesNothingWaiting)
{
    const QString fp = openWithOneEarlierOrder();
    const QFuture<bool> go = state().printFiles().offerFileReuse(fp);
    // Looks for the dialog by name among the modal ones, the same way the armed answers do, but
    // leaves it open.
    const auto asking = [] {
        const QWidget* dialog = QApplication::activeModalWidget();
        return dialog && dialog->objectName() == u"podReuseDialog"_s;
    };
    ASSERT_TRUE(spinEventsUntil(asking));
    EXPECT_FALSE(go.isFinished()) << "the question no longer holds the caller";
    // The screen and its question go together; the run ends instead of
    // going on with a state that is gone.
    screen.reset();
    ASSERT_TRUE(spinEventsUntil([&] { return go.isFinished(); }));
    // Cancelled, not finished with a result: a plain true or false would send the caller on into a
    // destroyed state.
    EXPECT_TRUE(go.isCanceled());
    EXPECT_FALSE(asking());
}

// The two other ways out of the question: rebuilding returns true with no order chosen, while
// cancelling returns false and so stops the order.
TEST_F(PodOrderReuseTest, RebuildGoesOnWithoutReuseAndCancelStops)
{
    const QString fp = openWithOneEarlierOrder();
    const AppLocalizations& t = uiTexts(screen.get());

    auto rebuild = answer(u"podReuseDialog"_s, t.podFilesReuseRebuild());
    QFuture<bool> go = state().printFiles().offerFileReuse(fp);
    ASSERT_TRUE(spinEventsUntil([&] { return go.isFinished(); }));
    EXPECT_TRUE(go.result());
    EXPECT_FALSE(state().printFiles().reuseFrom.has_value());
    // The question names the order by number and date: record() was called with id 7 and one day
    // ago, which is 10 − 1 = 9 March.
    EXPECT_TRUE(rebuild->texts.join(u"\n"_s).contains(u"Auftrag Nr. 7 vom 09.03.2026"_s));

    // The returned pointer is not needed here; the timer keeps the answer alive until the dialog
    // has come.
    answer(u"podReuseDialog"_s, t.podFilesCancel());
    go = state().printFiles().offerFileReuse(fp);
    ASSERT_TRUE(spinEventsUntil([&] { return go.isFinished(); }));
    EXPECT_FALSE(go.result());
}

// --- building, uploading and Lulu's check ------------------------------------------

class PodOrderFilesTest : public PodFilesFixture {
protected:
    /// A 27-page 8.5-inch square book with Lulu and its paperback code.
    void luluBook(bool transparentFirst = false, int noiseSide = 0)
    {
        // 27 is not a count that Lulu prints as it is: the screen rounds the book up to 32 pages,
        // so the tests also see the added pages.
        makeBook(27, u"luluSquare85"_s, transparentFirst, noiseSide);
        usePrintService(PodProviderKind::lulu);
        openFilesScreen();
        // Set after the screen is open, so that the restore of stored choices cannot replace it.
        state().productCodes().skuCtrl = QString::fromLatin1(kLuluCode);
        state().log.emplace(u"Der kleine Fuchs"_s, u"Lulu"_s, luluClock);
    }

    std::optional<PodPrintFiles> buildFiles()
    {
        // The build reports its steps against this plan, so the progress is started before the
        // build and ended after it, as a real order would do. The plan depends on the number of
        // scenes with an image.
        state().run().beginProgress(state().printFiles().printFilePlan(state().printFiles().imageSceneCount()));
        const QFuture<std::optional<PodPrintFiles>> run =
            state().printFiles().buildAndUploadPrintFiles(state().printFiles().imprint(), state().printFiles().presentationSettings());
        // The result is read below in any case, and QFuture::result() blocks until there is one,
        // so the run has to have ended here.
        EXPECT_TRUE(drive(run));
        state().run().endProgress();
        return run.result();
    }

    QStringList logTexts() const
    {
        QStringList out;
        // Adds the advice to its message, so one search covers both texts. It expects a log, which
        // luluBook() sets up.
        for (const PodLogEntry& e : screen->state().log->entries())
            out << e.message + (e.advice ? u" | "_s + *e.advice : QString());
        return out;
    }
};

// Follows one complete Lulu run from the build to the two checks and compares the stored bytes
// with what was reported about them. The first image has alpha, so the flattening is part of the
// way.
TEST_F(PodOrderFilesTest, LuluInteriorHas32PagesAtTheBleedSizeAndItsMd5IsOfTheStoredBytes)
{
    luluBook(/*transparentFirst=*/true);
    ASSERT_EQ(state().geometry().pageCount(), 32);
    ASSERT_EQ(state().printFiles().printFilePath(), PodPrintFilePath::lulu);
    const std::optional<PodPrintFiles> files = buildFiles();
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->pageCount, 32);

    const QString bookId = book->project().id;
    const QByteArray interior = stored(bookId, state().printFiles().interiorFileName());
    ASSERT_FALSE(interior.isEmpty()) << storedFiles().join(u", "_s).toStdString();
    EXPECT_TRUE(state().printFiles().interiorFileName().startsWith(u"interior-"_s));
    // The hash is taken over the file as it lies in storage. One computed before the flattening
    // would differ and no longer describe what Lulu downloads.
    EXPECT_EQ(files->interiorMd5, QString::fromLatin1(QCryptographicHash::hash(interior, QCryptographicHash::Md5).toHex()));
    const PdfInfo info = pdfInfo(interior);
    EXPECT_EQ(info.pages, 32);
    // 8.5 inches are 215.9 mm, and with a bleed of 3.175 mm on both sides the page measures 222.25
    // mm.
    EXPECT_NEAR(info.firstPageMm.width(), 222.25, 0.05);
    EXPECT_NEAR(info.firstPageMm.height(), 222.25, 0.05);
    // A soft mask is how a PDF carries an image's alpha. Its absence is checked directly in the
    // bytes and again through the project's own detector.
    EXPECT_FALSE(interior.contains("/SMask"));
    EXPECT_FALSE(pdfHasTransparency(interior));

    const QByteArray cover = stored(bookId, state().printFiles().coverFileName());
    ASSERT_FALSE(cover.isEmpty());
    EXPECT_EQ(files->coverMd5, QString::fromLatin1(QCryptographicHash::hash(cover, QCryptographicHash::Md5).toHex()));
    const PdfInfo coverInfo = pdfInfo(cover);
    EXPECT_EQ(coverInfo.pages, 1);
    // The cover has to follow the width that the print API gave for this page count, so the test
    // compares it with that answer and not with a fixed number.
    EXPECT_NEAR(coverInfo.firstPageMm.width(), lastCoverWidthMm, 0.1);
    EXPECT_NEAR(coverInfo.firstPageMm.height(), 222.25, 0.1);

    // Lulu fetched the signed links of exactly these files.
    ASSERT_EQ(interiorChecks.size(), 1);
    EXPECT_EQ(QString::fromStdString(interiorChecks[0].value("source_url", "")), files->interiorUrl);
    // The code is typed without dots but sent with them, so this also covers the conversion.
    EXPECT_EQ(interiorChecks[0].value("pod_package_id", ""), "0850X0850.FC.STD.PB.080CW444.GXX");
    ASSERT_EQ(coverChecks.size(), 1);
    EXPECT_EQ(coverChecks[0].value("interior_page_count", 0), 32);
    EXPECT_EQ(QString::fromStdString(coverChecks[0].value("source_url", "")), files->coverUrl);
}

// Puts a PNG with alpha on the back cover inside the interior and expects a file that needs no
// flattening, so its text stays text.
TEST_F(PodOrderFilesTest, AnAlphaLogoLeavesNothingToFlattenAndTheInteriorKeepsItsText)
{
    luluBook(/*transparentFirst=*/true);
    // The back cover, last page of the interior, carries a logo PNG with alpha.
    prefs.setFraction(u"pod.interior.backCoverPos"_s, 2);
    Project p = book->project();
    // This file exists because the book was made with `transparentFirst`, which writes scene 0 as
    // a PNG.
    p.backCoverLogoFile = u"bild0.png"_s;
    p.backCoverLogoCell = 22;
    p.backCoverText = u"Ein Fuchs im Wald."_s;
    repo.updateProject(p);
    // The screen holds the book: it goes first.
    screen.reset();
    await(book->dispose());
    book.reset();
    open(p.id);
    openFilesScreen();
    // The new screen has a state of its own, so the code and the log have to be set again.
    state().productCodes().skuCtrl = QString::fromLatin1(kLuluCode);
    state().log.emplace(u"Der kleine Fuchs"_s, u"Lulu"_s, luluClock);
    // Built as the upload builds it, the file has no transparency: the logo
    // is composited onto the back cover as the page is written.
    PodInteriorBuild raw;
    raw.jpegQuality = 85;
    const QFuture<QByteArray> unflattened = state().printFiles().buildInteriorPdf(raw);
    ASSERT_TRUE(drive(unflattened));
    // Looks at the build before any flattening. Checking the uploaded file alone could not tell
    // whether the page was written without transparency or cleaned up later.
    EXPECT_FALSE(pdfHasTransparency(unflattened.result()));

    const std::optional<PodPrintFiles> files = buildFiles();
    ASSERT_TRUE(files.has_value());
    const QByteArray interior = stored(book->project().id, state().printFiles().interiorFileName());
    EXPECT_FALSE(interior.contains("/SMask"));
    // An embedded TrueType font shows that text is still drawn as text; pages turned into pictures
    // would not need one.
    EXPECT_TRUE(interior.contains("/FontFile2")) << "the pages were not turned into pictures";
    const QString log = logTexts().join(u"\n"_s);
    // The log gets this line when a file has to be flattened, so its absence confirms that the
    // step was not needed.
    EXPECT_FALSE(log.contains(uiTexts(screen.get()).podFilesLogTransparency())) << log.toStdString();
}

TEST_F(PodOrderFilesTest, TheCoverIsAskedForThePageCountLuluReports)
{
    luluBook();
    // Differs on purpose from the 32 pages the screen computes, so it is visible which of the two
    // counts is used from here on.
    reportedPages = 30;
    const std::optional<PodPrintFiles> files = buildFiles();
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->pageCount, 30);
    ASSERT_EQ(coverSizeRequests.size(), 1);
    // The spine depends on the page count, so the size request and the cover check both have to
    // carry the reported 30.
    EXPECT_EQ(coverSizeRequests[0].value("interior_page_count", 0), 30);
    EXPECT_EQ(coverChecks[0].value("interior_page_count", 0), 30);
}

// A refused interior ends the run: the user sees Lulu's messages, the uploads are removed and no
// cover is asked for.
TEST_F(PodOrderFilesTest, ARefusalListsLulusMessagesAndRemovesTheUploads)
{
    luluBook();
    interiorStatus = u"ERROR"_s;
    interiorErrors = {u"Seite 3: Bild zu klein"_s, u"Schrift nicht eingebettet"_s};
    // The run waits on this dialog before it ends, so the answer has to be armed first.
    auto refusal = answer(u"podRefusalDialog"_s, uiTexts(screen.get()).podFilesClose());
    const std::optional<PodPrintFiles> files = buildFiles();
    EXPECT_FALSE(files.has_value());
    EXPECT_TRUE(refusal->seen);
    const QString shown = refusal->texts.join(u"\n"_s);
    EXPECT_TRUE(shown.contains(u"• Seite 3: Bild zu klein"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"• Schrift nicht eingebettet"_s));
    // One log error for each message from Lulu, not one for the whole refusal.
    EXPECT_EQ(screen->state().log->errorCount(), 2);
    EXPECT_TRUE(storedFiles().isEmpty()) << storedFiles().join(u", "_s).toStdString();
    // The size request comes after the interior check, so an empty list shows that the run stopped
    // there.
    EXPECT_TRUE(coverSizeRequests.isEmpty());
}

// The check stays pending for good, so the run has to give up by itself. The waiting happens on
// the fake clock, which drive() moves one poll at a time.
TEST_F(PodOrderFilesTest, StillPendingAfterFiveMinutesRemovesTheUploads)
{
    luluBook();
    interiorStatus = u"VALIDATING"_s;
    const QDateTime started = luluClock.now();
    const std::optional<PodPrintFiles> files = buildFiles();
    EXPECT_FALSE(files.has_value());
    // Measured on the clock that the polls use. It must not give up early, while a little more is
    // fine since the clock moves in whole poll intervals.
    EXPECT_GE(started.msecsTo(luluClock.now()), LuluPodService::validationDeadline.count());
    EXPECT_TRUE(storedFiles().isEmpty()) << storedFiles().join(u", "_s).toStdString();
    EXPECT_TRUE(logTexts().join(u"\n"_s).contains(uiTexts(screen.get()).podFilesValidationTimeout()));
    EXPECT_FALSE(state().status.has_value());
}

// A placed order keeps pointing at its files, so a second attempt has to use new names, and its
// clean-up may touch only its own uploads.
TEST_F(PodOrderFilesTest, ALaterAttemptLeavesTheFilesOfAnEarlierOneAlone)
{
    luluBook();
    const std::optional<PodPrintFiles> first = buildFiles();
    ASSERT_TRUE(first.has_value());
    const QString firstInterior = state().printFiles().interiorFileName();
    const std::optional<PodPrintFiles> second = buildFiles();
    ASSERT_TRUE(second.has_value());
    // interiorFileName() gives the name of the latest attempt, which is why the first one was put
    // aside before the second build.
    EXPECT_NE(state().printFiles().interiorFileName(), firstInterior);
    // Removing the second attempt's files keeps those of the first (a placed order's).
    pumpUntilFinished(state().printFiles().removeUploads());
    EXPECT_FALSE(stored(book->project().id, firstInterior).isEmpty());
    // Interior and cover of the first attempt remain; the two of the second are gone.
    EXPECT_EQ(storedFiles().size(), 2);
}

// Starts from the button as a user would and goes through the whole check. It places no order, so
// even a passed check has to clear its uploads away.
TEST_F(PodOrderFilesTest, FileCheckPassesAndLeavesNothingInStorage)
{
    luluBook();
    const AppLocalizations& t = uiTexts(screen.get());
    ASSERT_TRUE(screen->validateFilesButton()->isVisible());
    auto accepted = answer(u"podAcceptedDialog"_s, t.podFilesOk());
    screen->validateFilesButton()->click();
    // The state is busy as soon as the click returns, before any event has run, so a second click
    // cannot start another check.
    ASSERT_TRUE(state().busy);
    ASSERT_TRUE(state().run().progress.has_value());
    EXPECT_EQ(state().run().progress->stepCount(), 7);
    // A click gives no future to wait for, so the end of the run is read from the busy flag.
    EXPECT_TRUE(driveUntil([&] { return !state().busy; }));
    EXPECT_TRUE(accepted->seen);
    EXPECT_TRUE(accepted->texts.join(u"\n"_s).contains(t.podValidateFilesOkMessage(32)));
    EXPECT_EQ(state().status, t.podValidateFilesOkStatus(32));
    EXPECT_FALSE(state().run().progress.has_value());
    EXPECT_TRUE(storedFiles().isEmpty()) << storedFiles().join(u", "_s).toStdString();
    const QString log = logTexts().join(u"\n"_s);
    EXPECT_TRUE(log.contains(t.podFilesCheckOnly()));
    EXPECT_TRUE(log.contains(t.podFilesCheckPassedLog(32))) << log.toStdString();
}

// A code that cannot be read gives no trim size, so there is nothing to check against: the run
// builds and uploads interior and cover and leaves out both checks and the size request.
TEST_F(PodOrderFilesTest, ALuluCodeWithoutTrimWalksFourStepsWithoutACheck)
{
    luluBook();
    state().productCodes().skuCtrl = u"BOGUS-CODE"_s;
    ASSERT_EQ(state().printFiles().printFilePath(), PodPrintFilePath::cover);
    // Interior and cover without Lulu's own steps leave four, compared with the seven of the file
    // check above.
    ASSERT_EQ(state().printFiles().printFilePlan(3).size(), 4);
    const std::optional<PodPrintFiles> files = buildFiles();
    ASSERT_TRUE(files.has_value());
    EXPECT_TRUE(interiorChecks.isEmpty());
    EXPECT_TRUE(coverSizeRequests.isEmpty());
    EXPECT_EQ(state().run().progress, std::nullopt);
    // The cover is still built and uploaded even though no print API gave its size.
    EXPECT_FALSE(files->coverUrl.isEmpty());
}

TEST_F(PodOrderFilesTest, CancelDuringAResumableUploadRemovesTheUploads)
{
    // The noise images make the interior large enough to go up in several parts; a small file
    // would be done before there is a middle to cancel in.
    luluBook(false, /*noiseSide=*/2600);
    const AppLocalizations& t = uiTexts(screen.get());
    // Cancel once the first part of the interior is up.
    QObject::connect(&state(), &PodOrderState::ticked, &state(), [this] {
        const auto& p = state().run().progress;
        // The transfer holds the sent and the total amount. Strictly between 0 and the total means
        // that at least one part is up and at least one is still to come.
        if (p && p->transfer && p->transfer->first > 0 && p->transfer->first < p->transfer->second)
            state().run().requestCancel();
    });
    const QFuture<void> run = state().printFiles().validateFilesOnly();
    ASSERT_TRUE(drive(run));
    EXPECT_TRUE(state().run().cancelRequested);
    // At least one part went over the resumable protocol, so the cancel hit a running upload and
    // not the time before it.
    EXPECT_GE(tus.count("PATCH"), 1);
    EXPECT_TRUE(storedFiles().isEmpty()) << storedFiles().join(u", "_s).toStdString();
    // The check comes after the upload, so Lulu must not have been asked about a file that is
    // about to be removed.
    EXPECT_TRUE(interiorChecks.isEmpty());
    const QString log = logTexts().join(u"\n"_s);
    EXPECT_TRUE(log.contains(t.podFilesLogCancelRequested()));
    EXPECT_TRUE(log.contains(t.podFilesCancelledLog())) << log.toStdString();
    EXPECT_FALSE(state().busy);
    EXPECT_FALSE(state().status.has_value());
}

// Peecho takes the whole book as one PDF, so there is no separate cover and no cover link or hash
// to hand on.
TEST_F(PodOrderFilesTest, PeechoGetsOneFileWithCoverAndBackCover)
{
    makeBook(24, u"square"_s);
    usePrintService(PodProviderKind::peecho);
    openFilesScreen();
    PeechoOffering offering;
    offering.offeringId = 4711;
    offering.name = u"Softcover"_s;
    offering.width = 210;
    offering.height = 210;
    offering.minPages = 20;
    // The product is stored in the same field as a Lulu code, as text made from the offering.
    state().productCodes().skuCtrl = offering.toCode();
    ASSERT_EQ(state().geometry().pageCount(), 24);
    // Two steps are enough here, against four for a service with a separate cover file.
    ASSERT_EQ(state().printFiles().printFilePlan(3).size(), 2);
    const std::optional<PodPrintFiles> files = buildFiles();
    ASSERT_TRUE(files.has_value());
    // The page count of the order stays that of the interior, although the file holds more pages.
    EXPECT_EQ(files->pageCount, 24);
    EXPECT_TRUE(files->coverUrl.isEmpty());
    EXPECT_TRUE(files->coverMd5.isEmpty());
    const QByteArray file = stored(book->project().id, state().printFiles().interiorFileName());
    // 24 interior pages plus the cover in front and the back cover behind make 26.
    EXPECT_EQ(pdfInfo(file).pages, 26);
    EXPECT_EQ(files->interiorMd5, QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(storedFiles().size(), 1);
}
