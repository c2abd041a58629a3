/*
 * Exercises ISBN pool administration at two levels. The IsbnPoolRules tests call the grouping,
 * count-up and recognition functions with hand-built values. The IsbnAdminTest tests mostly run
 * the screen over an in-memory database with two fakes: one answers dialogs through the fixture's
 * `answer` function, the other returns photo recognition from a promise the test completes. A
 * screen action leads through a dialog into the pool provider, and the tests read the outcome from
 * the snack text and the pool entries. Loading and storing are asynchronous, so results are
 * awaited by pumping events.
 */
#include "screens/isbn_admin/isbn_admin_screen.h"
#include "screens/isbn_admin/isbn_dialogs.h"
#include "screens/isbn_admin/isbn_pool_rules.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "l10n/app_localizations.h"
#include "providers/isbn_pool_provider.h"
#include "providers/project_list_provider.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/isbn.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "utils/user_error.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <gtest/gtest.h>

// Named, so that the helpers of test files compiled as one unit do not clash.
namespace isbnadmintest {

/// A valid ISBN-13 of the German group with the title number `title` (two digits).
QString isbn13(int title)
{
    // The appended 0 only holds the place of the check digit until it is recomputed. Title 10
    // gives 978386680110 with the weighted sum 107, so the check digit is 3 and the number
    // 9783866801103.
    return isbn::recalcIsbnChecksum(QStringLiteral("9783866801%1").arg(title, 2, 10, QLatin1Char('0')) + u'0');
}

IsbnPoolData entry(const QString& number, const QString& assignedTo = {}, const QString& assignedTitle = {})
{
    IsbnPoolData e;
    e.id = number;
    e.isbn = number;
    // Null means no assignment, while an empty but non-null string is stored as an id. The
    // grouping test relies on this to show that an empty id still counts as free.
    if (!assignedTo.isNull())
        e.assignedProjectId = assignedTo;
    e.assignedTitle = assignedTitle;
    return e;
}

ProjectSummary book(const QString& title, const QString& number)
{
    ProjectSummary s;
    s.project = Project::withDefaults();
    s.project.title = title;
    s.project.isbn = number;
    return s;
}

const AppLocalizations& texts()
{
    // Static, so the object given to uiTexts outlives the tests that use the returned reference.
    static QObject object;
    return uiTexts(&object);
}

TEST(IsbnPoolRules, GroupsByNormalisedNumberAndTheLaterBookWins)
{
    const QString a = isbn13(10);  // 13 digits
    // Yields 978-3-86680-110-3, the digits of `a` with hyphens, so a match with the books' plain
    // numbers requires normalising.
    const QString hyphenated = a.left(3) + u'-' + a.mid(3, 1) + u'-' + a.mid(4, 5) + u'-' + a.mid(9, 3) + u'-' +
                               a.right(1);
    QString wrong = isbn13(11);
    // The replacement must differ from the correct check digit. For title 11 that digit is 0, so 1
    // is written; in place of any other digit, 0 will do.
    wrong[12] = wrong[12] == u'0' ? u'1' : u'0';
    const std::vector<IsbnPoolData> pool = {
        entry(hyphenated),                                        // carried by two books
        entry(isbn13(12), QStringLiteral("b9"), QStringLiteral("Alt")),  // assigned here, no book carries it
        entry(isbn13(13), QString(""), QString()),                // empty id: free
        entry(isbn13(14), QStringLiteral("b9")),                  // no recorded title
        entry(wrong),
    };
    // The first two books carry the same number, one with a leading space, and the later one must
    // win. The blank number of the third must match nothing.
    const std::vector<ProjectSummary> shelf = {book(QStringLiteral("Erstes"), a),
                                               book(QStringLiteral("Zweites"), QStringLiteral(" ") + a.toLower()),
                                               book(QStringLiteral("Ohne"), QStringLiteral("  "))};
    // The first entry has no assignment of its own, so this copy lands in the free group when it
    // is grouped with an empty shelf below.
    IsbnPoolData noted = pool[0];
    const isbnpool::PoolGroups groups = isbnpool::groupPool(pool, shelf, {}, texts());
    ASSERT_EQ(groups.assigned.size(), 3u);
    ASSERT_EQ(groups.free.size(), 2u);
    // The subtitle names the book on the shelf first, then the title recorded in the pool, and
    // falls back to "Buch" when neither exists.
    EXPECT_EQ(groups.assigned[0].subtitle, QStringLiteral("→ Zweites"));
    EXPECT_EQ(groups.assigned[1].subtitle, QStringLiteral("→ Alt"));
    EXPECT_EQ(groups.assigned[2].subtitle, QStringLiteral("→ Buch"));
    EXPECT_EQ(groups.free[0].entry.isbn, isbn13(13));
    EXPECT_TRUE(groups.free[0].valid);
    // A wrong check digit does not remove the entry: it stays in the free group and its subtitle
    // reports the problem.
    EXPECT_FALSE(groups.free[1].valid);
    EXPECT_EQ(groups.free[1].subtitle, QStringLiteral("Ungültige Prüfziffer"));
    EXPECT_EQ(groups.assigned[0].title, isbn::formatIsbn(hyphenated));

    noted.note = QStringLiteral("  Block A ");
    const isbnpool::PoolGroups withNote = isbnpool::groupPool({noted}, {}, {}, texts());
    ASSERT_EQ(withNote.free.size(), 1u);
    EXPECT_EQ(withNote.free[0].subtitle, QStringLiteral("Block A"));
}

TEST(IsbnPoolRules, CountUpCandidatesAndLimits)
{
    const QString base99 = isbn13(99);
    QString wrong = isbn13(5);
    wrong[12] = wrong[12] == u'0' ? u'1' : u'0';
    // 3-86680-192-X style ISBN-10: title number 92, check digit X or a digit.
    const QString isbn10 = isbn::recalcIsbnChecksum(QStringLiteral("3866801920").left(9) + u'0');
    // `candidates` counts the numbers from the base's title number to the end number, both
    // included, and `fresh` those not in `known`. From 10 to 12 with 11 known, that is 3 and 2. An
    // invalid range gives 0 for both.
    const struct {
        const char* name;
        QString base;
        QString end;
        QSet<QString> known;
        bool valid;
        int candidates;
        int fresh;
    } cases[] = {
        {"title 99 allows only 99", base99, QStringLiteral("99"), {isbn::normalizeIsbn(base99)}, true, 1, 0},
        {"end below start", base99, QStringLiteral("98"), {}, false, 0, 0},
        {"empty end", base99, QString(), {}, false, 0, 0},
        {"wrong check digit: the corrected base is new", wrong, QStringLiteral("06"), {isbn::normalizeIsbn(wrong)},
         true, 2, 2},
        {"isbn-10", isbn10, QStringLiteral("94"), {}, true, 3, 3},
        {"known ones are skipped", isbn13(10), QStringLiteral("12"), {isbn13(11)}, true, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto base = isbnpool::countUpBase(c.base);
        // A base with a wrong check digit is accepted too. Title 05 then comes back with the digit
        // corrected, and since `known` holds only the misprinted form, both 05 and 06 count as
        // fresh.
        ASSERT_TRUE(base);
        const isbnpool::CountUpPlan plan = isbnpool::countUpPlan(*base, c.end, c.known);
        EXPECT_EQ(plan.valid, c.valid);
        EXPECT_EQ(plan.candidates.size(), c.candidates);
        EXPECT_EQ(plan.fresh.size(), c.fresh);
        for (const QString& n : plan.candidates)
            EXPECT_TRUE(isbn::isValidIsbn(n)) << n.toStdString();
    }
    const auto ten = isbnpool::countUpBase(isbn10);
    ASSERT_TRUE(ten);
    // An ISBN-10 splits into seven stem digits, two title digits and the check digit: 3866801, 92
    // and 0. Its candidates are ISBN-10 numbers again.
    EXPECT_EQ(ten->stem, QStringLiteral("3866801"));
    EXPECT_EQ(ten->start, 92);
    EXPECT_EQ(isbnpool::countUpPlan(*ten, QStringLiteral("92"), {}).candidates, QStringList{isbn10});
    // Six and fourteen digits fit neither ISBN length, so there is no base to count from.
    EXPECT_FALSE(isbnpool::countUpBase(QStringLiteral("978-3-12")));
    EXPECT_FALSE(isbnpool::countUpBase(QStringLiteral("97838668019234")));
}

TEST(IsbnPoolRules, RecognisedLinesAreRecomputedAndMarked)
{
    const QString good = isbn13(20);
    QString misread = isbn13(21);
    const QString fixed = misread;
    misread[12] = misread[12] == u'0' ? u'1' : u'0';
    // The 13-digit misreading gets its check digit recomputed and is marked. The 12-digit number
    // and the word stay invalid but keep their rows, so row positions match the input lines.
    const auto rows = isbnpool::recognisedRows({good, misread, QStringLiteral("978386680210"), QStringLiteral("Preis")});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text, good);
    EXPECT_FALSE(rows[0].corrected);
    EXPECT_EQ(rows[1].text, fixed);
    EXPECT_TRUE(rows[1].corrected);
    EXPECT_FALSE(isbn::isValidIsbn(rows[2].text));
    EXPECT_FALSE(isbn::isValidIsbn(rows[3].text));
    // Only trimmed, valid numbers are importable; the empty row and the word drop out.
    EXPECT_EQ(isbnpool::importableRows({QStringLiteral(" ") + good, QString(), QStringLiteral("Preis")}),
              QStringList{good});
}

// Runs the real providers over one repository and holds the values that the fakes read and record.
// The fakes refer back to the fixture, so a test may change `answer`, `photo` or `recognition`
// after the screen has been built.
class IsbnAdminTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool = std::make_unique<IsbnPoolProvider>(repository);
        shelf = std::make_unique<ProjectListProvider>(repository);
        // Loading finishes only while events are pumped; without this wait an empty pool could
        // simply mean one that is not loaded yet.
        ASSERT_TRUE(pumpUntil([&] { return !pool->loading() && !shelf->loading(); }));
        window.resize(900, 700);
    }
    void TearDown() override
    {
        // The providers are disposed while repository and database still exist, as members are
        // destroyed only after TearDown.
        shelf->dispose();
        pool->dispose();
    }
    /// Reads the photo through the fixture's recognition; no camera, no book information.
    class FakeHost : public IsbnAdminHost {
    public:
        explicit FakeHost(IsbnAdminTest& test) : test(test) {}
        bool readsPhotos() const override { return true; }
        QFuture<QStringList> extractIsbns(const QByteArray& bytes) override
        {
            // Keeps the bytes for comparison and hands out a future that stays pending until the
            // test finishes `recognition`.
            test.seenBytes = bytes;
            return test.recognition.future();
        }
        bool cameraAvailable() const override { return false; }
        QFuture<std::optional<QString>> capturePhoto(QWidget*) override
        {
            return QtFuture::makeReadyFuture(std::optional<QString>());
        }
        void showBookInfo(QWidget*, const QString&) override {}

        IsbnAdminTest& test;
    };

    /// Answers the dialogs through `answer`, always picks the file as the
    /// photo source and keeps what is copied.
    class ScriptedAnswers : public IsbnAdminAnswers {
    public:
        explicit ScriptedAnswers(IsbnAdminTest& test) : test(test) {}
        // The dialog is not executed: the script works on its fields directly, and the returned
        // bool stands for accepted or rejected.
        bool runDialog(QDialog* dialog) override { return test.answer(dialog); }
        std::optional<QString> chooseSource(QWidget*, bool withCamera) override
        {
            // Recorded so that a test can check that the host's missing camera reaches the source
            // choice.
            test.offeredCamera = withCamera;
            return std::optional<QString>(QStringLiteral("file"));
        }
        std::optional<int> pickBook(QWidget*, const QStringList&) override { return std::nullopt; }
        void copyText(const QString& text) override { test.copied = text; }

        IsbnAdminTest& test;
    };

    IsbnAdminDeps deps()
    {
        IsbnAdminDeps d;
        d.pool = pool.get();
        d.shelf = shelf.get();
        d.prefs = &prefs;
        d.answers = std::make_shared<ScriptedAnswers>(*this);
        // Captures the fixture, so `photo` is read when the screen asks for a file and not when
        // the dependencies are built.
        d.files.openFile = [this](QWidget*, const QString&, const QString&) { return photo; };
        d.host = std::make_shared<FakeHost>(*this);
        return d;
    }
    void settle()
    {
        // A fixed number of rounds for places without a condition to wait on. It does not
        // guarantee that background work has finished; use pumpUntil where the outcome can be
        // tested.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    QString snackText(QWidget* w) const
    {
        SnackBarView* snack = SnackHost::of(w)->current();
        return snack ? snack->message() : QString();
    }
    void addToPool(const std::vector<QString>& numbers)
    {
        // The finished write and its appearance in entries() are awaited separately. The size
        // comparison is meaningful only if the pool was empty before.
        pumpUntilFinished(pool->addMany(numbers));
        ASSERT_TRUE(pumpUntil([&] { return pool->entries().size() >= numbers.size(); }));
    }

    TestTempDir dir;
    // Declaration order matters: the repository needs the database and the directory, and the
    // providers need the repository. Destruction then runs in reverse.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    DriftProjectRepository repository{*db, dir.path()};
    std::unique_ptr<IsbnPoolProvider> pool;
    std::unique_ptr<ProjectListProvider> shelf;
    LayoutPrefs prefs;
    QWidget window;
    // Rejects dialogs until a test installs its own script.
    std::function<bool(QDialog*)> answer = [](QDialog*) { return false; };
    std::optional<QString> photo;
    QPromise<QStringList> recognition;
    QByteArray seenBytes;
    std::optional<bool> offeredCamera;
    QString copied;
};

