/*
 * Runs the whole-book picture jobs (alt texts, print rendering, size report, upscaling, JPEG
 * conversion, restyling) against a real book with a scripted host, and judges them by the page's
 * snack message, the questions asked and the stored scene rows. services() bundles the fake host
 * with a confirmation that agrees at once, and await() follows a job to its end. Scene rows are
 * changed before the book is opened, so that the book starts from them. Two tests catch work in
 * mid-flight: they hold an answer back, act, and release it so that the waiting future can end.
 */
#include "screens/book_jobs/book_image_jobs.h"
#include "providers/book_editor/book_image_jobs_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/prompts/prompt_builder.h"
#include "support/fake_image_generator.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPromise>

/// Describes every picture as "Ein Bär im Wald" (or answers `description`
/// when set), lets AI run unless told not to and counts cloud removals.
class FakeImageJobHost : public BookImageJobHost {
public:
    // A set `description` is handed out before anything is recorded, so `described` counts only
    // the instant answers. Copies of a QFuture share one state, so the caller sees the result when
    // the test finishes its promise later.
    QFuture<QString> altText(const QByteArray& image, BookLanguage) override
    {
        if (description)
            return *description;
        described << image.size();
        return QtFuture::makeReadyFuture(QStringLiteral("Ein Bär im Wald"));
    }
    bool aiAvailable() const override { return ai; }
    QFuture<void> removeCloudImages(const QString&, const QStringList&) override
    {
        ++cloudRemovals;
        return QtFuture::makeReadyFuture();
    }

    QList<qsizetype> described;
    // Empty for instant answers; a pending future here keeps a job waiting in the middle of a
    // picture.
    std::optional<QFuture<QString>> description;
    bool ai = true;
    int cloudRemovals = 0;
};

/// The whole-book picture jobs over a real book.
class BookImageJobsTest : public BookEditorFixture {
protected:
    BookImageJobServices services()
    {
        BookImageJobServices s;
        // Answers within the call, so no dialog opens and the job doesn't wait for a click. Title
        // and message are joined so that one entry can be checked for both.
        s.confirm = [this](QWidget*, const QString& message, const QString& title, const ConfirmOptions&,
                           std::function<void(bool)> answered) {
            questions << title + QStringLiteral(" | ") + message;
            answered(true);
        };
        s.host = host;
        return s;
    }
    // A null string stands for "no snack bar or no message", so a job that stays silent fails the
    // comparison instead of crashing the test.
    QString snackText()
    {
        SnackHost* host = SnackHost::of(&page);
        return host && host->current() ? host->current()->message() : QString();
    }

    QWidget page;
    QStringList questions;
    // Shared with the services handed to a job, so a test can still change `ai` or `description`
    // after calling services().
    std::shared_ptr<FakeImageJobHost> host = std::make_shared<FakeImageJobHost>();
};

