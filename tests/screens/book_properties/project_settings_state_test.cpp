/*
 * Drives the book properties form on a book from the repository and checks what counts as an
 * unsaved change, what a save stores, and how locks, roles, dialogs and host calls affect it.
 * openWith() stores a project and opens it, makeScreen() builds the form on that open book, and
 * stored() reloads the project so that checks see persisted data and not form state. Asynchronous
 * work is pushed on by hand, with bounded loops of processEvents() and drain(). The form holds a
 * plain pointer to the book, so tests that run several books in a row destroy the form before they
 * dispose of the book.
 */
#include "screens/book_properties/project_settings_screen.h"
#include "fake_book_properties_host.h"
#include "providers/book_editor/book_details_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "providers/isbn_pool_provider.h"
#include "services/settings/layout_prefs.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString propsStateLastSnack(QWidget* root)
{
    // Each pass overwrites the text, so the last bar in findChildren() order wins; with no bar the
    // result stays empty.
    QString text;
    for (const SnackBarView* view : root->findChildren<SnackBarView*>())
        text = view->message();
    return text;
}

} // namespace

/// The form on a book of the real repository, writing through the open book.
class PropsStateTest : public BookEditorFixture {
protected:
    PropsStateTest() : prefs(timers) {}

    // The change is written to the repository before open(), so the form meets the values as
    // stored data and not as an edit. An empty function leaves the book as createBook() made it.
    void openWith(const std::function<void(Project&)>& change)
    {
        const QString id = createBook();
        Project p = repo.loadProject(id).value();
        if (change)
            change(p);
        repo.updateProject(p);
        open(id);
    }

    // Book, cloud and prefs in the passed deps are overwritten; the other members, such as writes,
    // dialogs, host or the pool, stay as the test set them.
    std::unique_ptr<ProjectSettingsScreen> makeScreen(ProjectSettingsDeps deps = {})
    {
        deps.book = book.get();
        deps.cloud = &cloud;
        deps.prefs = &prefs;
        auto screen = std::make_unique<ProjectSettingsScreen>(deps);
        // The width matters: at 800 the heading stays on one line, which TitleFollowsTheTitleField
        // relies on before it narrows the form.
        screen->resize(800, 1400);
        screen->show();
        QCoreApplication::processEvents();
        return screen;
    }

    /// Saves and waits until the form closed; answers whether it did.
    bool saveAndWait(ProjectSettingsScreen& screen)
    {
        bool closed = false;
        // Connected before save(), so that a close emitted inside the call itself is noticed too.
        QObject::connect(&screen, &ProjectSettingsScreen::closed, [&] { closed = true; });
        screen.save();
        // Stops as soon as the form closes. A save that never closes it ends after 500 rounds with
        // false, so the test fails instead of hanging.
        for (int i = 0; i < 500 && !closed; ++i) {
            QCoreApplication::processEvents();
            drain();
        }
        return closed;
    }

    // Takes the id from the open book, so it must run before book.reset().
    Project stored() { return repo.loadProject(book->project().id).value(); }

    // Finds the first line edit with this accessible name, which ties the tests to the German
    // labels of the form. Returns null without a match.
    static QLineEdit* field(QWidget* root, const QString& name)
    {
        for (QLineEdit* e : root->findChildren<QLineEdit*>())
            if (e->accessibleName() == name)
                return e;
        return nullptr;
    }

    // Replaces the text through key events, because setText() would not emit textEdited as a
    // user's typing does. Delete removes the selection first, so an empty text leaves the field
    // cleared.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    LayoutPrefs prefs;
    // GoogleTest builds a new fixture object per test, so a sign-in on this member does not carry
    // over to the next test.
    CloudProvider cloud;
};

