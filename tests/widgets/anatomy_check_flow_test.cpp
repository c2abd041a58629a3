/*
 * Drives the anatomy check of an image from start to closing message, with scripted answers in
 * place of the AI. The fixture builds a run whose callbacks load the image, check it and apply a
 * fix, and each check and fix is recorded for the assertions. A manual run shows a wait and then a
 * dialog with the findings, while an automatic one corrects without asking. After each correction
 * the image is checked again, for at most two passes, and a snack bar message reports the outcome
 * where there is one to report.
 */
#include "services/openai/story_tools_core.h"
#include "services/prompts/prompt_builder.h"
#include "support/fake_ai_access.h"
#include "support/loopback_http.h"
#include "support/manual_timers.h"
#include "widgets/anatomy_check_flow.h"
#include "widgets/mascot_animation.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPromise>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>
#include <variant>

namespace {

using Findings = QList<AnatomyIssue>;

const Findings kThirdShoe = {{QStringLiteral("Dritter Schuh"), QStringLiteral("Mia, links unten")}};
// The second finding has no place, so the message shows it without brackets: "Hand ohne Arm".
const Findings kSixFingers = {{QStringLiteral("Sechs Finger"), QStringLiteral("Bruno, rechte Hand")},
                              {QStringLiteral("Hand ohne Arm"), QString()}};

/// One scripted answer of the check: findings or a failure.
using CheckAnswer = std::variant<Findings, std::exception_ptr>;

// The callbacks of a run capture this fixture, so a test should let its flow finish before it
// ends.
class AnatomyFlowTest : public ::testing::Test {
protected:
    AnatomyFlowTest()
    {
        // With manual timers a message ages only when a test calls advance, so its duration can be
        // checked without real waiting.
        SnackHost::setTimerSource(&timers);
        window.resize(900, 700);
        window.setCentralWidget(new QWidget(&window));
        window.show();
    }
    ~AnatomyFlowTest() override { SnackHost::setTimerSource(nullptr); }

    AnatomyCheckRun makeRun(bool automatic)
    {
        AnatomyCheckRun run;
        run.automatic = automatic;
        run.characters.resize(1);
        run.characters[0].name = QStringLiteral("Mia");
        run.characters[0].description = QStringLiteral("Mädchen");
        // Reads the member at call time, so a test can change the image between runs. An empty
        // optional stands for having no image.
        run.loadImage = [this] {
            return QtFuture::makeReadyFuture(image);
        };
        run.check = [this](const QByteArray& bytes, const QString& context) -> QFuture<Findings> {
            checkedImages << bytes;
            // Noted at the moment of the check, because the wait is already closed when the test
            // gets to look.
            waitShownDuringCheck << progressShown();
            contexts << context;
            // The image was appended above, so the first check reads index 0. Checks beyond the
            // end of the script find nothing.
            const CheckAnswer answer = answers.value(checkedImages.size() - 1, Findings{});
            if (const auto* error = std::get_if<std::exception_ptr>(&answer))
                return QtFuture::makeExceptionalFuture<Findings>(*error);
            // A promise is used because makeReadyFuture, given a QList, can make one result out of
            // each element. The flow needs the whole list as a single result.
            QPromise<Findings> promise;
            promise.start();
            promise.addResult(std::get<Findings>(answer));
            promise.finish();
            return promise.future();
        };
        run.applyFix = [this](const QString& prompt) -> QFuture<void> {
            // Recorded before the failure branch, so prompts counts attempted corrections,
            // including failed ones.
            prompts << prompt;
            if (fixFails)
                return QtFuture::makeExceptionalFuture<void>(
                    std::make_exception_ptr(UserError(QStringLiteral("Bearbeitung fehlgeschlagen"))));
            return QtFuture::makeReadyFuture();
        };
        return run;
    }

    QFuture<void> start(bool automatic) { return runAnatomyCheck(window.centralWidget(), makeRun(automatic), &access); }

    // Null when no message is showing.
    SnackBarView* snack() const { return SnackHost::of(window.centralWidget())->current(); }
    QString snackText() const { return snack() ? snack()->message() : QString(); }

    // The dialog opens only after the asynchronous load and check, so events are processed until
    // it exists. The result is null if it did not appear.
    AnatomyFindingsDialog* findingsDialog()
    {
        spinUntil([this] { return window.findChild<AnatomyFindingsDialog*>() != nullptr; });
        return window.findChild<AnatomyFindingsDialog*>();
    }
    // A hidden dialog does not count, as it may still be a child of the window after it was
    // closed.
    bool progressShown() const
    {
        for (auto* dialog : window.findChildren<AnatomyProgressDialog*>()) {
            // The wait shows the counting mascot's animation.
            const auto* mascot = dialog->findChild<MascotAnimation*>();
            if (dialog->isVisible() && mascot && mascot->name() == QStringLiteral("pruefer"))
                return true;
        }
        return false;
    }

    // Declared before the window and therefore destroyed after it and the widgets inside.
    ManualTimerSource timers;
    QMainWindow window;
    FakeAiAccess access{true, true};
    std::optional<QByteArray> image = QByteArray("bild");
    // One entry for each check, in the order in which the checks run.
    QList<CheckAnswer> answers;
    QList<QByteArray> checkedImages;
    QStringList contexts;
    QStringList prompts;
    QList<bool> waitShownDuringCheck;
    bool fixFails = false;
};

} // namespace

