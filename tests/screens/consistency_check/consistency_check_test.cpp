/*
 * Tests the consistency check, from the pure rules for ordering, summarising and storing a report
 * up to the screen that runs the check on a real test book. The screen reaches the vision check
 * only through a host object, and here that host parks its calls on open promises, so a test can
 * look at the progress view before it answers or fails the call. Results then travel through the
 * event loop into the report view and the stored preferences. Screen tests open the book first,
 * then build the screen, and settle the event loop before reading results.
 */
#include "screens/consistency_check/consistency_check_screen.h"
#include "providers/book_editor/book_subjects_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/fake_image_generator.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/json.h"
#include "widgets/fade_in_image.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "utils/user_error.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <memory>

using consistencycheck::Report;
using consistencycheck::ReportEntry;

namespace {

// The title is derived from the number, so scene 3 becomes "Szene 3". Note the argument order: the
// verdict comes before the appears flag here, the reverse of the struct.
CharacterConsistencyFinding consistencyFinding(qint64 scene, ConsistencyVerdict verdict, bool appears = true,
                                    const char* note = "")
{
    return {scene, QStringLiteral("Szene %1").arg(scene), appears, verdict, QString::fromUtf8(note)};
}

// Reduces entries to their verdicts in list order, so that one comparison checks both the order
// and the number of lines.
QList<ConsistencyVerdict> consistencyVerdictsOf(const QList<ReportEntry>& entries)
{
    QList<ConsistencyVerdict> out;
    for (const ReportEntry& e : entries)
        out << e.finding.verdict;
    return out;
}

const AppLocalizations& consistencyTexts()
{
    return uiTexts(nullptr);
}

/// The vision check stand-in: records each call and answers when told.
struct ScriptedCheck {
    struct Call {
        QString description, name;
        QByteArray reference;
        QList<SceneIllustration> samples;
        std::function<void(int, int)> onProgress;
        std::shared_ptr<QPromise<QList<CharacterConsistencyFinding>>> promise;
    };
    // Calls stay in the list after they were answered, so its size is the total number of checks
    // asked for, and the last element is the one that answer() and fail() act on.
    QList<Call> calls;
    // Counted separately from the calls, because a batch has to be closed also when a check fails
    // or its screen is gone. Begun and ended must match once a run is over.
    int batchesBegun = 0;
    int batchesEnded = 0;

    /// Holds each check open on its own promise, counts the cost batches and
    /// shows prices with six decimals.
    class Host : public ConsistencyCheckHost {
    public:
        // Keeps a plain reference, so the ScriptedCheck has to outlive any screen that holds this
        // host.
        explicit Host(ScriptedCheck& ai) : ai(ai) {}
        bool available() const override { return true; }
        QFuture<QList<CharacterConsistencyFinding>> check(const QString& description, const QString& name,
                                                          BookLanguage, std::function<void(int, int)> onProgress,
                                                          const QByteArray& reference,
                                                          const QList<SceneIllustration>& samples) override
        {
            // QPromise can be moved but not copied, while the call record sits in a copyable
            // struct. The shared pointer solves that and keeps the promise alive after this
            // function returns; a promise destroyed unfinished would cancel its future.
            auto promise = std::make_shared<QPromise<QList<CharacterConsistencyFinding>>>();
            promise->start();
            ai.calls.push_back({description, name, reference, samples, std::move(onProgress), promise});
            return promise->future();
        }
        void beginCostBatch() override { ++ai.batchesBegun; }
        void endCostBatch() override { ++ai.batchesEnded; }
        // Prices here are far below one cent, such as 0.000678, and would vanish at two decimals.
        // QString::number ignores the locale, so the text has a dot on any machine.
        QString formatPrice(double usd) const override { return QString::number(usd, 'f', 6) + QStringLiteral(" $"); }

        ScriptedCheck& ai;
    };

