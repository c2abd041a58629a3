/*
 * Runs the jobs that make a subject's reference pictures (a fresh reference, an edit of an
 * existing one, a turnaround sheet) through success, failure, cancel and refusal. The fixture
 * writes two characters and a place to storage, and each test then opens the book with the
 * scriptable image service. A test scripts or holds answers before it starts a job, because the
 * job takes its answer from there, and then awaits the returned future. Results are checked in the
 * recorded calls, in the stored rows and files, and in the open book's own state.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_references_controller.h"

#include "providers/book_editor/book_editor_internal.h"

#include "providers/book_editor/reference_selection.h"
#include "services/prompts/prompt_builder.h"
#include "support/fake_image_generator.h"
#include "utils/image_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

/// A book with Mia (a main picture on disk) and Ole (none), opened with the
/// scriptable image service.
class ReferenceJobsTest : public BookEditorFixture {
protected:
    void SetUp() override
    {
        bookId = createBook();
        mia = repo.insertCharacter(bookId, CharacterDraft{"Mia", "ein Mädchen mit Zopf", true});
        ole = repo.insertCharacter(bookId, CharacterDraft{"Ole", "ein Junge", false});
        wald = repo.insertEntity(bookId, EntityKind::place, "dunkel", "Wald");
        // The main picture is the file name held by the character, so the row has to exist first
        // and the character is saved again with that name.
        miaMain = repo.addReferenceImageFromBytes(bookId, "character", mia.id, FakeImageGenerator::png(), std::nullopt);
        mia.referenceImageFile = miaMain.fileName;
        mia = repo.updateCharacter(mia);
    }
    void openWithImages()
    {
        // The fake is put in place first, so that it is there when the book opens.
        imageGenerator = &images;
        open(bookId);
    }
    QString path(const QString& name) { return QDir(repo.imagesDirectory(bookId)).filePath(name); }
    // Filters by view kind, so Mia's main picture and plain references never count as sheets; the
    // order of the gallery is kept.
    std::vector<ReferenceImage> sheetsOf(const QString& ownerId)
    {
        std::vector<ReferenceImage> out;
        for (const ReferenceImage& r : repo.loadReferenceImages(ownerId))
            if (r.viewKind == "sheet")
                out.push_back(r);
        return out;
    }
    // Waits for the job and returns its exception, or a null pointer when it ended normally.
    // EXPECT_FALSE(failure(f)) therefore means that the job finished without an error.
    template <class T>
    std::exception_ptr failure(QFuture<T> f)
    {
        return bookeditor::failureOf(await(std::move(f)));
    }

    FakeImageGenerator images;
    PromptBuilder prompts;
    QString bookId;
    Character mia, ole;
    StoryEntity wald;
    ReferenceImage miaMain;
};

TEST_F(ReferenceJobsTest, AGeneratedReferenceIsStoredBecomesMainAndTheBooksStyle)
{
    openWithImages();
    // Ole has no main picture and the book no style reference yet, so this one answer fills both,
    // and the request is a plain "generate" without input files.
    await(book->references().generateCharacterReference(*book->subjects().characterById(ole.id), QStringLiteral("Ole lacht")));
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, "generate");
    EXPECT_EQ(images.calls()[0].prompt, "Ole lacht");
    const std::vector<ReferenceImage> rows = repo.loadReferenceImages(ole.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].prompt, "Ole lacht");
    EXPECT_EQ(book->subjects().characterById(ole.id)->referenceImageFile, rows[0].fileName);
    EXPECT_EQ(book->project().styleReferenceFile, rows[0].fileName);
    EXPECT_FALSE(book->references().isGeneratingRef(ole.id));

    // Now the book has a style reference: the next one is an edit of it.
    await(book->references().generateEntityReference(*book->subjects().entityById(wald.id), QStringLiteral("Wald bei Nacht")));
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[1].kind, "edit");
    EXPECT_EQ(images.calls()[1].files, QStringList{path(rows[0].fileName)});
    // The second picture does not take over the style: the first file stays the book's style
    // reference.
    EXPECT_EQ(book->project().styleReferenceFile, rows[0].fileName);
    EXPECT_EQ(book->subjects().entityById(wald.id)->referenceImageFile, repo.loadReferenceImages(wald.id).at(0).fileName);
}

TEST_F(ReferenceJobsTest, OneReferenceJobPerSubjectAndCancelDropsTheAnswer)
{
    openWithImages();
    // Held answers keep the first job pending while the second is asked for.
    images.setHoldAll(true);
    const Character o = *book->subjects().characterById(ole.id);
    QFuture<void> first = book->references().generateCharacterReference(o, "a");
    QFuture<void> second = book->references().generateCharacterReference(o, "b");
    // The second call is refused at once: its future is already finished, and the call count stays
    // at 1.
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(images.calls().size(), 1u);
    EXPECT_TRUE(book->references().isGeneratingRef(ole.id));
    // Reset so that only the notification caused by the cancel is counted; it must come before the
    // held answer is released.
    notifications = 0;
    book->references().cancelRefGeneration(ole.id);
    EXPECT_EQ(notifications, 1);
    images.releaseAll();
    // A cancelled job ends normally, not with an exception, and its late answer leaves neither a
    // row nor a style reference.
    EXPECT_FALSE(failure(first));
    EXPECT_TRUE(repo.loadReferenceImages(ole.id).empty());
    EXPECT_FALSE(book->references().isGeneratingRef(ole.id));
    EXPECT_FALSE(book->project().styleReferenceFile);
}

TEST_F(ReferenceJobsTest, AFailedRequestClearsTheMarkAndStoresNothing)
{
    openWithImages();
    images.script(FakeImageGenerator::Outcome::failed("kaputt"));
    // The error reaches the caller through the future, yet the busy mark must still be cleared, or
    // the subject would refuse further jobs.
    EXPECT_TRUE(failure(book->references().generateCharacterReference(*book->subjects().characterById(ole.id), "x")));
    EXPECT_FALSE(book->references().isGeneratingRef(ole.id));
    EXPECT_TRUE(repo.loadReferenceImages(ole.id).empty());
}

TEST_F(ReferenceJobsTest, EditingAReferenceAddsANewPictureFromThatFileAlone)
{
    openWithImages();
    images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(10, 10, Qt::green)));
    const std::optional<ReferenceImage> added =
        await(book->references().editReference("character", miaMain, QStringLiteral("mit Hut"))).result();
    ASSERT_TRUE(added);
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].files, QStringList{path(miaMain.fileName)});
    EXPECT_EQ(images.calls()[0].prompt, "mit Hut");
    const std::vector<ReferenceImage> rows = repo.loadReferenceImages(mia.id);
    // Mia starts with one row, so two rows show that the edit adds a picture and overwrites none.
    // The new row comes last and the main picture stays as it was.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fileName, miaMain.fileName);
    EXPECT_EQ(rows[1].id, added->id);
    EXPECT_EQ(book->subjects().characterById(mia.id)->referenceImageFile, miaMain.fileName);
    EXPECT_FALSE(book->references().isGeneratingRef(mia.id));
}

TEST_F(ReferenceJobsTest, AThreeByTwoSheetGivesSixViews)
{
    openWithImages();
    // 90 × 60 pixels divide into three columns and two rows of 30 × 30 cells, which gives the
    // views .v0 to .v5.
    images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(90, 60, Qt::blue)));
    EXPECT_TRUE(await(book->references().generateTurnaroundSheet("character", mia.id)).result());
    ASSERT_EQ(images.calls().size(), 1u);
    const FakeImageGenerator::Call& call = images.calls()[0];
    EXPECT_EQ(call.kind, "edit");
    EXPECT_EQ(call.files, QStringList{path(miaMain.fileName)});
    EXPECT_EQ(call.size, "1536x1024");
    EXPECT_EQ(call.quality, "medium");
    EXPECT_EQ(call.prompt, prompts.turnaroundSheetPrompt(ColorMode::color, "ein Mädchen mit Zopf", "Mia", QString()));

    const std::vector<ReferenceImage> sheets = sheetsOf(mia.id);
    ASSERT_EQ(sheets.size(), 1u);
    // The answer arrives as PNG but is stored as JPEG; both the file name and the bytes are
    // checked.
    EXPECT_TRUE(sheets[0].fileName.endsWith(".jpg"));
    QFile sheetFile(path(sheets[0].fileName));
    ASSERT_TRUE(sheetFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(imagecodec::isJpegBytes(sheetFile.readAll()));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(QFileInfo::exists(path(sheets[0].fileName + QStringLiteral(".v%1.jpg").arg(i)))) << i;
    EXPECT_FALSE(QFileInfo::exists(path(sheets[0].fileName + ".v6.jpg")));
    // The main picture stays the primary one; the sheet's views go out with requests.
    EXPECT_EQ(book->subjects().characterById(mia.id)->referenceImageFile, miaMain.fileName);
    EXPECT_FALSE(book->references().isGeneratingSheet(mia.id));
    EXPECT_EQ(book->references().turnaroundSheet(mia.id)->id, sheets[0].id);
}

TEST_F(ReferenceJobsTest, AnUndecodableSheetIsKeptAsPngWithoutViews)
{
    openWithImages();
    images.script(FakeImageGenerator::Outcome::image(QByteArray("kein Bild")));
    // The job still reports success: bytes that cannot be decoded are stored unchanged, and only
    // the cut into views is skipped.
    EXPECT_TRUE(await(book->references().generateTurnaroundSheet("character", mia.id)).result());
    const std::vector<ReferenceImage> sheets = sheetsOf(mia.id);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(sheets[0].fileName.endsWith(".png"));
    QFile sheetFile(path(sheets[0].fileName));
    ASSERT_TRUE(sheetFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(sheetFile.readAll(), QByteArray("kein Bild"));
    EXPECT_FALSE(QFileInfo::exists(path(sheets[0].fileName + ".v0.jpg")));
}

TEST_F(ReferenceJobsTest, SheetGuards)
{
    openWithImages();
    // No main picture: no sheet and no request.
    EXPECT_FALSE(await(book->references().generateTurnaroundSheet("character", ole.id)).result());
    EXPECT_FALSE(await(book->references().generateTurnaroundSheet("place", wald.id)).result());
    EXPECT_FALSE(await(book->references().generateTurnaroundSheet("character", "unbekannt")).result());
    // All three refusals above happen before the image service is reached.
    EXPECT_TRUE(images.calls().empty());

    images.setHoldAll(true);
    QFuture<void> reference = book->references().generateCharacterReference(*book->subjects().characterById(mia.id), "x");
    // A sheet waits for no reference job: it is refused.
    EXPECT_FALSE(await(book->references().generateTurnaroundSheet("character", mia.id)).result());
    images.releaseAll();
    // The first job has to end here, because a running reference job would block the sheet started
    // below.
    await(reference);
    images.setHoldAll(true);
    QFuture<bool> sheet = book->references().generateTurnaroundSheet("character", mia.id);
    EXPECT_FALSE(await(book->references().generateTurnaroundSheet("character", mia.id)).result());
    // A reference job may run beside a sheet.
    QFuture<void> beside = book->references().generateCharacterReference(*book->subjects().characterById(mia.id), "y");
    // The three calls are reference "x", the sheet and reference "y"; neither refused sheet sent a
    // request.
    EXPECT_EQ(images.calls().size(), 3u);
    images.releaseAll();
    await(beside);
    EXPECT_TRUE(await(sheet).result());
}

TEST_F(ReferenceJobsTest, ACancelledSheetLeavesNoRowAndNoViews)
{
    openWithImages();
    // This picture could be cut if it were accepted, so missing views can only come from the
    // cancel.
    images.script(FakeImageGenerator::Outcome::held(FakeImageGenerator::png(90, 60)));
    QFuture<bool> sheet = book->references().generateTurnaroundSheet("character", mia.id);
    EXPECT_TRUE(book->references().isGeneratingSheet(mia.id));
    // One cancel by subject id covers a sheet job as well as a reference job.
    book->references().cancelRefGeneration(mia.id);
    images.releaseAll();
    EXPECT_FALSE(await(sheet).result());
    EXPECT_TRUE(sheetsOf(mia.id).empty());
    // No row names the sheet here, so the pattern looks for the first view of any sheet in the
    // book's folder.
    EXPECT_EQ(QDir(repo.imagesDirectory(bookId)).entryList({"*.v0.jpg"}, QDir::Files).size(), 0);
    EXPECT_FALSE(book->references().isGeneratingSheet(mia.id));
}
