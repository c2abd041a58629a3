/*
 * Translates a book into a copy over a real repository, with a translator that puts "[FR]" before
 * each text. The job lets the user pick a language, asks for confirmation, imports an archive of
 * the book as a new project, translates the copy's scenes and then its book data, and refreshes
 * the shelf. services() connects the fake, the fixture's repository and executor, and a
 * confirmation that agrees at once. Requests, questions and refreshes collect on the fixture,
 * where the tests compare them with the stored rows. Cancelling or failing halfway must still
 * leave a listed copy.
 */
#include "screens/book_jobs/book_translation.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <tuple>

/// The translation job over a real book and repository, with a fake
/// translator that answers "[FR]" + the text.
class BookTranslationTest : public BookEditorFixture {
protected:
    using Request = std::tuple<bool, QString, QString>;

    /// "Eins" (marked-up text), "Zwei" (blank text), "Drei" (with a second text block).
    void openTranslationBook()
    {
        const QString id = createBook({{QStringLiteral("Eins"), QStringLiteral("Hallo **Welt**"), {}},
                                       {QStringLiteral("Zwei"), QStringLiteral("   "), {}},
                                       {QStringLiteral("Drei"), QStringLiteral("Ende."), {}}});
        std::vector<Scene> scenes = repo.loadScenes(id);
        // The flag makes the second text block count, so "Schild" is translated.
        scenes[2].containsText = true;
        scenes[2].textContent = QStringLiteral("Schild");
        repo.updateScene(scenes[2]);
        // This scene has a second text but not the flag, so the text must reach the copy
        // untranslated.
        scenes[0].textContent = QStringLiteral("unbenutzt");
        repo.updateScene(scenes[0]);
        Project p = *repo.loadProject(id);
        p.subtitle = QStringLiteral("Unter");
        p.backCoverText = QStringLiteral("Rücken");
        p.dedicationText = QStringLiteral("Für Oma");
        // An empty field must not cause a request; the expected list has no entry for it.
        p.authorBio = QString();
        repo.updateProject(p);
        open(id);
        // Taken after the last change, as the state that the source must still have when the job
        // is done.
        sourceScenes = repo.loadScenes(id);
    }

    /// Answers "[FR]" + the text (or fails every request with "Netz weg"),
    /// imports through the fixture's repository, counts shelf refreshes and
    /// picks `target` (none: the language dialog).
    class FakeTranslation : public BookTranslationHost {
    public:
        FakeTranslation(BookTranslationTest& test, std::optional<int> target) : test(test), target(target) {}

        QFuture<QString> translate(bool markup, const QString& language, const QString& text) override
        {
            // A failing request is neither recorded nor passed to `onRequest`, so `requests` lists
            // only the answered ones.
            if (failRequests)
                return QtFuture::makeExceptionalFuture<QString>(
                    std::make_exception_ptr(UserError(QStringLiteral("Netz weg"))));
            test.requests.emplace_back(markup, language, text);
            // Runs before the answer is given, so a test can step in while the job is still
            // waiting for this text.
            if (test.onRequest)
                test.onRequest();
            return QtFuture::makeReadyFuture(QString(QStringLiteral("[FR]") + text));
        }
        QFuture<Project> importArchiveFile(const QString& path, std::shared_ptr<ArchiveProgress> progress) override
        {
            // The work runs on the executor, so the lambda takes the test pointer by value and
            // doesn't depend on the fake. It also holds the shared progress object, because the
            // import gets only a raw pointer to it.
            BookTranslationTest* t = &test;
            return test.executor.run([t, path, progress] { return t->repo.importProjectArchiveFile(path, progress.get()); });
        }
        QFuture<void> refreshShelf() override
        {
            ++test.refreshes;
            return QtFuture::makeReadyFuture();
        }
        QFuture<std::optional<TranslationTarget>> pickTarget(QWidget* context) override
        {
            // Without a fixed target the real language dialog opens, and its answer is passed on.
            if (!target)
                return pickTranslationTarget(context);
            return QtFuture::makeReadyFuture(std::optional<TranslationTarget>(translationTargets().at(*target)));
        }

        BookTranslationTest& test;
        // Index into translationTargets(): 1 is English, 2 is Français.
        std::optional<int> target;
        bool failRequests = false;
    };

