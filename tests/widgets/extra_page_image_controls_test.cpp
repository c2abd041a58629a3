/*
 * These tests cover the controls with which a special page of a book, such as the dedication, gets
 * a style template and a generated image. A fixture supplies a stored book, an image generator
 * whose answers are scripted, and a host widget where snack messages appear. The tests call the
 * controls or click their buttons, let pending work and events run out, and then compare button
 * states, messages and the stored book. File picker, clipboard, tray and error box are replaced by
 * a recording fake where a test needs them.
 */
#include "widgets/extra_page_image_controls.h"
#include "providers/book_editor/book_covers_controller.h"

#include "providers/book_editor/book_editor_asset_fixture.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// Records what the controls ask and answers from what the test set.
class ScriptedPageImageDialogs : public SpecialPageImageDialogs {
public:
    std::vector<QString> errors;
    int clipboardReads = 0;
    std::optional<QByteArray> clipboard;
    QString pickedTitle;
    // Answers both the file picker and the tray; left empty, it stands for a cancelled choice.
    std::optional<QString> file;
    // Not owned: it notes which book the tray picker was opened for.
    BookEditorProvider* trayBook = nullptr;

    std::optional<QString> pickImageFile(QWidget*, const QString& title) override
    {
        pickedTitle = title;
        return file;
    }
    std::optional<QByteArray> readClipboardImage() override
    {
        ++clipboardReads;
        return clipboard;
    }
    QFuture<std::optional<QString>> pickFromAblage(QWidget*, BookEditorProvider& b) override
    {
        trayBook = &b;
        // The future is already finished, so the caller gets its answer without a picker on
        // screen.
        return QtFuture::makeReadyFuture(file);
    }
    // Just the title is kept; the exception itself is not checked by these tests.
    void showError(QWidget*, std::exception_ptr, const QString& title) override { errors.push_back(title); }
};

class SpecialPageImageControlsTest : public BookEditorAssetFixture {
protected:
    // The timer source is static and points into this fixture, so the destructor has to clear it
    // before the base class destroys the timers. Otherwise the next test would start with a
    // dangling pointer.
    SpecialPageImageControlsTest() { SnackHost::setTimerSource(&timers); }
    ~SpecialPageImageControlsTest() override { SnackHost::setTimerSource(nullptr); }

    void SetUp() override
    {
        const QString id = createBook();
        // The book is changed before it is opened. Dedication and publisher start in image mode;
        // the author page does not, and the test that stores a template for it switches it on
        // itself.
        changeBook(id, [](Project& p) {
            p.dedicationUseImage = true;
            p.publisherUseImage = true;
            p.dedicationText = QStringLiteral("Für Mia");
        });
        open(id);
        host = std::make_unique<QWidget>();
        host->resize(480, 600);
    }

    // The controls have the host as parent but belong to the returned pointer. Held in a local
    // variable they are destroyed before the host, which then no longer knows them. A fake passed
    // as dialogs has to be declared before the controls so that it outlives them.
    std::unique_ptr<SpecialPageImageControls> controls(SpecialPageKind kind, bool showPage = true,
                                                       SpecialPageImageDialogs* dialogs = nullptr)
    {
        auto c = std::make_unique<SpecialPageImageControls>(*book, kind, QStringLiteral("Hinweis"), showPage,
                                                            dialogs, host.get());
        c->show();
        return c;
    }
    void addTemplate(SpecialPageKind kind)
    {
        await(book->covers().setSpecialPageStyleRefFromBytes(kind, FakeImageGenerator::png(40, 60)));
    }
    // Needs a template of the same kind first, because generating without one ends in a hint
    // instead of an image. The scripted answer must be queued before the run starts.
    void addPageImage(SpecialPageKind kind)
    {
        images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(60, 80, Qt::green)));
        ASSERT_TRUE(await(book->covers().generateSpecialPageImage(kind)).result());
    }
    // An empty string means no message is showing, including the case that the host has no snack
    // area yet.
    QString snackText()
    {
        SnackHost* snacks = SnackHost::of(host.get());
        return snacks && snacks->current() ? snacks->current()->message() : QString();
    }
    // Handling one event can post another, for example a finished future that leads to a refresh,
    // so a single round might stop too early.
    static void settleEvents()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> host;
};

