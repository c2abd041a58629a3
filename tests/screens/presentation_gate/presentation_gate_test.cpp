/*
 * Checks what a user sees between sign-in and the shelf: the splash, the role chooser, or the home
 * widget at once. The fixture wires a real gate to in-memory databases and to fake sign-in and
 * profile services, while the nested host and shell log to the fixture instead of opening a
 * cinema, a book dialog or the admin console. A test prepares settings and books, calls start()
 * and then signIn(), and reads the gate, the session role and those logs. The play dialog and the
 * cover thumbnail are also tested without the gate.
 */
#include "screens/presentation_gate/presentation_gate.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/cloud_fakes.h"
#include "providers/cloud_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/cinema/cinema_screen.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/event_wait.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"

#include <QCheckBox>
#include <QDir>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

/// The gate over a real repository and settings store on in-memory
/// databases, a window that hosts it, and scripted cinema and book choice.
class PresentationGateTest : public ::testing::Test {
protected:
    /// Logs the books the cinema shows and closes it at once; the admin
    /// console is offered while a test sets `openAdmin`.
    class GateHost final : public PresentationGateHost {
    public:
        // The log lives in the fixture, not here, because env() makes a new host on each call.
        explicit GateHost(PresentationGateTest& test) : m_test(test) {}
        void openCinema(QWidget*, BookEditorProvider& book, const CinemaScreenOptions& options,
                        std::function<void()> closed) override
        {
            // The shared pointer keeps the book readable after the gate lets go of it, so a test
            // can ask whether it was disposed. closed() runs before this call returns, as if the
            // cinema had been left immediately.
            m_test.cinemaBooks << book.project().id;
            m_test.cinemaOptions.push_back(options);
            m_test.shownBook = book.shared_from_this();
            closed();
        }
        // An empty function converts to false, so without a test's `openAdmin` no console is
        // offered.
        bool offersAdminConsole() const override { return bool(m_test.openAdmin); }
        void openAdminConsole(QWidget* context, std::function<void()> closed) override
        {
            // The callback is passed on, which leaves it to the test whether the console closes at
            // once or later.
            m_test.openAdmin(context, std::move(closed));
        }

    private:
        PresentationGateTest& m_test;
    };

    /// Logs the books offered and answers `pickAnswer`; counts the quits.
    class GateShell final : public PresentationGateShell {
    public:
        explicit GateShell(PresentationGateTest& test) : m_test(test) {}
        QFuture<std::optional<PlaySelection>> pickBook(QWidget*, const std::vector<ProjectSummary>& books) override
        {
            // Cleared first, so the list holds only the books of the latest call. The future is
            // already finished, and an empty `pickAnswer` stands for a cancelled dialog.
            m_test.offeredBooks.clear();
            for (const ProjectSummary& s : books)
                m_test.offeredBooks << s.project.title;
            return QtFuture::makeReadyFuture(m_test.pickAnswer);
        }
        void quitApp() override { ++m_test.quits; }

    private:
        PresentationGateTest& m_test;
    };

    // Members are built in declaration order, not in the order of this list. `temp`, `timers` and
    // `settingsDb` are declared ahead of the members that use them here; moving them down would
    // hand out objects that don't exist yet.
    PresentationGateTest()
        : db(AppDatabase::inMemory())
        , repo(*db, temp.filePath(QStringLiteral("images")))
        , settingsService(*settingsDb, secure)
        , settings(settingsService)
        , prefs(timers)
    {
        prefs.load(QString());
        settings.init();
        CloudProvider::Setup setup;
        setup.auth = &auth;
        setup.profile = &profiles;
        setup.timers = &timers;
        cloudHolder = std::make_unique<CloudProvider>(setup);
    }

