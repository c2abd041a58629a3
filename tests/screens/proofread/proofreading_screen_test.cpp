#include "screens/proofread/proofreading_screen.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"
#include "widgets/text_preview_dialog.h"
#include "utils/user_error.h"
#include "providers/book_editor/book_texts_controller.h"

#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QPushButton>

namespace {

ProofFinding finding(qint64 scene, ProofCategory c, const char* quote, const char* suggestion,
                     ProofSeverity s = ProofSeverity::medium)
{
    return {scene, c, QString::fromUtf8(quote), QStringLiteral("Tippfehler"), QString::fromUtf8(suggestion), s};
}

} // namespace

class ProofreadingScreenTest : public BookEditorFixture {
protected:
    struct Run {
        QSet<ProofCategory> categories;
        std::function<void()> onConsistency;
        std::function<void(int, int)> onPage;
        QList<ProofSceneItem> items;
        std::shared_ptr<QPromise<QList<ProofFinding>>> promise;
    };

    ProofreadingEnv env()
    {
        ProofreadingEnv e;
        e.prefs = &prefs;
        e.proofread = [this](const QSet<ProofCategory>& categories, BookLanguage, std::function<void()> onConsistency,
                             std::function<void(int, int)> onPage, const QList<ProofSceneItem>& items) {
            auto promise = std::make_shared<QPromise<QList<ProofFinding>>>();
            promise->start();
            runs.push_back({categories, std::move(onConsistency), std::move(onPage), items, promise});
            return promise->future();
        };
        e.beginCostBatch = [this] { ++batchesBegun; };
        e.endCostBatch = [this] { ++batchesEnded; };
        e.formatPrice = [](double usd) -> QString { return QString::number(usd, 'f', 6) + QStringLiteral(" $"); };
        e.files.saveFile = [this](QWidget*, const QString&, const QString&, const QString&) { return savePath; };
        e.canEdit = [this] { return editable; };
        e.confirm = [](QWidget*, const QString&, const QString&) { return true; };
        e.openScene = [this](ProofreadingScreen&, const QString& id, const QString& quote) {
            openedScenes << id + "@" + quote;
        };
        return e;
    }
    std::unique_ptr<ProofreadingScreen> openScreen(std::vector<SceneDraft> drafts)
    {
        open(createBook(std::move(drafts)));
        auto screen = std::make_unique<ProofreadingScreen>(*book, env());
        screen->resize(800, 700);
        screen->show();
        return screen;
    }
    void answer(const QList<ProofFinding>& findings)
    {
        runs.last().promise->addResult(findings);
        runs.last().promise->finish();
        settleEvents();
    }
    static void settleEvents()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    QString snackOf(QWidget* w)
    {
        SnackBarView* snack = SnackHost::of(w)->current();
        return snack ? snack->message() : QString();
    }
    QString sceneText(int index) { return book->scenes().at(index).sceneText; }

    LayoutPrefs prefs{timers};
    QList<Run> runs;
    int batchesBegun = 0;
    int batchesEnded = 0;
    std::optional<QString> savePath;
    bool editable = true;
    QStringList openedScenes;
    ScopedTextPreviewDialogHook preview{[](const TextPreviewRequest& r, const TextPreviewAnswer& answer) { answer(r.after); }};
};

TEST_F(ProofreadingScreenTest, ProgressCountsSceneTextsAndConsistencyComesLast)
{
    auto screen = openScreen({{"A", "Eins", {}}, {"B", "  ", {}}, {"C", "Drei", {}}});
    EXPECT_EQ(screen->view(), ProofreadingScreen::View::start);
    screen->run();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(screen->progressText(), QStringLiteral("Der Pummelwicht liest dein Buch …"));
    ASSERT_EQ(runs[0].items.size(), 2);
    EXPECT_EQ(runs[0].items[1].number, 3);
    runs[0].onPage(2, 2);
    EXPECT_EQ(screen->progressText(), QStringLiteral("Der Pummelwicht liest Seite 2 von 2 …"));
    runs[0].onConsistency();
    EXPECT_EQ(screen->progressText(), QStringLiteral("Der Pummelwicht prüft die Konsistenz über alle Seiten …"));
    answer({});
    EXPECT_EQ(screen->view(), ProofreadingScreen::View::none);
    EXPECT_EQ(batchesBegun, 1);
    EXPECT_EQ(batchesEnded, 1);
}

