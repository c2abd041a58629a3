/*
 * Drives the real proofreading screen on a book from the fixture, with a fake host in place of the
 * service. Starting a run records its categories, items, progress object and promise; the test
 * then reports progress or finishes the promise, and checks the view, the book text, the snack bar
 * and the stored marks. A run must therefore be started before answer() is called, since that
 * completes the latest recorded run. Preferences and recorded runs belong to the fixture, so they
 * outlive a screen that is closed or reopened.
 */
#include "screens/proofread/proofreading_screen.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/look_check.h"
#include "support/text_preview_answerer.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"
#include "providers/book_editor/book_texts_controller.h"

#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QPushButton>

namespace {

// The comment is the same for each finding, because these tests tell findings apart by scene,
// category, quote, suggestion and severity.
ProofFinding finding(qint64 scene, ProofCategory c, const char* quote, const char* suggestion,
                     ProofSeverity s = ProofSeverity::medium)
{
    return {scene, c, QString::fromUtf8(quote), QStringLiteral("Tippfehler"), QString::fromUtf8(suggestion), s};
}

} // namespace

class ProofreadingScreenTest : public BookEditorFixture {
protected:
    // One call to the host, kept so that the test can play the service's part: report progress,
    // then deliver findings or an error.
    struct Run {
        QSet<ProofCategory> categories;
        std::shared_ptr<ProofreadProgress> progress;
        QList<ProofSceneItem> items;
        std::shared_ptr<QPromise<QList<ProofFinding>>> promise;
    };

    /// Records the runs and answers the rest from the fixture.
    class FakeHost : public ProofreadingHost {
    public:
        // Keeps a reference to the fixture, so the host must not outlive it. The screens are
        // locals of the test bodies and are gone before the fixture is destroyed.
        explicit FakeHost(ProofreadingScreenTest& fixture) : f(fixture) {}
        bool canProofread() const override { return true; }
        QFuture<QList<ProofFinding>> proofread(const QSet<ProofCategory>& categories, BookLanguage,
                                               const QList<ProofSceneItem>& items,
                                               std::shared_ptr<ProofreadProgress> progress) override
        {
            // Shared because a QPromise cannot be copied while the list of runs needs copyable
            // entries. The list also keeps it alive after this call returns; a promise destroyed
            // before finish() would cancel its future.
            auto promise = std::make_shared<QPromise<QList<ProofFinding>>>();
            promise->start();
            f.runs.push_back({categories, std::move(progress), items, promise});
            return promise->future();
        }
        // Begin and end are counted separately, so a test notices a batch that stays open as well
        // as one that is closed twice.
        void beginCostBatch() override { ++f.batchesBegun; }
        void endCostBatch() override { ++f.batchesEnded; }
        QString formatPrice(double usd) const override { return QString::number(usd, 'f', 6) + QStringLiteral(" $"); }
        bool canEdit() const override { return f.editable; }
        // Writes scene id and quote as "id@quote" instead of opening an editor, so one string
        // comparison checks both.
        void openScene(ProofreadingScreen&, const QString& id, const QString& quote) override
        {
            f.openedScenes << id + "@" + quote;
        }

    private:
        ProofreadingScreenTest& f;
    };
    /// Every question is answered yes.
    class YesQuestions : public ProofreadingQuestions {
    public:
        // The future is already finished, so no dialog opens and nothing waits for a click.
        QFuture<bool> confirm(QWidget*, const QString&, const QString&) override
        {
            return QtFuture::makeReadyFuture(true);
        }
    };

