/*
 * Runs the complete start-up on fresh folders with a scripted platform, and follows it from the
 * splash to the running or failed phase. A test first sets the environment and the platform's
 * hooks, then calls start() and processes real events until the feedback badge exists, which
 * serves as the sign that the context is built. Delays and time limits run on a manual clock,
 * while database, network and keychain work runs in real time, so a test has to move both on and
 * the order of the two matters. Two tests without the fixture cover the German locale and the
 * catching of exceptions.
 */
#include "app/app_startup.h"
#include "widgets/snack_bar.h"
#include "app/bilvaro_application.h"
#include "app/main_window.h"
#include "app/root_view.h"
#include "app/window_state_service.h"
#include "app/settings_openers.h"
#include "screens/settings/settings_key_section.h"
#include "screens/settings/settings_screen.h"
#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "services/cloud/feedback_service.h"
#include "services/cloud/managed_ai_service.h"
#include "services/settings/secure_store.h"
#include "support/gated_secure_store.h"
#include "support/loopback_http.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/supabase_auth_service.h"
#include "providers/cloud_provider.h"
#include "support/loopback_backend.h"
#include "services/payment/payment_service.h"
#include "services/sync/backend_client.h"
#include "services/sync/sync_engine.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/test_startup_platform.h"
#include "support/test_gate.h"
#include "utils/app_log.h"
#include "providers/author_list_provider.h"
#include "providers/isbn_pool_provider.h"
#include "providers/settings_provider.h"
#include "services/settings/cached_secure_store.h"
#include "services/settings/settings_service.h"
#include "widgets/ai_availability.h"
#include "widgets/app_wordmark.h"
#include "services/openai/tts_service.h"
#include "services/screenshot/screenshot_controller.h"
#include "widgets/screenshot_host.h"
#include "services/cloud/supabase_admin_service.h"
#include "services/cloud/supabase_feedback_service.h"
#include "services/cloud/supabase_managed_services.h"
#include "services/payment/supabase_payment_service.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QStatusBar>
#include <QTimer>

#include <QDeadlineTimer>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

namespace {

/// Processes events until `done` holds; the bound only stops a hung start.
template <typename Done>
bool waitFor(Done done)
{
    // This is real time, unlike the manual timers the start-up gets, so waiting here never moves a
    // splash or time-out forward.
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is evaluated once more after it has ended the loop. A condition with a side
    // effect must therefore remember its success, or the second call could turn it back to false.
    return done();
}

// Member order matters: `windows` is built from the support folder and the timers, so both stand
// before it. The tests keep AppStartup as a local variable, which is destroyed before the window,
// timers and platform it was given.
class StartupFixture : public ::testing::Test {
protected:
    TestTempDir documents;
    TestTempDir support;
    ManualTimerSource timers;
    MainWindow window;
    WindowStateService windows{support.path(), timers};
    TestStartupPlatform platform;
    // Short names for the platform's own records, not copies, so they show what the start-up has
    // done so far. They must follow `platform`, to which they are bound.
    int& httpClients = platform.httpClients;
    QStringList& errors = platform.errors;
    QList<int>& exitCodes = platform.exitCodes;

    void SetUp() override
    {
        // The environment belongs to the whole process. A failed ASSERT returns before the unset
        // at a test's end, so the next test clears the variables here and does not contact a
        // backend by accident.
        qunsetenv("BILVARO_SUPABASE_URL");
        qunsetenv("BILVARO_SUPABASE_ANON_KEY");
        AppLog::install();
        // Several tests count log lines, so entries of earlier tests must be gone.
        AppLog::clear();
    }

    // The options hold pointers to the fixture's timers and platform. A hook set on `platform`
    // after this call, but before start(), therefore still takes effect.
    StartupOptions options()
    {
        StartupOptions o;
        o.documentsFolder = documents.path();
        o.supportFolder = support.path();
        o.timers = &timers;
        o.platform = &platform;
        return o;
    }
};

} // namespace

