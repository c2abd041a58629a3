/*
 * Checks film export on two levels: the arithmetic of progress, remaining time and folder names,
 * and the whole flow from the questions to the written frames. The flow tests share a fixture that
 * scripts the user's choices and replaces the folder picker, the encoder lookup and the opening of
 * paths. A test fills `answers`, starts runFilmExport and awaits its future; in between it can
 * find the progress dialog as a child of the editor. What the flow asked ends up in `titles`,
 * `lists` and `alerts`, and what it wrote lies under `ziel` in the temporary folder.
 */
#include "screens/film_export/film_export_flow.h"
#include "providers/book_editor/book_details_controller.h"

#include "models/cinema_settings.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "services/pdf/pdf_export_service.h"
#include "support/event_wait.h"
#include "support/manual_timers.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(FilmProgressState, StepsWeightsAndFractions)
{
    ManualTimerSource clock;
    FilmProgressState with(true, clock);
    FilmProgressState without(false, clock);
    EXPECT_EQ(with.steps(), (QList<FilmStep>{FilmStep::pdf, FilmStep::raster, FilmStep::music, FilmStep::encode}));
    EXPECT_EQ(without.steps(), (QList<FilmStep>{FilmStep::pdf, FilmStep::raster, FilmStep::music}));
    // With encoding, PDF and raster weigh 0.40 each and encoding starts at 0.82, which leaves 0.02
    // for music. Without encoding, raster takes over the remaining 0.18, so the bar can still
    // reach 1.
    EXPECT_DOUBLE_EQ(with.weight(FilmStep::raster), 0.40);
    EXPECT_DOUBLE_EQ(without.weight(FilmStep::raster), 0.58);

    EXPECT_DOUBLE_EQ(with.fraction(), 0);
    with.pdf({PdfBuildPhase::images, 5, 10});
    // Image loading spans 0.05 to 0.70 of the PDF step: 5 of 10 gives 0.05 + 0.325 = 0.375, and
    // times 0.40 that is 0.15 of the whole.
    EXPECT_NEAR(with.fraction(), 0.40 * (0.05 + 0.65 * 0.5), 1e-12);
    with.pdf({PdfBuildPhase::save, 0, 0});
    // A phase with a total of 0 has no share to divide, so saving sits at a fixed 0.95 of the
    // step, here 0.38 overall.
    EXPECT_NEAR(with.fraction(), 0.40 * 0.95, 1e-12);
    with.film({FilmStage::raster, 3, 4});
    EXPECT_EQ(with.step(), FilmStep::raster);
    EXPECT_NEAR(with.fraction(), 0.40 + 0.40 * 0.75, 1e-12);
    without.film({FilmStage::raster, 1, 2});
    // This state never saw any PDF progress, yet entering raster counts the PDF weight in full:
    // 0.40 + 0.29 = 0.69.
    EXPECT_NEAR(without.fraction(), 0.40 + 0.58 * 0.5, 1e-12);
    with.film({FilmStage::encode, 0, 0, true});
    // Encoding without a count stays at the start of its step: 0.40 + 0.40 + 0.02.
    EXPECT_NEAR(with.fraction(), 0.82, 1e-12);
    with.begin(FilmStep::done);
    EXPECT_DOUBLE_EQ(with.fraction(), 1.0);
}

TEST(FilmProgressState, RemainingTimeAndClock)
{
    ManualTimerSource clock;
    FilmProgressState state(true, clock);
    state.begin(FilmStep::pdf);
    state.pdf({PdfBuildPhase::fonts, 1, 1});
    EXPECT_FALSE(state.remainingSeconds()); // the font phase has no units
    state.film({FilmStage::raster, 0, 10});
    // No frame is done yet, so there is no pace to project from.
    EXPECT_FALSE(state.remainingSeconds());
    clock.advance(2000);
    state.film({FilmStage::raster, 2, 10});
    // 1 s per frame for 8 frames, then music 0.5 s and encoding 15 s.
    ASSERT_TRUE(state.remainingSeconds());
    EXPECT_NEAR(*state.remainingSeconds(), 8 + 0.5 + 15, 1e-9);
    state.film({FilmStage::encode, 0, 0, false});
    // The flat 15 s serves while encoding still lies ahead; once it runs without a count, no
    // estimate is given.
    EXPECT_FALSE(state.remainingSeconds());
    // A restarted count starts the step clock anew.
    FilmProgressState pdf(false, clock);
    pdf.pdf({PdfBuildPhase::images, 1, 4});
    clock.advance(4000);
    pdf.pdf({PdfBuildPhase::pages, 1, 5});
    clock.advance(1000);
    // One page took 1 s, so the 4 left take 4 s; rasterising is estimated at 0.6 s for each of the
    // 5 pages and music at 0.5 s, 7.5 s in all. The 4 s spent on images must not slow the page
    // rate.
    EXPECT_NEAR(*pdf.remainingSeconds(), 1.0 * 4 + 0.6 * 5 + 0.5, 1e-9);
    EXPECT_EQ(filmClock(75), "1:15");
    EXPECT_EQ(filmClock(5), "0:05");
    // Minutes run past 59 instead of turning into hours.
    EXPECT_EQ(filmClock(4500), "75:00");
    // A title that leaves no usable characters falls back to a fixed name; in the next one the run
    // " & " shrinks to a single hyphen.
    EXPECT_EQ(filmFolderBase(QStringLiteral("ÄÖÜ!")), "buch");
    EXPECT_EQ(filmFolderBase(QStringLiteral("Lina & Mond")), "lina-mond");
}

