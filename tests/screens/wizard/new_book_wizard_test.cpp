/*
 * Exercises the wizard from the first step to the stored book, with a real repository on an
 * in-memory database and a scripted AI in place of the story services. The fixture also implements
 * the wizard's questions, so dialogs are answered from its fields and what was asked is recorded
 * for checking. A test usually calls `open()`, sets fields, moves with `next()` or `goTo()` and
 * calls `settle()`, which alternates between the repository worker and the event loop because a
 * result may pass between them several times. Flags for AI, hints and failing writes are read when
 * used, so a test can change them midway. A few tests at the end build the wizard's dialogs
 * directly and save pictures of the screens.
 */
#include "screens/wizard/new_book_wizard.h"
#include "screens/wizard/wizard_story_import.h"
#include "screens/wizard/wizard_subjects_page.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_exception.h"
#include "data/repository_executor.h"
#include "models/enum_names.h"
#include "models/prompt_choices.h"
#include "providers/ai_usage_provider.h"
#include "screens/wizard/wizard_dialogs.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/fake_wizard_ai.h"
#include "support/temp_dir.h"
#include "support/test_gate.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "utils/story_file_loader.h"
#include "widgets/snack_bar.h"
#include "widgets/style_picker.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QFrame>
#include <QAbstractButton>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// The real repository whose scene inserts can be made to fail.
class WizardTestRepository : public DriftProjectRepository {
public:
    using DriftProjectRepository::DriftProjectRepository;
    // Throws before the base class is reached, so a failing insert writes nothing itself; what
    // happens to work done earlier in the same operation is up to the caller.
    Scene insertScene(const QString& bookId, qint64 index, const SceneDraft& draft) override
    {
        if (failInserts)
            throw RepositoryException(u"Speicher voll"_s);
        return DriftProjectRepository::insertScene(bookId, index, draft);
    }
    Project createProject(const NewProject& args) override
    {
        if (failCreate)
            throw RepositoryException(u"Datenbank gesperrt"_s);
        return DriftProjectRepository::createProject(args);
    }
    // Atomic because the test thread sets the flags while the overrides may be running on the
    // executor's worker.
    std::atomic<bool> failInserts{false};
    // Set this only after `bookWithScenes()`, which goes through `createProject` too and would
    // throw.
    std::atomic<bool> failCreate{false};
};

// Gives exactly `words` distinct words: `storyOf(19)` runs from "Wort0" to "Wort18".
QString storyOf(int words)
{
    QStringList list;
    for (int i = 0; i < words; ++i)
        list << u"Wort%1"_s.arg(i);
    return list.join(u' ');
}

// Has 27 words, enough for the story step, which lets the user go on from 20. Its names "Mo" and
// "See" are also what the created scene gets linked by in the book creation test.
const QString kStory = u"Mo spielt am See. Momo lacht laut. Der Fuchs kommt aus dem Wald und bringt einen Ball mit, "
                       u"den alle Kinder sehr lieben, weil er rot ist."_s;

/// The settings' switches as the test sets them.
class FlagSwitches final : public NewBookWizardSwitches {
public:
    // Keeps references to the fixture's flags, so `aiOn` and `tips` can change while a wizard is
    // open. Both must outlive the wizard.
    FlagSwitches(const bool& ai, const bool& tips) : m_ai(ai), m_tips(tips) {}
    bool aiAvailable() const override { return m_ai; }
    bool pumTips() const override { return m_tips; }

private:
    const bool& m_ai;
    const bool& m_tips;
};

/// The fixture answers the wizard's questions and serves its story files.
class NewBookWizardTest : public ::testing::Test, public NewBookWizardQuestions {
protected:
    NewBookWizardTest()
        : db(AppDatabase::inMemory())
        , repo(*db, temp.filePath(u"images"_s))
        , usage(prefs)
    {
        prefs.load(QString());
        ai = std::make_shared<FakeWizardAi>();
        // Counts only the cost hints marked as summaries, which lets a test tell one closed batch
        // from several single requests.
        QObject::connect(&usage, &AiUsageProvider::costHint,
                         [this](qint64, double, bool summary) { summaries += summary ? 1 : 0; });
    }
    // The wizard goes first, so nothing new is queued. The empty job then waits behind whatever
    // the worker still has to do, before the repository and database are destroyed.
    ~NewBookWizardTest() override
    {
        wizard.reset();
        pumpUntilFinished(executor.run([] {}));
    }