TEST_F(StartupFixture, WithoutCloudConfigurationEverythingLocalAndNoNetwork)
{
    AppStartup startup(window, windows, options());
    startup.start();
    // start() returns while the work is still going on; the rest needs the event loop.
    EXPECT_EQ(startup.phase(), AppStartup::Phase::splash);
    ASSERT_TRUE(waitFor([&] { return startup.context().feedbackBadge != nullptr; }));

    // The work is done, but the splash stays until 3500 ms have passed.
    timers.advance(3499);
    EXPECT_EQ(startup.phase(), AppStartup::Phase::splash);
    timers.advance(1);
    // No events are processed in between: the change to running has to happen within the timer's
    // own callback.
    ASSERT_EQ(startup.phase(), AppStartup::Phase::running);

    AppContext& ctx = startup.context();
    EXPECT_EQ(httpClients, 0);
    EXPECT_FALSE(ctx.backendAvailable);
    // Having no configuration is not the same as being offline: offline stands for a configured
    // backend that could not be reached.
    EXPECT_FALSE(ctx.offline);
    EXPECT_FALSE(ctx.cloudConfig.isComplete());
    // The services exist even without a backend, so the pointers are not null; the cast tells
    // which variant was chosen.
    EXPECT_NE(dynamic_cast<UnavailableFeedbackService*>(ctx.feedback.get()), nullptr);
    EXPECT_NE(dynamic_cast<UnavailableManagedAiService*>(ctx.managedAi.get()), nullptr);
    EXPECT_TRUE(QFile::exists(QDir(documents.path()).filePath("nuvik.sqlite")));
    ASSERT_NE(startup.rootView(), nullptr);
    EXPECT_EQ(window.centralWidget(), startup.rootView());
    EXPECT_EQ(window.windowTitle(), "Bilvaro");
    EXPECT_EQ(window.size(), QSize(1200, 800));
    // The screenshot host wraps the whole route stack.
    ASSERT_NE(ctx.screenshots, nullptr);
    auto* shotHost = startup.rootView()->findChild<ScreenshotHost*>();
    ASSERT_NE(shotHost, nullptr);
    EXPECT_EQ(shotHost->child(), startup.rootView()->routes());
    EXPECT_EQ(shotHost->screenName(), "Meine Bücher");
    // Speech synthesis is made once, on first use.
    TtsService* tts = ctx.tts();
    // Either both exist or neither does, so this holds with and without an OpenAI service. The
    // next line asks again and must get the same pointer.
    EXPECT_EQ(tts != nullptr, ctx.openAi != nullptr);
    EXPECT_EQ(ctx.tts(), tts);
    // The managed authors and the ISBN pool are followed once, for the whole run.
    EXPECT_NE(ctx.authorList, nullptr);
    EXPECT_NE(ctx.isbnPool, nullptr);
    // The exchange-rate look-up is there from the start; it makes its client at its first request.
    EXPECT_NE(ctx.fxRates, nullptr);
    // The PDF preview offers its print check only while one is provided.
    EXPECT_NE(ctx.printPreflight, nullptr);
    EXPECT_TRUE(windows.isTracking());
    // A purely local start is no failed connection and must not be logged as one.
    EXPECT_FALSE(AppLog::tail().contains("Supabase-Initialisierung fehlgeschlagen"));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(exitCodes.isEmpty());

    // A palette change reaches the whole interface, the wordmark included.
    auto* wordmark = startup.rootView()->findChild<AppWordmark*>();
    ASSERT_NE(wordmark, nullptr);
    // Read before the change, so that a wordmark which ignores the palette fails the test even if
    // its colour is otherwise valid.
    const QColor before = wordmark->accentColor();
    ctx.theme->setPalette(paletteById(QStringLiteral("forest")));
    QCoreApplication::processEvents();
    EXPECT_NE(wordmark->accentColor(), before);
    EXPECT_EQ(wordmark->accentColor(), qApp->palette().color(QPalette::Highlight));
    // The choice is also stored, not just shown.
    EXPECT_EQ(ctx.settings->getPaletteId(), QStringLiteral("forest"));
}