    // Sets only the preferences and the host; a test that needs more, such as its own
    // confirmation, changes the returned copy before building the screen.
    ConsistencyCheckEnv env(LayoutPrefs* prefs)
    {
        ConsistencyCheckEnv e;
        e.prefs = prefs;
        e.host = std::make_shared<Host>(*this);
        return e;
    }
    // Completes the most recent call. There must be one, since last() may not be used on an empty
    // list, and a call can be completed only once. The receiver may react only after the event
    // loop has run, hence consistencySettle() afterwards.
    void answer(const QList<CharacterConsistencyFinding>& findings)
    {
        calls.last().promise->addResult(findings);
        calls.last().promise->finish();
    }
    // The failing counterpart of answer(): the exception travels through the future, and its text
    // is what the screen is expected to show.
    void fail(const char* text)
    {
        calls.last().promise->setException(std::make_exception_ptr(UserError(QString::fromUtf8(text))));
        calls.last().promise->finish();
    }
};

// Handling one event can post the next, so a single round may leave a chain of continuations half
// done. This does not wait for work that takes time, such as loading pictures; pumpUntil is used
// for that.
void consistencySettle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The input is deliberately out of order, names scene 1 twice and holds a finding for scene 3,
// which was not among the sent scenes and has appears set to false.
TEST(ConsistencyReportRules, FindingsAreOrderedMajorMinorOkAbsentAndKeepTheirSceneIds)
{
    // The numbers 1, 2 and 4 leave a gap, so a lookup by list position instead of by scene number
    // would give wrong ids.
    const std::vector<consistencycheck::EligibleScene> sent = {
        {QStringLiteral("a"), 1, {}, {}}, {QStringLiteral("b"), 2, {}, {}}, {QStringLiteral("c"), 4, {}, {}}};
    const QList<ReportEntry> out = consistencycheck::orderedEntries(
        {consistencyFinding(1, ConsistencyVerdict::ok), consistencyFinding(2, ConsistencyVerdict::absent),
         consistencyFinding(4, ConsistencyVerdict::major), consistencyFinding(3, ConsistencyVerdict::minor, false),
         consistencyFinding(1, ConsistencyVerdict::minor)},
        sent);
    // Five findings go in and four come out: the one for scene 3 is dropped, while both findings
    // for scene 1 stay, as duplicates are not merged.
    EXPECT_EQ(consistencyVerdictsOf(out), (QList<ConsistencyVerdict>{ConsistencyVerdict::major, ConsistencyVerdict::minor,
                                                          ConsistencyVerdict::ok, ConsistencyVerdict::absent}));
    // Scene 4 is third in the sent list and still gets "c", which shows the match by number.
    // Likewise the minor finding of scene 1 gets "a" and the absent one of scene 2 gets "b".
    EXPECT_EQ(out[0].sceneId, QStringLiteral("c"));
    EXPECT_EQ(out[1].sceneId, QStringLiteral("a"));
    EXPECT_EQ(out[3].sceneId, QStringLiteral("b"));
}

TEST(ConsistencyReportRules, SummaryLines)
{
    const QString mia = QStringLiteral("Mia");
    struct Case {
        Report report;
        QString expected;
    };
    // The first number of a report is how many pictures were checked, the list holds those with
    // the figure. With 4 checked and no entries the text uses the 4; with 5 checked and two ok
    // entries it says "allen 2", so the entries are counted there. One ok, one major and one minor
    // give "2 von 3".
    const Case cases[] = {
        {{4, {}}, QStringLiteral("Die Figur wurde in keiner der 4 geprüften Illustrationen erkannt.")},
        {{3,
          {{consistencyFinding(1, ConsistencyVerdict::ok), {}}, {consistencyFinding(2, ConsistencyVerdict::major), {}},
           {consistencyFinding(3, ConsistencyVerdict::minor), {}}}},
         QStringLiteral("2 von 3 Bildern mit „Mia“ weichen ab.")},
        // An absent verdict on a picture that shows the figure counts as deviating.
        {{2, {{consistencyFinding(1, ConsistencyVerdict::ok), {}}, {consistencyFinding(2, ConsistencyVerdict::absent), {}}}},
         QStringLiteral("1 von 2 Bildern mit „Mia“ weichen ab.")},
        {{5, {{consistencyFinding(1, ConsistencyVerdict::ok), {}}, {consistencyFinding(2, ConsistencyVerdict::ok), {}}}},
         QStringLiteral("„Mia“ wirkt in allen 2 Bildern stimmig. 🎉")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(consistencycheck::summary(consistencyTexts(), c.report, mia), c.expected);
}

TEST(ConsistencyReportRules, TheCachedReportIsReadLeniently)
{
    struct Case {
        const char* what;
        QString text;
        std::optional<Report> expected;
    };
    // Two kinds of damage are told apart. Missing fields, unknown verdicts and list items that are
    // no objects are tolerated with defaults, whereas broken JSON, a top level that is no object,
    // or a field of the wrong type yields no report at all.
    const Case cases[] = {
        {"damaged text", QStringLiteral("{nicht json"), std::nullopt},
        {"no object", QStringLiteral("[1,2]"), std::nullopt},
        {"missing checked counts 0, non-objects skipped",
         QStringLiteral(R"({"findings":[3,{"scene":2,"appears":true,"verdict":"minor"}]})"),
         Report{0, {{{2, {}, true, ConsistencyVerdict::minor, {}}, {}}}}},
        {"unknown verdict is absent, scene id read",
         QStringLiteral(R"({"checked":3,"findings":[{"scene":1,"title":"T","appears":true,"verdict":"toll","note":"n","sceneId":"s1"}]})"),
         Report{3, {{{1, QStringLiteral("T"), true, ConsistencyVerdict::absent, QStringLiteral("n")}, QStringLiteral("s1")}}}},
        {"a wrongly typed field spoils the whole report",
         QStringLiteral(R"({"checked":1,"findings":[{"scene":"eins"}]})"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(consistencycheck::decodeReport(c.text), c.expected) << c.what;

    // The round trip covers an entry with a scene id and one without, so an absent id has to come
    // back as absent and not as an empty string.
    const Report report{2, {{consistencyFinding(3, ConsistencyVerdict::major, true, "Haare"), QStringLiteral("x")},
                            {consistencyFinding(1, ConsistencyVerdict::ok), std::nullopt}}};
    EXPECT_EQ(consistencycheck::decodeReport(consistencycheck::encodeReport(report)), report);
}

class ConsistencyCheckTest : public BookEditorFixture {
protected:
    // The generator is handed over in the constructor, before a test opens a book, so that picture
    // edits end up in the fake and can be inspected there.
    ConsistencyCheckTest() { imageGenerator = &images; }

    /// Scenes A, B, C with pictures; Ole (no protagonist) and Mia (protagonist)
    /// with references; Mia linked to A and C, Ole to nothing.
    void openFixtureBook(bool withReferences = true)
    {
        // Characters, references and scene links are written to the repository before open(), so
        // the book finds them when it loads. The pictures come after it, because they are set
        // through the opened book.
        const QString id = createBook();
        Character ole = repo.insertCharacter(id, CharacterDraft{QStringLiteral("Ole"), QString()});
        Character mia = repo.insertCharacter(id, CharacterDraft{QStringLiteral("Mia"), QStringLiteral("rote Haare")});
        mia.isProtagonist = true;
        if (withReferences) {
            mia.referenceImageFile = repo.saveImageBytes(id, QStringLiteral("mia"), FakeImageGenerator::png(6, 6));
            ole.referenceImageFile = repo.saveImageBytes(id, QStringLiteral("ole"), FakeImageGenerator::png(5, 5));
        }
        repo.updateCharacter(mia);
        repo.updateCharacter(ole);
        const std::vector<Scene> scenes = repo.loadScenes(id);
        repo.addSceneRef(id, scenes[0].id, QStringLiteral("character"), mia.id);
        repo.addSceneRef(id, scenes[2].id, QStringLiteral("character"), mia.id);
        open(id);
        miaId = mia.id;
        oleId = ole.id;
        // The widths 10, 11 and 12 make the three files differ, so comparing bytes can tell which
        // scene's picture was sent.
        for (int i = 0; i < 3; ++i)
            await(book->sceneImages().setSceneImageFromBytes(sceneId(i), FakeImageGenerator::png(10 + i, 10), QStringLiteral("paste")))
                .waitForFinished();
    }
    // Needs an opened book, as it dereferences the book pointer. Preferences must also be filled
    // beforehand if the screen is to start with a stored report.
    void makeScreen()
    {
        screen = std::make_unique<ConsistencyCheckScreen>(*book, ai.env(&prefs));
        screen->resize(760, 700);
        screen->show();
        QCoreApplication::processEvents();
    }
    // A missing label and an empty one both give an empty string; comparing with a non-empty text
    // therefore also proves that the label exists.
    QString labelText(const char* name)
    {
        auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    // The key under which Mia's report is stored. It is meaningful only after openFixtureBook(),
    // which sets miaId; Ole's key has to be built separately.
    QString key() const { return consistencycheck::cacheKey(book->project().id, miaId); }
    QString snackText()
    {
        SnackBarView* snack = SnackHost::of(screen.get())->current();
        return snack ? snack->message() : QString();
    }

    FakeImageGenerator images;
    LayoutPrefs prefs{timers};
    ScriptedCheck ai;
    QString miaId, oleId;
    // Declared last so that it is destroyed first: the screen's environment points to prefs and,
    // through the host, to ai.
    std::unique_ptr<ConsistencyCheckScreen> screen;
};

TEST_F(ConsistencyCheckTest, WithoutReferencesOnlyTheHintIsShown)
{
    openFixtureBook(false);
    makeScreen();
    EXPECT_EQ(screen->view(), ConsistencyCheckScreen::View::start);
    EXPECT_EQ(labelText("consistencyNoReference"),
              QStringLiteral("Keine Figur hat ein Referenzbild. Lege im Archiv (Figuren) zuerst ein Referenzbild an."));
    EXPECT_FALSE(screen->findChild<QComboBox*>(QStringLiteral("consistencyCharacter")));
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("consistencyRun")));
}

TEST_F(ConsistencyCheckTest, ACheckReportsInVerdictOrderAndIsCached)
{
    uicheck::ThemeScope look;
    openFixtureBook();
    makeScreen();
    // Ole was inserted first and has a reference too, yet Mia is preselected; she differs by being
    // the protagonist and by having linked scenes.
    EXPECT_EQ(screen->selectedCharacter(), miaId);
    // Only A and C count. Scene B has a picture as well, but Mia is not linked to it.
    EXPECT_EQ(labelText("consistencyCost"),
              QStringLiteral("2 Szene(n) werden geprüft · voraussichtliche Kosten ca. 0.000678 $ (Schätzung)"));
    // The fake leaves the check unanswered, so the screen stays in its progress view and shows the
    // opening text until the first progress report.
    screen->findChild<QPushButton*>(QStringLiteral("consistencyRun"))->click();
    ASSERT_EQ(ai.calls.size(), 1);
    EXPECT_EQ(ai.batchesBegun, 1);
    EXPECT_EQ(screen->view(), ConsistencyCheckScreen::View::progress);
    EXPECT_EQ(labelText("consistencyProgress"), QStringLiteral("Lese die Bilder …"));

    const ScriptedCheck::Call& call = ai.calls.front();
    EXPECT_EQ(call.name, QStringLiteral("Mia"));
    EXPECT_EQ(call.description, QStringLiteral("rote Haare"));
    ASSERT_EQ(call.samples.size(), 2);
    // Samples carry the scene's position in the book, counted from 1, and not their place in the
    // sample list: the second sample is scene 3.
    EXPECT_EQ(call.samples[0].number, 1);
    EXPECT_EQ(call.samples[1].number, 3);
    EXPECT_EQ(call.samples[1].title, QStringLiteral("C"));
    QFile third(*book->sceneImage(book->scenes()[2]));
    ASSERT_TRUE(third.open(QIODevice::ReadOnly));
    EXPECT_EQ(call.samples[1].image, third.readAll());

    call.onProgress(2, 2);
    EXPECT_EQ(labelText("consistencyProgress"), QStringLiteral("Prüfe Bild 2 von 2 …"));
    auto* scan = screen->findChild<ConsistencyLaserScan*>();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->index(), 2);

    // Answered with ok first, so the report can show major first only by sorting.
    ai.answer({consistencyFinding(1, ConsistencyVerdict::ok), consistencyFinding(3, ConsistencyVerdict::major, true, " Haare blond ")});
    consistencySettle();
    EXPECT_EQ(screen->view(), ConsistencyCheckScreen::View::report);
    EXPECT_EQ(consistencyVerdictsOf(screen->entries()),
              (QList<ConsistencyVerdict>{ConsistencyVerdict::major, ConsistencyVerdict::ok}));
    EXPECT_EQ(labelText("consistencySummary"), QStringLiteral("1 von 2 Bildern mit „Mia“ weichen ab."));
    const QList<QFrame*> cards = screen->findChildren<QFrame*>(QStringLiteral("consistencyCard"));
    ASSERT_EQ(cards.size(), 2);
    // The major line offers exactly one fix button, the ok line none. The cards follow the order
    // of the entries, which makes card 0 the one for scene C.
    EXPECT_EQ(cards[0]->findChildren<QPushButton*>(QStringLiteral("consistencyFix")).size(), 1);
    EXPECT_EQ(cards[1]->findChildren<QPushButton*>(QStringLiteral("consistencyFix")).size(), 0);
    EXPECT_EQ(ai.batchesEnded, 1);
    // The comparison pictures of the major line: reference and scene.
    const QList<FadeInImageFile*> pictures = cards[0]->findChildren<FadeInImageFile*>();
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_TRUE(pumpUntil([&] { return !pictures[0]->image().isNull() && !pictures[1]->image().isNull(); }));
    EXPECT_EQ(pictures[1]->path(), *book->sceneImage(book->scenes()[2]));
    // Waits until both pictures have faded in, so the saved shot does not catch them half
    // transparent.
    pumpUntil([&] { return pictures[0]->opacity() >= 1 && pictures[1]->opacity() >= 1; });
    saveWidgetShot(*screen, "consistency_report");
    uicheck::expectUiClean(*screen, "consistency_report");

    // Decodes what was stored instead of asking the screen, which proves the report was written
    // with its sorted order and scene ids.
    const std::optional<Report> cached = consistencycheck::decodeReport(prefs.string(key()));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->checked, 2);
    ASSERT_EQ(cached->entries.size(), 2);
    EXPECT_EQ(cached->entries[0].sceneId, sceneId(2));

    // A new screen shows the report at once, without asking again.
    screen.reset();
    makeScreen();
    EXPECT_EQ(screen->view(), ConsistencyCheckScreen::View::report);
    EXPECT_EQ(screen->entries().size(), 2);
    EXPECT_EQ(ai.calls.size(), 1);
}

TEST_F(ConsistencyCheckTest, ACachedLineFollowsItsSceneAfterAReorder)
{
    openFixtureBook();
    const QString a = sceneId(0);
    // Both lines carry the number 1, but only the first has an id, so after the reorder they must
    // lead to different scenes.
    Report report{1, {{consistencyFinding(1, ConsistencyVerdict::major), a}, {consistencyFinding(1, ConsistencyVerdict::minor), std::nullopt}}};
    prefs.setString(key(), consistencycheck::encodeReport(report));
    await(book->sceneList().reorderScenes(0, 2)).waitForFinished();
    // Guards the test itself: if A were still first, the two lookups below would agree and prove
    // nothing.
    ASSERT_NE(sceneId(0), a);

    // With its id a line keeps its scene; without, it takes the scene now at its position.
    EXPECT_EQ(consistencycheck::sceneOf(*book, report.entries[0])->id, a);
    EXPECT_EQ(consistencycheck::sceneOf(*book, report.entries[1])->id, sceneId(0));

    ConsistencyCheckEnv env = ai.env(&prefs);
    QStringList opened;
    // Agrees at once in place of a real question, which would otherwise leave the test waiting for
    // a click.
    env.confirmAlign = [](QWidget*, int, const QString&) { return true; };
    screen = std::make_unique<ConsistencyCheckScreen>(*book, env);
    QObject::connect(screen.get(), &ConsistencyCheckScreen::sceneOpenRequested, [&](const QString& id) { opened << id; });
    screen->show();
    ASSERT_EQ(screen->view(), ConsistencyCheckScreen::View::report);
    screen->openScene(screen->entries()[0]);
    EXPECT_EQ(opened, QStringList{a});

    // The path is read before the fix starts, so the comparison is with the picture the scene had
    // at that moment.
    const QString aImage = *book->sceneImage(*book->sceneById(a));
    screen->fixScene(screen->entries()[0]);
    ASSERT_TRUE(pumpUntil([&] { return !images.calls().empty(); }));
    EXPECT_EQ(images.calls().front().files.front(), aImage);
    ASSERT_TRUE(pumpUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Bild an Referenz angeglichen."));
    drain();

    // A line whose scene was deleted points nowhere.
    await(book->sceneList().deleteScene(a)).waitForFinished();
    // The line still carries the number 1 and a scene still stands there, but an id that matches
    // no scene must not fall back to the position.
    EXPECT_FALSE(consistencycheck::sceneOf(*book, report.entries[0]));
}

TEST_F(ConsistencyCheckTest, AFailureShowsTheErrorClosesTheBatchAndKeepsTheCache)
{
    openFixtureBook();
    // A stored report without findings is still a report, so the screen starts in the report view
    // and the failure has something to preserve.
    prefs.setString(key(), QStringLiteral(R"({"checked":1,"findings":[]})"));
    makeScreen();
    ASSERT_EQ(screen->view(), ConsistencyCheckScreen::View::report);
    screen->run();
    ai.fail("Zeitüberschreitung");
    consistencySettle();
    EXPECT_EQ(screen->view(), ConsistencyCheckScreen::View::error);
    EXPECT_EQ(labelText("consistencyError"), QStringLiteral("Zeitüberschreitung"));
    EXPECT_EQ(ai.batchesBegun, 1);
    EXPECT_EQ(ai.batchesEnded, 1);
    // The failed run leaves the stored text exactly as it was; only a completed check may replace
    // it.
    EXPECT_EQ(prefs.string(key()), QStringLiteral(R"({"checked":1,"findings":[]})"));
    screen->findChild<QPushButton*>(QStringLiteral("consistencyRetry"))->click();
    EXPECT_EQ(ai.calls.size(), 2);
    EXPECT_EQ(screen->view(), ConsistencyCheckScreen::View::progress);
}

TEST_F(ConsistencyCheckTest, AScreenClosedDuringTheCheckStoresNothingButClosesTheBatch)
{
    openFixtureBook();
    makeScreen();
    screen->run();
    ASSERT_EQ(ai.calls.size(), 1);
    // Copied out so it can be called once the screen is gone. A late progress report must then do
    // nothing rather than touch destroyed widgets.
    auto onProgress = ai.calls.front().onProgress;
    screen.reset();
    onProgress(1, 2);
    ai.answer({consistencyFinding(1, ConsistencyVerdict::ok)});
    consistencySettle();
    // The batch still has to close after the late answer, since the costs were opened by the run
    // and not by the visible screen. The findings themselves are not stored.
    EXPECT_EQ(ai.batchesEnded, 1);
    EXPECT_TRUE(prefs.string(key()).isEmpty());
}

TEST_F(ConsistencyCheckTest, NothingToCheckAndAMissingReference)
{
    openFixtureBook();
    const QString old = QStringLiteral(R"({"checked":4,"findings":[]})");
    prefs.setString(consistencycheck::cacheKey(book->project().id, oleId), old);
    makeScreen();
    screen->selectCharacter(oleId);
    consistencySettle();
    ASSERT_EQ(screen->view(), ConsistencyCheckScreen::View::report);
    // The 4 comes from the "checked" field of Ole's stored report, as no check has run in this
    // test.
    EXPECT_EQ(screen->imagesSent(), 4);
    // Ole is linked to no scene: nothing is sent, the older report stays stored.
    screen->run();
    EXPECT_TRUE(ai.calls.isEmpty());
    EXPECT_EQ(screen->view(), ConsistencyCheckScreen::View::report);
    EXPECT_EQ(labelText("consistencyNothing"), QStringLiteral("Keine Bilder zum Prüfen"));
    EXPECT_EQ(prefs.string(consistencycheck::cacheKey(book->project().id, oleId)), old);
    // Compares the two counters with each other, so it holds whether no batch was opened or one
    // was opened and closed again.
    EXPECT_EQ(ai.batchesBegun, ai.batchesEnded);

    screen->selectCharacter(miaId);
    // Only the file disappears; the character record still names it. The run must therefore notice
    // the missing file itself, before it asks the host.
    QFile::remove(*book->fileForName(book->subjects().characterById(miaId)->referenceImageFile));
    screen->run();
    EXPECT_TRUE(ai.calls.isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Für „Mia“ fehlt das Referenzbild."));
    // Mia has no stored report, so after the refused run the screen is back at its start view and
    // not in an error view.
    EXPECT_EQ(screen->view(), ConsistencyCheckScreen::View::start);
}
