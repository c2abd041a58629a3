// The account screen over the real cloud services and the loopback backend:
// sign in through the form, synchronise a local book, delete the account.

#include "screens/account/account_status_screen.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "providers/cloud_provider.h"
#include "screens/account/account_parts.h"
#include "screens/cloud_account/cloud_login_form.h"
#include "services/cloud/supabase_auth_service.h"
#include "services/cloud/supabase_profile_service.h"
#include "services/settings/layout_prefs.h"
#include "services/sync/backend_client.h"
#include "services/sync/sync_engine.h"
#include "support/loopback_backend.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/test_gate.h"
#include "widgets/snack_bar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

using LoopbackBody = AccountStatusScreen::Body;

// Returns an empty string when the widget has no host or no message is showing, so it can be
// polled while work is still running.
QString loopbackSnackOn(QWidget* w)
{
    SnackHost* host = SnackHost::of(w);
    return host && host->current() ? host->current()->message() : QString();
}

/// The program's cloud services over one loopback backend and a local database.
class AccountLoopbackTest : public ::testing::Test {
protected:
    // Builds the chain from the bottom up: backend user, database and repository, client,
    // services, sync engine, provider, and the screen last. Each step hands pointers or references
    // to the next, so the order cannot be shuffled freely.
    AccountLoopbackTest()
    {
        SnackHost::setTimerSource(&timers);
        userId = backend.addUser(QStringLiteral("anna@example.org"), QStringLiteral("geheim1"));
        // The reply is read from deletionAnswer at the time of the call, so a test can turn a
        // refusal into an agreement between two requests. The caller is recorded in either case.
        backend.setRpc(QStringLiteral("delete_my_account"), [this](const QString& caller, const Json&) {
            deletedFor.append(caller);
            return LoopbackReply::json(deletionAnswer);
        });
        db = AppDatabase::openFile(dir.filePath(QStringLiteral("books.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, dir.filePath(QStringLiteral("images")));
        client = std::make_shared<HttpBackendClient>(backend.config(), std::make_shared<BackendSession>(), nullptr,
                                                     &timers);
        auth = std::make_unique<SupabaseAuthService>(*client);
        profiles = std::make_unique<SupabaseProfileService>(*client);
        SupabaseSyncService::Options options;
        // The engine gets its own timer source, separate from the one shared by the client, the
        // provider and the snack host.
        options.timers = &engineTimers;
        options.backupFolder = dir.filePath(QStringLiteral("backups"));
        engine = std::make_unique<SupabaseSyncService>(
            *client, *repo, [] { return QtFuture::makeReadyFuture(true); }, options);
        CloudProvider::Setup setup;
        setup.auth = auth.get();
        setup.profile = profiles.get();
        setup.sync = engine.get();
        setup.backendReady = true;
        setup.timers = &timers;
        cloud = std::make_unique<CloudProvider>(setup);

        AccountScreenEnv env;
        env.cloud = cloud.get();
        env.prefs = &prefs;
        // Looks up `answer` when a dialog is run, so a test can set it after the fixture is built.
        // With no answer set, the dialog counts as rejected.
        env.runDialog = [this](QDialog& dialog) { return answer ? answer(dialog) : int(QDialog::Rejected); };
        window.resize(640, 760);
        screen = new AccountStatusScreen(std::move(env), &window);
        screen->setGeometry(0, 0, 640, 760);
        // Directs messages to the window, where they can still be read after the screen has
        // closed.
        screen->setMessageContext(&window);
        window.show();
    }
    ~AccountLoopbackTest() override
    {
        // The screen goes first because it was given the provider, which is disposed of next. The
        // pointer is null if the screen is already gone, and deleting null does nothing.
        delete screen.data();
        cloud->dispose();
        // The snack host's timer source is set statically, while `timers` dies with this fixture,
        // so the pointer has to be withdrawn.
        SnackHost::setTimerSource(nullptr);
    }

    // Processes events until the provider is neither busy nor syncing. Both are checked because
    // the busy flag and the sync status are separate pieces of state.
    bool idle()
    {
        return spinEventsUntil([&] { return !cloud->isBusy() && cloud->status() != SyncStatus::syncing; });
    }

    // Members are destroyed from the last to the first, so the database is released before the
    // directory holding its file, and the provider before the engine and services it points to.
    TestTempDir dir;
    ManualTimerSource timers;
    ManualTimerSource engineTimers;
    LoopbackBackend backend;
    QString userId;
    QStringList deletedFor;
    Json deletionAnswer = Json{{"ok", true}};
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    std::shared_ptr<HttpBackendClient> client;
    std::unique_ptr<SupabaseAuthService> auth;
    std::unique_ptr<SupabaseProfileService> profiles;
    std::unique_ptr<SupabaseSyncService> engine;
    std::unique_ptr<CloudProvider> cloud;
    LayoutPrefs prefs{timers};
    QWidget window;
    // A QPointer becomes null when the screen is deleted elsewhere, for instance by its parent
    // window, so the destructor cannot delete it twice.
    QPointer<AccountStatusScreen> screen;
    std::function<int(QDialog&)> answer;
};

TEST_F(AccountLoopbackTest, SignsInSyncsAndDeletesAgainstTheLoopbackBackend)
{
    NewProject args;
    args.title = QStringLiteral("Der kleine Fuchs");
    // The book is created before signing in, so the first synchronisation has a local project to
    // upload.
    const QString bookId = repo->createProject(args).id;

    ASSERT_EQ(screen->body(), LoopbackBody::signedOut);
    CloudLoginForm* form = screen->signedOutView()->loginForm();
    // The blanks around the address are intended: sign-in must still find the user, and the card
    // later shows the address without them.
    form->emailField()->setText(QStringLiteral(" anna@example.org "));
    form->passwordField()->setText(QStringLiteral("geheim1"));
    form->signIn();

    // Signed in, the profile read, and the book reached the backend.
    ASSERT_TRUE(spinEventsUntil([&] { return screen->body() == LoopbackBody::account; }));
    ASSERT_TRUE(idle());
    // The test has not asked for a synchronisation up to here; signing in alone must bring the row
    // to the backend.
    ASSERT_TRUE(spinEventsUntil([&] { return backend.rows(QStringLiteral("projects"), userId).size() == 1; }));
    EXPECT_EQ(QString::fromStdString(backend.rows(QStringLiteral("projects"), userId)[0].value("id", "")), bookId);
    EXPECT_EQ(cloud->status(), SyncStatus::success);
    AccountActionsCard* card = screen->actionsCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->emailLabel()->text(), "anna@example.org");
    EXPECT_TRUE(card->syncLabel()->text().startsWith("Zuletzt synchronisiert: ")) << card->syncLabel()->text().toStdString();

    // "Synchronisieren" carries a later change.
    Project book = *repo->loadProject(bookId);
    book.title = QStringLiteral("Der große Fuchs");
    repo->updateProject(book);
    // Tells the provider about the change that was written straight to the repository; the label
    // then reports it as pending.
    cloud->markDirty();
    EXPECT_EQ(card->syncLabel()->text(), "Änderungen ausstehend");
    card->syncButton()->click();
    // The click only starts the work, so the backend is polled. Requiring one row as well as the
    // new title shows that the book was updated and not uploaded a second time.
    ASSERT_TRUE(spinEventsUntil([&] {
        const Json rows = backend.rows(QStringLiteral("projects"), userId);
        return rows.size() == 1 && rows[0].value("title", "") == "Der große Fuchs";
    }));
    ASSERT_TRUE(idle());

    // A refusal of the backend is reported and the account stays.
    deletionAnswer = Json{{"ok", false}, {"reason", "locked"}};
    // Types the address in capitals with a trailing blank, which the dialog must accept as a
    // match. This answer stays in place for the second deletion below.
    answer = [](QDialog& dialog) {
        auto& confirm = dynamic_cast<AccountDeleteDialog&>(dialog);
        confirm.field()->setText(QStringLiteral("ANNA@example.org "));
        confirm.confirmButton()->click();
        return confirm.result();
    };
    screen->deleteAccount();
    // (The sign-in's "Angemeldet" may still be shown until then.)
    ASSERT_TRUE(spinEventsUntil([&] { return !cloud->isBusy() && loopbackSnackOn(screen).startsWith("Löschen"); }));
    // The word in brackets is the reason from the backend's reply, passed on to the user.
    EXPECT_EQ(loopbackSnackOn(screen), "Löschen fehlgeschlagen: Konto konnte nicht gelöscht werden (locked).");
    EXPECT_EQ(screen->body(), LoopbackBody::account);
    EXPECT_TRUE(cloud->user());

    // Agreed: the account goes, the screen closes with its message in the window beneath.
    deletionAnswer = Json{{"ok", true}};
    // Attached before the deletion starts, so the closing signal cannot be missed.
    QSignalSpy closed(screen.data(), &AccountStatusScreen::closed);
    screen->deleteAccount();
    ASSERT_TRUE(spinEventsUntil([&] { return closed.count() == 1; }));
    // Two entries: the refused request and the accepted one both reached the backend under the
    // same user.
    EXPECT_EQ(deletedFor, (QStringList{userId, userId}));
    EXPECT_FALSE(cloud->user());
    EXPECT_EQ(loopbackSnackOn(&window), "Konto gelöscht.");
    EXPECT_GE(backend.countRequests("POST", "/auth/v1/logout"), 1);
    // The book stays on this device.
    EXPECT_TRUE(repo->loadProject(bookId).has_value());
}

} // namespace