// Separates two kinds of stored values the form cannot keep as they are. Untrimmed texts and an
// unknown page format make it dirty on opening, so the tidied value can be saved at once; unknown
// colour modes, fonts and enum numbers are replaced without enabling the save button.
TEST_F(PropsStateTest, DirtyOnOpenAndWhatTheSaveStores)
{
    struct Case {
        const char* name;
        std::function<void(Project&)> stored;
        bool dirty;
        // Clean cases leave this empty, and calling an empty std::function throws, so the loop
        // must keep its guard on dirty.
        std::function<void(const Project&)> check; // after saving, when dirty
    };
    const std::vector<Case> cases = {
        {"tidy texts, known format, numbers present and absent",
         [](Project& p) {
             p.title = u"Der Mond"_s;
             p.pageFormat = u"a5"_s;
             p.maxPages = 24;
             p.minWords = std::nullopt;
         },
         false, {}},
        {"stored title with spaces", [](Project& p) { p.title = u"  Der Mond "_s; }, true,
         [](const Project& p) { EXPECT_EQ(p.title, u"Der Mond"_s); }},
        {"stored plot with a trailing line break", [](Project& p) { p.plot = u"Ein Plan\n"_s; }, true,
         [](const Project& p) { EXPECT_EQ(p.plot, u"Ein Plan"_s); }},
        {"unknown page format", [](Project& p) { p.pageFormat = u"tapete"_s; }, true,
         [](const Project& p) { EXPECT_EQ(p.pageFormat, u"square"_s); }},
        {"unknown colour mode and font fall back quietly",
         [](Project& p) {
             p.colorMode = u"sepia"_s;
             p.fontFamily = u"comic"_s;
         },
         false, {}},
        {"text status 9 and book format 7 fall back quietly",
         [](Project& p) {
             // FallbackEnumsAreWrittenBack stores the same two numbers and shows which values the
             // form puts in their place.
             p.textStatus = 9;
             p.bookFormat = 7;
         },
         false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWith(c.stored);
        auto screen = makeScreen();
        EXPECT_EQ(screen->isDirty(), c.dirty);
        EXPECT_EQ(screen->saveButton()->isEnabled(), c.dirty);
        if (c.dirty) {
            ASSERT_TRUE(saveAndWait(*screen));
            c.check(stored());
        }
        // Order matters: the form goes first because it points to the book, then the disposal is
        // awaited while the book still exists, and then the book is freed for the next case.
        screen.reset();
        await(book->dispose());
        book.reset();
    }
}

TEST_F(PropsStateTest, FallbackEnumsAreWrittenBack)
{
    openWith([](Project& p) {
        p.textStatus = 9;
        p.bookFormat = 7;
        // The enum fallbacks alone leave the form clean. The trailing space is trimmed to "x",
        // which differs from the stored text and lets the save run; that save then also replaces 9
        // and 7.
        p.title = u"x "_s; // makes the form saveable
    });
    auto screen = makeScreen();
    EXPECT_EQ(screen->values().textStatus, TextStatus::idee);
    EXPECT_EQ(screen->values().bookFormat, BookFormat::frei);
    ASSERT_TRUE(saveAndWait(*screen));
    EXPECT_EQ(stored().textStatus, static_cast<qint64>(enumIndex(TextStatus::idee)));
    EXPECT_EQ(stored().bookFormat, static_cast<qint64>(enumIndex(BookFormat::frei)));
}

// Every case starts from the title "Alt" and a limit of 12. Dirtiness follows the resulting value,
// not the typing: "024" becomes 24 and differs from 12, while clearing the field and typing 12
// again leaves the form clean. An emptied title is stored as "Unbenannt".
TEST_F(PropsStateTest, EditsTable)
{
    struct Case {
        const char* name;
        const char* field;
        QString typed;
        bool dirty;
        std::function<void(const Project&)> check;
    };
    const std::vector<Case> cases = {
        {"leading zero", "Maximale Seitenzahl", u"024"_s, true,
         [](const Project& p) { EXPECT_EQ(p.maxPages, std::optional<qint64>(24)); }},
        {"cleared page limit", "Maximale Seitenzahl", QString(), true,
         [](const Project& p) { EXPECT_EQ(p.maxPages, std::nullopt); }},
        {"same number typed again", "Maximale Seitenzahl", u"12"_s, false, {}},
        {"emptied title", "Titel", QString(), true,
         [](const Project& p) { EXPECT_EQ(p.title, u"Unbenannt"_s); }},
        {"title typed with spaces", "Titel", u"  Neu  "_s, true,
         [](const Project& p) { EXPECT_EQ(p.title, u"Neu"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWith([](Project& p) {
            p.title = u"Alt"_s;
            p.maxPages = 12;
        });
        auto screen = makeScreen();
        screen->card(u"Umfang"_s)->toggle();
        QCoreApplication::processEvents();
        QLineEdit* edit = field(screen.get(), QString::fromUtf8(c.field));
        ASSERT_TRUE(edit);
        type(edit, c.typed);
        EXPECT_EQ(screen->isDirty(), c.dirty);
        if (c.dirty) {
            ASSERT_TRUE(saveAndWait(*screen));
            c.check(stored());
            // No case edits the voice, so finding it after the save shows that writing the form
            // did not drop it.
            EXPECT_EQ(stored().ttsVoice, std::optional<QString>(u"fable"_s));
        }
        screen.reset();
        await(book->dispose());
        book.reset();
    }
}

TEST_F(PropsStateTest, LockedBookRefusesTheSaveWithAMessage)
{
    // The spaces around the title make the form dirty without typing, so there is something to
    // save when the lock comes.
    openWith([](Project& p) { p.title = u" Alt "_s; });
    auto screen = makeScreen();
    ASSERT_TRUE(screen->isDirty());
    // Locks after the form is built, which covers a book that becomes read-only while its
    // properties are open.
    lock();
    // openWith() has already written the project, so the test compares against the count at this
    // point and not against zero.
    const int writes = repo.projectWrites.load();
    bool closed = false;
    QObject::connect(screen.get(), &ProjectSettingsScreen::closed, [&] { closed = true; });
    screen->save();
    // Nothing is expected to happen, so there is no condition to wait for; the fixed rounds give a
    // late write or close time to show up.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        drain();
    }
    EXPECT_FALSE(closed);
    EXPECT_EQ(repo.projectWrites.load(), writes);
    EXPECT_EQ(propsStateLastSnack(screen.get()), u"Das Buch ist schreibgeschützt."_s);
    EXPECT_EQ(stored().title, u" Alt "_s);
}

TEST_F(PropsStateTest, ReviewSessionNeverSaves)
{
    openWith([](Project& p) { p.title = u" Alt "_s; });
    UserProfile profile;
    profile.role = UserRole::lektorat;
    // Signs in before makeScreen(), so the role is in place when the form is built. The form is
    // dirty through the untrimmed title, which leaves the role as the reason for the refusal.
    cloud.setSignedIn(AuthUser{u"u1"_s, u"a@b.de"_s}, profile);
    int updates = 0;
    /// Counts the details writes.
    struct CountedWrites : BookOwnWrites {
        CountedWrites(BookEditorProvider& book, int& updates) : BookOwnWrites(book), updates(updates) {}
        // Counts the call and reports success without calling the base class, so a save that got
        // this far would show in the counter and not in the book.
        QFuture<void> updateDetails(const BookDetailsUpdate&) override
        {
            ++updates;
            return QtFuture::makeReadyFuture();
        }
        int& updates;
    };
    ProjectSettingsDeps deps;
    deps.writes = std::make_shared<CountedWrites>(*book, updates);
    auto screen = makeScreen(deps);
    screen->save();
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(propsStateLastSnack(screen.get()).isEmpty());
}

TEST_F(PropsStateTest, TitleFollowsTheTitleField)
{
    openWith([](Project& p) { p.title = QString(); });
    auto screen = makeScreen();
    EXPECT_EQ(screen->titleText(), u"Bucheigenschaften"_s);
    QLineEdit* title = field(screen.get(), u"Titel"_s);
    ASSERT_TRUE(title);
    QTest::keyClicks(title, u"M"_s);
    EXPECT_EQ(screen->titleText(), u"Bucheigenschaften  ·  M"_s);
    // Just the width changes here, so the line break in place of the dot comes from it. The test
    // pins the switch between 599 and 800 but not its exact point.
    screen->resize(599, 1400);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->titleText(), u"Bucheigenschaften\nM"_s);
}

TEST_F(PropsStateTest, IsbnPoolPick)
{
    openWith([](Project& p) {
        p.title = u"Gespeicherter Titel"_s;
        p.isbn = u"978-3-00-000001-5"_s;
    });
    IsbnPoolProvider pool(repo);
    // Finishes the future, then runs five more event passes so that work queued by its completion
    // can run before the next step.
    auto pump = [&](auto future) {
        pumpUntilFinished(future);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return future;
    };
    // An empty pool: the message and no dialog.
    std::vector<QStringList> shown;
    ProjectSettingsDeps deps;
    deps.isbnPool = &pool;
    /// Shows nothing and picks the second entry.
    struct SecondIsbn : StandardBookPropertiesDialogs {
        explicit SecondIsbn(std::vector<QStringList>& shown) : shown(shown) {}
        // Answers index 1 at once, so no dialog opens. That index needs at least two entries; with
        // the empty pool the form must not ask at all.
        QFuture<std::optional<int>> pickIsbn(QWidget*, const QStringList& entries) override
        {
            shown.push_back(entries);
            return QtFuture::makeReadyFuture(std::optional<int>(1));
        }
        std::vector<QStringList>& shown;
    };
    deps.dialogs = std::make_shared<SecondIsbn>(shown);
    auto screen = makeScreen(deps);
    screen->pickIsbnFromPool();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(propsStateLastSnack(screen.get()), u"Keine freie ISBN im Pool."_s);

    // Sets up three numbers: one with a note of spaces, one with a real note and one without. The
    // third is then assigned to another book, which leaves two free.
    pump(pool.addMany({u"978-3-00-000002-2"_s}, u"   "_s));
    pump(pool.addMany({u"978-3-00-000003-9"_s}, u"Reihe A"_s));
    pump(pool.addMany({u"978-3-00-000004-6"_s}));
    IsbnPoolData taken = pool.entries()[2];
    pump(pool.assign(taken, createBook(), u"Anderes"_s));
    ASSERT_EQ(pool.free().size(), 2u);

    screen->findChildren<QLineEdit*>().value(0)->setFocus();
    // Relies on the first line edit being the title field. The typed text stays unsaved, so the
    // form's title now differs from the stored one that the pool is expected to record.
    QTest::keyClicks(screen->findChildren<QLineEdit*>().value(0), u" neu"_s); // edited title is not the pool's
    screen->pickIsbnFromPool();
    ASSERT_EQ(shown.size(), 1u);
    // A note of spaces adds no suffix, a real one follows the number after a dot, and the assigned
    // number is not offered.
    EXPECT_EQ(shown[0], (QStringList{u"978-3-00-000002-2"_s, u"978-3-00-000003-9  ·  Reihe A"_s}));
    EXPECT_EQ(screen->values().isbn, u"978-3-00-000003-9"_s);
    // The assignment in the pool completes asynchronously, so this waits for the free count to
    // drop from 2 to 1.
    for (int i = 0; i < 200 && pool.free().size() != 1u; ++i) {
        QCoreApplication::processEvents();
        drain();
    }
    ASSERT_EQ(pool.free().size(), 1u);
    const auto assigned = std::find_if(pool.entries().begin(), pool.entries().end(),
                                       [](const IsbnPoolData& e) { return e.isbn == u"978-3-00-000003-9"_s; });
    ASSERT_NE(assigned, pool.entries().end());
    EXPECT_EQ(assigned->assignedProjectId, std::optional<QString>(book->project().id));
    EXPECT_EQ(assigned->assignedTitle, u"Gespeicherter Titel"_s);
    // Closing without saving keeps the book's own number.
    screen.reset();
    EXPECT_EQ(stored().isbn, u"978-3-00-000001-5"_s);
    // The form was given a pointer to the pool, so the pool is disposed of after the form is gone.
    pool.dispose();
}

TEST_F(PropsStateTest, PublishDateRangeAndInitialDate)
{
    openWith({});
    struct Asked {
        QDate initial, first, last;
    };
    std::vector<Asked> asked;
    std::optional<QDate> answer;
    ProjectSettingsDeps deps;
    /// Records what was asked and answers `answer`.
    struct ScriptedDate : StandardBookPropertiesDialogs {
        ScriptedDate(std::vector<Asked>& asked, std::optional<QDate>& answer) : asked(asked), answer(answer) {}
        QFuture<std::optional<QDate>> pickDate(QWidget*, QDate initial, QDate first, QDate last) override
        {
            asked.push_back({initial, first, last});
            return QtFuture::makeReadyFuture(answer);
        }
        std::vector<Asked>& asked;
        // Held by reference, so the test can change the reply between prompts: empty stands for a
        // cancelled dialog, a date for a pick.
        std::optional<QDate>& answer;
    };
    deps.dialogs = std::make_shared<ScriptedDate>(asked, answer);
    auto screen = makeScreen(deps);
    screen->pickPublishDate();
    ASSERT_EQ(asked.size(), 1u);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(asked[0].initial, today);
    EXPECT_EQ(asked[0].first, QDate(1990, 1, 1));
    // Just the year of today counts, so the limit is the same on the first and the last day of a
    // year.
    EXPECT_EQ(asked[0].last, QDate(today.year() + 20, 1, 1));
    EXPECT_FALSE(screen->values().publishedAt); // cancelled
    answer = QDate(2024, 3, 5);
    screen->pickPublishDate();
    ASSERT_TRUE(screen->values().publishedAt);
    // The picked day is kept as local midnight.
    EXPECT_EQ(screen->values().publishedAt->toQDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // Asks once more to see that the prompt now starts at the picked date instead of today.
    screen->pickPublishDate();
    EXPECT_EQ(asked.back().initial, QDate(2024, 3, 5));
    EXPECT_TRUE(screen->isDirty());
    // The range of 2026 as a plain rule.
    EXPECT_EQ(bookprops::publishDateRange(QDate(2026, 7, 1)).second, QDate(2046, 1, 1));
}

TEST_F(PropsStateTest, SummaryRetryRunsAgainWithTheThenCurrentStory)
{
    openWith([](Project& p) {
        p.sourceStory = u"Es war einmal."_s;
        p.language = u"en"_s;
    });
    std::vector<std::pair<BookLanguage, QString>> calls;
    bool fail = true;
    ProjectSettingsDeps deps;
    auto host = std::make_shared<FakeBookPropertiesHost>();
    deps.host = host;
    // Reads the fail flag at call time, so the test can let the first run fail and the retry
    // succeed with the same host.
    host->summary = [&](BookLanguage lang, const QString& story, const QString&) -> QFuture<QString> {
        calls.emplace_back(lang, story);
        if (fail)
            return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(UserError(QStringLiteral("KI weg"))));
        return QtFuture::makeReadyFuture(u"  A blurb.  "_s);
    };
    auto screen = makeScreen(deps);
    screen->generateSummary();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isSummaryBusy());
    EXPECT_EQ(screen->values().summary, QString());
    const SnackBarView* error = nullptr;
    for (const SnackBarView* v : screen->findChildren<SnackBarView*>())
        error = v;
    // The retry is reached through the action button of the error message, so a bar without one
    // ends the test here.
    ASSERT_TRUE(error && error->actionButton());
    fail = false;
    error->actionButton()->click();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].first, BookLanguage::en);
    // The host answered with spaces around the text, and the form keeps it trimmed.
    EXPECT_EQ(screen->values().summary, u"A blurb."_s);
    EXPECT_TRUE(screen->isDirty());
}