TEST_F(StartupFixture, BookListShowsTheStoredBooks)
{
    {
        // A book left by an earlier run.
        auto db = AppDatabase::openFile(QDir(documents.path()).filePath("nuvik.sqlite"));
        // The repository and its database end with this block, before the start-up opens the same
        // file.
        DriftProjectRepository repo(*db, support.filePath("images"));
        NewProject book;
        book.title = QStringLiteral("Rasko und die freche Ente");
        repo.createProject(book);
    }
    AppStartup startup(window, windows, options());
    startup.start();
    ASSERT_TRUE(waitFor([&] { return startup.context().feedbackBadge != nullptr; }));
    timers.advance(SplashMinimum::minimumMs);
    ASSERT_NE(startup.rootView(), nullptr);
    // Each round also moves the manual clock by 400 ms, because a list update that waits for a
    // manual timer would never come from real events alone.
    ASSERT_TRUE(waitFor([&] { timers.advance(400); return !startup.rootView()->home()->titles().isEmpty(); }));
    EXPECT_EQ(startup.rootView()->home()->titles(), QStringList{"Rasko und die freche Ente"});
}

// Follows the same steps as the local start, but with both environment variables set, so the casts
// expect the backend classes in place of the unavailable ones.
TEST_F(StartupFixture, CompleteConfigurationStartsTheBackendClientAndTheSyncEngine)
{
    // No stored sign-in: the client is ready at once, nobody is signed in.
    qputenv("BILVARO_SUPABASE_URL", "http://127.0.0.1:9/rest/v1");
    qputenv("BILVARO_SUPABASE_ANON_KEY", "publishable");
    AppStartup startup(window, windows, options());
    startup.start();
    ASSERT_TRUE(waitFor([&] { return startup.context().feedbackBadge != nullptr; }));
    timers.advance(SplashMinimum::minimumMs);
    EXPECT_EQ(startup.phase(), AppStartup::Phase::running);
    AppContext& ctx = startup.context();
    EXPECT_FALSE(ctx.offline);
    EXPECT_TRUE(ctx.backendAvailable);
    ASSERT_NE(ctx.backendClient, nullptr);
    EXPECT_NE(dynamic_cast<SupabaseSyncService*>(ctx.sync.get()), nullptr);
    // The real sync service is in place, yet it offers no sync while nobody is signed in.
    EXPECT_FALSE(ctx.sync->isAvailable());
    // The services without a backend implementation in this build stay stand-bys.
    EXPECT_NE(dynamic_cast<SupabaseAuthService*>(ctx.auth.get()), nullptr);
    EXPECT_NE(dynamic_cast<SupabasePaymentService*>(ctx.payment.get()), nullptr);
    EXPECT_NE(dynamic_cast<SupabaseAdminService*>(ctx.admin.get()), nullptr);
    EXPECT_NE(dynamic_cast<SupabaseFeedbackService*>(ctx.feedback.get()), nullptr);
    EXPECT_NE(dynamic_cast<SupabaseManagedImageService*>(ctx.managedImages.get()), nullptr);
    EXPECT_NE(dynamic_cast<SupabaseManagedAiService*>(ctx.managedAi.get()), nullptr);
    EXPECT_NE(dynamic_cast<SupabaseManagedKeyService*>(ctx.managedKeys.get()), nullptr);
    EXPECT_EQ(AppLog::lines().filter("Supabase-Initialisierung fehlgeschlagen: ").size(), 0);
    qunsetenv("BILVARO_SUPABASE_URL");
    qunsetenv("BILVARO_SUPABASE_ANON_KEY");
}