    // With an id the wizard edits that book, without one it makes a new book. A second call
    // replaces the first wizard, so references from earlier calls are dead afterwards. Pass
    // `waitForLoad` as false when the worker is blocked or the loading state itself is under test.
    NewBookWizardScreen& open(std::optional<QString> id = std::nullopt, bool waitForLoad = true)
    {
        NewBookWizardDeps deps;
        deps.repository = &repo;
        deps.executor = &executor;
        deps.prefs = &prefs;
        deps.aiUsage = &usage;
        deps.ai = ai;
        deps.switches = std::make_shared<FlagSwitches>(aiOn, tips);
        wizard = std::make_unique<NewBookWizardScreen>(std::move(deps), std::move(id), this);
        wizard->resize(820, 860);
        // A non-empty busy message marks the load as still running; without the wait a test would
        // look at fields that are not filled yet.
        if (wizard->isEdit() && waitForLoad)
            settle([this] { return !wizard->busyMessage().isEmpty(); });
        return *wizard;
    }
    // Accepts the whole offer and records it, so a test can check which names reached the user
    // after known ones were removed.
    std::optional<QList<WizardSuggestion>> chooseSubjects(QWidget*, const QList<WizardSuggestion>& offer) override
    {
        offers << offer;
        return std::optional<QList<WizardSuggestion>>(offer);
    }
    // Records the number of scenes the user would be warned about. An empty `confirmCounts`
    // therefore proves that the question was not asked.
    bool confirmReplace(QWidget*, int count) override
    {
        confirmCounts << count;
        return confirmAnswer;
    }
    // Opens no file, so the paths in the tests need not exist. A name ending in ".doc" gives a
    // failed future, while ".docx" does not have that ending and gets `fileText`.
    QFuture<QString> loadStoryFile(const QString& path) override
    {
        loadedPaths << path;
        if (path.endsWith(u".doc"_s))
            return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(
                UnsupportedStoryFileException(u"Alte .doc-Dateien werden nicht unterstützt."_s)));
        return QtFuture::makeReadyFuture(fileText);
    }
    std::optional<QString> askIdea(QWidget*, const QString&) override { return idea; }
    // A negative `chosenTitle` means no choice; otherwise it must be a valid index into `ideas`.
    std::optional<TitleProposal> chooseTitle(QWidget*, const QList<TitleProposal>& ideas) override
    {
        return chosenTitle >= 0 ? std::optional<TitleProposal>(ideas.at(chosenTitle)) : std::nullopt;
    }
    // This picker and the next return no choice, so no test gets stuck on a real dialog.
    std::optional<QString> pickStoryFile(QWidget*) override { return std::nullopt; }
    std::optional<QString> pickStyle(QWidget*, const QString&) override { return std::nullopt; }

    /// Runs the event loop (and the repository worker) until `busy` is false.
    template <class F> void settle(F busy)
    {
        // Each round lets the worker finish and then delivers its results, which may queue the
        // next job. After 400 rounds it gives up without failing, so the caller must check the
        // outcome itself.
        for (int i = 0; i < 400 && busy(); ++i) {
            pumpUntilFinished(executor.run([] {}));
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    // For work without a condition to wait on, or whose AI answer is held back on purpose: six
    // rounds, then return. Do not call it while a `TestGate` holds the worker, since its empty job
    // would wait behind the held one.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            pumpUntilFinished(executor.run([] {}));
            QCoreApplication::processEvents();
        }
    }
    // Sees only the message on show at this moment, and gives an empty string when there is no
    // host or no message.
    QString snack()
    {
        SnackHost* host = SnackHost::of(wizard.get());
        return host && host->current() ? host->current()->message() : QString();
    }
    // Walks forward only. On the scenes step `next()` creates or applies the book, so the target
    // must lie ahead. A failed assertion leaves this helper but not the test that called it.
    void goTo(WizardStep step)
    {
        while (wizard->currentStep() != step) {
            ASSERT_TRUE(wizard->primaryEnabled()) << static_cast<int>(wizard->currentStep());
            wizard->next();
            settle();
        }
    }
    // Stores a book directly from the test thread, past the executor. Scene i gets the title "Ti",
    // the text "Alte Szene i" and the idea "Idee i", so a check can tell which scene ended up
    // where.
    QString bookWithScenes(int n)
    {
        NewProject args;
        args.title = u"Altes Buch"_s;
        args.sourceStory = kStory;
        args.colorMode = ColorMode::blackWhite;
        for (int i = 0; i < n; ++i)
            args.drafts.push_back({u"T%1"_s.arg(i), u"Alte Szene %1"_s.arg(i), u"Idee %1"_s.arg(i)});
        return repo.createProject(args).id;
    }

    // The declaration order is the build order: the repository needs the folder and the database,
    // and `usage` needs `prefs`.
    TestTempDir temp;
    std::unique_ptr<AppDatabase> db;
    WizardTestRepository repo;
    RepositoryExecutor executor;
    LayoutPrefs prefs;
    AiUsageProvider usage;
    std::shared_ptr<FakeWizardAi> ai;
    std::unique_ptr<NewBookWizardScreen> wizard;
    bool aiOn = true;
    bool tips = true;
    bool confirmAnswer = true;
    QList<int> confirmCounts;
    QList<QList<WizardSuggestion>> offers;
    QStringList loadedPaths;
    // The blanks at both ends show that loaded text reaches the story field untrimmed.
    QString fileText = u"  Aus der Datei geladen.  "_s;
    std::optional<QString> idea;
    int chosenTitle = -1;
    int summaries = 0;
};

} // namespace

TEST_F(NewBookWizardTest, TitleHintAndTheWeiterRules)
{
    NewBookWizardScreen& w = open();
    EXPECT_EQ(w.titleText(), u"Neues Buch – Format (1/5)"_s);
    EXPECT_FALSE(w.backButton()->isVisibleTo(&w));
    EXPECT_TRUE(w.primaryEnabled());
    const QString formatHint = w.hintText();
    w.next();
    EXPECT_EQ(w.currentStep(), WizardStep::story);
    EXPECT_EQ(w.hintText(), formatHint);
    // 19 words are one too few. The next text adds a twentieth with extra blanks around it, which
    // must not count as words.
    w.storyEdit()->setPlainText(storyOf(19));
    EXPECT_FALSE(w.primaryButton()->isEnabled());
    w.storyEdit()->setPlainText(storyOf(19) + u"  zwanzig "_s);
    EXPECT_TRUE(w.primaryButton()->isEnabled());
    w.next();
    EXPECT_EQ(w.currentStep(), WizardStep::details);
    w.titleEdit()->setText(u"   "_s);
    EXPECT_FALSE(w.primaryButton()->isEnabled());
    w.titleEdit()->setText(u"Igel"_s);
    EXPECT_TRUE(w.primaryButton()->isEnabled());
    // Entering the characters step starts the automatic subject suggestion, so it is given time to
    // end before moving on.
    w.next();
    settle();
    w.next();
    EXPECT_EQ(w.currentStep(), WizardStep::scenes);
    EXPECT_EQ(w.primaryButton()->text(), u"✔  Buch erstellen"_s);
    // Without a scene draft there is nothing to create, so the last button stays off.
    EXPECT_FALSE(w.primaryEnabled());
    w.back();
    EXPECT_EQ(w.currentStep(), WizardStep::characters);
    EXPECT_EQ(w.titleEdit()->text(), u"Igel"_s);

    // The wizard is already open when the flag changes, so the hint has to be decided anew at the
    // latest on a step change.
    tips = false;
    w.back();
    EXPECT_FALSE(w.hintShown());
}

TEST_F(NewBookWizardTest, EditModeHasFourStepsAndLoadsTheBook)
{
    const QString id = bookWithScenes(3);
    NewBookWizardScreen& w = open(id);
    EXPECT_EQ(w.titleText(), u"Assistent – Format (1/4)"_s);
    EXPECT_TRUE(w.busyMessage().isEmpty());
    EXPECT_EQ(w.storyEdit()->toPlainText(), kStory);
    EXPECT_EQ(w.titleEdit()->text(), u"Altes Buch"_s);
    EXPECT_EQ(w.colorMode(), ColorMode::blackWhite);
    EXPECT_EQ(w.draftCount(), 3);
    goTo(WizardStep::scenes);
    // Editing leaves out the characters step, so the scenes are index 3 here instead of 4.
    EXPECT_EQ(w.stepIndex(), 3);
    // AI is on, yet no subjects are requested, because the step that asks for them is not part of
    // editing.
    EXPECT_EQ(ai->extractCalls, 0);
    EXPECT_EQ(w.primaryButton()->text(), u"✔  Änderungen übernehmen"_s);
    // The views as these tests see them: 0 is the prompt without scenes, 1 the split segments, 2
    // the draft cards. A loaded book goes straight to its cards.
    EXPECT_EQ(w.scenesView(), 2);
}

