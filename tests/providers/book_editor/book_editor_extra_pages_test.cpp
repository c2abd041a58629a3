/*
 * Exercises the dedication, author and publisher pages of a book: their style templates, the
 * author photo, the font and the page images made from them. A page job sends the page's template,
 * and for the author page the photo if there is one, to a fake generator, then stores the image
 * and puts its file name into the book row. A job that fails or is refused ends as false instead
 * of throwing; a failure also leaves an error that can be taken once from the image jobs
 * controller. A template must be stored before a job can start, and scripted outcomes are used up
 * by the calls that follow them.
 */
#include "book_editor_asset_fixture.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "book_editor_test_peer.h"

#include <QFileInfo>
#include <exception>
#include <functional>

using BookEditorSpecialPagesTest = BookEditorAssetFixture;

// Each file is stored under a fixed key and the source name is dropped: "ich.jpg" becomes
// "authorphoto.jpg" and "vorlage.png" becomes "publisherstylref.png".
TEST_F(BookEditorSpecialPagesTest, StyleTemplatesAndAuthorPhotoAreStoredUnderTheirKeys)
{
    openBook();
    await(book->covers().setSpecialPageStyleRefFromBytes(SpecialPageKind::dedication, FakeImageGenerator::png()))
        .waitForFinished();
    EXPECT_EQ(storedBook().dedicationStyleRefFile, QStringLiteral("dedicationstylref.png"));
    EXPECT_TRUE(book->covers().specialPageStyleRef(SpecialPageKind::dedication));
    // The template belongs to one page kind; setting the dedication's gives the author page none.
    EXPECT_FALSE(book->covers().specialPageStyleRef(SpecialPageKind::author));

    const QString photo = writeFile(QStringLiteral("ich.jpg"), FakeImageGenerator::jpeg());
    await(book->covers().setAuthorPhotoFromFile(photo)).waitForFinished();
    EXPECT_EQ(storedBook().authorPhotoFile, QStringLiteral("authorphoto.jpg"));
    EXPECT_TRUE(book->covers().authorPhotoImage());

    // The template and photo setters work on a locked book too; the use switch does not.
    lock();
    const QString tpl = writeFile(QStringLiteral("vorlage.png"), FakeImageGenerator::png());
    await(book->covers().setSpecialPageStyleRefFromFile(SpecialPageKind::publisher, tpl)).waitForFinished();
    EXPECT_EQ(storedBook().publisherStyleRefFile, QStringLiteral("publisherstylref.png"));
    await(book->covers().setSpecialPageUseImage(SpecialPageKind::publisher, true)).waitForFinished();
    EXPECT_FALSE(storedBook().publisherUseImage);
}

TEST_F(BookEditorSpecialPagesTest, ClearingThePageImageKeepsTheFile)
{
    const QString bookId = createBook();
    const QString name = repo.saveImageBytes(bookId, QStringLiteral("authorpage"), FakeImageGenerator::png());
    // The row gets the file name before the book is opened, so the opened book already knows the
    // image.
    changeBook(bookId, [&](Project& p) { p.authorImageFile = name; });
    open(bookId);
    // The path is taken while the book still gives one; after the clearing it is the only way left
    // to find the file.
    const std::optional<QString> path = book->covers().specialPageImage(SpecialPageKind::author);
    ASSERT_TRUE(path);

    // Clearing works on a locked book too, and it empties only the reference in the row.
    lock();
    await(book->covers().clearSpecialPageImage(SpecialPageKind::author)).waitForFinished();
    EXPECT_FALSE(storedBook().authorImageFile);
    EXPECT_FALSE(book->covers().specialPageImage(SpecialPageKind::author));
    EXPECT_TRUE(QFileInfo::exists(*path));
}

TEST_F(BookEditorSpecialPagesTest, SpecialPageFontFallsBackToTheBookFont)
{
    const QString bookId = createBook();
    changeBook(bookId, [](Project& p) {
        p.fontFamily = enumName(BookFont::specialElite);
        // An empty special page font stands for "as the book", so the answer here is the book's
        // `specialElite`; the second half stores a font of its own, which then wins.
        p.specialPageFontFamily = QString();
    });
    open(bookId);
    EXPECT_EQ(book->covers().specialPageFont(), BookFont::specialElite);

    changeBook(bookId, [](Project& p) { p.specialPageFontFamily = enumName(BookFont::nunito); });
    // The row was changed past the open book, which has to be opened again to read the new font.
    await(book->dispose()).waitForFinished();
    open(bookId);
    EXPECT_EQ(book->covers().specialPageFont(), BookFont::nunito);
}

// Generating page images -------------------------------------------------------