TEST_F(StartupFixture, ARestoredSignInLoadsItsProfileAndSyncsTwoSecondsAfterStart)
{
    LoopbackBackend backend(QStringLiteral("publishable"));
    const QString userId = backend.addUser(QStringLiteral("ana@example.org"), QStringLiteral("pw"));
    // The role in this row is what later makes the session count as "lektorat".
    backend.putRows(QStringLiteral("user_profiles"), userId,
                    Json::array({Json{{"id", "p1"}, {"user_id", userId.toStdString()}, {"role", "lektorat"}}}));
    const QString refresh = backend.issueRefreshToken(userId);
    qputenv("BILVARO_SUPABASE_URL", backend.baseUrl().toString().toUtf8());
    qputenv("BILVARO_SUPABASE_ANON_KEY", "publishable");
    StartupOptions o = options();
    // Called during the start, so the token is captured by value. It is stored under the client's
    // own key name, where the client looks for a session to restore.
    platform.secureStore = [refresh] {
        auto store = std::make_unique<InMemorySecureStore>();
        store->write(HttpBackendClient::refreshTokenKey(), refresh);
        return store;
    };
    AppStartup startup(window, windows, o);
    startup.start();
    ASSERT_TRUE(waitFor([&] { return startup.context().feedbackBadge != nullptr; }));
    // The holders are built: the restored session's sync follows 2 s later.
    timers.advance(CloudProvider::kStartSyncDelayMs - 1);
    QCoreApplication::processEvents();
    // One millisecond before the delay ends, no lock has been requested; the request for the sync
    // lock marks the beginning of a sync.
    EXPECT_EQ(backend.countRequests("POST", "/rest/v1/rpc/try_acquire_sync_lock"), 0);
    timers.advance(1);
    ASSERT_TRUE(waitFor([&] { return backend.countRequests("POST", "/rest/v1/rpc/try_acquire_sync_lock") == 1; }));
    timers.advance(SplashMinimum::minimumMs);
    ASSERT_EQ(startup.phase(), AppStartup::Phase::running);
    CloudProvider* cloud = startup.context().cloud.get();
    ASSERT_NE(cloud, nullptr);
    ASSERT_TRUE(cloud->user().has_value());
    EXPECT_EQ(cloud->user()->id, userId);
    // The user is known from the restored session, but the profile needs a request of its own and
    // arrives later.
    ASSERT_TRUE(waitFor([&] { return cloud->profile().has_value(); }));
    EXPECT_TRUE(cloud->isLektoratSession());
    EXPECT_TRUE(waitFor([&] { return backend.countRequests("GET", "/auth/v1/health") == 1; }));
    EXPECT_FALSE(cloud->isOffline());
    // The status is read only when the sync has ended, as it is not final before; on failure the
    // sync's error text is printed.
    ASSERT_TRUE(waitFor([&] { return !cloud->isBusy(); }));
    EXPECT_EQ(cloud->status(), SyncStatus::success) << cloud->lastSyncError().toStdString();
    qunsetenv("BILVARO_SUPABASE_URL");
    qunsetenv("BILVARO_SUPABASE_ANON_KEY");
}

TEST_F(StartupFixture, BackendThatDoesNotAnswerWithinTwelveSecondsLeavesStandBysAndOffline)
{
    // A stored sign-in whose renewal the backend never answers.
    LoopbackHttpServer silent;
    // The handler takes the request and sends nothing back, so only the time limit can end the
    // wait.
    silent.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});
    qputenv("BILVARO_SUPABASE_URL", silent.baseUrl().toString().toUtf8());
    qputenv("BILVARO_SUPABASE_ANON_KEY", "publishable");
    StartupOptions o = options();
    platform.secureStore = [] {
        auto store = std::make_unique<InMemorySecureStore>();
        store->write(HttpBackendClient::refreshTokenKey(), QStringLiteral("rt-stored"));
        return store;
    };
    AppStartup startup(window, windows, o);
    startup.start();
    // The renewal must be under way before the clock moves, since time that passes before a limit
    // is set does not count towards it.
    ASSERT_TRUE(waitFor([&] { return silent.requests().size() == 1; }));
    timers.advance(11999);
    QCoreApplication::processEvents();
    // At 11999 ms the context is still waiting for the backend; the next millisecond completes the
    // 12 s and lets the start go on without it.
    EXPECT_EQ(startup.context().feedbackBadge, nullptr);
    timers.advance(1);
    ASSERT_TRUE(waitFor([&] { return startup.context().feedbackBadge != nullptr; }));
    timers.advance(SplashMinimum::minimumMs);
    EXPECT_EQ(startup.phase(), AppStartup::Phase::running);
    // Offline is true here, unlike in the start without configuration, although the backend is
    // unavailable in both.
    EXPECT_TRUE(startup.context().offline);
    EXPECT_FALSE(startup.context().backendAvailable);
    EXPECT_NE(dynamic_cast<UnavailableSyncService*>(startup.context().sync.get()), nullptr);
    // The given-up connection is logged exactly once.
    EXPECT_EQ(AppLog::lines().filter("Supabase-Initialisierung fehlgeschlagen: ").size(), 1);
    qunsetenv("BILVARO_SUPABASE_URL");
    qunsetenv("BILVARO_SUPABASE_ANON_KEY");
}