    BookTranslationServices services(int target)
    {
        BookTranslationServices s;
        // Each call makes a new fake. It is kept here as well as in the services, so a test can
        // change its settings after this call and the job will see them.
        fake = std::make_shared<FakeTranslation>(*this, target);
        s.host = fake;
        // Repository and executor are borrowed from the fixture, so the job has to be awaited
        // before the test ends.
        s.repository = &repo;
        s.executor = &executor;
        s.confirm = [this](QWidget*, const QString& message, const QString&, const ConfirmOptions&,
                           std::function<void(bool)> answered) {
            questions << message;
            answered(true);
        };
        return s;
    }

    // Returns the first project that isn't the open book. That is the copy only while the
    // repository holds no other book; without a copy the result is empty.
    std::optional<Project> copyRow()
    {
        for (const ProjectSummary& summary : repo.loadProjectSummaries())
            if (summary.project.id != book->project().id)
                return summary.project;
        return std::nullopt;
    }
    QString snackText()
    {
        SnackHost* host = SnackHost::of(&page);
        return host && host->current() ? host->current()->message() : QString();
    }

    QWidget page;
    // In the order sent: markup flag, language name, text.
    std::vector<Request> requests;
    // Called during each request that will succeed; leave it empty to do nothing.
    std::function<void()> onRequest;
    int refreshes = 0;
    QStringList questions;
    std::shared_ptr<FakeTranslation> fake;
    std::vector<Scene> sourceScenes;
};

TEST_F(BookTranslationTest, TranslatesEachFieldOfTheCopyOnceAndLeavesTheSourceAlone)
{
    openTranslationBook();
    page.show();
    await(translateBookAsCopy(&page, *book, services(2)));
    const QString fr = QStringLiteral("Français");
    // Each scene sends its text, its title and, if flagged, its second block; the book data
    // follows. Only scene texts go as markup. That makes 2 + 1 + 3 requests for the scenes and 4
    // for the book, 10 in all, and comparing the whole list also catches a text sent twice.
    const std::vector<Request> expected = {
        {true, fr, QStringLiteral("Hallo **Welt**")}, {false, fr, QStringLiteral("Eins")},
        // "Zwei": a blank text sends nothing, its title still goes.
        {false, fr, QStringLiteral("Zwei")},
        {true, fr, QStringLiteral("Ende.")}, {false, fr, QStringLiteral("Drei")}, {false, fr, QStringLiteral("Schild")},
        {false, fr, QStringLiteral("Buch")}, {false, fr, QStringLiteral("Unter")},
        {false, fr, QStringLiteral("Rücken")}, {false, fr, QStringLiteral("Für Oma")},
    };
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(questions.value(0), QStringLiteral("Eine Kopie des Buchs wird nach Français übersetzt. Das verursacht "
                                                 "OpenAI-Kosten und kann etwas dauern. Das Original bleibt unverändert."));
    const std::optional<Project> copy = copyRow();
    ASSERT_TRUE(copy);
    // The title is translated first and the language name added afterwards; the other way round,
    // the name would have been part of the request.
    EXPECT_EQ(copy->title, QStringLiteral("[FR]Buch (Français)"));
    EXPECT_EQ(copy->subtitle, QStringLiteral("[FR]Unter"));
    EXPECT_EQ(copy->language, QStringLiteral("de")) << "no code: the source's language stays";
    const std::vector<Scene> copied = repo.loadScenes(copy->id);
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(copied[0].sceneText, QStringLiteral("[FR]Hallo **Welt**"));
    EXPECT_EQ(copied[0].textContent, QStringLiteral("unbenutzt")) << "no second block: unchanged";
    EXPECT_EQ(copied[1].sceneText, QStringLiteral("   "));
    EXPECT_EQ(copied[2].textContent, QStringLiteral("[FR]Schild"));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(snackText(), QStringLiteral("Übersetzte Kopie „[FR]Buch (Français)“ erstellt."));

    // The open book and its rows are as they were.
    const std::vector<Scene> source = repo.loadScenes(book->project().id);
    // Stops here if the number of scenes differs, since the loop below uses one index for both
    // lists.
    ASSERT_EQ(source.size(), sourceScenes.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        EXPECT_EQ(source[i].sceneText, sourceScenes[i].sceneText);
        EXPECT_EQ(source[i].title, sourceScenes[i].title);
        EXPECT_EQ(source[i].textContent, sourceScenes[i].textContent);
    }
    EXPECT_EQ(repo.loadProject(book->project().id)->title, QStringLiteral("Buch"));
    EXPECT_EQ(BookJobProgressDialog::find(&page), nullptr);
}