TEST_F(ProofreadingScreenTest, OnlyConsistencyWithTwoScenesGoesStraightToTheConsistencyText)
{
    auto screen = openScreen({{"A", "Eins", {}}, {"B", "Zwei", {}}});
    for (ProofCategory c : {ProofCategory::spelling, ProofCategory::style, ProofCategory::ageAppropriate})
        screen->toggleCategory(c);
    EXPECT_EQ(screen->categories(), QList<ProofCategory>{ProofCategory::consistency});
    // The last category cannot be deselected.
    screen->toggleCategory(ProofCategory::consistency);
    EXPECT_EQ(screen->categories(), QList<ProofCategory>{ProofCategory::consistency});
    EXPECT_EQ(prefs.string("proof.categories"), "consistency");
    screen->run();
    EXPECT_EQ(screen->progressText(), QStringLiteral("Der Pummelwicht liest dein Buch …"));
    runs[0].onConsistency();
    EXPECT_EQ(screen->progressText(), QStringLiteral("Der Pummelwicht prüft die Konsistenz über alle Seiten …"));
    answer({});
}

TEST_F(ProofreadingScreenTest, TheCostBatchClosesOnceAlsoAfterTheScreenHasGone)
{
    auto screen = openScreen({{"A", "Eins", {}}});
    screen->run();
    screen.reset();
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
    EXPECT_EQ(screen->findChild<QLabel*>("proofError")->text(), QStringLiteral("Kein KI-Schlüssel hinterlegt."));
    EXPECT_EQ(batchesEnded, 1);
}

TEST_F(ProofreadingScreenTest, SharedFingerprintsAndOnlyTheFirstOccurrence)
{
    auto screen = openScreen({{"A", "Der Hnd und der Hnd.", {}}});
    screen->run();
    const ProofFinding a = finding(1, ProofCategory::spelling, "Hnd", "Hund");
    const ProofFinding b = finding(1, ProofCategory::spelling, "Hnd", "Hund!", ProofSeverity::high);
    answer({a, b});
    screen->applySuggestion(a);
    EXPECT_EQ(sceneText(0), QStringLiteral("Der Hund und der Hnd."));
    EXPECT_EQ(snackOf(screen.get()), QStringLiteral("Korrektur übernommen."));
    EXPECT_TRUE(screen->marks().isResolved(b));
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
    screen->undo(dog);
    EXPECT_EQ(sceneText(0), QStringLiteral("Der Hnd lief. Die Katze schlief."));
    EXPECT_FALSE(screen->marks().isResolved(dog));
    EXPECT_TRUE(screen->marks().isResolved(cat));

    // The author rewrote the passage: the undo writes nothing and keeps the mark.
    book->texts().updateSceneText(book->scenes().at(0).id, QStringLiteral("Der Hnd lief. Die Mieze schlief."));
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
    lock();
    screen->run();
    const ProofFinding dog = finding(1, ProofCategory::spelling, "Hnd", "Hund");
    answer({dog});
    EXPECT_FALSE(screen->findChild<QPushButton*>("proofApply")->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton*>("proofApplyAll")->isEnabled());
    screen->applySuggestion(dog);
    screen->applyAll();
    EXPECT_EQ(sceneText(0), QStringLiteral("Der Hnd lief."));
    EXPECT_FALSE(screen->marks().isResolved(dog));
}

TEST_F(ProofreadingScreenTest, MissingScenesAndPassagesChangeNothing)
{
    auto screen = openScreen({{"A", "Der Hund lief.", {}}});
    screen->run();
    const ProofFinding whole = finding(0, ProofCategory::consistency, "Mia", "Lea");
    const ProofFinding gone = finding(1, ProofCategory::spelling, "Hnd", "Hund");
    answer({whole, gone});
    screen->applySuggestion(whole);
    EXPECT_EQ(snackOf(screen.get()), QStringLiteral("Die Szene zu diesem Hinweis wurde nicht gefunden."));
    screen->applySuggestion(gone);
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
    saveWidgetShot(*screen, "proofreading_results");
    uicheck::expectUiClean(*screen, "proofreading_results");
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
    EXPECT_TRUE(screen->visibleFindings().isEmpty());

    screen.reset();
    auto again = std::make_unique<ProofreadingScreen>(*book, env());
    again->show();
    EXPECT_EQ(again->view(), ProofreadingScreen::View::start);
    again->run();
    answer({cat, dog});
    EXPECT_TRUE(again->marks().isResolved(dog));
    EXPECT_TRUE(again->marks().isDismissed(cat));
    EXPECT_FALSE(again->canUndo(dog));
    settle();
}