class SpecialPageJobsTest : public BookEditorAssetFixture {
protected:
    // Prepares a book whose three page kinds can all be generated. The row is filled before
    // opening, while the templates follow after it because they go through the open book's covers
    // controller. `change` runs last on the row, so a test can override the values set here.
    void openWithTemplates(const std::function<void(Project&)>& change = {})
    {
        const QString id = createBook();
        changeBook(id, [&](Project& p) {
            p.imageResolution = QStringLiteral("standard");
            p.dedicationText = QStringLiteral("Für Mia");
            p.dedicationSymbol = QStringLiteral("Herz");
            p.authorBio = QStringLiteral("Schreibt gern.");
            p.authorGender = QStringLiteral("female");
            // Calling an empty std::function would throw std::bad_function_call, and the default
            // argument is an empty one.
            if (change)
                change(p);
        });
        open(id);
        for (const SpecialPageKind kind : {SpecialPageKind::publisher, SpecialPageKind::author,
                                           SpecialPageKind::dedication})
            await(book->covers().setSpecialPageStyleRefFromBytes(kind, FakeImageGenerator::png())).waitForFinished();
    }
    // An exception_ptr gives no direct access to its exception, so it is rethrown and caught to
    // read the text. The pointer must not be null, which is why the tests assert it first.
    static QString errorText(const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }
};

TEST_F(SpecialPageJobsTest, AuthorPageSendsTemplateThenPhotoAndStoresThePage)
{
    openWithTemplates();
    await(book->covers().setAuthorPhotoFromFile(writeFile(QStringLiteral("ich.jpg"), FakeImageGenerator::jpeg())))
        .waitForFinished();
    EXPECT_TRUE(await(book->covers().generateSpecialPageImage(SpecialPageKind::author)).result());

    ASSERT_EQ(images.calls().size(), 1u);
    const FakeImageGenerator::Call& call = images.calls()[0];
    EXPECT_EQ(call.kind, QStringLiteral("edit"));
    // The lists are compared in order: the template has to come first and the photo second.
    EXPECT_EQ(call.files, (QStringList{*book->covers().specialPageStyleRef(SpecialPageKind::author), *book->covers().authorPhotoImage()}));
    // The biography is the page's text, and the stored gender "female" leads to the heading "Über
    // die Autorin". The author page has no symbol, so the last argument is empty.
    EXPECT_EQ(call.prompt, prompts.specialPagePrompt(SpecialPageKind::author, QStringLiteral("Schreibt gern."),
                                                     ColorMode::color, QStringLiteral("Über die Autorin"), QString()));
    EXPECT_EQ(call.size, QStringLiteral("1536x1024"));
    EXPECT_TRUE(call.lossy);
    // Stored lossy below print quality.
    EXPECT_EQ(storedBook().authorImageFile, QStringLiteral("authorpage.jpg"));
    EXPECT_TRUE(book->covers().specialPageImage(SpecialPageKind::author));
    EXPECT_FALSE(book->covers().isGeneratingSpecialPage());
    // A page image counts towards the book's generated images.
    EXPECT_EQ(book->project().generatedImageCount, 1);
}

TEST_F(SpecialPageJobsTest, PagePromptsPerKind)
{
    openWithTemplates([](Project& p) { p.publisherPrompt = QStringLiteral("   "); });
    EXPECT_TRUE(await(book->covers().generateSpecialPageImage(SpecialPageKind::dedication)).result());
    EXPECT_TRUE(await(book->covers().generateSpecialPageImage(SpecialPageKind::publisher)).result());
    // Without author photo only the template goes.
    EXPECT_TRUE(await(book->covers().generateSpecialPageImage(SpecialPageKind::author)).result());
    ASSERT_EQ(images.calls().size(), 3u);
    // The dedication passes its text and its symbol but no heading.
    EXPECT_EQ(images.calls()[0].prompt, prompts.specialPagePrompt(SpecialPageKind::dedication, QStringLiteral("Für Mia"),
                                                                  ColorMode::color, QString(), QStringLiteral("Herz")));
    // A publisher prompt of blanks adds nothing.
    EXPECT_EQ(images.calls()[1].prompt,
              prompts.specialPagePrompt(SpecialPageKind::publisher, QString(), ColorMode::color, QString(), QString()));
    EXPECT_EQ(images.calls()[2].files.size(), 1);

    changeBook(book->project().id, [](Project& p) { p.publisherPrompt = QStringLiteral("  Drei Bücher  "); });
    // The open book still has the blank prompt, so it is closed and loaded again from the changed
    // row.
    await(book->dispose()).waitForFinished();
    open(book->project().id);
    EXPECT_TRUE(await(book->covers().generateSpecialPageImage(SpecialPageKind::publisher)).result());
    // The publisher's text is trimmed and put on a line of its own after the prompt's last full
    // stop: "  Drei Bücher  " arrives as "Drei Bücher". The index is 3 because the fake keeps the
    // three calls made before the reopening.
    EXPECT_TRUE(images.calls()[3].prompt.endsWith(QStringLiteral(".\nDrei Bücher")));
}