TEST_F(StartupFixture, DatabaseThatCannotOpenEndsWithAGermanMessageNotAStuckSplash)
{
    StartupOptions o = options();
    platform.database = [](const DatabaseOpenOptions&) {
        // Thrown on a worker thread; the future carries the exception to the start-up, which has
        // to turn it into a message.
        return QtConcurrent::run([]() -> std::shared_ptr<AppDatabase> { throw DatabaseLocationException(); });
    };
    AppStartup startup(window, windows, o);
    int failedSignals = 0;
    QObject::connect(&startup, &AppStartup::failed, [&] { ++failedSignals; });
    startup.start();
    ASSERT_TRUE(waitFor([&] { return startup.phase() == AppStartup::Phase::failed; }));
    // The splash minimum runs out after the failure and must not bring the start back to running.
    timers.advance(SplashMinimum::minimumMs);
    EXPECT_EQ(startup.phase(), AppStartup::Phase::failed);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Die Datenbank konnte nicht geöffnet werden"));
    EXPECT_EQ(failedSignals, 1);
    // Exactly one exit is requested, with code 1; the platform records it and the test process
    // goes on.
    EXPECT_EQ(exitCodes, QList<int>{1});
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(startup.rootView(), nullptr);
}

TEST_F(StartupFixture, AStartAfterACrashWhileOpeningKeepsASoundFileAndNamesADamagedOneSetAside)
{
    const QString live = QDir(documents.path()).filePath("nuvik.sqlite");
    const QString marker = QDir(documents.path()).filePath("nuvik.opening");
    using Notice = TestStartupPlatform::Notice;
    // Results leave through reference parameters because ASSERT needs a function that returns
    // void. A failed ASSERT ends only this lambda, and the caller then compares whatever it has.
    const auto startOnce = [&](QList<Notice>& notices, QStringList& titles, bool expectBooks) {
        StartupOptions o = options();
        platform.collectNotices = true;
        // Both starts share the platform, so notices of the first must not be counted for the
        // second.
        platform.notices.clear();
        // Each start gets its own window, so no view of the first one is left in the second.
        MainWindow shownIn;
        WindowStateService shownWindows{support.path(), timers};
        AppStartup startup(shownIn, shownWindows, o);
        startup.start();
        ASSERT_TRUE(waitFor([&] { return startup.context().feedbackBadge != nullptr; }));
        timers.advance(SplashMinimum::minimumMs);
        ASSERT_EQ(startup.phase(), AppStartup::Phase::running);
        // The list fills in only after the start, so expected books are waited for. The result of
        // the wait is not checked here; the caller's comparison of titles reports a list that
        // stayed empty.
        if (expectBooks)
            waitFor([&] { timers.advance(400); return !startup.rootView()->home()->titles().isEmpty(); });
        titles = startup.rootView()->home()->titles();
        // Copied out before the start-up, and with it the root view, is destroyed at the end of
        // the lambda.
        notices = platform.notices;
    };
    {
        auto db = AppDatabase::openFile(live);
        DriftProjectRepository repo(*db, support.filePath("images"));
        NewProject book;
        book.title = QStringLiteral("Rasko und die freche Ente");
        repo.createProject(book);
    }
    // Killed while opening: the marker is left over beside a sound file.
    {
        // Opening a temporary QFile for writing creates the file, and the end of the statement
        // closes it. It stays empty, so its presence alone is the sign of an interrupted opening.
        QFile(marker).open(QIODevice::WriteOnly);
        QList<Notice> notices;
        QStringList titles;
        startOnce(notices, titles, true);
        EXPECT_EQ(titles, QStringList{"Rasko und die freche Ente"});
        // The marker by itself is no proof of damage: the file is kept and the author is not
        // bothered.
        EXPECT_TRUE(notices.isEmpty());
    }
    // A damaged file after the same crash is still set aside, and the author is told.
    {
        QFile file(live);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 times 'x' replaces the whole content; without the SQLite header this cannot be read
        // as a database.
        file.write(QByteArray(4096, 'x'));
        file.close();
        // Created again, as the first start may have removed it.
        QFile(marker).open(QIODevice::WriteOnly);
        QList<Notice> notices;
        QStringList titles;
        startOnce(notices, titles, false);
        EXPECT_TRUE(titles.isEmpty());
        // The end of the copy's name varies, hence the pattern. Exactly one copy is expected, and
        // the notice must give its name and folder so that the author can find it.
        const QStringList copies = QDir(documents.path()).entryList({"nuvik.sqlite.broken-*"}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first().title, "Bücherdatei beiseitegelegt");
        EXPECT_TRUE(notices.first().message.contains(copies.first()));
        EXPECT_TRUE(notices.first().message.contains(QDir::toNativeSeparators(QDir(documents.path()).absolutePath())));
        EXPECT_TRUE(notices.first().message.contains("So holst du deine Bücher zurück"));
    }
}