// With unsaved changes the form must save and close before the assistant opens. Without them the
// assistant opens over the form, which stays and picks up the new story once the assistant is
// done.
TEST_F(PropsStateTest, StoryAssistantSavesFirstAndOpensFromTheEditor)
{
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "with changes" : "without changes");
        openWith([](Project& p) { p.sourceStory = u"Alt."_s; });
        std::vector<QString> order;
        QPromise<void> assistant;
        ProjectSettingsDeps deps;
        auto host = std::make_shared<FakeBookPropertiesHost>();
        deps.host = host;
        host->storyAssistant = [&] {
            order.push_back(u"open"_s);
            // Started but not finished, the promise keeps the assistant running until the test
            // calls finish().
            assistant.start();
            return assistant.future();
        };
        auto screen = makeScreen(deps);
        QObject::connect(screen.get(), &ProjectSettingsScreen::closed, [&] { order.push_back(u"closed"_s); });
        if (pending)
            QTest::keyClicks(field(screen.get(), u"Titel"_s), u"!"_s);
        screen->openStoryAssistant();
        // With changes the loop waits for both "closed" and "open"; without them "open" is the one
        // entry to come.
        const std::size_t expected = pending ? 2 : 1;
        for (int i = 0; i < 200 && order.size() < expected; ++i) {
            QCoreApplication::processEvents();
            drain();
        }
        if (pending) {
            EXPECT_EQ(order, (std::vector<QString>{u"closed"_s, u"open"_s}));
        } else {
            EXPECT_EQ(order, std::vector<QString>{u"open"_s});
            // Stores a new story through the open book while the assistant is still running. The
            // lambda is called on the spot to build an update that sets just this field.
            await(book->details().updateBookDetails([] {
                BookDetailsUpdate u;
                u.sourceStory = u"Vom Assistenten."_s;
                return u;
            }()));
            // Finishing the promise ends the assistant; the event passes after it let the form
            // take over the story from the book.
            assistant.finish();
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(screen->values().sourceStory, u"Vom Assistenten."_s);
        }
        // The other branch has already finished its promise, so each pass finishes it once, before
        // the form is destroyed.
        if (pending)
            assistant.finish();
        screen.reset();
        await(book->dispose());
        book.reset();
    }
}