class FilmFlowTest : public BookEditorFixture {
protected:
    /// Answers the list questions in turn from `answers` (none once they are
    /// used up) and the encoder alert with `goOnWithoutEncoder`, logging both.
    class ScriptedFilmQuestions : public FilmExportQuestions {
    public:
        explicit ScriptedFilmQuestions(FilmFlowTest& test) : m_test(test) {}
        QFuture<std::optional<int>> choose(QWidget*, const QString& title, const QStringList& entries) override
        {
            // Logged before the answer is looked up, so a dismissed question counts as asked too.
            m_test.titles << title;
            m_test.lists << entries;
            return QtFuture::makeReadyFuture(m_test.answers.isEmpty() ? std::nullopt : m_test.answers.takeFirst());
        }
        QFuture<bool> encoderMissing(QWidget*) override
        {
            m_test.alerts++;
            return QtFuture::makeReadyFuture(m_test.goOnWithoutEncoder);
        }

    private:
        FilmFlowTest& m_test;
    };

    FilmFlowTest()
    {
        open(createBook({{QStringLiteral("Eins"), QStringLiteral("Es war einmal."), {}},
                         {QStringLiteral("Zwei"), QStringLiteral("Und dann."), {}}}));
        window.setCentralWidget(&editor);
        window.resize(900, 700);
        window.show();
        deps.pdf = &pdf;
        deps.clock = &clock;
        deps.ffmpeg = [] { return std::optional<QString>(); };
        deps.questions = std::make_shared<ScriptedFilmQuestions>(*this);
        // The folder picker logs into the same `titles` list as the questions, so one comparison
        // covers the order of all of them. The returned folder is not created here, which lets
        // tests check that an aborted run leaves nothing behind.
        deps.files.chooseFolder = [this](QWidget*, const QString& title) -> std::optional<QString> {
            titles << title;
            return temp.filePath(QStringLiteral("ziel"));
        };
        deps.files.openPath = [this](const QString& path) {
            opened << path;
            return true;
        };
    }
    // setCentralWidget gave the window ownership of `editor`, which is a member and not a heap
    // object. Taking it back ends that ownership before the members are destroyed.
    ~FilmFlowTest() override { window.takeCentralWidget(); }

    QString snackText()
    {
        SnackBarView* shown = SnackHost::of(&editor)->current();
        return shown ? shown->message() : QString();
    }

    PdfExportService pdf;
    ManualTimerSource clock;
    FilmExportDeps deps;
    // An entry without a value dismisses its question, just as an exhausted list does; a number is
    // the index of the chosen entry.
    QList<std::optional<int>> answers;
    QStringList titles;
    QList<QStringList> lists;
    int alerts = 0;
    bool goOnWithoutEncoder = true;
    QStringList opened;
    QMainWindow window;
    QWidget editor;
};