TEST(GermanInterface, StaysGermanUnderAnEnglishDesktop)
{
    qputenv("LANG", "en_US.UTF-8");
    // English is set first, so an install that did nothing would fail the checks. The default
    // locale applies to the whole process and stays German after this test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installGermanLocale(*qApp);
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), "1.234,5");
    EXPECT_EQ(QLocale().monthName(10), "Oktober");
    // Qt's own dialogs and menus speak German too.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Suchen in:");
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "Select All"), "Alles auswählen");
}

// Qt does not support exceptions that pass through its event loop, so the guard has to stop them.
// A throwing delivery gives false and one log line; otherwise the delivery's own result is passed
// on, here true.
TEST(UncaughtErrors, AreLoggedAndTheEventCountsAsHandled)
{
    AppLog::install();
    AppLog::clear();
    const bool handled = BilvaroApplication::guardedDelivery([]() -> bool { throw std::runtime_error("kaputt"); });
    EXPECT_FALSE(handled);
    EXPECT_EQ(AppLog::lines().filter("Unbehandelter Fehler abgefangen: kaputt").size(), 1);
    EXPECT_TRUE(BilvaroApplication::guardedDelivery([] { return true; }));
}

TEST_F(StartupFixture, StoredSettingsReachTheHoldersAndChangesGoBackToTheKeychainOffTheUiThread)
{
    // Shared with the store that the start-up will own, so the test can set values beforehand and
    // look at them afterwards.
    auto storage = std::make_shared<GatedStorage>();
    const QString imagesRoot = support.filePath("eigene-bilder");
    // The stored values differ from the defaults, which are true for the tips and "system" for the
    // theme. Holders that ignored the store would be noticed.
    storage->put(QStringLiteral("pum_tips"), QStringLiteral("false"));
    storage->put(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    storage->put(QStringLiteral("images_root_path"), imagesRoot);
    storage->failingKey = QStringLiteral("use_find_game");
    StartupOptions o = options();
    platform.secureStore = [storage] { return std::make_unique<GatedStore>(storage); };
    AppStartup startup(window, windows, o);
    startup.start();
    ASSERT_TRUE(waitFor([&] { return startup.context().feedbackBadge != nullptr; }));
    AppContext& ctx = startup.context();
    ASSERT_NE(ctx.settingsProvider, nullptr);
    EXPECT_FALSE(ctx.settingsProvider->pumTips());
    EXPECT_EQ(ctx.theme->mode(), ThemeMode::dark);
    EXPECT_EQ(ctx.imagesRoot, imagesRoot);
    // The start's reads must not run on the UI thread, where a slow keychain would freeze the
    // window.
    EXPECT_NE(storage->lastThread(), QThread::currentThread());

    ctx.settingsProvider->setBatterySaver(true);
    ctx.theme->setMode(ThemeMode::light);
    // The setters return before the keychain has the values. The flush waits for the pending
    // writes, up to 30 s of real time, so the checks below do not race with them.
    ASSERT_TRUE(ctx.secureStore->flush(std::chrono::milliseconds(30000)));
    EXPECT_EQ(storage->values().value(QStringLiteral("battery_saver")), QStringLiteral("true"));
    EXPECT_EQ(storage->values().value(QStringLiteral("theme_mode")), QStringLiteral("light"));
    EXPECT_NE(storage->lastThread(), QThread::currentThread());

    // A change the keychain refuses is shown as an error message in the window.
    timers.advance(SplashMinimum::minimumMs);
    ASSERT_EQ(startup.phase(), AppStartup::Phase::running);
    // Writes to this key were set to fail above. The refusal comes from the background, so the
    // message has to be waited for.
    ctx.settingsProvider->setUseFindGame(false);
    const auto shownSnack = [&] { return SnackHost::of(window.centralWidget())->current(); };
    ASSERT_TRUE(waitFor([&] { return shownSnack() != nullptr; }));
    EXPECT_EQ(shownSnack()->kind(), SnackKind::error);
    EXPECT_EQ(shownSnack()->message(),
              "Die Einstellung konnte nicht gespeichert werden: Schlüsselbund-Fehler: gesperrt");
}

TEST_F(StartupFixture, AKeychainThatDoesNotAnswerHoldsTheStartOnlyUpToItsBound)
{
    auto storage = std::make_shared<GatedStorage>();
    storage->put(QStringLiteral("pum_tips"), QStringLiteral("false"));
    storage->put(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    // Reads now block until the test releases permits, and `entered` tells the test that a read
    // has begun.
    storage->gateReads = true;
    StartupOptions o = options();
    platform.secureStore = [storage] { return std::make_unique<GatedStore>(storage); };
    o.settingsLoadBound = std::chrono::milliseconds(8000);
    AppStartup startup(window, windows, o);
    startup.start();
    // The database opens first; then the first keychain read hangs.
    bool readHangs = false;
    // tryAcquire uses up the signal, and waitFor calls its condition again after success. The flag
    // keeps the first success; without it the second call would return false.
    ASSERT_TRUE(waitFor([&] { return readHangs = readHangs || storage->entered.tryAcquire(); }));
    bool timerFired = false;
    // A zero timer can fire only if the UI thread is free, so this proves that the hanging read
    // blocks a different thread.
    QTimer::singleShot(0, [&] { timerFired = true; });
    ASSERT_TRUE(waitFor([&] { return timerFired; }));  // the splash's event loop turns
    AppContext& ctx = startup.context();
    EXPECT_EQ(ctx.settingsProvider, nullptr);

    timers.advance(7999);
    EXPECT_EQ(ctx.settingsProvider, nullptr);
    timers.advance(1);
    // The holders must exist as soon as the bound of 7999 + 1 ms is reached, without further
    // events and while the read still hangs.
    ASSERT_NE(ctx.settingsProvider, nullptr);
    EXPECT_TRUE(ctx.settingsProvider->pumTips());  // the default, for now
    EXPECT_EQ(ctx.theme->mode(), ThemeMode::system);
    EXPECT_TRUE(AppLog::tail().contains("nicht rechtzeitig"));
    // No further step of the clock is needed: the 8000 ms already passed are more than the
    // splash's 3500.
    ASSERT_TRUE(waitFor([&] { return startup.phase() == AppStartup::Phase::running; }));

    // The keychain answers after all: the holders take the stored values.
    int changes = 0;
    // Connected before the permits are released, so that no late change is missed.
    QObject::connect(ctx.settingsProvider.get(), &SettingsProvider::changed, [&] { ++changes; });
    // One permit for each stored key lets the whole series of reads go through, not just the one
    // that hangs.
    storage->permits.release(static_cast<int>(AppStartup::storedKeys().size()));
    ASSERT_TRUE(waitFor([&] { return !ctx.settingsProvider->pumTips(); }));
    // A lower bound only, as several late values may each report a change.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(ctx.theme->mode(), ThemeMode::dark);
}

TEST_F(StartupFixture, TheAiCheckDoesNotOutliveTheStartUp)
{
    {
        AppStartup startup(window, windows, options());
        startup.start();
        ASSERT_TRUE(waitFor([&] { return startup.context().feedbackBadge != nullptr; }));
        // Compares addresses, not contents: asking with nullptr gives the general fallback, so a
        // different object means that the window has one of its own. After the block both must be
        // the same again.
        ASSERT_NE(&aiAccessOf(&window), &aiAccessOf(nullptr)) << "the window offers the program's";
    }
    // Its holders are gone; a later AI button must not reach into them.
    EXPECT_EQ(&aiAccessOf(&window), &aiAccessOf(nullptr));
    EXPECT_FALSE(aiAccessOf(&window).aiAvailable());
}

TEST_F(StartupFixture, WithoutAKeyOrACloudTheAiHintNamesTheKeyAndOpensTheSettingsAtIt)
{
    AppStartup startup(window, windows, options());
    startup.start();
    ASSERT_TRUE(waitFor([&] { return startup.context().feedbackBadge != nullptr; }));
    timers.advance(SplashMinimum::minimumMs);
    ASSERT_EQ(startup.phase(), AppStartup::Phase::running);

    QWidget* where = window.centralWidget();
    // The refusal is both returned to the caller and shown as a message in the window.
    EXPECT_FALSE(ensureAiAllowed(where));
    SnackBarView* snack = SnackHost::of(where)->current();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->message(),
              "Für die KI fehlt noch ein OpenAI-API-Key. Trage ihn in den Einstellungen unter „OpenAI“ ein.");
    ASSERT_NE(snack->actionButton(), nullptr);
    EXPECT_EQ(snack->actionButton()->text(), "Key eintragen");

    // The button opens the settings with the key field focused; the store
    // here keeps no secrets across a restart, and the help says so.
    QPointer<SettingsScreen> opened;
    bool focused = false;
    QString help;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Looked up in each round until found, since the screen appears some time after the click.
        if (!opened)
            opened = window.findChild<SettingsScreen*>();
        if (!opened || !opened->keySection())
            return;
        // Asks the screen's window for its focus widget rather than the application, which has
        // none while no window is active.
        focused = opened->window()->focusWidget() == opened->keySection()->keyField();
        if (!focused)
            return;
        // Read before the close button is clicked, because the screen may be gone afterwards.
        help = opened->keySection()->findChild<QLabel*>("settingsKeyHelp")->text();
        // The stopped timer is also the signal that ends the wait below.
        poll.stop();
        opened->closeButton()->click();
    });
    poll.start(10);
    // The settings open and the click returns at once; the poll runs in the event loop.
    snack->actionButton()->click();
    EXPECT_TRUE(spinEventsUntil([&] { return !poll.isActive(); }));
    EXPECT_TRUE(focused);
    EXPECT_TRUE(help.contains("nur so lange gespeichert, bis du Bilvaro schließt")) << help.toStdString();
    EXPECT_FALSE(help.contains("sicher im Anmeldeinformations-Speicher"));
}

