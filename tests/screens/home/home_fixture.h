/*
 * Gives the tests a running home shelf whose time, dialogs and failures they control, while books
 * are stored and read by a real repository. A test first adds books and sets answers, flags or
 * roles, then calls `start()`, which loads the list before it builds the screen on it. Actions on
 * the screen reach the scripted dialogs, which answer from the fixture's fields and note each
 * question there for the test to check. Opened pages and wizard requests arrive through the
 * screen's signals and are collected as well. Teardown runs the other way round: screen, list
 * holder, then pending background work.
 */
#pragma once

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/cloud_provider.h"
#include "providers/project_list_provider.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/home/home_screen.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <stdexcept>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

/// The real repository whose list load can be made to fail.
/// A host that offers none of the shelf's further screens; a test offers one
/// by overriding `offers` and that screen's opener.
class NoHomeHost : public HomeHost {
public:
    bool offers(Screen) const override { return false; }
    void showSettings(QWidget*) override {}
    void showAccountStatus(QWidget*) override {}
    void showFeedback(QWidget*) override {}
    void switchRole(QWidget*) override {}
    void reorderPrintedBook(QWidget*, BookEditorProvider&, qint64, const QString&) override {}
};

// The failure switches are checked before the real call, so a refused load or deletion leaves the
// database as it was.
class HomeRepository : public DriftProjectRepository {
public:
    using DriftProjectRepository::DriftProjectRepository;
    std::vector<ProjectSummary> loadProjectSummaries() override
    {
        if (failLoads)
            throw UserError(QStringLiteral("Datenbank kaputt"));
        return DriftProjectRepository::loadProjectSummaries();
    }
    void deleteProject(const QString& id) override
    {
        // Unset, this is a null string, which equals only an empty id, so no stored book's
        // deletion fails by default.
        if (failDeleteOf == id)
            throw UserError(QStringLiteral("Platte voll"));
        DriftProjectRepository::deleteProject(id);
    }
    std::optional<QString> resolveImage(const QString& bookId, const std::optional<QString>& fileName) override
    {
        // Counts calls, not distinct files, so resolving the same cover twice shows up as 2.
        ++resolveCalls;
        // `qApp` lives on the UI thread. The flag is only ever set, so one call from there is
        // remembered until the test ends.
        if (QThread::currentThread() == qApp->thread())
            resolvedOnUi = true;
        return DriftProjectRepository::resolveImage(bookId, fileName);
    }
    // Atomic because the test writes or reads them on the UI thread while the repository may run
    // on a worker.
    std::atomic<bool> failLoads{false};
    std::atomic<int> resolveCalls{0};
    std::atomic<bool> resolvedOnUi{false};
    /// Written before the run starts, read on the worker.
    QString failDeleteOf;
};

/// The shelf over a real repository on an in-memory database, a hand-driven
/// clock, a layout store in a temporary folder and scripted dialogs.
class HomeFixture : public ::testing::Test {
protected:
    HomeFixture()
        : db(AppDatabase::inMemory())
        , repo(*db, temp.filePath(QStringLiteral("images")))
        , prefs(timers)
    {
        // Load before setting the flag, so that the flag lands in the temporary folder's store.
        prefs.load(temp.path());
        // A first start would open the welcome guide; tests that want it ask for it.
        prefs.setFlag(QStringLiteral("seen.welcome"), true);
    }

    ~HomeFixture() override
    {
        // The screen holds plain pointers to the list holder and the other members, so it has to
        // go first.
        home.reset();
        if (projects)
            projects->dispose();
        // Background jobs may still use `repo` and `db`. Members are destroyed only after this
        // body, so waiting here lets such work end while both exist.
        pumpUntilFinished(executor.run([] {}));
        QThreadPool::globalInstance()->waitForDone();
        // Objects given to `deleteLater()` would otherwise wait for an event loop that no longer
        // runs; this deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Polls the event loop until `done` holds (bounded, so a fault fails instead of hanging).
    template <class P>
    static bool waitUntil(P done)
    {
        // `done` may run twice in a round, so it must have no side effects. The sleep lets workers
        // proceed; 10000 rounds of at least 1 ms mean roughly ten seconds or more before giving
        // up.
        for (int i = 0; i < 10000 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!done())
                QThread::msleep(1);
        }
        // Asked once more, so a condition met in the very last round still counts.
        return done();
    }