TEST_F(SpecialPageImageControlsTest, ButtonStatesFollowTemplatePageImageAndGeneration)
{
    uicheck::ThemeScope look;
    auto c = controls(SpecialPageKind::dedication);
    // Image mode without template.
    EXPECT_TRUE(c->imagePart()->isVisibleTo(c.get()));
    EXPECT_EQ(c->pickButton()->text(), QStringLiteral("Stilvorlage wählen"));
    EXPECT_FALSE(c->generateButton()->isEnabled());
    EXPECT_EQ(c->generateButton()->text(), QStringLiteral("Generieren"));
    EXPECT_FALSE(c->removeButton()->isVisibleTo(c.get()));
    EXPECT_TRUE(c->thumbIdentity().isEmpty());

    addTemplate(SpecialPageKind::dedication);
    EXPECT_EQ(c->pickButton()->text(), QStringLiteral("Andere Vorlage"));
    EXPECT_TRUE(c->generateButton()->isEnabled());
    const QString templatePath = *book->covers().specialPageStyleRef(SpecialPageKind::dedication);
    // The identity joins path and image epoch, so it changes when either of them does.
    EXPECT_EQ(c->thumbIdentity(),
              QStringLiteral("spref-") + templatePath + QLatin1Char('-') + QString::number(book->imageEpoch()));

    // While generating: progress, disabled, no "Bild entfernen"; the flag is shared by every kind.
    images.setHoldAll(true);
    auto other = controls(SpecialPageKind::publisher);
    // With a template of its own, the publisher's button can be disabled here just by the run of
    // the dedication page.
    addTemplate(SpecialPageKind::publisher);
    QFuture<void> run = c->generate();
    EXPECT_TRUE(c->showsProgress());
    EXPECT_FALSE(c->generateButton()->isEnabled());
    EXPECT_FALSE(other->generateButton()->isEnabled());
    // The run cannot finish while it is held, so it is released before it is awaited.
    images.releaseAll();
    await(run);
    settleEvents();
    EXPECT_FALSE(c->showsProgress());
    EXPECT_EQ(snackText(), QStringLiteral("Seite erzeugt."));
    EXPECT_EQ(c->generateButton()->text(), QStringLiteral("Neu generieren"));
    EXPECT_TRUE(c->removeButton()->isVisibleTo(c.get()));
    const QString page = *book->covers().specialPageImage(SpecialPageKind::dedication);
    EXPECT_TRUE(c->pageImage()->isVisibleTo(c.get()));
    EXPECT_EQ(c->pageImageId(),
              QStringLiteral("sp-dedication-") + page + QLatin1Char('-') + QString::number(book->imageEpoch()));
    // Laid out in its host as the page dialogs lay it, the other kind's controls out of sight.
    other->hide();
    auto* hostLayout = new QVBoxLayout(host.get());
    hostLayout->addWidget(c.get());
    hostLayout->addStretch(1);
    saveWidgetShot(*host, "extra_page_image_controls");
    uicheck::expectUiClean(*host, "extra_page_image_controls");

    // Text mode shows only the segments, although template and page stay stored.
    c->textModeButton()->click();
    // The click does not return a future to wait for, so pending work is drained before the stored
    // book is read.
    drain();
    settleEvents();
    EXPECT_FALSE(storedBook().dedicationUseImage);
    EXPECT_FALSE(c->imagePart()->isVisibleTo(c.get()));
    EXPECT_TRUE(book->covers().specialPageImage(SpecialPageKind::dedication));
}