TEST_F(StartupFixture, TheKeyHelpSaysWhereTheKeyIsKept)
{
    for (const bool keyring : {false, true}) {
        SCOPED_TRACE(keyring);
        StartupOptions o = options();
        auto storage = std::make_shared<GatedStorage>();
        // The platform outlives the loop's rounds, so the hook is set anew in each. Without a hook
        // the platform's default store is used, which keeps the key only until the program closes.
        platform.secureStore = nullptr;
        if (keyring)
            platform.secureStore = [storage] { return std::make_unique<GatedStore>(storage); };
        AppStartup startup(window, windows, o);
        startup.start();
        ASSERT_TRUE(waitFor([&] { return startup.context().feedbackBadge != nullptr; }));
        // Built straight from the context, so this test need not wait for the splash to end.
        SettingsScreen screen(settingsScreenDepsOf(startup.context()));
        ASSERT_NE(screen.keySection(), nullptr);
        const QString help = screen.keySection()->findChild<QLabel*>("settingsKeyHelp")->text();
        // Comparing with `keyring` checks both directions: the right sentence is there and the
        // other one is absent.
        EXPECT_EQ(help.contains("Er wird sicher im Anmeldeinformations-Speicher deines Geräts abgelegt."), keyring);
        EXPECT_EQ(help.contains("bis du Bilvaro schließt"), !keyring);
    }
}