TEST_F(AnatomyFlowTest, FindingsLeftAfterTwoPassesEndWithTheEightSecondMessage)
{
    // The first answer belongs to the check before any correction, the other two to the re-checks
    // after each pass. Findings in the third answer end the flow, as no third pass follows.
    answers = {kThirdShoe, kSixFingers, kSixFingers};
    const QFuture<void> flow = start(false);
    AnatomyFindingsDialog* dialog = findingsDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(progressShown());
    const QList<QLabel*> lines = dialog->findChildren<QLabel*>(QStringLiteral("anatomyFinding"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->text(), QStringLiteral("Dritter Schuh (Mia, links unten)"));
    // This single click covers both passes; the second correction starts without asking again.
    dialog->fixButton()->click();

    ASSERT_TRUE(spinUntilFinished(flow));
    EXPECT_EQ(checkedImages.size(), 3);
    EXPECT_EQ(contexts.value(2), QStringLiteral("Mia: Mädchen"));
    // Each prompt is built from the latest findings: the second one names the six fingers, no
    // longer the shoe.
    EXPECT_EQ(prompts, (QStringList{PromptBuilder::anatomyFixPrompt(kThirdShoe),
                                    PromptBuilder::anatomyFixPrompt(kSixFingers)}));
    // Only the first check runs inside the wait; the re-checks never show it.
    EXPECT_EQ(waitShownDuringCheck, (QList<bool>{true, false, false}));
    EXPECT_EQ(snackText(), QStringLiteral("Nach der Korrektur noch auffällig: Sechs Finger (Bruno, rechte Hand); Hand "
                                          "ohne Arm. Bitte prüfen oder das Bild neu erzeugen."));
    // Measured around eight seconds: at 7.9 the message must still stand, at 8.1 it must be
    // leaving or already gone.
    timers.advance(7900);
    ASSERT_TRUE(snack());
    EXPECT_FALSE(snack()->isLeaving());
    timers.advance(200);
    EXPECT_TRUE(!snack() || snack()->isLeaving());
}

TEST_F(AnatomyFlowTest, AutomaticRunCorrectsAFindingInTwoPasses)
{
    // The same finding after the first correction does not stop the run. The second pass clears
    // it, which makes two prompts and three checks.
    answers = {kThirdShoe, kThirdShoe, Findings{}};
    const QFuture<void> flow = start(true);
    EXPECT_FALSE(progressShown());
    ASSERT_TRUE(spinUntilFinished(flow));
    EXPECT_EQ(window.findChild<AnatomyFindingsDialog*>(), nullptr);
    EXPECT_EQ(prompts.size(), 2);
    EXPECT_EQ(checkedImages.size(), 3);
    EXPECT_EQ(snackText(), QStringLiteral("Anatomie korrigiert: Keine Fehler mehr gefunden."));
}

TEST_F(AnatomyFlowTest, NothingFoundIsSilentOnlyWhenAutomatic)
{
    // No answers are scripted, so both runs get the default of no findings and differ only in the
    // flag.
    ASSERT_TRUE(spinUntilFinished(start(true)));
    EXPECT_EQ(snack(), nullptr);
    ASSERT_TRUE(spinUntilFinished(start(false)));
    EXPECT_EQ(snackText(), QStringLiteral("Keine anatomischen Fehler gefunden."));
    EXPECT_FALSE(progressShown());
    EXPECT_TRUE(prompts.isEmpty());
}

TEST_F(AnatomyFlowTest, NoImageOrRefusedAiEndsWithoutACheck)
{
    // Without an image even a manual run ends silently, before any check.
    image.reset();
    ASSERT_TRUE(spinUntilFinished(start(false)));
    EXPECT_TRUE(checkedImages.isEmpty());
    EXPECT_EQ(snack(), nullptr);

    // The image is back, so only the refused access can stop this run.
    image = QByteArray("bild");
    access.available = false;
    access.signedInNow = false;
    ASSERT_TRUE(spinUntilFinished(start(false)));
    EXPECT_TRUE(checkedImages.isEmpty());
    EXPECT_FALSE(progressShown());
}

TEST_F(AnatomyFlowTest, ClosingTheFindingsStartsNoCorrection)
{
    answers = {kThirdShoe};
    const QFuture<void> flow = start(false);
    AnatomyFindingsDialog* dialog = findingsDialog();
    ASSERT_TRUE(dialog);
    // Closing the dialog declines the correction, yet the flow's future must still finish.
    dialog->closeButton()->click();
    ASSERT_TRUE(spinUntilFinished(flow));
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_EQ(checkedImages.size(), 1);
}

TEST_F(AnatomyFlowTest, EveryFailureClosesTheWaitAndShowsTheError)
{
    struct Case {
        const char* name;
        bool automatic;
        QList<CheckAnswer> answers;
        bool fixFails;
        QString message;
    };
    const QString wrongType = QString::fromUtf8(AiAnswerFormatException::defaultMessage());
    // The cases that get as far as a correction run automatically, so no findings dialog waits for
    // a click.
    const QList<Case> cases = {
        {"first check", false, {std::make_exception_ptr(AiAnswerFormatException())}, false, wrongType},
        {"correction", true, {kThirdShoe}, true, QStringLiteral("Bearbeitung fehlgeschlagen")},
        {"re-check", true, {kThirdShoe, std::make_exception_ptr(UserError(QStringLiteral("Zeitüberschreitung")))}, false,
         QStringLiteral("Zeitüberschreitung")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers = c.answers;
        // The number of checked images selects the next answer, so it must return to zero before a
        // new script is used.
        checkedImages.clear();
        fixFails = c.fixFails;
        ASSERT_TRUE(spinUntilFinished(start(c.automatic)));
        EXPECT_FALSE(progressShown());
        ASSERT_TRUE(snack());
        EXPECT_EQ(snack()->kind(), SnackKind::error);
        EXPECT_EQ(snackText(), c.message);
    }
}