TEST_F(SpecialPageJobsTest, FailureKeepsThePreviousPageAndTheError)
{
    openWithTemplates();
    ASSERT_TRUE(await(book->covers().generateSpecialPageImage(SpecialPageKind::dedication)).result());
    QFile page(*book->covers().specialPageImage(SpecialPageKind::dedication));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // A new page would get the same file name, so the name alone can't show that the old image
    // survived; the bytes are compared as well.
    const QByteArray before = page.readAll();
    page.close();

    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("abgelehnt")));
    EXPECT_FALSE(await(book->covers().generateSpecialPageImage(SpecialPageKind::dedication)).result());
    EXPECT_FALSE(book->covers().isGeneratingSpecialPage());
    EXPECT_EQ(storedBook().dedicationImageFile, QStringLiteral("dedicationpage.jpg"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), before);
    // Taking the error also clears it, so the second call at the end of the test gives null.
    const std::exception_ptr error = book->imageJobs().takeLastBatchError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(errorText(error).contains(QStringLiteral("abgelehnt")));
    EXPECT_FALSE(book->imageJobs().takeLastBatchError());
}

TEST_F(SpecialPageJobsTest, RefusalsChangeNothing)
{
    openBook();
    // No style template: false at once, the kept error untouched.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("alt")));
    // Only the author page gets a template. Its job can start and fail, which leaves an error
    // behind, while the dedication's job has nothing to send and is refused.
    await(book->covers().setSpecialPageStyleRefFromBytes(SpecialPageKind::author, FakeImageGenerator::png())).waitForFinished();
    EXPECT_FALSE(await(book->covers().generateSpecialPageImage(SpecialPageKind::author)).result());
    // The count starts again here so that only the refused job could raise it.
    notifications = 0;
    EXPECT_FALSE(await(book->covers().generateSpecialPageImage(SpecialPageKind::dedication)).result());
    EXPECT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(book->imageJobs().takeLastBatchError());

    // One special page job at a time, of any kind.
    images.setHoldAll(true);
    // The fake holds the request, so this job is still running when the next one is asked for.
    QFuture<bool> running = book->covers().generateSpecialPageImage(SpecialPageKind::author);
    EXPECT_TRUE(book->covers().isGeneratingSpecialPage());
    // The dedication needs its own template now; without one it would be refused for that reason
    // and prove nothing about the running job.
    await(book->covers().setSpecialPageStyleRefFromBytes(SpecialPageKind::dedication, FakeImageGenerator::png()))
        .waitForFinished();
    EXPECT_FALSE(await(book->covers().generateSpecialPageImage(SpecialPageKind::dedication)).result());
    images.releaseAll();
    EXPECT_TRUE(await(running).result());

    lock();
    EXPECT_FALSE(await(book->covers().generateSpecialPageImage(SpecialPageKind::author)).result());
    // The two calls are the failed job and the held one; none of the three refused jobs reached
    // the generator.
    EXPECT_EQ(images.calls().size(), 2u);
}

TEST_F(SpecialPageJobsTest, ABatchErrorSurvivesAPageMadeDuringTheBatch)
{
    openWithTemplates();
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Stapelfehler")));
    // This failure supplies the kept error, which the next steps treat as one left by the batch.
    ASSERT_FALSE(await(book->covers().generateSpecialPageImage(SpecialPageKind::dedication)).result());

    // While a batch runs the kept error is the batch's and stays.
    BookEditorTestPeer::setBatch(*book, 3, false);
    // The batch exists only as state set by the peer: 3 makes it count as running, false as not
    // cancelled, and 0 ends it again. The page job succeeds meanwhile and must not clear the
    // error.
    EXPECT_TRUE(await(book->covers().generateSpecialPageImage(SpecialPageKind::dedication)).result());
    BookEditorTestPeer::setBatch(*book, 0, false);
    const std::exception_ptr error = book->imageJobs().takeLastBatchError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(errorText(error).contains(QStringLiteral("Stapelfehler")));

    // Without a batch a new page job starts with no error kept.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("alt")));
    ASSERT_FALSE(await(book->covers().generateSpecialPageImage(SpecialPageKind::dedication)).result());
    // The scripted failure was used up by the call before, so this one succeeds and the error
    // "alt" is gone.
    EXPECT_TRUE(await(book->covers().generateSpecialPageImage(SpecialPageKind::dedication)).result());
    EXPECT_FALSE(book->imageJobs().takeLastBatchError());
}

TEST_F(SpecialPageJobsTest, ARequestRefusedByACancelledBatchIsNoError)
{
    openWithTemplates();
    BookEditorTestPeer::setBatch(*book, 3, true);
    // The request is turned away before it reaches the generator, and the job ends as false just
    // as after a failure. The difference is that no error is kept, so a cancel is not reported as
    // one.
    EXPECT_FALSE(await(book->covers().generateSpecialPageImage(SpecialPageKind::dedication)).result());
    BookEditorTestPeer::setBatch(*book, 0, false);
    EXPECT_TRUE(images.calls().empty());
    EXPECT_FALSE(book->imageJobs().takeLastBatchError());
}
