/*
 * Narrates a whole book with a scripted speech service and checks what was sent, which audio files
 * the stored rows name and what the snack bar says. Pages are read one after the other: the title,
 * the dedication, then the scenes. Each request lands in `spoken` on the fixture, whose settings
 * also steer the fake, so a test can pick the page that fails and see that nothing follows it.
 * Setting `pending` on the fake instead stops the job in the middle of a page.
 */
#include "screens/book_jobs/book_narration.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "support/widget_shots.h"
#include "screens/book_jobs/book_job_support.h"
#include "services/openai/tts_service.h"
#include "utils/constants.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QFileInfo>
#include <QPromise>

/// Whole-book narration over a real book, with a scripted speech service.
class BookNarrationTest : public BookEditorFixture {
protected:
    struct Spoken {
        QString text;
        QString voice;
        double speed;
        QString instructions;
    };

    /// Title "Buch", dedication "Für Oma", scenes A, B (hidden) and C.
    void openNarrationBook()
    {
        const QString id = createBook();
        Project p = *repo.loadProject(id);
        // The spaces around the text are there to be trimmed: the speech service has to receive
        // "Für Oma".
        p.dedicationText = QStringLiteral("  Für Oma ");
        repo.updateProject(p);
        std::vector<Scene> scenes = repo.loadScenes(id);
        scenes[1].hidden = true;
        repo.updateScene(scenes[1]);
        // Opened last, so that the book starts from the changed rows.
        open(id);
    }

    /// Speaks each text as "ID3-mp3-" + text (failing at page `failAt`, or
    /// answering `pending` when set) and picks `voice`.
    class FakeNarration : public BookNarrationHost {
    public:
        FakeNarration(BookNarrationTest& test, QString voice) : test(test), voice(std::move(voice)) {}

        QFuture<QByteArray> speak(const QString& text, const QString& v, double speed,
                                  const QString& instructions) override
        {
            // Recorded before any answer is chosen, so failed and pending requests count too.
            test.spoken.push_back({text, v, speed, instructions});
            if (pending)
                return *pending;
            // The size already includes this request, so `failAt` counts from 1: 3 fails the third
            // page, and 0 matches none.
            if (test.failAt == static_cast<int>(test.spoken.size()))
                return QtFuture::makeExceptionalFuture<QByteArray>(
                    std::make_exception_ptr(UserError(QStringLiteral("Sprachdienst nicht erreichbar"))));
            // The text is part of the bytes, so pages with different texts get different audio.
            return QtFuture::makeReadyFuture(QByteArray(QByteArray("ID3-mp3-") + text.toUtf8()));
        }
        bool characterVoices() const override { return test.characterVoices; }
        // Answers at once with the given name, valid or not, so no voice dialog opens.
        QFuture<std::optional<QString>> pickVoice(QWidget*, const QString&, int) override
        {
            return QtFuture::makeReadyFuture(std::optional<QString>(voice));
        }

        // A plain reference: the fake may be used only while the test object lives.
        BookNarrationTest& test;
        QString voice;
        std::optional<QFuture<QByteArray>> pending;
    };

    std::shared_ptr<FakeNarration> services(const QString& voice = QStringLiteral("fable"))
    {
        return std::make_shared<FakeNarration>(*this, voice);
    }
    QString snackText()
    {
        SnackHost* host = SnackHost::of(&page);
        return host && host->current() ? host->current()->message() : QString();
    }
    // Looks the name up through the open book, so call it before the book is closed. A name
    // without a path and a path without a file both give false.
    bool fileThere(const std::optional<QString>& name)
    {
        const std::optional<QString> path = book->fileForName(name);
        return path && QFileInfo::exists(*path);
    }

    QWidget page;
    std::vector<Spoken> spoken;
    int failAt = 0;
    // Read by the fake when the job asks, so set it before starting the job.
    bool characterVoices = false;
};