TEST_F(NewBookWizardTest, EditModeOnTwelveScenesHasTwelveDraftsAndFourSteps)
{
    const QString id = bookWithScenes(12);
    NewBookWizardScreen& w = open(id);
    EXPECT_EQ(w.steps(), (QList<WizardStep>{WizardStep::format, WizardStep::story, WizardStep::details,
                                             WizardStep::scenes}));
    ASSERT_EQ(w.draftCount(), 12);
    // Checks each card by its number, so scenes loaded in the wrong order would fail and not just
    // a wrong count.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(w.draftText(i)->toPlainText(), u"Alte Szene %1"_s.arg(i));
        EXPECT_EQ(w.draftIdea(i)->text(), u"Idee %1"_s.arg(i));
    }
    // No limits stored: the limit fields stay empty, the scene range always does.
    for (QLineEdit* field : {w.maxPagesEdit(), w.minWordsEdit(), w.maxWordsEdit(), w.minScenesEdit(),
                             w.maxScenesEdit()})
        EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(NewBookWizardTest, StoredFormatIndexAndLimitsLoad)
{
    struct Case {
        qint64 index;
        BookFormat expected;
    };
    // Index 4 is `frei` itself, while 7 and -1 match no format and must fall back to it instead of
    // failing.
    for (const Case& c : {Case{0, BookFormat::pappbuch}, Case{2, BookFormat::erstlesebuch}, Case{4, BookFormat::frei},
                          Case{7, BookFormat::frei}, Case{-1, BookFormat::frei}}) {
        const QString id = bookWithScenes(1);
        Project book = *repo.loadProject(id);
        book.bookFormat = c.index;
        book.maxPages = 24;
        // A stored 0 is a value and shows as "0"; only a limit that is not stored leaves its field
        // empty.
        book.minWords = 0;
        book.maxWords = 900;
        repo.updateProject(book);
        NewBookWizardScreen& w = open(id);
        EXPECT_EQ(w.bookFormat(), c.expected) << c.index;
        EXPECT_EQ(w.maxPagesEdit()->text(), u"24"_s);
        EXPECT_EQ(w.minWordsEdit()->text(), u"0"_s);
        EXPECT_EQ(w.maxWordsEdit()->text(), u"900"_s);
    }
}