TEST_F(IsbnAdminTest, CountUpAddsTheNewNumbersAndTheSnackCountsThem)
{
    addToPool({isbn13(10), isbn13(12)});
    IsbnPoolData base = pool->entries()[0];
    base.note = QStringLiteral("Block");
    pumpUntilFinished(pool->update(base));
    settle();
    IsbnAdminScreen screen(deps(), &window);
    QString status;
    answer = [&](QDialog* dialog) {
        auto* countUp = qobject_cast<IsbnCountUpDialog*>(dialog);
        if (!countUp)
            return false;
        // The base has title number 10, so an end number of 05 lies below the permitted range and
        // must disable the button.
        countUp->endField()->setText(QStringLiteral("05"));
        EXPECT_EQ(countUp->statusLabel()->text(), QStringLiteral("Endzahl muss zwischen 10 und 99 liegen."));
        EXPECT_FALSE(countUp->addButton()->isEnabled());
        // Titles 10 to 14 make five candidates. 10 and 12 are in the pool already, which leaves
        // 11, 13 and 14 as new.
        countUp->endField()->setText(QStringLiteral("14"));
        status = countUp->statusLabel()->text();
        EXPECT_EQ(countUp->addButton()->text(), QStringLiteral("3 hinzufügen"));
        return countUp->addButton()->isEnabled();
    };
    screen.runMenuAction(pool->entries()[0], QStringLiteral("countup"));
    EXPECT_EQ(status, QStringLiteral("3 neue Nummer(n), 2 bereits vorhanden."));
    ASSERT_TRUE(pumpUntil([&] { return !snackText(&screen).isEmpty(); }));
    EXPECT_EQ(snackText(&screen), QStringLiteral("3 ISBN hinzugefügt."));
    ASSERT_TRUE(pumpUntil([&] { return pool->entries().size() == 5u; }));
    // The new numbers inherit the base entry's note and are stored without hyphens.
    for (const IsbnPoolData& e : pool->entries())
        if (e.isbn != isbn13(12))
            EXPECT_EQ(e.note, QStringLiteral("Block")) << e.isbn.toStdString();

    IsbnPoolData shortOne;
    shortOne.isbn = QStringLiteral("978-3-1");
    screen.countUp(shortOne);
    EXPECT_EQ(snackText(&screen), QStringLiteral("Hochzählen nur bei einer 10- oder 13-stelligen ISBN."));
}