TEST_F(SpecialPageImageControlsTest, ThePublisherScreenHidesThePageImage)
{
    addTemplate(SpecialPageKind::publisher);
    addPageImage(SpecialPageKind::publisher);
    // With showPage false the image is left out, yet the button texts still follow the stored page
    // image.
    auto c = controls(SpecialPageKind::publisher, false);
    EXPECT_EQ(c->generateButton()->text(), QStringLiteral("Neu generieren"));
    EXPECT_TRUE(c->removeButton()->isVisibleTo(c.get()));
    EXPECT_FALSE(c->pageImage()->isVisibleTo(c.get()));
    EXPECT_TRUE(c->pageImageId().isEmpty());
}

TEST_F(SpecialPageImageControlsTest, ALockedBookDisablesEveryControl)
{
    // The template is stored before the lock, so a disabled generate button is due to the lock and
    // not to a missing template. The remove button is not in the list because it stays hidden
    // without a page image.
    addTemplate(SpecialPageKind::dedication);
    lock();
    auto c = controls(SpecialPageKind::dedication);
    for (QWidget* w : std::initializer_list<QWidget*>{c->textModeButton(), c->imageModeButton(), c->pickButton(),
                                                      c->pasteButton(), c->ablageButton(), c->generateButton()})
        EXPECT_FALSE(w->isEnabled());
}

TEST_F(SpecialPageImageControlsTest, FailedGenerationShowsTheErrorOrTheTemplateHintOnlyWithoutTemplate)
{
    ScriptedPageImageDialogs env;
    const std::vector<QString>& errors = env.errors;
    addTemplate(SpecialPageKind::dedication);
    auto c = controls(SpecialPageKind::dedication, true, &env);

    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("kaputt")));
    await(c->generate());
    settleEvents();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), QStringLiteral("Seite konnte nicht erzeugt werden"));
    // A failure is reported in the error box alone, with no snack message beside it.
    EXPECT_EQ(snackText(), QString());

    // A run that ends without error while the template exists (cancelled): no word at all.
    lock();
    // The locked book makes the run end without an exception. The error count stays at 1 from the
    // failure above, and the existing template rules out the hint.
    await(c->generate());
    settleEvents();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(snackText(), QString());

    // Without any template the hint explains what is missing.
    auto d = controls(SpecialPageKind::author, true, &env);
    await(d->generate());
    settleEvents();
    EXPECT_EQ(snackText(), QStringLiteral("Bitte zuerst eine Stilvorlage wählen."));
}

TEST_F(SpecialPageImageControlsTest, TemplateComesFromFileClipboardOrTray)
{
    ScriptedPageImageDialogs env;
    // References rather than copies, so the checks below see what the fake records later.
    const int& clipboardReads = env.clipboardReads;
    std::optional<QByteArray>& clipboard = env.clipboard;
    const QString& pickedTitle = env.pickedTitle;
    BookEditorProvider* const& trayBook = env.trayBook;
    const QString file = writeFile(QStringLiteral("vorlage.png"), FakeImageGenerator::png(30, 30));
    env.file = file;
    auto c = controls(SpecialPageKind::author, true, &env);
    // The author page starts in text mode and has to be switched before its template buttons are
    // used.
    await(book->covers().setSpecialPageUseImage(SpecialPageKind::author, true));

    // The clipboard is still empty here: it is read once, a message appears and nothing is stored.
    c->pasteButton()->click();
    EXPECT_EQ(clipboardReads, 1);
    EXPECT_EQ(snackText(), QStringLiteral("Kein Bild in der Zwischenablage."));
    EXPECT_FALSE(storedBook().authorStyleRefFile);

    c->pickButton()->click();
    drain();
    EXPECT_EQ(pickedTitle, QStringLiteral("Stilvorlage wählen"));
    // The stored name comes from the page kind; the picked file's name, vorlage.png, is not kept.
    EXPECT_EQ(storedBook().authorStyleRefFile, QStringLiteral("authorstylref.png"));

    // The tray picker gets this block's own book.
    await(book->covers().setSpecialPageStyleRefFromBytes(SpecialPageKind::dedication, FakeImageGenerator::png()));
    await(c->fromAblage());
    drain();
    EXPECT_EQ(trayBook, book.get());
}

} // namespace