TEST_F(NewBookWizardTest, AMissingBookLoadsNothingAndSaysNothing)
{
    NewBookWizardScreen& w = open(u"kein-solches-buch"_s);
    EXPECT_TRUE(w.busyMessage().isEmpty());
    // The wizard stays in edit mode with its four steps, but holds no book and shows neither busy
    // text nor message.
    EXPECT_FALSE(w.existing().has_value());
    EXPECT_EQ(w.draftCount(), 0);
    EXPECT_TRUE(w.storyEdit()->toPlainText().isEmpty());
    EXPECT_TRUE(w.titleEdit()->text().isEmpty());
    EXPECT_EQ(w.steps().size(), 4);
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(NewBookWizardTest, ClosingWhileTheBookLoadsIsHarmless)
{
    const QString id = bookWithScenes(12);
    TestGate gate;
    // Occupies the worker, so the load queued by `open()` has to wait behind it and is certain to
    // be unfinished when the wizard closes.
    QFuture<void> held = executor.run([&gate] { gate.pass(); });
    NewBookWizardScreen& w = open(id, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.busyMessage(), u"Buch wird geladen …"_s);
    // Destroys the wizard with its load still queued. The gate opens only afterwards, and
    // `settle()` then delivers whatever result arrives for the closed wizard.
    wizard.reset();
    gate.open();
    held.waitForFinished();
    settle();
    EXPECT_EQ(repo.loadScenes(id).size(), 12u);
}

TEST_F(NewBookWizardTest, FormatCardsShowTheAgeBandExceptForFrei)
{
    NewBookWizardScreen& w = open();
    QCoreApplication::processEvents();
    const QList<QFrame*> cards = w.findChildren<QFrame*>(u"wizardFormatCard"_s);
    ASSERT_EQ(cards.size(), 5);
    for (QFrame* card : cards) {
        const auto format = enumFromIndex<BookFormat>(card->property("bookFormat").toLongLong());
        auto* age = card->findChild<QLabel*>(u"wizardFormatAge"_s);
        if (format == BookFormat::frei) {
            EXPECT_EQ(age, nullptr);
        } else {
            ASSERT_NE(age, nullptr);
            EXPECT_EQ(age->text(), ageRange(format));
        }
        EXPECT_NE(card->findChild<QLabel*>(u"wizardFormatIcon"_s), nullptr);
        // A new book starts as `bilderbuch`, so exactly that card carries the check mark.
        EXPECT_EQ(card->findChild<QLabel*>(u"wizardFormatCheck"_s) != nullptr, format == BookFormat::bilderbuch);
    }
}

TEST_F(NewBookWizardTest, SubjectSuggestionRunsOnceAndOffersOnlyNewNames)
{
    NewBookWizardScreen& w = open();
    // "Momo" comes three times, with blanks, in capitals as a place, and typed by hand as "momo ",
    // to show that names are compared without regard to case, outer blanks or kind.
    ai->subjects.characters = {{u"Mo"_s, u"kleiner Igel"_s}, {u" Momo "_s, {}}, {u"Fuchs"_s, u"rot"_s}};
    ai->subjects.places = {{u"MOMO"_s, {}}, {u"See"_s, u"blau"_s}};
    ai->subjects.elements = {{u"Ball"_s, {}}};
    w.storyEdit()->setPlainText(kStory);
    goTo(WizardStep::details);
    w.titleEdit()->setText(u"Igel"_s);
    w.settingEdit()->setText(u"Wald"_s);
    // Typed by hand before the step is entered: the offer leaves it out.
    w.subjects().addCharacter();
    w.subjects().characterName(0)->setText(u"momo "_s);
    w.next();
    settle();
    EXPECT_EQ(w.currentStep(), WizardStep::characters);
    EXPECT_EQ(ai->extractCalls, 1);
    ASSERT_EQ(offers.size(), 1);
    QStringList offered;
    for (const WizardSuggestion& s : offers.first())
        offered << s.name;
    // Both forms of "Momo" are left out because of the typed card. "Mo" stays although "Momo"
    // begins with it, so whole names are compared. The order is characters, places, then elements.
    EXPECT_EQ(offered, (QStringList{u"Mo"_s, u"Fuchs"_s, u"See"_s, u"Ball"_s}));
    // The card typed by hand plus "Mo" and "Fuchs". The typed one was there first and stays the
    // protagonist.
    EXPECT_EQ(w.subjects().characterCount(), 3);
    EXPECT_TRUE(w.subjects().isProtagonist(0));
    EXPECT_FALSE(w.subjects().isProtagonist(1));
    EXPECT_EQ(w.subjects().entityCount(WizardSubjectsPage::EntityList::places), 1);
    EXPECT_EQ(w.subjects().entityCount(WizardSubjectsPage::EntityList::objects), 1);

    w.back();
    w.settingEdit()->setText(u"Meer"_s);
    w.next();
    settle();
    // Coming back to the step does not ask again; only the button does, as the last part shows.
    EXPECT_EQ(ai->extractCalls, 1);
    // The newest setting stands first and the older one is kept behind it.
    EXPECT_EQ(w.settingHistory(), (QStringList{u"Meer"_s, u"Wald"_s}));
    EXPECT_EQ(prefs.stringList(u"wizard.settingHistory"_s), (QStringList{u"Meer"_s, u"Wald"_s}));

    // The button asks again; nothing new gives the message.
    w.subjects().suggestSubjects();
    settle();
    EXPECT_EQ(ai->extractCalls, 2);
    // The scripted answer is the same as before and all its names now have cards, so nothing is
    // left to offer. A request made by the button says so.
    EXPECT_EQ(snack(), u"Keine neuen Figuren, Orte oder Gegenstände gefunden."_s);
}

TEST_F(NewBookWizardTest, AutomaticSuggestionIsQuietAndSkippedWithoutAi)
{
    aiOn = false;
    NewBookWizardScreen& w = open();
    w.storyEdit()->setPlainText(kStory);
    w.titleEdit()->setText(u"Igel"_s);
    goTo(WizardStep::characters);
    EXPECT_EQ(ai->extractCalls, 0);
    // The step counts as done although no request was made, and the missing AI is not reported,
    // because the user did not ask for anything.
    EXPECT_TRUE(w.subjects().subjectsSuggested());
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(NewBookWizardTest, ProtagonistMovesWithTheCards)
{
    NewBookWizardScreen& w = open();
    for (int i = 0; i < 3; ++i)
        w.subjects().addCharacter();
    // The first card added becomes the protagonist without being told to.
    EXPECT_TRUE(w.subjects().isProtagonist(0));
    EXPECT_FALSE(w.subjects().isProtagonist(1));
    w.subjects().characterName(2)->setText(u"Drei"_s);
    // Marking one card clears the mark on the other, so there is at most one protagonist.
    w.subjects().setProtagonist(2, true);
    EXPECT_FALSE(w.subjects().isProtagonist(0));
    EXPECT_TRUE(w.subjects().isProtagonist(2));
    // Removing a card in front shifts "Drei" from 2 to 1, and the mark must move with it instead
    // of staying on index 2.
    w.subjects().removeCharacter(0);
    EXPECT_EQ(w.subjects().characterCount(), 2);
    EXPECT_EQ(w.subjects().characterName(1)->text(), u"Drei"_s);
    EXPECT_TRUE(w.subjects().isProtagonist(1));
    // This removes the protagonist itself; the mark passes to the card that remains.
    w.subjects().removeCharacter(1);
    EXPECT_TRUE(w.subjects().isProtagonist(0));
    // The mark can also be taken away by hand, and then no other card receives it.
    w.subjects().setProtagonist(0, false);
    EXPECT_FALSE(w.subjects().isProtagonist(0));
    w.subjects().removeCharacter(0);
    EXPECT_EQ(w.subjects().characterCount(), 0);
}

TEST_F(NewBookWizardTest, SegmentsSplitAtTheCursorAndMergeUp)
{
    aiOn = false;
    NewBookWizardScreen& w = open();
    w.storyEdit()->setPlainText(u"Erster Satz.   Zweiter Satz.\n\nDritter Absatz."_s);
    w.splitStory();
    settle();
    // No scene range is set and the text is short, so two paragraphs stay together in one segment.
    ASSERT_EQ(w.segmentCount(), 1);
    EXPECT_EQ(w.scenesView(), 1);
    EXPECT_TRUE(snack().isEmpty());

    QPlainTextEdit* first = w.segmentEdit(0);
    const QString text = first->toPlainText();
    QTextCursor cursor = first->textCursor();
    // A cut at the very start would leave an empty first part, so it is refused with a hint and
    // the segment stays whole.
    cursor.setPosition(0);
    first->setTextCursor(cursor);
    w.splitSegmentAtCursor(0);
    EXPECT_EQ(w.segmentCount(), 1);
    EXPECT_EQ(snack(), u"Setze den Cursor im Text an die Stelle, wo die neue Szene beginnen soll."_s);

    // "Zweiter" starts at 15, so the cursor stands at 14, with two blanks before it and one after.
    // Neither side may keep them, yet the merge must bring back all three.
    cursor.setPosition(static_cast<int>(text.indexOf(u"Zweiter"_s)) - 1);
    first->setTextCursor(cursor);
    w.splitSegmentAtCursor(0);
    ASSERT_EQ(w.segmentCount(), 2);
    EXPECT_EQ(w.segmentEdit(0)->toPlainText(), u"Erster Satz."_s);
    EXPECT_TRUE(w.segmentEdit(1)->toPlainText().startsWith(u"Zweiter Satz."_s));

    w.mergeSegmentUp(1);
    ASSERT_EQ(w.segmentCount(), 1);
    EXPECT_EQ(w.segmentEdit(0)->toPlainText(), text) << "the merge puts back what the cut took out";

    // Without AI the drafts carry no ideas and no request is made.
    w.createScenesFromSegments();
    settle();
    EXPECT_EQ(w.draftCount(), 1);
    // The segments are used up once they become drafts, so the same split cannot be turned into
    // scenes twice.
    EXPECT_EQ(w.segmentCount(), 0);
    EXPECT_TRUE(w.draftIdea(0)->text().isEmpty());
    EXPECT_TRUE(ai->ideaCalls.isEmpty());
}

TEST_F(NewBookWizardTest, AiSplitIsCappedAndRunsInOneCostBatch)
{
    NewBookWizardScreen& w = open();
    // Ten scenes are more than the eight pages allowed below, so the result has to be shortened.
    StoryAnalysisResult result{{}, true};
    for (int i = 0; i < 10; ++i)
        result.scenes.push_back({u"T"_s, u"Szene %1"_s.arg(i), u"Idee"_s});
    ai->analysis = result;
    ai->onAnalyze = [this] {
        // Two requests of one split report one summary when the batch closes.
        usage.record(TokenUsage{10, 5, 15});
        usage.record(TokenUsage{10, 5, 15});
    };
    w.storyEdit()->setPlainText(kStory);
    w.maxScenesEdit()->setText(u"12"_s);
    w.maxPagesEdit()->setText(u"8"_s);
    // A minimum of 0 counts as no minimum: the service receives an empty value.
    w.minScenesEdit()->setText(u"0"_s);
    w.applyFormatPresets(BookFormat::pappbuch);
    EXPECT_EQ(w.maxPagesEdit()->text(), u"16"_s);
    // The preset has just overwritten the typed 8 with 16, so the smaller limit is typed again to
    // make it count for the split.
    w.maxPagesEdit()->setText(u"8"_s);
    w.splitStory();
    settle();
    EXPECT_EQ(ai->analyzeCalls, 1);
    EXPECT_EQ(ai->lastOptions.maxScenes, 12);
    EXPECT_EQ(ai->lastOptions.minScenes, std::nullopt);
    EXPECT_EQ(ai->lastOptions.maxWordsPerScene, 20);
    // The service is told the 12 as typed; the page limit cuts its answer. Of ten scenes the first
    // eight stay, "Szene 0" to "Szene 7".
    ASSERT_EQ(w.segmentCount(), 8);
    EXPECT_EQ(w.segmentEdit(7)->toPlainText(), u"Szene 7"_s);
    EXPECT_TRUE(w.splitUsedAi());
    // Two usage records but one summary: the split must open its batch before the request and
    // close it after the last one.
    EXPECT_EQ(summaries, 1);
    EXPECT_FALSE(w.isSplitting());
}

TEST_F(NewBookWizardTest, IdeasLandOnTheirScenesWhenAnsweredInReverse)
{
    NewBookWizardScreen& w = open();
    StoryAnalysisResult result{{}, true};
    for (int i = 0; i < 6; ++i)
        result.scenes.push_back({{}, u"Szene %1"_s.arg(i), {}});
    ai->analysis = result;
    w.storyEdit()->setPlainText(kStory);
    w.subjects().addCharacter();
    w.subjects().characterName(0)->setText(u"Igel"_s);
    w.splitStory();
    settle();
    w.createScenesFromSegments();
    settle();
    EXPECT_TRUE(w.isGeneratingIdeas());
    EXPECT_EQ(w.busyMessage(), u"Bildidee 0 von 6 wird erstellt …"_s);
    // Six scenes but four requests: that is how many run at a time, and the other two start as
    // answers come in.
    ASSERT_EQ(ai->ideaCalls.size(), 4);
    EXPECT_EQ(ai->ideaCalls[0].characters, u"Igel"_s);
    // Each round answers the newest open request, so the scenes finish in the order 3, 4, 5, 2, 1,
    // 0. The limit of 20 rounds ends the loop if the wizard stops making progress.
    for (int round = 0; w.isGeneratingIdeas() && round < 20; ++round) {
        for (int i = static_cast<int>(ai->ideaCalls.size()) - 1; i >= 0; --i) {
            if (!ai->ideaCalls[i].promise->future().isFinished()) {
                // The idea repeats the text of its own request, so one stored by order of arrival
                // would show up on the wrong scene.
                ai->answerIdea(i, u"Bild: "_s + ai->ideaCalls[i].sceneText);
                break;
            }
        }
        settle();
    }
    EXPECT_FALSE(w.isGeneratingIdeas());
    EXPECT_TRUE(w.busyMessage().isEmpty());
    ASSERT_EQ(w.draftCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w.draftIdea(i)->text(), u"Bild: Szene %1"_s.arg(i));
    EXPECT_TRUE(w.draftsFromAi());
}

TEST_F(NewBookWizardTest, ButtonsThatRemoveTheirOwnCardWorkByClick)
{
    aiOn = false;
    NewBookWizardScreen& w = open();
    // The clicks go only to buttons that are visible, so the wizard has to be on screen.
    w.show();
    // The visible button whose text ends with `label` or whose tooltip is `label`, number `nth`.
    const auto click = [&](const QString& label, int nth = 0) {
        QCoreApplication::processEvents();
        for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
            // Matching the end of the text lets a label carry a symbol in front. The match
            // respects case, so "Entfernen" does not hit a button called "Figur entfernen".
            if (!b->isVisibleTo(&w) || !(b->text().endsWith(label) || b->toolTip() == label))
                continue;
            // Counts down over the matching buttons: with `nth` 1 the first match is passed over
            // and the second is clicked.
            if (nth-- == 0) {
                // The click may delete the very button it was sent to, so `b` and the list are not
                // used again after it.
                b->click();
                settle();
                return true;
            }
        }
        return false;
    };
    w.storyEdit()->setPlainText(u"Erster Absatz mit genug Worten für eine eigene Szene im Buch, ganz sicher und "
                                u"noch mehr Worte dazu, damit es reicht und weiter geht und noch ein bisschen.\n\n"
                                u"Zweiter Absatz mit genug Worten für eine eigene Szene im Buch, ganz sicher und "
                                u"noch mehr Worte dazu, damit es reicht und weiter geht und noch ein bisschen."_s);
    w.titleEdit()->setText(u"Buch"_s);
    goTo(WizardStep::characters);
    ASSERT_TRUE(click(u"Figur hinzufügen"_s));
    ASSERT_TRUE(click(u"Figur hinzufügen"_s));
    ASSERT_TRUE(click(u"Ort hinzufügen"_s));
    EXPECT_EQ(w.subjects().characterCount(), 2);
    ASSERT_TRUE(click(u"Figur entfernen"_s));
    EXPECT_EQ(w.subjects().characterCount(), 1);
    EXPECT_TRUE(w.subjects().isProtagonist(0));
    ASSERT_TRUE(click(u"Entfernen"_s));
    EXPECT_EQ(w.subjects().entityCount(WizardSubjectsPage::EntityList::places), 0);
    goTo(WizardStep::scenes);
    // AI is on for this one click, so the scripted answer gives exactly two segments whatever the
    // local splitter would do with the story.
    aiOn = true;
    ai->analysis = StoryAnalysisResult{{{{}, u"Eins"_s, {}}, {{}, u"Zwei"_s, {}}}, true};
    ASSERT_TRUE(click(u"Geschichte aufteilen"_s));
    ASSERT_EQ(w.segmentCount(), 2);
    // Off again before the drafts are made; otherwise idea requests would start and stay open.
    aiOn = false;
    ASSERT_TRUE(click(u"Mit voriger Szene zusammenführen"_s));
    EXPECT_EQ(w.segmentCount(), 1);
    ASSERT_TRUE(click(u"Szenen erstellen"_s));
    ASSERT_EQ(w.draftCount(), 1);
    // Takes the second insert button, so with one draft present both an insert place before it and
    // one further on must exist.
    ASSERT_TRUE(click(u"Szene einfügen"_s, 1));
    ASSERT_EQ(w.draftCount(), 2);
    // The same tooltip as on the segments, but only draft cards are visible now, so this click
    // merges drafts.
    ASSERT_TRUE(click(u"Mit voriger Szene zusammenführen"_s));
    EXPECT_EQ(w.draftCount(), 1);
    ASSERT_TRUE(click(u"Szene löschen"_s));
    // Deleting the last draft leads back to the prompt, which offers the button for a first scene.
    EXPECT_EQ(w.scenesView(), 0);
    ASSERT_TRUE(click(u"Erste Szene hinzufügen"_s));
    EXPECT_EQ(w.draftCount(), 1);
}

TEST_F(NewBookWizardTest, DraftEditing)
{
    aiOn = false;
    NewBookWizardScreen& w = open();
    w.insertDraftAt(0);
    EXPECT_EQ(w.scenesView(), 2);
    w.draftText(0)->setPlainText(u"Eins  "_s);
    w.draftIdea(0)->setText(u"Idee eins"_s);
    w.insertDraftAt(1);
    w.draftText(1)->setPlainText(u"  Zwei"_s);
    w.draftIdea(1)->setText(u"Idee zwei"_s);
    w.insertDraftAt(2);
    // The facing blanks are trimmed and the texts joined by an empty line. The upper scene keeps
    // its own idea, and the lower one's is dropped.
    w.mergeWithPrevious(1);
    ASSERT_EQ(w.draftCount(), 2);
    EXPECT_EQ(w.draftText(0)->toPlainText(), u"Eins\n\nZwei"_s);
    EXPECT_EQ(w.draftIdea(0)->text(), u"Idee eins"_s);
    // Two cards are left but the one inserted last has no text, so only one draft is collected.
    EXPECT_EQ(w.collectDrafts().size(), 1);
    // Removes from the back, so the index of the remaining card does not shift.
    w.removeDraft(1);
    w.removeDraft(0);
    EXPECT_EQ(w.scenesView(), 0);
}

TEST_F(NewBookWizardTest, StoryFilesByDropAndTheirMessages)
{
    NewBookWizardScreen& w = open();
    w.storyEdit()->setPlainText(u"schon da"_s);
    // Of several dropped files only the first is read, and its text replaces what was in the
    // field.
    w.storyImport().dropFiles({u"/tmp/a.txt"_s, u"/tmp/b.txt"_s, u"/tmp/c.txt"_s});
    settle();
    EXPECT_EQ(loadedPaths, QStringList{u"/tmp/a.txt"_s});
    EXPECT_EQ(w.storyEdit()->toPlainText(), fileText);
    EXPECT_EQ(snack(), u"Geschichte aus Datei geladen."_s);

    w.storyImport().dropFiles({u"/tmp/story.rtf"_s});
    settle();
    EXPECT_EQ(snack(), u"Nicht unterstütztes Format. Bitte .txt, .pdf oder .docx verwenden."_s);
    // The count is still 1: the ending was refused before the loader was asked.
    EXPECT_EQ(loadedPaths.size(), 1);

    // A direct import does hand the .doc to the loader, and the text of its exception reaches the
    // user unchanged.
    w.storyImport().importStoryFile(u"/tmp/alt.doc"_s);
    settle();
    EXPECT_EQ(snack(), u"Alte .doc-Dateien werden nicht unterstützt."_s);

    fileText = u"  \n "_s;
    w.storyImport().importStoryFile(u"/tmp/leer.pdf"_s);
    settle();
    EXPECT_EQ(snack(), u"Aus der Datei konnte kein Text gelesen werden."_s);
    // A file with nothing but blanks is reported and must not wipe the story already there.
    EXPECT_EQ(w.storyEdit()->toPlainText(), u"  Aus der Datei geladen.  "_s);
}

TEST_F(NewBookWizardTest, ARealDropOnTheStoryFieldImportsTheFirstFile)
{
    NewBookWizardScreen& w = open();
    w.next();
    w.show();
    // Events go to the frame around the text field, since that is the widget that handles the
    // drag, not the editor.
    QWidget* frame = w.storyEdit()->parentWidget();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(u"/tmp/erste.md"_s), QUrl::fromLocalFile(u"/tmp/zweite.md"_s)});
    // The enter event comes first, as in a real drag: it sets the drag-over state that the drop
    // must clear again.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &enter);
    EXPECT_TRUE(w.storyImport().isDragOver());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &drop);
    settle();
    EXPECT_FALSE(w.storyImport().isDragOver());
    EXPECT_EQ(loadedPaths, QStringList{u"/tmp/erste.md"_s});
    EXPECT_EQ(w.storyEdit()->toPlainText(), fileText);
}