    // Takes things down from the user interface to the data. The gate is also a child of the
    // window, so it must go first; otherwise the window would delete it and the unique pointer
    // would delete it again.
    ~PresentationGateTest() override
    {
        gate.reset();
        window.reset();
        cloudHolder.reset();
        // Null in a test that never calls start().
        if (projects)
            projects->dispose();
        // Background work has to end before the databases and the repository are destroyed: first
        // the executor is waited for through an empty job, then the global thread pool.
        pumpUntilFinished(executor.run([] {}));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs several rounds because handling one event can queue another, then delivers deferred
    // deletions explicitly. It doesn't wait for background threads; tests that depend on those use
    // spinEventsUntil() with a condition.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The status is set by a second write after creation. With `scenes` at 2 the book gets the
    // drafts "Text 0" and "Text 1". Tests that need a book in the project list add it before
    // start().
    Project addBook(const QString& title, const QString& status, int scenes = 0)
    {
        NewProject args;
        args.title = title;
        for (int i = 0; i < scenes; ++i)
            args.drafts.push_back({QString(), QStringLiteral("Text %1").arg(i), {}});
        Project book = repo.createProject(args);
        book.status = status;
        return repo.updateProject(book);
    }

    PresentationGateEnv env()
    {
        PresentationGateEnv e;
        e.cloud = cloudHolder.get();
        e.settings = &settings;
        e.prefs = &prefs;
        // Null until start() has created the list, so env() is meant to be called after that
        // point.
        e.projects = projects.get();
        e.repository = &repo;
        e.executor = &executor;
        e.timers = &timers;
        e.host = std::make_shared<GateHost>(*this);
        e.shell = std::make_shared<GateShell>(*this);
        return e;
    }

    // Loads the project list before the gate exists, so no test begins with a half-loaded list. A
    // failed ASSERT leaves only this function, not the calling test.
    void start()
    {
        projects = std::make_unique<ProjectListProvider>(repo, timers);
        ASSERT_TRUE(spinEventsUntil([&] { return !projects->loading(); }));
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        home = new QLabel(QStringLiteral("Regal"));
        gate = std::make_unique<PresentationGate>(home, env(), window.get());
        layout->addWidget(gate.get());
        window->show();
        settle();
    }

    /// The backend reports a sign-in; the holder loads the profile with that role.
    void signIn(UserRole profileRole)
    {
        UserProfile profile;
        profile.role = profileRole;
        // The answer must be in place before the announcement, which sets off the profile load.
        profiles.answer = profile;
        auth.announce(AuthUser{QStringLiteral("u1"), QStringLiteral("a@b.de")});
        settle();
    }

    /// A signed-in start with a profile of `profileRole`, whose chooser is
    /// then answered with the administrator's card.
    void chooseTheAdminCardAs(UserRole profileRole)
    {
        // Without this mark it would count as a first sign-in, which can settle the role with no
        // chooser to answer.
        settings.markSignedIn();
        start();
        signIn(profileRole);
        ASSERT_TRUE(gate->chooser());
        gate->chooser()->select(UserRole::admin);
        settle();
    }

    // Role names in the order offered. The result is also empty when there is no chooser, so
    // callers check chooser() first.
    QStringList roleTitles() const
    {
        QStringList out;
        if (!gate->chooser())
            return out;
        for (UserRole role : gate->chooser()->offeredRoles())
            out << wireName(role);
        return out;
    }

    QString snackText() const
    {
        SnackHost* host = SnackHost::of(window.get());
        return host && host->current() ? host->current()->message() : QString();
    }

    TestTempDir temp;
    ManualTimerSource timers;
    std::unique_ptr<AppDatabase> db;
    RepositoryExecutor executor;
    DriftProjectRepository repo;
    // Initialised here rather than in the constructor's list; it must stay above
    // `settingsService`, which is built from it.
    std::unique_ptr<AppDatabase> settingsDb = AppDatabase::inMemory();
    InMemorySecureStore secure;
    SettingsService settingsService;
    SettingsProvider settings;
    LayoutPrefs prefs;
    FakeCloudAuth auth;
    FakeCloudProfiles profiles;
    std::unique_ptr<CloudProvider> cloudHolder;
    CloudProvider& cloud() { return *cloudHolder; }
    std::unique_ptr<ProjectListProvider> projects;
    std::unique_ptr<QWidget> window;
    QWidget* home = nullptr;
    std::unique_ptr<PresentationGate> gate;

    int quits = 0;
    QStringList cinemaBooks;
    std::vector<CinemaScreenOptions> cinemaOptions;
    BookEditorProvider::Ptr shownBook;
    QStringList offeredBooks;
    // Empty means the user cancelled the book choice.
    std::optional<PlaySelection> pickAnswer;
    // Setting this makes the host offer the console; the second argument is the callback to run
    // when it closes.
    std::function<void(QWidget*, std::function<void()>)> openAdmin;
};

// One row of the sign-in table: the profile's role, three settings, and the roles expected on the
// chooser in their order.
struct GateCase {
    const char* name;
    UserRole profileRole;
    bool signedInBefore;
    bool chooserAtStart;
    bool useLektorat;
    /// Empty: no chooser; the role is settled at once.
    QStringList offered;
};

TEST_F(PresentationGateTest, SignInSettlesTheRoleOrAsksByTheProfileRole)
{
    // The author rows change one setting at a time: "author again" gets three roles, turning
    // proofreading off drops "lektorat", and turning the chooser off or signing in for the first
    // time gives no chooser.
    const std::vector<GateCase> cases = {
        {"first sign-in as author", UserRole::autor, false, true, true, {}},
        {"author again", UserRole::autor, true, true, true, {"autor", "lektorat", "kinomodus"}},
        {"author, proofreading off", UserRole::autor, true, true, false, {"autor", "kinomodus"}},
        {"author, chooser off", UserRole::autor, true, false, true, {}},
        {"cinema profile", UserRole::kinomodus, true, true, true, {}},
        {"read-only profile", UserRole::nurLesen, true, true, true, {}},
        {"admin", UserRole::admin, true, true, true, {"admin", "autor", "lektorat", "kinomodus"}},
        {"proofreader, proofreading off", UserRole::lektorat, true, true, false, {}},
    };
    start();
    // start() is needed for the window and the project list, but its gate uses the shared
    // settings. Each case builds its own gate on its own settings instead.
    gate.reset();
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings per case.
        auto caseDb = AppDatabase::inMemory();
        SettingsService service(*caseDb, secure);
        SettingsProvider caseSettings(service);
        caseSettings.init();
        if (c.signedInBefore)
            caseSettings.markSignedIn();
        caseSettings.setRoleChooserAtStart(c.chooserAtStart);
        caseSettings.setUseLektorat(c.useLektorat);
        // Ends the previous case's session, so the new gate starts signed out and shows the home
        // widget.
        auth.announce(std::nullopt);
        PresentationGateEnv e = env();
        e.settings = &caseSettings;
        home = new QLabel(QStringLiteral("Regal"));
        gate = std::make_unique<PresentationGate>(home, e, window.get());
        window->layout()->addWidget(gate.get());
        settle();
        EXPECT_TRUE(gate->showsHome());

        signIn(c.profileRole);
        // The proofreader row expects a chooser with no roles on it, which an empty list alone
        // can't express, hence the extra role test.
        const bool asks = !c.offered.isEmpty() || c.profileRole == UserRole::lektorat;
        if (asks) {
            ASSERT_TRUE(gate->chooser());
            EXPECT_EQ(roleTitles(), c.offered);
            EXPECT_FALSE(gate->showsHome());
            EXPECT_FALSE(gate->isReady());
        } else {
            EXPECT_FALSE(gate->chooser());
            EXPECT_EQ(cloud().sessionRole(), c.profileRole);
            EXPECT_TRUE(gate->isReady());
            EXPECT_TRUE(gate->showsHome());
        }
        // Holds for the first sign-in row too, where the mark was not set beforehand: signing in
        // must leave it behind.
        EXPECT_TRUE(caseSettings.signedInBefore());
        if (gate->chooser())
            gate->chooser()->close();
        // The gate points at `caseSettings`, which ends with this loop round, so the gate has to
        // go before it.
        gate.reset();
        settle();
    }
}