TEST_F(BookNarrationTest, NarratesTitleDedicationAndEveryScene)
{
    openNarrationBook();
    page.show();
    characterVoices = true;
    await(narrateWholeBook(&page, *book, services(QStringLiteral("kein-solcher-name"))));
    drain();
    // Title, dedication and three scenes make five pages; index 3 is therefore the second scene,
    // B.
    ASSERT_EQ(spoken.size(), 5u);
    EXPECT_EQ(spoken[0].text, QStringLiteral("Buch"));
    EXPECT_EQ(spoken[1].text, QStringLiteral("Für Oma"));
    EXPECT_EQ(spoken[3].text, QStringLiteral("Text B")) << "hidden scenes are read too";
    const TtsVoiceOption& fable = AppConstants::ttsVoiceOption(QStringLiteral("fable"));
    EXPECT_EQ(spoken[0].voice, fable.voice) << "an unknown voice reads as fable";
    // The second argument has to match `characterVoices` above; it adds the passage on direct
    // speech that the next check looks for.
    EXPECT_EQ(spoken[0].instructions, narrationInstruction(QStringLiteral("fable"), true));
    EXPECT_TRUE(spoken[0].instructions.contains(QStringLiteral("wörtliche Rede), gib ihr")));
    EXPECT_EQ(snackText(), QStringLiteral("5 Seiten vertont."));
    // Loaded afresh from the repository, so this proves that the names were stored and not just
    // set in the open book.
    for (const Scene& scene : repo.loadScenes(book->project().id))
        EXPECT_TRUE(fileThere(scene.audioFile)) << scene.title.toStdString();
    EXPECT_FALSE(book->project().ttsVoice.has_value()) << "the choice is not stored";
}

TEST_F(BookNarrationTest, AFailureOnTheThirdPageEndsWithItsErrorAndKeepsTheFirstTwo)
{
    openNarrationBook();
    page.show();
    failAt = 3;
    await(narrateWholeBook(&page, *book, services()));
    drain();
    EXPECT_EQ(spoken.size(), 3u) << "nothing after the failure";
    // One message carries both the error and the number of pages finished before it.
    EXPECT_EQ(snackText(), QStringLiteral("Sprachdienst nicht erreichbar (2 Seite(n) vertont.)"));
    EXPECT_EQ(SnackHost::of(&page)->current()->kind(), SnackKind::error);
    // The first two pages are title and dedication, so their audio belongs to the project row and
    // the scenes must still have none.
    const std::optional<Project> stored = repo.loadProject(book->project().id);
    EXPECT_TRUE(fileThere(stored->coverAudioFile));
    EXPECT_TRUE(fileThere(stored->dedicationAudioFile));
    for (const Scene& scene : repo.loadScenes(book->project().id))
        EXPECT_FALSE(scene.audioFile.has_value()) << scene.title.toStdString();
    EXPECT_EQ(BookJobProgressDialog::find(&page), nullptr);
}

TEST_F(BookNarrationTest, ABookWithoutAnyTextSaysSoForTheBook)
{
    // One scene holds only a heading mark and the other only spaces. With the title blanked below,
    // nothing readable is left and the speech service must not be called.
    const QString id = createBook({{QString(), QStringLiteral("## "), {}}, {QString(), QStringLiteral("  "), {}}});
    Project p = *repo.loadProject(id);
    p.title = QStringLiteral(" ");
    repo.updateProject(p);
    open(id);
    page.show();
    await(narrateWholeBook(&page, *book, services()));
    EXPECT_TRUE(spoken.empty());
    EXPECT_EQ(snackText(), QStringLiteral("Dieses Buch hat keinen Text zum Vorlesen."));
}

TEST_F(BookNarrationTest, TheBookClosingWhileAPageIsReadEndsTheJobAndItsDialog)
{
    openNarrationBook();
    page.show();
    std::shared_ptr<FakeNarration> s = services();
    QPromise<QByteArray> reading;
    reading.start();
    // Set before the job starts, so that the very first page waits for an answer.
    s->pending = reading.future();
    QFuture<void> job = narrateWholeBook(&page, *book, s);
    // The first page is requested before the call returns, and the second one waits for its
    // answer.
    ASSERT_EQ(spoken.size(), 1u);
    ASSERT_NE(BookJobProgressDialog::find(&page), nullptr);
    saveWidgetShot(*BookJobProgressDialog::find(&page), "book_job_progress");
    // The book is closed and destroyed before the answer arrives. The job then resumes without its
    // book and has to end without touching it.
    await(book->dispose());
    book.reset();
    reading.addResult(QByteArray("ID3-mp3"));
    reading.finish();
    await(job);
    EXPECT_EQ(spoken.size(), 1u) << "no page after the book has gone";
    EXPECT_EQ(BookJobProgressDialog::find(&page), nullptr);
}