TEST_F(BookImageJobsTest, AltTextsDescribeScenesWhosePictureExists)
{
    const QString id = createBook();
    std::vector<Scene> scenes = repo.loadScenes(id);
    // Three cases: a visible scene with its file, a scene whose file is missing, and a hidden
    // scene with its file.
    scenes[0].imageFile = QStringLiteral("a.png");
    scenes[1].imageFile = QStringLiteral("vanished.png");
    scenes[2].hidden = true;
    scenes[2].imageFile = QStringLiteral("c.png");
    for (const Scene& s : scenes)
        repo.updateScene(s);
    open(id);
    QDir().mkpath(book->imagesDir());
    // Only two of the three names get a file. Each QFile closes at the end of its pass, which
    // flushes the bytes before the job reads them.
    for (const char* name : {"a.png", "c.png"}) {
        QFile file(*book->fileForName(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(FakeImageGenerator::png());
    }
    page.show();
    await(generateBookAltTexts(&page, *book, services()));
    drain();
    EXPECT_TRUE(questions.value(0).startsWith(QStringLiteral("Alt-Texte erstellen | 2 Bild(er) werden")))
        << "the vanished file is not counted; the hidden scene is";
    EXPECT_EQ(host->described.size(), 2);
    EXPECT_EQ(snackText(), QStringLiteral("2 Alt-Texte erstellt."));
    const std::vector<Scene> stored = repo.loadScenes(id);
    EXPECT_EQ(stored[0].altText, QStringLiteral("Ein Bär im Wald"));
    EXPECT_FALSE(stored[1].altText.has_value());
    EXPECT_EQ(stored[2].altText, QStringLiteral("Ein Bär im Wald"));
}

TEST_F(BookImageJobsTest, AltTextsWithoutPicturesAreRefused)
{
    openBook();
    page.show();
    await(generateBookAltTexts(&page, *book, services()));
    // The refusal comes before the confirmation, so nobody is asked about a job with no pictures.
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Keine Szenen mit Bild gefunden."));
}

TEST_F(BookImageJobsTest, PrintQualityIsRefusedWhileABatchRuns)
{
    FakeImageGenerator images;
    PromptBuilder prompts;
    imageGenerator = &images;
    promptBuilder = &prompts;
    openBook();
    page.show();
    // Held pictures keep the batch unfinished for as long as the print job is being tried.
    images.setHoldAll(true);
    QFuture<int> batch = book->imageJobs().generateMissingSceneImages();
    // The total rises above 0 only once the batch is under way; trying the print job earlier could
    // miss the running batch.
    ASSERT_TRUE(pumpUntil([&] { return book->imageJobs().batchTotal() >= 1; }));
    await(renderBookPrintQuality(&page, *book, services()));
    EXPECT_EQ(snackText(), QStringLiteral("Gerade läuft schon eine Bilderzeugung – bitte warten."));
    EXPECT_TRUE(questions.isEmpty());
    // Cancelling comes first so that the released pictures don't lead to further ones. The hold is
    // lifted before the release, otherwise a later request would be held again and the await below
    // could hang.
    book->imageJobs().cancelBatch();
    images.setHoldAll(false);
    images.releaseAll();
    await(batch);
    // The generator and prompt builder are locals of this test, so the book is closed here, before
    // they go out of scope.
    await(book->dispose());
    book.reset();
    drain();
}

TEST_F(BookImageJobsTest, PictureSizeMessage)
{
    openBook();
    QDir().mkpath(book->imagesDir());
    QFile file(*book->fileForName(QStringLiteral("big.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 1024 * 1024 bytes is exactly 1 MB, shown with two decimals and a German comma.
    file.write(QByteArray(1048576, 'x'));
    // Closing flushes the buffer; without it the size on disk could be too small.
    file.close();
    page.show();
    await(showBookImageSize(&page, *book, services()));
    EXPECT_EQ(snackText(), QStringLiteral("Bilder dieses Buches: 1,00 MB"));
}

TEST_F(BookImageJobsTest, JobsWithNothingToDoSaySo)
{
    // The only scene has a title but a blank text and no picture, so each job below runs out of
    // work.
    open(createBook({{QStringLiteral("Leer"), QStringLiteral("  "), {}}}));
    page.show();
    BookImageJobServices s = services();
    QString skipKey;
    // Replaces the confirmation from services() to look at the options too. The key is kept only
    // when there is one, so a later question without a key doesn't wipe it.
    s.confirm = [&](QWidget*, const QString&, const QString& title, const ConfirmOptions& options,
                    std::function<void(bool)> answered) {
        questions << title;
        if (!options.dontAskAgainKey.isEmpty())
            skipKey = options.dontAskAgainKey;
        answered(true);
    };

    await(upscaleBookImages(&page, *book, s));
    EXPECT_EQ(skipKey, QStringLiteral("upscaleLowResImages"));
    EXPECT_EQ(snackText(), QStringLiteral("Kein Bild musste hochgerechnet werden."));

    // This job asks first and looks for PNG files afterwards; with none found, no cloud removal
    // may follow.
    await(convertBookPngToJpg(&page, *book, s));
    EXPECT_EQ(snackText(), QStringLiteral("Keine PNG-Bildversionen gefunden – nichts zu tun."));
    EXPECT_EQ(host->cloudRemovals, 0);

    await(regenerateBookInStyle(&page, *book, s));
    EXPECT_EQ(snackText(), QStringLiteral("Keine Szene mit Text oder Bildidee vorhanden."));
    // The same book now gives the API key message instead of the one about missing scenes, so the
    // AI check comes first.
    host->ai = false;
    await(regenerateBookInStyle(&page, *book, s));
    EXPECT_EQ(snackText(), QStringLiteral("Für KI-Bilder bitte zuerst einen OpenAI API-Key hinterlegen."));
    // Four calls but two questions: both restyling attempts are refused before the confirmation.
    EXPECT_EQ(questions, (QStringList{"Auf 300 dpi hochrechnen?", "Druckbilder in JPEG umwandeln"}));
}

TEST_F(BookImageJobsTest, TheWindowClosingWhileAPictureIsDescribedDropsTheJob)
{
    const QString id = createBook();
    std::vector<Scene> scenes = repo.loadScenes(id);
    scenes[0].imageFile = QStringLiteral("a.png");
    repo.updateScene(scenes[0]);
    open(id);
    QDir().mkpath(book->imagesDir());
    QFile file(*book->fileForName(QStringLiteral("a.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FakeImageGenerator::png());
    file.close();
    // On the heap because the test deletes it while the job is running.
    auto* window = new QWidget;
    window->show();
    BookImageJobServices s = services();
    QPromise<QString> describing;
    // Started but without a result, the promise leaves the job waiting for its first description.
    describing.start();
    host->description = describing.future();
    QFuture<void> job = generateBookAltTexts(window, *book, s);
    // No events are processed in between, so the dialog has to exist by the time the call returns.
    // The QPointer turns null when the dialog is destroyed.
    QPointer<BookJobProgressDialog> dialog = BookJobProgressDialog::find(window);
    ASSERT_TRUE(dialog);
    delete window;
    EXPECT_FALSE(dialog) << "the dialog went with its window";
    // The answer arrives only after the window has gone; the job must then end as cancelled and
    // drop the text.
    describing.addResult(QStringLiteral("Ein Bär"));
    describing.finish();
    await(job);
    EXPECT_TRUE(job.isCanceled());
    drain();
    EXPECT_FALSE(repo.loadScenes(id)[0].altText.has_value()) << "nothing is written for a closed window";
}