TEST_F(PresentationGateTest, ARoleCardSettlesTheSessionAndShowsTheShelf)
{
    settings.markSignedIn();
    start();
    signIn(UserRole::admin);
    ASSERT_TRUE(gate->chooser());
    EXPECT_FALSE(gate->showsHome());
    // Cards are found by object name, "role_" plus the role's wire name. A real mouse click tests
    // the path from the card to the gate, which calling select() would skip.
    auto* card = gate->chooser()->findChild<QWidget*>(QStringLiteral("role_autor"));
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    settle();
    EXPECT_FALSE(gate->chooser());
    // The session takes the chosen role, although the profile says admin.
    EXPECT_EQ(cloud().sessionRole(), UserRole::autor);
    EXPECT_TRUE(gate->isReady());
    EXPECT_TRUE(gate->showsHome());

    // Signing out clears the ready flag; the next sign-in decides again.
    auth.announce(std::nullopt);
    settle();
    EXPECT_FALSE(gate->isReady());
    EXPECT_TRUE(gate->showsHome());
    signIn(UserRole::autor);
    EXPECT_TRUE(gate->chooser());
}

TEST_F(PresentationGateTest, TheRoleWaitsForTheProfileBehindTheSplash)
{
    settings.markSignedIn();
    start();
    // The profile request stays unanswered, which freezes the gate between sign-in and decision:
    // neither the home widget nor the chooser may show.
    profiles.hold = true;
    auth.announce(AuthUser{QStringLiteral("u1"), QStringLiteral("a@b.de")});
    settle();
    EXPECT_FALSE(gate->showsHome());
    EXPECT_FALSE(gate->chooser());
    ASSERT_FALSE(profiles.held.isEmpty());
    UserProfile presenter;
    presenter.role = UserRole::kinomodus;
    // Answers the newest held request, as more than one may be waiting. With a single one the
    // index is 1 - 1 = 0.
    profiles.settle(int(profiles.held.size()) - 1, presenter);
    ASSERT_TRUE(spinEventsUntil([&] { return gate->isReady(); }));
    EXPECT_EQ(cloud().sessionRole(), UserRole::kinomodus);
    EXPECT_FALSE(gate->chooser());
    EXPECT_TRUE(gate->showsHome());
}