    // Writes straight to the repository and past the list holder, so a screen already started
    // shows the book only after `reload()`. With `scenes` = 2 the drafts read "Text 0" and "Text
    // 1".
    Project addBook(const QString& title, const QString& status = QStringLiteral("draft"), bool locked = false,
                    int scenes = 0)
    {
        NewProject args;
        args.title = title;
        for (int i = 0; i < scenes; ++i)
            args.drafts.push_back({QString(), QStringLiteral("Text %1").arg(i), {}});
        Project book = repo.createProject(args);
        // A second write is needed only when the book differs from an unlocked draft.
        if (status != QLatin1String("draft") || locked) {
            book.status = status;
            book.locked = locked;
            book = repo.updateProject(book);
        }
        return book;
    }

    /// The dialogs answering at once from the fixture's scripted answers,
    /// counting what was asked.
    class ScriptedDialogs : public HomeDialogs {
    public:
        explicit ScriptedDialogs(HomeFixture& fixture) : f(fixture) {}
        QFuture<bool> confirm(QWidget*, const QString& message, const QString& title, const ConfirmOptions&) override
        {
            f.confirmTitles << title;
            f.confirmMessages << message;
            // The future is finished before it is returned, so no test has to wait for a dialog.
            return QtFuture::makeReadyFuture(f.confirmAnswer);
        }
        // The picked file holds fileBytes: it is written under the picked name's
        // file name into the test folder, and that path is the answer.
        QFuture<std::optional<QString>> pickArchive(QWidget*) override
        {
            ++f.pickCalls;
            std::optional<QString> picked = f.pickAnswer;
            // Without a value nothing was picked, and an empty path is passed on as it is; neither
            // writes a file. "/tmp/x.zip" becomes "x.zip" inside the test folder.
            if (picked && !picked->isEmpty()) {
                picked = f.temp.filePath(QFileInfo(*picked).fileName());
                QFile file(*picked);
                if (file.open(QIODevice::WriteOnly))
                    file.write(f.fileBytes);
            }
            return QtFuture::makeReadyFuture(picked);
        }
        QFuture<std::optional<QString>> newBookSheet(QWidget*) override
        {
            ++f.sheetCalls;
            return QtFuture::makeReadyFuture(f.sheetAnswer);
        }
        QFuture<std::optional<QString>> blankTitle(QWidget*) override
        {
            ++f.blankCalls;
            return QtFuture::makeReadyFuture(f.blankAnswer);
        }
        QFuture<std::optional<int>> demoChooser(QWidget*, const QList<DemoChoice>& demos) override
        {
            ++f.demoCalls;
            f.demoChoices = demos;
            return QtFuture::makeReadyFuture(f.demoAnswer);
        }
        QFuture<WelcomeAction> welcome(QWidget*, bool showActions) override
        {
            f.welcomeCalls << showActions;
            return QtFuture::makeReadyFuture(f.welcomeAnswer);
        }
        void whatsNew(QWidget*, const QString& since) override { f.whatsNewCalls << since; }
        QFuture<std::optional<QString>> renameTitle(QWidget*, const QString& current) override
        {
            f.renameAsked << current;
            return QtFuture::makeReadyFuture(f.renameAnswer);
        }

    protected:
        HomeFixture& f;
    };

    /// Fills further holders and hooks into the screen's deps before `start` makes it.
    std::function<void(HomeDeps&)> extraDeps;