TEST_F(IsbnAdminTest, PhotoImportReviewsMarksAndAddsOnlyNewValidNumbers)
{
    addToPool({isbn13(30)});
    photo = dir.filePath(QStringLiteral("liste.png"));
    {
        // The block closes the file, which flushes the bytes before the screen reads them.
        QFile f(*photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PNGDATA");
    }
    QString misread = isbn13(31);
    misread[12] = misread[12] == u'0' ? u'1' : u'0';
    // Covers a number already in the pool, a wrong check digit, a number one digit short, plain
    // text, and one new number listed twice.
    const QStringList answerLines = {isbn13(30), misread, QStringLiteral("978386680320"), QStringLiteral("Preis"),
                                     isbn13(33), isbn13(33)};
    std::vector<bool> valid, marked;
    QString importLabel;
    answer = [&](QDialog* dialog) {
        auto* review = qobject_cast<IsbnReviewDialog*>(dialog);
        if (!review)
            return false;
        for (int i = 0; i < review->rowCount(); ++i) {
            valid.push_back(review->rowValid(i));
            marked.push_back(review->rowMarkedCorrected(i));
        }
        review->addRow();  // an empty extra row is ignored
        // The label counts importable rows, not future pool entries: 30, 31 and twice 33 make 4.
        // Without the stored 30 and the repeated 33, the 2 named in the snack remain.
        importLabel = review->importButton()->text();
        return true;
    };
    IsbnAdminScreen screen(deps(), &window);
    screen.importFromPhoto();
    // Lets the import read the file and hand over its bytes while recognition is still pending.
    settle();
    EXPECT_EQ(offeredCamera, false);
    EXPECT_EQ(seenBytes, QByteArray("PNGDATA"));
    recognition.start();
    recognition.addResult(answerLines);
    recognition.finish();
    ASSERT_TRUE(pumpUntil([&] { return !snackText(&screen).isEmpty(); }));
    EXPECT_EQ(valid, (std::vector<bool>{true, true, false, false, true, true}));
    EXPECT_EQ(marked, (std::vector<bool>{false, true, false, false, false, false}));
    EXPECT_EQ(importLabel, QStringLiteral("4 importieren"));
    EXPECT_EQ(snackText(&screen), QStringLiteral("2 ISBN importiert."));
    ASSERT_TRUE(pumpUntil([&] { return pool->entries().size() == 3u; }));
}

TEST_F(IsbnAdminTest, RecognitionFailureAndNothingRecognisedAreReported)
{
    photo = dir.filePath(QStringLiteral("liste.png"));
    {
        QFile f(*photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    IsbnAdminScreen screen(deps(), &window);
    screen.importFromPhoto();
    recognition.start();
    recognition.setException(std::make_exception_ptr(UserError(QStringLiteral("Zeit abgelaufen"))));
    recognition.finish();
    ASSERT_TRUE(pumpUntil([&] { return !snackText(&screen).isEmpty(); }));
    EXPECT_EQ(snackText(&screen), QStringLiteral("Erkennung fehlgeschlagen: Zeit abgelaufen"));
    // The waiting dialog has to be gone after a failure as well, not only after a result.
    EXPECT_FALSE(screen.findChild<QDialog*>(QStringLiteral("isbnRecognising")));

    // A finished promise cannot deliver a second result, so a fresh one must be in place before
    // the next import asks for its future.
    recognition = QPromise<QStringList>();
    screen.importFromPhoto();
    recognition.start();
    recognition.addResult(QStringList{});
    recognition.finish();
    // Waits for the exact text, because the failure message of the first import may still be
    // showing.
    ASSERT_TRUE(pumpUntil([&] { return snackText(&screen) == QStringLiteral("Keine ISBN erkannt."); }));
}

TEST_F(IsbnAdminTest, ManualEntryValidatesAndStoresAsTypedAndGroupsFollowTheShelf)
{
    uicheck::ThemeScope look;
    IsbnAdminScreen screen(deps(), &window);
    EXPECT_EQ(screen.bodyState(), QStringLiteral("empty"));
    const QString typed = isbn::formatIsbn(isbn13(40));
    answer = [&](QDialog* dialog) {
        auto* prompt = qobject_cast<IsbnTextPrompt*>(dialog);
        if (!prompt)
            return false;
        EXPECT_EQ(prompt->field()->text(), QString());
        prompt->field()->setText(QStringLiteral("978-3-1"));
        EXPECT_FALSE(prompt->okButton()->isEnabled());
        EXPECT_FALSE(prompt->errorLabel()->isHidden());
        // The space must be trimmed but the hyphens kept, since the stored entry is later compared
        // with `typed`.
        prompt->field()->setText(QStringLiteral(" ") + typed);
        return prompt->okButton()->isEnabled();
    };
    screen.addManually();
    ASSERT_TRUE(pumpUntil([&] { return pool->entries().size() == 1u; }));
    settle();
    EXPECT_EQ(pool->entries()[0].isbn, typed);
    EXPECT_EQ(screen.bodyState(), QStringLiteral("list"));
    ASSERT_EQ(screen.groups().free.size(), 1u);

    // A book that carries the number takes it into "Zugeordnet"; freeing does not move it.
    Project p = repository.createProject(NewProject{QStringLiteral("Mein Buch"), QStringLiteral("A")});
    // The book holds plain digits while the pool entry is hyphenated, so grouping must compare
    // normalised numbers.
    p.isbn = isbn13(40);
    repository.updateProject(p);
    ASSERT_TRUE(pumpUntil([&] { return screen.groups().assigned.size() == 1u; }));
    EXPECT_EQ(screen.groups().assigned[0].subtitle, QStringLiteral("→ Mein Buch"));
    EXPECT_EQ(IsbnAdminScreen::menuValues(true),
              (QStringList{"info", "countup", "note", "unassign", "copy", "delete"}));
    screen.runMenuAction(screen.groups().assigned[0].entry, QStringLiteral("copy"));
    EXPECT_EQ(copied, typed);
    EXPECT_EQ(snackText(&screen), QStringLiteral("ISBN kopiert."));

    screen.resize(820, 560);
    saveWidgetShot(screen, "isbn_admin_pool");
    uicheck::expectUiClean(screen, "isbn_admin_pool");
    screen.toggleGroup(false);
    EXPECT_FALSE(prefs.flag(QStringLiteral("isbnAdmin.freeExpanded"), true));
    // The `answer` script still in place rejects dialogs other than the text prompt, so this
    // deletion must succeed without a confirmation through it.
    screen.runMenuAction(screen.groups().assigned[0].entry, QStringLiteral("delete"));
    ASSERT_TRUE(pumpUntil([&] { return pool->entries().empty(); }));
    saveWidgetShot(screen, "isbn_admin_empty");
    uicheck::expectUiClean(screen, "isbn_admin_empty");
}

TEST_F(IsbnAdminTest, TheRealPromptOpensWithoutWaitingAndItsOutcomeIsTakenOnClosing)
{
    IsbnAdminDeps d = deps();
    // Without scripted answers the screen opens its real prompt, and the test acts on it after the
    // call has returned.
    d.answers = nullptr;
    auto screen = std::make_unique<IsbnAdminScreen>(d, &window);
    window.show();
    const QString typed = isbn::formatIsbn(isbn13(41));
    // "Abbrechen": nothing is added.
    screen->addManually();
    auto* prompt = screen->findChild<IsbnTextPrompt*>();
    ASSERT_NE(prompt, nullptr) << "the call returns with the prompt open";
    prompt->field()->setText(typed);
    prompt->reject();
    settle();
    EXPECT_TRUE(pool->entries().empty());
    // With no event loop running, processEvents() leaves deferred deletions undelivered, so they
    // are sent explicitly. Otherwise the next findChild could return the rejected prompt.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(screen->findChild<IsbnTextPrompt*>(), nullptr);
    // Accepted: the number typed into the open prompt is stored.
    screen->addManually();
    prompt = screen->findChild<IsbnTextPrompt*>();
    ASSERT_NE(prompt, nullptr);
    prompt->field()->setText(typed);
    prompt->okButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return pool->entries().size() == 1u; }));
    EXPECT_EQ(pool->entries()[0].isbn, typed);
    // The screen going while a prompt is open takes the prompt along.
    screen->addManually();
    ASSERT_NE(screen->findChild<IsbnTextPrompt*>(), nullptr);
    // Deletes the open prompt as a descendant of the screen. No outcome may be stored, so the pool
    // must still hold one entry after the remaining events have run.
    screen.reset();
    settle();
    EXPECT_EQ(pool->entries().size(), 1u);
}

TEST_F(IsbnAdminTest, StructureExampleIsAValidGermanIsbn)
{
    const QStringList parts = IsbnStructureDialog::exampleParts();
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(parts[0], QStringLiteral("978"));
    EXPECT_EQ(parts[1], QStringLiteral("3"));
    EXPECT_EQ(parts[2].size(), 5);
    EXPECT_EQ(parts[3].size(), 3);
    // The first four parts have 3, 1, 5 and 3 digits, 12 together, so a valid ISBN-13 leaves
    // exactly the check digit for the fifth.
    EXPECT_TRUE(isbn::isValidIsbn(parts.join(QString())));
}

} // namespace isbnadmintest