TEST_F(BookTranslationTest, ACodedTargetSetsTheCopysLanguage)
{
    openTranslationBook();
    page.show();
    // Target 1 has a language code, which replaces the source's "de". The fake answers "[FR]" for
    // this language too.
    await(translateBookAsCopy(&page, *book, services(1)));
    const std::optional<Project> copy = copyRow();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->language, QStringLiteral("en"));
    EXPECT_EQ(copy->title, QStringLiteral("[FR]Buch (English)"));
}

TEST_F(BookTranslationTest, CancelDuringTheFirstSceneFinishesItAndSkipsTheRest)
{
    openTranslationBook();
    page.show();
    // Presses the real cancel button from inside a request, the first time during the text of
    // scene 1.
    onRequest = [this] {
        if (BookJobProgressDialog* dialog = BookJobProgressDialog::find(&page))
            dialog->cancelButton()->click();
    };
    await(translateBookAsCopy(&page, *book, services(2)));
    // Cancelling takes effect between scenes: the title of scene 1 still goes out after the click,
    // so the copy has no half-translated scene. Only 2 of the usual 10 requests are made.
    ASSERT_EQ(requests.size(), 2u) << "text and title of scene 1";
    const std::optional<Project> copy = copyRow();
    ASSERT_TRUE(copy);
    const std::vector<Scene> copied = repo.loadScenes(copy->id);
    EXPECT_EQ(copied[0].title, QStringLiteral("[FR]Eins"));
    EXPECT_EQ(copied[2].sceneText, QStringLiteral("Ende."));
    EXPECT_FALSE(copy->title.startsWith(QStringLiteral("[FR]"))) << "book data stays untranslated";
    EXPECT_EQ(refreshes, 1) << "the shelf shows the copy after a cancel too";
    // The title comes from the stored row, because a copy whose book data was skipped keeps the
    // name it got on import.
    EXPECT_EQ(snackText(), QStringLiteral("Übersetzte Kopie „") + copy->title + QStringLiteral("“ erstellt."));
}

TEST_F(BookTranslationTest, AFailedRequestShowsOnlyItsErrorAndKeepsTheCopyListed)
{
    openTranslationBook();
    page.show();
    BookTranslationServices s = services(2);
    // Has to follow services(), which creates the fake.
    fake->failRequests = true;
    await(translateBookAsCopy(&page, *book, s));
    EXPECT_EQ(snackText(), QStringLiteral("Netz weg"));
    // The copy is imported before the first text is sent, so it stays when that request fails and
    // the shelf still has to be refreshed.
    EXPECT_TRUE(copyRow().has_value());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(BookJobProgressDialog::find(&page), nullptr);
}

TEST_F(BookTranslationTest, TheLanguageDialogAnswersWithoutHoldingTheCaller)
{
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        // The second pass starts with the first book still open; it is closed before another one
        // replaces it.
        if (book) {
            await(book->dispose());
            book.reset();
        }
        openTranslationBook();
        page.show();
        // Drops the question of the accepted pass, which would otherwise make the cancelled one
        // fail.
        questions.clear();
        BookTranslationServices s = services(2);
        // Clears the fixed target, so the real dialog is used.
        fake->target.reset();
        QFuture<void> job = translateBookAsCopy(&page, *book, s);
        EXPECT_FALSE(job.isFinished()) << "the dialog is open, the caller has returned";
        QDialog* dialog = nullptr;
        // The dialog needs the event loop to show up, so events are processed until it is found
        // and visible.
        ASSERT_TRUE(pumpUntil([&] {
            dialog = page.window()->findChild<QDialog*>(QStringLiteral("translationTargetDialog"));
            return dialog && dialog->isVisible();
        }));
        auto* box = dialog->findChild<QComboBox*>(QStringLiteral("targetLanguage"));
        ASSERT_TRUE(box);
        // The entries follow the order of the targets, so index 1 is English, as the question must
        // say later.
        box->setCurrentIndex(1);
        if (accept)
            saveWidgetShot(*dialog, "translation_target_dialog");
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        // The job ends in both passes: after accepting it goes on through the confirmation to the
        // copy, after rejecting it stops before asking.
        await(job);
        if (accept) {
            EXPECT_EQ(questions.size(), 1);
            EXPECT_TRUE(questions.value(0).contains(QStringLiteral("English")));
        } else {
            EXPECT_TRUE(questions.isEmpty()) << "no question after a cancelled choice";
        }
    }
}