    /// Starts the list holder and the screen, shown at `width` × `height`.
    void start(int width = 1100, int height = 800)
    {
        // A load that fails ends the wait too, which lets a test start on the error panel.
        projects = std::make_unique<ProjectListProvider>(repo, timers);
        ASSERT_TRUE(waitUntil([&] { return !projects->loading(); }));
        HomeDeps deps;
        deps.projects = projects.get();
        deps.prefs = &prefs;
        deps.cloud = &cloud;
        deps.repository = &repo;
        deps.executor = &executor;
        deps.timers = &timers;
        deps.storyTools = storyTools;
        deps.storyAnalysis = storyAnalysis;
        deps.aiUsage = aiUsage;
        // Runs last, so a test can replace what was filled in above as well as add to it.
        if (extraDeps)
            extraDeps(deps);
        home = std::make_unique<HomeScreen>(deps, std::make_unique<ScriptedDialogs>(*this));
        QObject::connect(home.get(), &HomeScreen::pageOpened, [this](BookEditorScreen* page) { pages.push_back(page); });
        QObject::connect(home.get(), &HomeScreen::wizardRequested,
                         [this](const std::optional<QString>& id) { wizardCalls.push_back(id); });
        home->resize(width, height);
        home->show();
        // Delivers the pending show, resize and layout events, so tests can read sizes right away.
        QCoreApplication::processEvents();
    }

    /// Reloads the list and waits until the screen shows it.
    void reload()
    {
        pumpUntilFinished(projects->refresh());
        QCoreApplication::processEvents();
    }

    QString snackText() const
    {
        // An empty result means that no message is showing, which lets tests wait for one by
        // polling for text.
        SnackHost* host = SnackHost::of(home.get());
        return host && host->current() ? host->current()->message() : QString();
    }

    QString layoutFile() const
    {
        QFile file(prefs.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    // Without a `sessionRole` the session role is cleared and only the profile's role is set.
    void signInAs(UserRole profileRole, std::optional<UserRole> sessionRole = std::nullopt)
    {
        UserProfile profile;
        profile.role = profileRole;
        cloud.setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("a@b.de")}, profile);
        cloud.setSessionRole(sessionRole);
    }

    // The declaration order matters: `repo` needs `temp` and `db`, and `prefs` needs `timers`.
    // Destruction runs in reverse, so these outlive their users.
    TestTempDir temp;
    ManualTimerSource timers;
    std::unique_ptr<AppDatabase> db;
    RepositoryExecutor executor;
    HomeRepository repo;
    LayoutPrefs prefs;
    CloudProvider cloud;
    std::unique_ptr<ProjectListProvider> projects;
    std::unique_ptr<HomeScreen> home;
    // Null unless a test sets them before `start()`, so by default the screen runs without AI
    // services.
    StoryToolsService* storyTools = nullptr;
    StoryAnalysisService* storyAnalysis = nullptr;
    AiUsageProvider* aiUsage = nullptr;

    // Scripted answers and what was asked.
    bool confirmAnswer = true;
    QStringList confirmTitles;
    QStringList confirmMessages;
    std::optional<QString> pickAnswer;
    QByteArray fileBytes;
    int pickCalls = 0;
    std::optional<QString> sheetAnswer;
    int sheetCalls = 0;
    std::optional<QString> blankAnswer;
    int blankCalls = 0;
    std::optional<int> demoAnswer;
    QList<DemoChoice> demoChoices;
    int demoCalls = 0;
    WelcomeAction welcomeAnswer = WelcomeAction::none;
    QList<bool> welcomeCalls;
    QStringList whatsNewCalls;
    QStringList renameAsked;
    std::optional<QString> renameAnswer;
    // An entry without a value is a request that names no book.
    std::vector<std::optional<QString>> wizardCalls;
    // Guarded pointers: a page that was closed and deleted reads as null instead of dangling.
    std::vector<QPointer<BookEditorScreen>> pages;
};