TEST_F(FilmFlowTest, QuestionsThenFramesIntoTheBookFolder)
{
    await(book->details().updateBookDetails(BookDetailsUpdate{.title = QStringLiteral("ÄÖÜ")}));
    // In the order asked: the first format, index 0 for "Ohne Musik", and the second entry for the
    // effects.
    answers = {0, 0, 1};
    const auto flow = runFilmExport(&editor, *book, 12, deps);
    // The progress dialog lists three steps without ffmpeg.
    FilmProgressDialog* progress = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (progress = editor.findChild<FilmProgressDialog*>()) != nullptr; }));
    EXPECT_EQ(progress->rowTexts().size(), 3);
    EXPECT_TRUE(progress->findChild<QLabel*>(QStringLiteral("filmNoEncoderNote")));
    EXPECT_TRUE(progress->timeText().contains(QStringLiteral("Restzeit wird ermittelt …")));
    progress->grab().save(QStringLiteral("/tmp/film_progress_dialog.png"));
    await(flow);

    // The encoder alert is counted in `alerts` and therefore does not show up between these
    // titles.
    EXPECT_EQ(titles, (QStringList{"Film-Format wählen", "Hintergrundmusik", "Kinoeffekte", "Zielordner für den Film wählen"}));
    EXPECT_EQ(lists[0].first(), "Original (Buchformat)");
    EXPECT_EQ(lists[1].size(), 1 + offeredMusic().size()); // only the tracks that ship
    EXPECT_EQ(lists[1].first(), "Ohne Musik");
    EXPECT_EQ(lists[1].filter(QStringLiteral(" (Standard)")).size(), 1);
    EXPECT_EQ(alerts, 1);
    // "ÄÖÜ" yields the fallback name, hence `buch-film`. Without an encoder the frames and the
    // text file are the result and no film is written.
    const QDir out(temp.filePath(QStringLiteral("ziel/buch-film")));
    EXPECT_TRUE(out.exists(QStringLiteral("frame_0001.png")));
    EXPECT_TRUE(out.exists(QStringLiteral("LIESMICH.txt")));
    EXPECT_FALSE(out.exists(QStringLiteral("film.mp4")));

    QDialog* result = nullptr;
    // The flow's future has already finished here, so it does not wait for the user to close the
    // result dialog.
    ASSERT_TRUE(pumpUntil([&] { return (result = editor.findChild<QDialog*>(QStringLiteral("filmResult"))) != nullptr; }));
    EXPECT_EQ(result->windowTitle(), "Film exportiert");
    EXPECT_TRUE(result->findChild<QLabel*>(QStringLiteral("filmMessage"))->text().contains(" Bilder wurden gespeichert in:\n"));
    EXPECT_FALSE(result->findChild<QPushButton*>(QStringLiteral("filmCopyCredit")));
    QTest::mouseClick(result->findChild<QPushButton*>(QStringLiteral("filmOpenFolder")), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{out.path()});
}

TEST_F(FilmFlowTest, DismissedQuestionsAndTheEncoderAlertEndWithoutTrace)
{
    answers = {std::nullopt};
    await(runFilmExport(&editor, *book, 12, deps));
    EXPECT_EQ(titles.size(), 1);
    // Cleared so that the next count covers the second run alone.
    titles.clear();
    answers = {0, 0, 0};
    goOnWithoutEncoder = false;
    await(runFilmExport(&editor, *book, 12, deps));
    // Three titles mean that the encoder alert comes after the questions and before the folder
    // picker; declining it ends the run there.
    EXPECT_EQ(titles.size(), 3); // no folder asked
    EXPECT_FALSE(QDir(temp.filePath(QStringLiteral("ziel"))).exists());
}

TEST_F(FilmFlowTest, CancelDuringThePdfBuildLeavesNoFolder)
{
    answers = {0, 0, 1};
    const auto flow = runFilmExport(&editor, *book, 12, deps);
    FilmProgressDialog* progress = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (progress = editor.findChild<FilmProgressDialog*>()) != nullptr; }));
    QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    // The dialog confirms the click at once, before the running work has stopped. The disabled
    // button also rules out a second cancel.
    EXPECT_FALSE(progress->cancelButton()->isEnabled());
    EXPECT_TRUE(progress->cancellingLabel()->isVisibleTo(progress));
    await(flow);
    EXPECT_EQ(snackText(), QStringLiteral("Film-Export abgebrochen."));
    EXPECT_FALSE(editor.findChild<QDialog*>(QStringLiteral("filmResult")));
    const QDir ziel(temp.filePath(QStringLiteral("ziel")));
    // Cancelling may hit before or after the target folder is created, so a missing folder and an
    // empty one both pass.
    EXPECT_TRUE(!ziel.exists() || ziel.isEmpty());
    drain();
}

TEST_F(FilmFlowTest, BlockedAccountIsRefused)
{
    CloudProvider cloud;
    UserProfile profile{};
    profile.blocked = true;
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, profile);
    // `cloud` is a local object, so the flow has to be awaited before the test returns.
    deps.cloud = &cloud;
    answers = {0, 0, 1};
    await(runFilmExport(&editor, *book, 12, deps));
    // The account is checked before the first question; the prepared answers stay unused.
    EXPECT_TRUE(titles.isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Dein Konto ist gesperrt. Es sind keine Exporte möglich. Bitte wende dich an den Support."));
}