TEST_F(NewBookWizardTest, TitleAndSummaryFromTheStory)
{
    NewBookWizardScreen& w = open();
    w.storyEdit()->setPlainText(u"zu kurz"_s);
    w.suggestTitle();
    EXPECT_EQ(snack(), u"Für dieses Werkzeug wird zuerst Text benötigt."_s);
    w.storyEdit()->setPlainText(kStory);
    w.subjects().addCharacter();
    w.subjects().characterName(0)->setText(u" Mo "_s);
    // This card has no name. It must not show up in the names sent along, where the first one
    // arrives trimmed as "Mo".
    w.subjects().addCharacter();
    ai->titles = QList<TitleProposal>{{u"Mo am See"_s, u"Ein Sommer"_s}, {u"Der rote Ball"_s, {}}};
    chosenTitle = 0;
    w.suggestTitle();
    settle();
    EXPECT_EQ(ai->titleCharacters, u"Mo"_s);
    EXPECT_EQ(w.titleEdit()->text(), u"Mo am See"_s);
    w.suggestSummary();
    settle();
    EXPECT_EQ(w.summaryEdit()->toPlainText(), u"Ein Igel sucht."_s);
    EXPECT_EQ(snack(), u"Kurzzusammenfassung erzeugt."_s);
    // Takes the scripted summary away, so the next request fails. The message must appear and the
    // earlier summary must survive.
    ai->blurb.reset();
    w.suggestSummary();
    settle();
    EXPECT_EQ(snack(), u"KI-Anfrage fehlgeschlagen"_s);
    EXPECT_EQ(w.summaryEdit()->toPlainText(), u"Ein Igel sucht."_s);
}