TEST_F(PresentationGateTest, BackOnTheChooserAfterSignInAsksToLeaveTheApp)
{
    settings.markSignedIn();
    start();
    signIn(UserRole::autor);
    ASSERT_TRUE(gate->chooser());
    QTest::keyClick(gate->chooser(), Qt::Key_Escape);
    // The shell only counts the request, so the chooser must still be there afterwards, as it
    // would be if the user decided to stay.
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(gate->chooser());
    EXPECT_FALSE(gate->chooser()->findChild<QWidget*>(QStringLiteral("gateClose")));

    // Opened from the shelf, the chooser has a close button and back closes it.
    PresentationGateScreen* fromShelf = openRoleChooser(home, env());
    // Becomes null when the widget is deleted, which is how the test sees that Escape closed it.
    // The quit count staying at 1 shows that this way doesn't ask to leave.
    QPointer<PresentationGateScreen> watch(fromShelf);
    EXPECT_TRUE(fromShelf->findChild<QWidget*>(QStringLiteral("gateClose")));
    QTest::keyClick(fromShelf, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(watch);
    EXPECT_EQ(quits, 1);
}

TEST_F(PresentationGateTest, SignOutFromTheChooserKeepsTheSplashUntilTheSessionEnds)
{
    settings.markSignedIn();
    start();
    signIn(UserRole::autor);
    ASSERT_TRUE(gate->chooser());
    gate->chooser()->findChild<QPushButton*>(QStringLiteral("gateSignOut"))->click();
    settle();
    EXPECT_FALSE(gate->chooser());
    // The chooser is already gone while the session may still be ending, so the end is awaited
    // before the home widget is expected.
    ASSERT_TRUE(spinEventsUntil([&] { return !cloud().isSignedIn(); }));
    EXPECT_EQ(auth.signOuts, 1);
    settle();
    EXPECT_FALSE(gate->isReady());
    EXPECT_TRUE(gate->showsHome());
}

TEST_F(PresentationGateTest, CinemaRoleOffersPresentableBooksAndPlaysTheChosenOne)
{
    settings.markSignedIn();
    // Three books, of which the draft must be filtered out, leaving two to offer.
    addBook(QStringLiteral("Entwurf"), QStringLiteral("draft"));
    const Project ready = addBook(QStringLiteral("Fertig"), QStringLiteral("done"), 2);
    addBook(QStringLiteral("In Arbeit"), QStringLiteral("inProgress"));
    start();
    signIn(UserRole::autor);
    ASSERT_TRUE(gate->chooser());
    QPointer<PresentationGateScreen> chooser = gate->chooser();

    // The two flags are autoplay and reading aloud; they must arrive unchanged in the cinema
    // options checked below.
    pickAnswer = PlaySelection{ready.id, true, false};
    chooser->select(UserRole::kinomodus);
    // Checked without pumping events: the role is set as soon as the card is chosen, before the
    // book is loaded.
    EXPECT_EQ(cloud().sessionRole(), UserRole::kinomodus);
    ASSERT_TRUE(spinEventsUntil([&] { return !cinemaBooks.isEmpty(); }));
    settle();
    EXPECT_EQ(offeredBooks.size(), 2);
    EXPECT_FALSE(offeredBooks.contains(QStringLiteral("Entwurf")));
    EXPECT_EQ(cinemaBooks, QStringList{ready.id});
    // An ASSERT, because the lines below index the first entry.
    ASSERT_EQ(cinemaOptions.size(), 1u);
    EXPECT_TRUE(cinemaOptions[0].startAtCover);
    EXPECT_TRUE(cinemaOptions[0].forceCountdown);
    EXPECT_TRUE(cinemaOptions[0].autoPlay);
    EXPECT_FALSE(cinemaOptions[0].readAloud);
    // The gate released the book it loaded once the cinema closed; the chooser stays.
    ASSERT_TRUE(shownBook);
    // The fixture's pointer keeps the object alive but not in use, so being disposed must come
    // from the gate's side.
    EXPECT_TRUE(shownBook->isDisposed());
    EXPECT_TRUE(chooser);
    EXPECT_FALSE(gate->isReady());

    // A book that cannot be loaded leaves a message and the chooser.
    pickAnswer = PlaySelection{QStringLiteral("gibt-es-nicht"), false, false};
    chooser->select(UserRole::kinomodus);
    ASSERT_TRUE(spinEventsUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Buch konnte nicht geladen werden: Projekt nicht gefunden: gibt-es-nicht"));
    // The count stays at the one earlier showing, so the failed load never reached the cinema.
    EXPECT_EQ(cinemaBooks.size(), 1);
    EXPECT_TRUE(chooser);

    // Cancelled: nothing opens.
    pickAnswer.reset();
    chooser->select(UserRole::kinomodus);
    settle();
    EXPECT_EQ(cinemaBooks.size(), 1);
}

TEST_F(PresentationGateTest, CinemaRoleWithoutPresentableBooksSaysSo)
{
    settings.markSignedIn();
    addBook(QStringLiteral("Entwurf"), QStringLiteral("draft"));
    start();
    signIn(UserRole::autor);
    ASSERT_TRUE(gate->chooser());
    gate->chooser()->select(UserRole::kinomodus);
    // There is no settle() before these checks: the message must be up when select() returns.
    EXPECT_TRUE(offeredBooks.isEmpty());
    EXPECT_EQ(snackText(), QString::fromUtf8("Keine vorführbaren Bücher (Status „In Arbeit\" oder höher) vorhanden."));
}

// Builds a summary in memory without the repository. The scene count is what the dialog prints as
// pages, so 7 becomes "7 Seiten".
ProjectSummary gateSummary(const QString& id, const QString& title, int scenes = 0)
{
    ProjectSummary s;
    s.project = Project::withDefaults();
    s.project.id = id;
    s.project.title = title;
    s.project.status = QStringLiteral("done");
    s.sceneCount = scenes;
    return s;
}

TEST_F(PresentationGateTest, PlayDialogSelectsTheRememberedOrTheOnlyBook)
{
    struct Case {
        const char* name;
        std::vector<ProjectSummary> books;
        QString lastBook;
        std::optional<QString> selected;
    };
    // An id that isn't listed selects nothing among two books, but a single listed book is
    // selected even when another id was remembered.
    const std::vector<Case> cases = {
        {"remembered", {gateSummary("a", "A"), gateSummary("b", "B")}, "b", QStringLiteral("b")},
        {"remembered but not listed", {gateSummary("a", "A"), gateSummary("b", "B")}, "x", std::nullopt},
        {"only one listed", {gateSummary("a", "A")}, "x", QStringLiteral("a")},
        {"nothing remembered", {gateSummary("a", "A"), gateSummary("b", "B")}, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the dialog is built, because the selection is checked directly after
        // construction.
        prefs.setString(QStringLiteral("presentGate.lastBook"), c.lastBook);
        PlayBookDialog dialog(c.books, &prefs, nullptr, nullptr);
        EXPECT_EQ(dialog.selectedBookId(), c.selected);
        EXPECT_EQ(dialog.playButton()->isEnabled(), c.selected.has_value());
    }
}

TEST_F(PresentationGateTest, PlayDialogStoresItsChoicesAtOnce)
{
    prefs.setFlag(QStringLiteral("presentGate.readAloud"), true);
    // The blank title must be replaced by "Ohne Titel", and the missing scene count gives "0
    // Seiten". With two books and none remembered, the play button starts disabled.
    PlayBookDialog dialog({gateSummary("a", "  "), gateSummary("b", "Mondreise", 7)}, &prefs, nullptr, nullptr);
    EXPECT_FALSE(dialog.autoPlay());
    EXPECT_TRUE(dialog.readAloud());
    EXPECT_FALSE(dialog.playButton()->isEnabled());
    QStringList titles, pages;
    for (int i = 0; i < dialog.list()->count(); ++i) {
        QWidget* row = dialog.list()->itemWidget(dialog.list()->item(i));
        titles << row->findChild<QLabel*>(QStringLiteral("bookTitle"))->text();
        pages << row->findChild<QLabel*>(QStringLiteral("bookPages"))->text();
    }
    EXPECT_EQ(titles, (QStringList{"Ohne Titel", "Mondreise"}));
    EXPECT_EQ(pages, (QStringList{"0 Seiten", "7 Seiten"}));

    dialog.selectRow(1);
    // Stored by selecting the row alone, before play is pressed.
    EXPECT_EQ(prefs.string(QStringLiteral("presentGate.lastBook")), QStringLiteral("b"));
    EXPECT_TRUE(dialog.playButton()->isEnabled());
    dialog.findChild<QCheckBox*>(QStringLiteral("autoPlay"))->click();
    // Each fallback is the opposite of the expected value, so a choice that was never stored would
    // fail the check.
    EXPECT_TRUE(prefs.flag(QStringLiteral("presentGate.autoPlay"), false));
    dialog.findChild<QCheckBox*>(QStringLiteral("readAloud"))->click();
    EXPECT_FALSE(prefs.flag(QStringLiteral("presentGate.readAloud"), true));
    // Ticking boxes and selecting a row don't make a result; only the play button does.
    EXPECT_FALSE(dialog.selection());
    dialog.playButton()->click();
    EXPECT_EQ(dialog.selection(), (PlaySelection{QStringLiteral("b"), true, false}));
}

TEST_F(PresentationGateTest, CoverThumbShowsTheResolvedCover)
{
    const Project book = addBook(QStringLiteral("Bunt"), QStringLiteral("done"));
    QImage cover(300, 400, QImage::Format_RGB32);
    cover.fill(Qt::red);
    const QString folder = repo.imagesDirectory(book.id);
    // Saving an image doesn't create folders, so the book's image folder has to exist first.
    QDir().mkpath(folder);
    ASSERT_TRUE(cover.save(folder + QStringLiteral("/cover.png")));
    CoverThumb found(book.id, QStringLiteral("cover.png"), &repo, &executor);
    CoverThumb missing(book.id, QStringLiteral("fehlt.png"), &repo, &executor);
    // The missing file never shows an image, so isResolved() is what tells a finished search from
    // one still running.
    ASSERT_TRUE(spinEventsUntil([&] { return found.showsImage() && missing.isResolved(); }));
    EXPECT_FALSE(missing.showsImage());
    // The thumbnail keeps its fixed size whatever the picture measures, here 300 by 400.
    EXPECT_EQ(found.size(), QSize(44, 60));
}

TEST_F(PresentationGateTest, Screenshots)
{
    uicheck::ThemeScope look;
    settings.markSignedIn();
    start();
    // An administrator gets all four role cards in the sign-in table, the fullest chooser to check
    // for layout.
    signIn(UserRole::admin);
    ASSERT_TRUE(gate->chooser());
    saveWidgetShot(*window, "presentation_gate_chooser");
    uicheck::expectUiClean(*window, "presentation_gate_chooser");
    PlayBookDialog dialog({gateSummary("a", "Die Mondreise", 12), gateSummary("b", "Rasko und die Ente", 8)}, &prefs,
                          nullptr, nullptr, window.get());
    // Gives the picture a selected row, and with it an enabled play button.
    dialog.selectRow(0);
    saveWidgetShot(dialog, "presentation_gate_play_dialog");
    uicheck::expectUiClean(dialog, "presentation_gate_play_dialog");
}

} // namespace

TEST_F(PresentationGateTest, TheAdminCardOpensTheConsoleOnlyForAnAdministratorProfile)
{
    int opened = 0;
    // Closes at once, so the gate goes straight on to the shelf with the administrator's role.
    openAdmin = [&opened](QWidget*, std::function<void()> closed) {
        ++opened;
        closed();
    };
    chooseTheAdminCardAs(UserRole::admin);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(cloud().sessionRole(), UserRole::admin);
    EXPECT_TRUE(gate->showsHome());
}

TEST_F(PresentationGateTest, TheChooserStaysUnderTheConsoleUntilItCloses)
{
    std::function<void()> closeConsole;
    // Keeps the callback instead of running it, which holds the console open until the test closes
    // it.
    openAdmin = [&closeConsole](QWidget*, std::function<void()> closed) { closeConsole = std::move(closed); };
    chooseTheAdminCardAs(UserRole::admin);
    // The choice returns while the console is open: the shelf waits for it.
    ASSERT_TRUE(closeConsole);
    EXPECT_FALSE(gate->showsHome());
    // Plays the part of the user closing the console; only then may the shelf appear.
    closeConsole();
    settle();
    EXPECT_TRUE(gate->showsHome());
}

TEST_F(PresentationGateTest, AProfileWithoutTheAdminRoleNeverReachesTheConsole)
{
    int opened = 0;
    openAdmin = [&opened](QWidget*, std::function<void()> closed) {
        ++opened;
        closed();
    };
    // The helper calls select() directly, with no card clicked, and a console is on offer here.
    // The profile's role alone must therefore keep it closed.
    chooseTheAdminCardAs(UserRole::lektorat);
    EXPECT_EQ(opened, 0);
}