    ProofreadingEnv env()
    {
        ProofreadingEnv e;
        e.prefs = &prefs;
        e.host = std::make_shared<FakeHost>(*this);
        // The path is read when the export asks for it, not when the screen is built. A test can
        // therefore set savePath after opening the screen; while it is unset, no path is returned.
        e.files.saveFile = [this](QWidget*, const QString&, const QString&, const QString&) { return savePath; };
        e.questions = std::make_shared<YesQuestions>();
        return e;
    }
    std::unique_ptr<ProofreadingScreen> openScreen(std::vector<SceneDraft> drafts)
    {
        // The book has to be open first, because the screen takes it by reference.
        open(createBook(std::move(drafts)));
        auto screen = std::make_unique<ProofreadingScreen>(*book, env());
        screen->resize(800, 700);
        screen->show();
        return screen;
    }
    // Completes the latest run with these findings and then handles events until the screen has
    // taken them in. Needs at least one recorded run.
    void answer(const QList<ProofFinding>& findings)
    {
        runs.last().promise->addResult(findings);
        runs.last().promise->finish();
        settleEvents();
    }
    static void settleEvents()
    {
        // Several rounds, because handling one event can queue another that a single pass might
        // leave behind.
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    QString snackOf(QWidget* w)
    {
        // No snack bar on show gives an empty string, so a comparison fails with a readable
        // message instead of a crash.
        SnackBarView* snack = SnackHost::of(w)->current();
        return snack ? snack->message() : QString();
    }
    // Reads the book and not the screen, so a correction counts once it has really been written.
    QString sceneText(int index) { return book->scenes().at(index).sceneText; }

    LayoutPrefs prefs{timers};
    QList<Run> runs;
    int batchesBegun = 0;
    int batchesEnded = 0;
    std::optional<QString> savePath;
    bool editable = true;
    QStringList openedScenes;
    // Answers a text preview with the proposed text unchanged, as if the user had accepted it.
    TextPreviewAnswerer preview{[](const TextPreviewRequest& r) { return std::optional<QString>(r.after); }};
};

TEST_F(ProofreadingScreenTest, ProgressCountsSceneTextsAndConsistencyComesLast)
{
    auto screen = openScreen({{"A", "Eins", {}}, {"B", "  ", {}}, {"C", "Drei", {}}});
    EXPECT_EQ(screen->view(), ProofreadingScreen::View::start);
    screen->run();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(screen->progressText(), QStringLiteral("Der Pummelwicht liest dein Buch …"));
    ASSERT_EQ(runs[0].items.size(), 2);
    // The blank scene B is not sent, yet C keeps its number 3 from the book.
    EXPECT_EQ(runs[0].items[1].number, 3);
    // Progress counts the scenes sent, not their numbers in the book: the last one is 2 of 2
    // although it is scene 3.
    runs[0].progress->pageRead(2, 2);
    EXPECT_EQ(screen->progressText(), QStringLiteral("Der Pummelwicht liest Seite 2 von 2 …"));
    runs[0].progress->consistencyBegan();
    EXPECT_EQ(screen->progressText(), QStringLiteral("Der Pummelwicht prüft die Konsistenz über alle Seiten …"));
    // An empty result is a success of its own kind and leads to the view for "nothing found", not
    // back to the start.
    answer({});
    EXPECT_EQ(screen->view(), ProofreadingScreen::View::none);
    EXPECT_EQ(batchesBegun, 1);
    EXPECT_EQ(batchesEnded, 1);
}

TEST_F(ProofreadingScreenTest, OnlyConsistencyWithTwoScenesGoesStraightToTheConsistencyText)
{
    auto screen = openScreen({{"A", "Eins", {}}, {"B", "Zwei", {}}});
    // A new screen starts with all four categories selected, so switching off these three leaves
    // consistency.
    for (ProofCategory c : {ProofCategory::spelling, ProofCategory::style, ProofCategory::ageAppropriate})
        screen->toggleCategory(c);
    EXPECT_EQ(screen->categories(), QList<ProofCategory>{ProofCategory::consistency});
    // The last category cannot be deselected.
    screen->toggleCategory(ProofCategory::consistency);
    EXPECT_EQ(screen->categories(), QList<ProofCategory>{ProofCategory::consistency});
    EXPECT_EQ(prefs.string("proof.categories"), "consistency");
    screen->run();
    EXPECT_EQ(screen->progressText(), QStringLiteral("Der Pummelwicht liest dein Buch …"));
    // No pageRead() comes before this, so the text must change from the general one without any
    // page having been counted.
    runs[0].progress->consistencyBegan();
    EXPECT_EQ(screen->progressText(), QStringLiteral("Der Pummelwicht prüft die Konsistenz über alle Seiten …"));
    answer({});
}

TEST_F(ProofreadingScreenTest, TheCostBatchClosesOnceAlsoAfterTheScreenHasGone)
{
    auto screen = openScreen({{"A", "Eins", {}}});
    screen->run();
    // The screen goes while its run is still pending. The batch must be closed by something that
    // does not depend on the screen, or the costs of this run would stay open.
    screen.reset();
    // The late error reaches no view any more; what matters is that the end of the run is still
    // noticed, and noticed once.
    runs[0].promise->setException(std::make_exception_ptr(UserError(QStringLiteral("weg"))));
    runs[0].promise->finish();
    settleEvents();
    EXPECT_EQ(batchesBegun, 1);
    EXPECT_EQ(batchesEnded, 1);
}

TEST_F(ProofreadingScreenTest, AFailedRunShowsTheErrorAndClosesTheBatch)
{
    auto screen = openScreen({{"A", "Eins", {}}});
    screen->run();
    runs[0].promise->setException(std::make_exception_ptr(UserError(QStringLiteral("Kein KI-Schlüssel hinterlegt."))));
    runs[0].promise->finish();
    settleEvents();
    EXPECT_EQ(screen->view(), ProofreadingScreen::View::error);
    // The message of a UserError is shown word for word.
    EXPECT_EQ(screen->findChild<QLabel*>("proofError")->text(), QStringLiteral("Kein KI-Schlüssel hinterlegt."));
    EXPECT_EQ(batchesEnded, 1);
}

TEST_F(ProofreadingScreenTest, SharedFingerprintsAndOnlyTheFirstOccurrence)
{
    auto screen = openScreen({{"A", "Der Hnd und der Hnd.", {}}});
    screen->run();
    const ProofFinding a = finding(1, ProofCategory::spelling, "Hnd", "Hund");
    // Differs from the first finding in suggestion and severity, neither of which is part of the
    // fingerprint. Both findings therefore share one mark.
    const ProofFinding b = finding(1, ProofCategory::spelling, "Hnd", "Hund!", ProofSeverity::high);
    answer({a, b});
    screen->applySuggestion(a);
    settleEvents();
    // The second "Hnd" stays: a correction replaces the first occurrence and no other.
    EXPECT_EQ(sceneText(0), QStringLiteral("Der Hund und der Hnd."));
    EXPECT_EQ(snackOf(screen.get()), QStringLiteral("Korrektur übernommen."));
    EXPECT_TRUE(screen->marks().isResolved(b));
    // One applied suggestion closes both findings, and the preferences below hold a single entry
    // for the two, under a key that ends in the project's id.
    EXPECT_EQ(screen->openCount(), 0);
    EXPECT_EQ(prefs.string("proof.resolved." + book->project().id), R"(["spelling|1|Hnd"])");
}

TEST_F(ProofreadingScreenTest, UndoOfTheFirstKeepsTheSecondCorrection)
{
    auto screen = openScreen({{"A", "Der Hnd lief. Die Katse schlief.", {}}});
    screen->run();
    const ProofFinding dog = finding(1, ProofCategory::spelling, "Hnd", "Hund");
    const ProofFinding cat = finding(1, ProofCategory::spelling, "Katse", "Katze");
    answer({dog, cat});
    screen->applyAll();
    EXPECT_EQ(sceneText(0), QStringLiteral("Der Hund lief. Die Katze schlief."));
    EXPECT_EQ(snackOf(screen.get()), QStringLiteral("2 Korrekturen übernommen."));
    ASSERT_TRUE(screen->canUndo(dog));
    // Undo swaps "Hund" back to "Hnd" in the current text. Restoring the whole text from before
    // the correction would also lose "Katze", which was corrected after it.
    screen->undo(dog);
    EXPECT_EQ(sceneText(0), QStringLiteral("Der Hnd lief. Die Katze schlief."));
    EXPECT_FALSE(screen->marks().isResolved(dog));
    EXPECT_TRUE(screen->marks().isResolved(cat));

    // The author rewrote the passage: the undo writes nothing and keeps the mark.
    book->texts().updateSceneText(book->scenes().at(0).id, QStringLiteral("Der Hnd lief. Die Mieze schlief."));
    // "Katze" is no longer in the text, so there is no passage to swap. Removing the mark anyway
    // would show the finding as open although nothing was restored.
    screen->undo(cat);
    EXPECT_EQ(sceneText(0), QStringLiteral("Der Hnd lief. Die Mieze schlief."));
    EXPECT_TRUE(screen->marks().isResolved(cat));
    EXPECT_EQ(snackOf(screen.get()), QStringLiteral("Die Korrektur lässt sich nicht mehr rückgängig machen – die Stelle "
                                                    "wurde inzwischen geändert."));
    settle();
}

TEST_F(ProofreadingScreenTest, ALockedBookIsNotCorrected)
{
    auto screen = openScreen({{"A", "Der Hnd lief.", {}}});
    // The host still answers canEdit() with true, so it is the lock on the book that has to
    // disable the buttons. Running the check itself remains possible, as it changes no text.
    lock();
    screen->run();
    const ProofFinding dog = finding(1, ProofCategory::spelling, "Hnd", "Hund");
    answer({dog});
    EXPECT_FALSE(screen->findChild<QPushButton*>("proofApply")->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton*>("proofApplyAll")->isEnabled());
    // Called directly, past the disabled buttons: the methods must refuse on their own and set no
    // mark.
    screen->applySuggestion(dog);
    screen->applyAll();
    EXPECT_EQ(sceneText(0), QStringLiteral("Der Hnd lief."));
    EXPECT_FALSE(screen->marks().isResolved(dog));
}

TEST_F(ProofreadingScreenTest, MissingScenesAndPassagesChangeNothing)
{
    auto screen = openScreen({{"A", "Der Hund lief.", {}}});
    screen->run();
    // Scene 0 stands for the whole book, so there is no scene text in which "Mia" could be
    // replaced.
    const ProofFinding whole = finding(0, ProofCategory::consistency, "Mia", "Lea");
    const ProofFinding gone = finding(1, ProofCategory::spelling, "Hnd", "Hund");
    answer({whole, gone});
    screen->applySuggestion(whole);
    EXPECT_EQ(snackOf(screen.get()), QStringLiteral("Die Szene zu diesem Hinweis wurde nicht gefunden."));
    screen->applySuggestion(gone);
    // When the quote is not in the scene, the screen opens that scene with the quote instead of
    // changing anything. The single entry also shows that the finding without a scene opened
    // nothing.
    EXPECT_EQ(openedScenes, QStringList{book->scenes().at(0).id + "@Hnd"});
    EXPECT_FALSE(screen->marks().isResolved(gone));
    EXPECT_EQ(sceneText(0), QStringLiteral("Der Hund lief."));
}

TEST_F(ProofreadingScreenTest, ExportFollowsTheFiltersAndMarksSurviveReopening)
{
    uicheck::ThemeScope theme;
    auto screen = openScreen({{"A", "Der Hnd lief.", {}}, {"B", "Die Katse schlief.", {}}});
    screen->run();
    const ProofFinding dog = finding(1, ProofCategory::spelling, "Hnd", "Hund", ProofSeverity::high);
    const ProofFinding cat = finding(2, ProofCategory::style, "Katse", "Katze", ProofSeverity::low);
    answer({cat, dog});
    screen->applySuggestion(dog);
    settleEvents();
    saveWidgetShot(*screen, "proofreading_results");
    uicheck::expectUiClean(*screen, "proofreading_results");
    // Hides the corrected finding of scene 1, so the report below starts with scene 2 and has no
    // heading for scene 1.
    screen->setHideResolved(true);
    savePath = temp.filePath("lektorat.md");
    screen->exportReport();
    QFile file(*savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("# Lektoratsprotokoll: Buch\n"
                             "\n## Szene 2\n"
                             "\n- **Stil & Lesefluss** (Gering)\n"
                             "  - Stelle: „Katse\"\n"
                             "  - Hinweis: Tippfehler\n"
                             "  - Vorschlag: Katze\n"));
    screen->dismiss(cat);
    // One finding is hidden as resolved and the other as dismissed, which leaves the list empty.
    EXPECT_TRUE(screen->visibleFindings().isEmpty());

    screen.reset();
    auto again = std::make_unique<ProofreadingScreen>(*book, env());
    again->show();
    EXPECT_EQ(again->view(), ProofreadingScreen::View::start);
    // Findings are not kept between screens, so a second run is needed. Its results match the
    // stored marks through their fingerprints.
    again->run();
    answer({cat, dog});
    EXPECT_TRUE(again->marks().isResolved(dog));
    EXPECT_TRUE(again->marks().isDismissed(cat));
    // The mark is stored but the swapped passage is not, so a correction from an earlier screen
    // can no longer be undone.
    EXPECT_FALSE(again->canUndo(dog));
    settle();
}