TEST_F(NewBookWizardTest, StoryDevelopmentReplacesTheStory)
{
    NewBookWizardScreen& w = open();
    // Text that is no number is treated like an empty field, so the request carries a maximum of
    // 300 and no minimum.
    w.minWordsEdit()->setText(u"abc"_s);
    w.maxWordsEdit()->setText(u"300"_s);
    // An idea of blanks counts as none. The checks follow without `settle()`, so the refusal has
    // to happen within the call.
    idea = u"   "_s;
    w.developStory();
    EXPECT_TRUE(ai->developIdeas.isEmpty());
    EXPECT_FALSE(w.isSplitting());
    idea = u" Ein Igel sucht einen Freund. "_s;
    w.developStory();
    settle();
    EXPECT_EQ(ai->developIdeas, QStringList{u"Ein Igel sucht einen Freund."_s});
    EXPECT_EQ(ai->developMax, 300);
    EXPECT_EQ(ai->developMin, std::nullopt);
    EXPECT_EQ(w.storyEdit()->toPlainText(), u"Es war einmal ein Igel."_s);
    EXPECT_FALSE(w.isSplitting());
}

TEST_F(NewBookWizardTest, CreatesTheBookWithSubjectsAndLinks)
{
    aiOn = false;
    NewBookWizardScreen& w = open();
    QString readyId;
    QObject::connect(&w, &NewBookWizardScreen::bookReady, [&](const QString& id) { readyId = id; });
    // The preset brings more than the page limit: the aspect and the font checked in the stored
    // book below were not set by hand.
    w.applyFormatPresets(BookFormat::erstlesebuch);
    w.storyEdit()->setPlainText(kStory);
    w.titleEdit()->setText(u"  Mo und der See  "_s);
    goTo(WizardStep::characters);
    w.subjects().addCharacter();
    w.subjects().characterName(0)->setText(u"Mo"_s);
    w.subjects().addEntity(WizardSubjectsPage::EntityList::places);
    w.subjects().entityName(WizardSubjectsPage::EntityList::places, 0)->setText(u"See"_s);
    // An object without a name, which must not be stored; the element count of 0 below depends on
    // it.
    w.subjects().addEntity(WizardSubjectsPage::EntityList::objects);
    goTo(WizardStep::scenes);
    w.splitStory();
    settle();
    w.createScenesFromSegments();
    settle();
    ASSERT_TRUE(w.primaryEnabled());
    w.next();
    // The predicate means "still busy", so it is true as long as no id has arrived.
    settle([&] { return readyId.isEmpty(); });
    ASSERT_FALSE(readyId.isEmpty());
    const Project book = *repo.loadProject(readyId);
    EXPECT_EQ(book.title, u"Mo und der See"_s);
    EXPECT_EQ(book.maxPages, 64);
    EXPECT_EQ(book.imageAspect, u"portrait"_s);
    EXPECT_EQ(book.fontFamily, u"specialElite"_s);
    EXPECT_EQ(repo.loadCharacters(readyId).size(), 1u);
    EXPECT_EQ(repo.loadEntities(readyId, EntityKind::place).size(), 1u);
    EXPECT_EQ(repo.loadEntities(readyId, EntityKind::element).size(), 0u);
    QStringList kinds;
    for (const SceneRef& ref : repo.loadSceneRefs(readyId))
        kinds << ref.refKind;
    // Sorted because the test is about which links exist, not the order they are stored in. One
    // scene names both "Mo" and "See", which gives one link of each kind.
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{u"character"_s, u"place"_s}));
}

