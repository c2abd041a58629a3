/*
 * Exercises picking an image from a book's tray, from the call with a parent widget to the future
 * that delivers the answer. In most tests a callback receives the dialog and plays the user, while
 * await waits for the future to finish. The answer is the chosen file's path, or nullopt when the
 * user cancels, there is nothing to pick or the calling widget is destroyed. The last test passes
 * no callback and drives the open dialog from outside.
 */
#include "widgets/ablage_image_picker.h"
#include "providers/book_editor/book_tray_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "support/event_wait.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"

#include <QFile>
#include <QImage>
#include <QWidget>

namespace {

class AblagePickerTest : public BookEditorFixture {
protected:
    AblagePickerTest() { SnackHost::setTimerSource(&timers); }
    // The timer source is set through a static function, so it would outlast this fixture if it
    // were not cleared here.
    ~AblagePickerTest() override { SnackHost::setTimerSource(nullptr); }
    void SetUp() override
    {
        openBook();
        caller = std::make_unique<QWidget>();
        caller->resize(400, 300);
    }

    // Returns the front of the asset list as the new picture, which relies on the tray putting the
    // newest asset first.
    BookAsset addImage(const QString& title)
    {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::red);
        await(book->tray().addAssetImageFromBytes(pngBytes(image), QString(), title));
        return book->tray().assets().front();
    }
    // Empty both when the caller has no snack host and when no message is showing.
    QString snackText()
    {
        SnackHost* host = SnackHost::of(caller.get());
        return host && host->current() ? host->current()->message() : QString();
    }

    // Held by pointer so that a test can destroy the caller while a pick is still pending.
    std::unique_ptr<QWidget> caller;
};

TEST_F(AblagePickerTest, NotesAndDocumentsOnlyGiveTheHintAndNoDialog)
{
    // The tray is not empty here, but a note is no picture, so the hint must replace the dialog.
    await(book->tray().addAssetNote(QStringLiteral("Notiz"), QString()));
    int dialogs = 0;
    const auto result =
        await(pickAblageImageOrHint(caller.get(), *book, [&](AblageImagePickerDialog&) { ++dialogs; })).result();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(snackText(), QStringLiteral("Noch keine Bilder in der Ablage."));
}

TEST_F(AblagePickerTest, PicturesWithoutFilesAreLeftOutOfTheDialog)
{
    const BookAsset gone = addImage(QStringLiteral("Weg"));
    // Only the file goes; the asset stays in the tray. That is enough to open the dialog instead
    // of giving the hint, and the dialog then shows its own text for having no images.
    QFile::remove(*book->tray().assetImage(gone));
    bool sawText = false;
    const auto result = await(pickAblageImageOrHint(caller.get(), *book, [&](AblageImagePickerDialog& dialog) {
                            sawText = dialog.showsNoImagesText();
                            EXPECT_TRUE(dialog.shownFiles().isEmpty());
                            dialog.reject();
                        })).result();
    EXPECT_TRUE(sawText);
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(snackText(), QString());
}

TEST_F(AblagePickerTest, TheDialogFollowsTheBookAndAnswersTheChosenFile)
{
    uicheck::ThemeScope look;
    // The blanks around the title must be trimmed: the tile reads "Wald" and has a band. The title
    // of blanks added below leaves its tile without one.
    const BookAsset first = addImage(QStringLiteral("  Wald  "));
    const QString firstFile = *book->tray().assetImage(first);
    QString addedFile;
    const auto result = await(pickAblageImageOrHint(caller.get(), *book, [&](AblageImagePickerDialog& dialog) {
                            ASSERT_EQ(dialog.shownFiles(), QStringList{firstFile});
                            EXPECT_EQ(dialog.tiles().at(0)->candidate().title, QStringLiteral("Wald"));
                            EXPECT_TRUE(dialog.tiles().at(0)->hasBand());
                            // A picture added while the dialog is open shows up, first.
                            const BookAsset added = addImage(QStringLiteral("   "));
                            addedFile = *book->tray().assetImage(added);
                            EXPECT_EQ(dialog.shownFiles(), (QStringList{addedFile, firstFile}));
                            EXPECT_FALSE(dialog.tiles().at(0)->hasBand());
                            saveWidgetShot(dialog, "ablage_image_picker");
                            uicheck::expectUiClean(dialog, "ablage_image_picker");
                            // The added picture has taken index 0, so index 1 is now the older one
                            // and the answer must be firstFile.
                            dialog.tiles().at(1)->click();
                        })).result();
    EXPECT_EQ(result, firstFile);

    // Cancelled: none.
    const auto cancelled =
        await(pickAblageImage(caller.get(), *book, [](AblageImagePickerDialog& dialog) { dialog.reject(); }))
            .result();
    EXPECT_EQ(cancelled, std::nullopt);
}

TEST_F(AblagePickerTest, AGoneCallerGetsNothing)
{
    addImage(QStringLiteral("Wald"));
    int dialogs = 0;
    QFuture<std::optional<QString>> pending =
        pickAblageImage(caller.get(), *book, [&](AblageImagePickerDialog&) { ++dialogs; });
    // The caller goes before await is entered, so the pick has to notice this by itself: it
    // finishes with nullopt and the callback never runs.
    caller.reset();
    EXPECT_EQ(await(pending).result(), std::nullopt);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(AblagePickerTest, TheOpenDialogAnswersOnceItClosesAndNothingWhenItsWindowGoes)
{
    const BookAsset first = addImage(QStringLiteral("Wald"));
    const QString file = *book->tray().assetImage(first);
    // Waits until a dialog below the caller is visible. The pointer is null if none had been found
    // when the wait ended, so callers check it first.
    const auto openDialog = [&] {
        AblageImagePickerDialog* dialog = nullptr;
        pumpUntil([&] { return (dialog = caller->findChild<AblageImagePickerDialog*>()) && dialog->isVisible(); });
        return dialog;
    };
    caller->show();
    QFuture<std::optional<QString>> chosen = pickAblageImage(caller.get(), *book);
    AblageImagePickerDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(chosen.isFinished()); // the caller is not held while the dialog is open
    ASSERT_EQ(dialog->tiles().size(), 1);
    dialog->tiles().at(0)->click();
    EXPECT_EQ(await(chosen).result(), file);

    QFuture<std::optional<QString>> orphaned = pickAblageImage(caller.get(), *book);
    ASSERT_NE(openDialog(), nullptr);
    // Deleting the caller also deletes its child dialog without a choice being made. The future
    // must still finish, or whoever waits for it would hang.
    caller.reset();
    EXPECT_EQ(await(orphaned).result(), std::nullopt);
}

} // namespace