TEST_F(NewBookWizardTest, ApplyReplacesTwelveScenesByNineDrafts)
{
    const QString id = bookWithScenes(12);
    NewBookWizardScreen& w = open(id);
    QString readyId;
    QObject::connect(&w, &NewBookWizardScreen::bookReady, [&](const QString& b) { readyId = b; });
    ASSERT_EQ(w.draftCount(), 12);
    // The drafts move up after each removal, so index 0 taken three times drops scenes 0 to 2 and
    // leaves 3 to 11.
    for (int i = 0; i < 3; ++i)
        w.removeDraft(0);
    w.titleEdit()->setText(u"Neuer Titel"_s);
    w.setColorMode(ColorMode::color);
    goTo(WizardStep::scenes);
    w.next();
    settle([&] { return readyId.isEmpty(); });
    // The question names the 12 stored scenes that will be lost, not the 9 that replace them, and
    // is asked once.
    EXPECT_EQ(confirmCounts, QList<int>{12});
    EXPECT_EQ(readyId, id);
    const std::vector<Scene> scenes = repo.loadScenes(id);
    ASSERT_EQ(scenes.size(), 9u);
    EXPECT_EQ(scenes.front().sceneText, u"Alte Szene 3"_s);
    EXPECT_EQ(scenes.front().illustrationIdea, u"Idee 3"_s);
    // The old scene had the title "T3"; a replaced scene starts without one, while its text and
    // idea carry over.
    EXPECT_TRUE(scenes.front().title.isEmpty());
    const Project book = *repo.loadProject(id);
    EXPECT_EQ(book.title, u"Neuer Titel"_s);
    // Applying saves the title but leaves the stored colour mode alone, even though the wizard was
    // switched to colour.
    EXPECT_EQ(book.colorMode, u"blackWhite"_s);
}

TEST_F(NewBookWizardTest, ApplyWithAFailingInsertShowsTheErrorAndKeepsTheBook)
{
    const QString id = bookWithScenes(12);
    NewBookWizardScreen& w = open(id);
    repo.failInserts = true;
    goTo(WizardStep::scenes);
    w.next();
    // Waits for two things: the question must have been asked and the work after it ended. Looking
    // only at `isCreating()` could stop before the work began.
    settle([&] { return confirmCounts.isEmpty() || w.isCreating(); });
    EXPECT_FALSE(w.isCreating());
    EXPECT_TRUE(w.busyMessage().isEmpty());
    EXPECT_TRUE(snack().startsWith(u"Fehler: "_s)) << snack().toStdString();
    EXPECT_TRUE(snack().contains(u"Speicher voll"_s)) << snack().toStdString();
    // The old scenes are still complete, so removing them and inserting the new ones must succeed
    // or fail together.
    EXPECT_EQ(repo.loadScenes(id).size(), 12u);
    EXPECT_TRUE(w.primaryEnabled());
}

TEST_F(NewBookWizardTest, AFailedCreationShowsTheErrorAndFreesTheWizard)
{
    aiOn = false;
    NewBookWizardScreen& w = open();
    bool ready = false;
    QObject::connect(&w, &NewBookWizardScreen::bookReady, [&] { ready = true; });
    w.storyEdit()->setPlainText(kStory);
    w.titleEdit()->setText(u"Buch"_s);
    goTo(WizardStep::scenes);
    w.insertDraftAt(0);
    w.draftText(0)->setPlainText(u"Eine Szene"_s);
    // Fails the whole creation, unlike the test before, which fails at a scene insert.
    repo.failCreate = true;
    // Hold the repository worker so the creation cannot end before the first look.
    TestGate gate;
    QFuture<void> held = executor.run([&gate] { gate.pass(); });
    w.next();
    EXPECT_EQ(w.busyMessage(), u"Buch wird angelegt …"_s);
    gate.open();
    held.waitForFinished();
    settle([&] { return w.isCreating(); });
    EXPECT_FALSE(ready);
    EXPECT_TRUE(w.busyMessage().isEmpty());
    EXPECT_EQ(snack(), u"Fehler: Datenbank gesperrt"_s);
    repo.failCreate = false;
    // The same wizard tries again with its fields untouched, which shows that the failure left no
    // state that blocks it.
    w.next();
    settle([&] { return !ready; });
    EXPECT_TRUE(ready);
}

TEST_F(NewBookWizardTest, ApplyRefusesWithoutADraftWithText)
{
    const QString id = bookWithScenes(2);
    NewBookWizardScreen& w = open(id);
    // One draft is left and it holds only blanks. The button is still enabled, so the refusal has
    // to come from the apply step itself.
    w.draftText(0)->setPlainText(u"  "_s);
    w.removeDraft(1);
    goTo(WizardStep::scenes);
    w.next();
    settle();
    // The check for text comes before the question, so the user is not asked to confirm something
    // that cannot be done.
    EXPECT_TRUE(confirmCounts.isEmpty());
    EXPECT_FALSE(w.isCreating());
    EXPECT_EQ(snack(),
              u"Keine Szene enthält Text. Schreibe mindestens eine Szene, bevor die Aufteilung übernommen wird."_s);
    EXPECT_EQ(repo.loadScenes(id).size(), 2u);

    // Now there is text, so the question is asked, and the answer no must leave the stored scenes
    // as they were.
    confirmAnswer = false;
    w.draftText(0)->setPlainText(u"Text"_s);
    w.next();
    settle();
    EXPECT_EQ(confirmCounts, QList<int>{2});
    EXPECT_FALSE(w.isCreating());
    EXPECT_EQ(repo.loadScenes(id).front().sceneText, u"Alte Szene 0"_s);
}

TEST_F(NewBookWizardTest, ALateAnswerDoesNotTouchAClosedWizard)
{
    NewBookWizardScreen& w = open();
    // Makes the scripted AI keep its promise open, so the test decides when the answer arrives.
    ai->heldSubjects = true;
    w.storyEdit()->setPlainText(kStory);
    w.subjects().suggestSubjects();
    EXPECT_TRUE(w.subjects().isSuggestingSubjects());
    // The fixture shares ownership of the AI object, so the promise can still be fulfilled after
    // the wizard is gone. An empty `offers` then shows that the late answer raised no question.
    wizard.reset();
    ExtractedSubjects late;
    late.characters = {{u"Spät"_s, {}}};
    ai->subjectPromise->addResult(late);
    ai->subjectPromise->finish();
    settle();
    EXPECT_TRUE(offers.isEmpty());
}

TEST_F(NewBookWizardTest, SettingSuggestionsFoldAndAreRemembered)
{
    NewBookWizardScreen& w = open();
    EXPECT_FALSE(w.settingSuggestionsExpanded());
    w.toggleSettingSuggestions();
    EXPECT_TRUE(prefs.flag(u"wizard.settingChips.expanded"_s, false));
    // Closes the first wizard completely; the second can know the state only from the shared
    // preferences.
    wizard.reset();
    EXPECT_TRUE(open().settingSuggestionsExpanded());
}

TEST_F(NewBookWizardTest, SubjectDialogKeepsTheTickOrder)
{
    const QList<WizardSuggestion> offer{{WizardSubjectKind::character, u"Mo"_s, {}},
                                        {WizardSubjectKind::place, u"See"_s, u"blau"_s}};
    SubjectSuggestionsDialog dialog(offer);
    dialog.setTicked(0, false);
    // The dialog starts with all entries ticked, so clearing one leaves the other selected.
    EXPECT_EQ(dialog.selected(), QList<WizardSuggestion>{offer[1]});
    dialog.setTicked(1, false);
    EXPECT_FALSE(dialog.addButton()->isEnabled());
    dialog.setTicked(0, true);
    dialog.setTicked(1, true);
    EXPECT_EQ(dialog.selected(), (QList<WizardSuggestion>{offer[0], offer[1]}));
    // Clearing and ticking an entry again moves it to the end, so the selection follows the order
    // of ticking and not that of the offer.
    dialog.setTicked(0, false);
    dialog.setTicked(0, true);
    EXPECT_EQ(dialog.selected(), (QList<WizardSuggestion>{offer[1], offer[0]}));
}

TEST_F(NewBookWizardTest, StylePickerListsTheTwentyTwoPresets)
{
    StylePickerDialog picker{QString(), StyleServices{}};
    EXPECT_EQ(picker.rowCount(), 22);
    // No prompt was given, so no row is selected and there is no chosen prompt to return.
    EXPECT_EQ(picker.selectedRow(), -1);
    EXPECT_FALSE(picker.chosenPrompt());
    saveWidgetShot(picker, "wizard_style_picker");
    picker.chooseRow(3);
    const QString prompt = *picker.chosenPrompt();
    // The picker is handed only the prompt text and has to find the row by it, so the presets must
    // have distinct prompts.
    StylePickerDialog again(prompt, StyleServices{});
    EXPECT_EQ(again.selectedRow(), 3);
}

TEST_F(NewBookWizardTest, Screenshots)
{
    // Lives to the end of the test, so the same theme covers all the pictures.
    uicheck::ThemeScope theme;
    NewBookWizardScreen& w = open();
    saveWidgetShot(w, "wizard_1_format");
    uicheck::expectUiClean(w, "wizard_1_format");
    w.resize(820, 860);
    w.next();
    w.storyEdit()->setPlainText(kStory);
    saveWidgetShot(w, "wizard_2_story");
    uicheck::expectUiClean(w, "wizard_2_story");
    w.resize(820, 860);
    w.next();
    w.titleEdit()->setText(u"Mo und der See"_s);
    w.toggleSettingSuggestions();
    saveWidgetShot(w, "wizard_3_details");
    ai->subjects.characters = {{u"Mo"_s, u"kleiner Igel mit blauem Schal"_s}};
    ai->subjects.places = {{u"See"_s, u"blau und still"_s}};
    w.next();
    settle();
    saveWidgetShot(w, "wizard_4_characters");
    // With the answer held back the step stays in its suggesting state long enough for the
    // picture; the empty result further down ends it.
    ai->heldSubjects = true;
    w.subjects().suggestSubjects();
    EXPECT_FALSE(w.findChild<QPushButton*>(u"wizardSuggestSubjects"_s)->isVisibleTo(&w));
    saveWidgetShot(w, "wizard_4b_suggesting");
    ai->subjectPromise->addResult(ExtractedSubjects{});
    ai->subjectPromise->finish();
    settle();
    EXPECT_TRUE(w.findChild<QPushButton*>(u"wizardSuggestSubjects"_s)->isVisibleTo(&w));
    w.next();
    saveWidgetShot(w, "wizard_5_scenes_prompt");
    // Off for the split, so the segments come from the local splitter and the scripted AI needs no
    // analysis result.
    aiOn = false;
    w.storyEdit()->setPlainText(kStory + u"\n\nZweiter Absatz der Geschichte mit Mo."_s);
    w.splitStory();
    settle();
    saveWidgetShot(w, "wizard_6_scenes_split");
    // On again, so making the scenes starts idea requests. They stay open until answered below,
    // which keeps the busy display up for the picture.
    aiOn = true;
    w.createScenesFromSegments();
    settle();
    saveWidgetShot(w, "wizard_7_busy_ideas");
    // The size is read anew in each round, so requests added to the list while answering are
    // reached too.
    for (int i = 0; i < ai->ideaCalls.size(); ++i)
        ai->answerIdea(i, u"Mo steht am Ufer des Sees und hält einen roten Ball."_s);
    settle();
    saveWidgetShot(w, "wizard_8_scenes_cards");
    // The dialogs are built directly and not run modally, so they can be pictured without anyone
    // answering them.
    SubjectSuggestionsDialog dialog({{WizardSubjectKind::character, u"Mo"_s, u"kleiner Igel"_s},
                                     {WizardSubjectKind::place, u"See"_s, {}},
                                     {WizardSubjectKind::element, u"Ball"_s, u"rot"_s}});
    saveWidgetShot(dialog, "wizard_subjects_dialog");
    DevelopStoryScreen develop(u"Ein Igel"_s);
    develop.resize(560, 520);
    saveWidgetShot(develop, "wizard_develop");
}
