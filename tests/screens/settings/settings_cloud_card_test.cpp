/*
 * Checks the cloud account card in the settings: its sign-in state, its three switches and the way
 * it follows a sync run. The card works on a scripted cloud whose runs a test ends by hand, and on
 * preferences and settings kept in a temporary folder and in memory. A test sets up flags or the
 * sign-in first, calls open() to build the card, and then clicks its controls. Runs progress
 * asynchronously, so the tests pump events until the provider reports the expected status.
 */
#include "screens/settings/settings_cloud_card.h"

#include "data/app_database.h"
#include "providers/settings_provider.h"
#include "screens/cloud_account/cloud_action_button.h"
#include "screens/cloud_account/cloud_login_form.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/event_wait.h"
#include "support/scripted_cloud.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/resizable_views.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The member order matters: prefs borrows the timers of cloud, settings borrows db and store, and
// provider borrows settings, so each must be declared after what it uses. The card refers to
// several of them and is released first.
class CloudCardTest : public ::testing::Test {
protected:
    CloudCardTest()
        : prefs(cloud.timers)
    {
        prefs.load(temp.path());
        provider.init();
    }
    ~CloudCardTest() override { card.reset(); }

    void open()
    {
        // Building the card is kept out of the constructor because it reads some flags only once,
        // so a test must be able to set them beforehand.
        card = std::make_unique<CloudAccountCard>(*cloud.cloud, provider, prefs);
        card->resize(700, 800);
        card->show();
    }
    /// Signs in and lets one manual run start.
    void signInAndSync()
    {
        // Needs open() to have run. The sync button is fetched after signing in, because the
        // signed-out card has none.
        cloud.signIn();
        card->syncButton()->click();
        ASSERT_TRUE(pumpUntil([&] { return cloud.cloud->isSyncing(); }));
    }
    bool descriptionsShown() const
    {
        // One known description stands for all of them. Visibility is asked relative to the card,
        // so it does not matter whether the card itself is on screen; a missing label counts as
        // not shown.
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Spart mobiles Datenvolumen")))
                return label->isVisibleTo(card.get());
        }
        return false;
    }

    TestTempDir temp;
    ScriptedCloud cloud;
    LayoutPrefs prefs;
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings{*db, store};
    SettingsProvider provider{settings};
    std::unique_ptr<CloudAccountCard> card;
};

TEST_F(CloudCardTest, SignedOutShowsTheFormAndTheSwitches)
{
    prefs.setFlag("sync.wifiOnly", true);
    settings.flags().setSyncLockCheck(false);
    // The provider was already initialised by the fixture, so it has to read the settings again to
    // pick up the changed lock flag.
    provider.init();
    cloud.cloud->setSyncEnabled(false);
    open();
    ASSERT_NE(card->loginForm(), nullptr);
    EXPECT_EQ(card->emailLabel(), nullptr);
    EXPECT_EQ(card->syncButton(), nullptr);
    EXPECT_EQ(card->titleText(), "Cloud-Konto");
    EXPECT_EQ(card->badgeLabel()->text(), "Abgemeldet");
    // Sync off: the dependent switches show their values but cannot change.
    EXPECT_FALSE(card->syncSwitch()->isChecked());
    EXPECT_TRUE(card->wifiSwitch()->isChecked());
    EXPECT_FALSE(card->wifiSwitch()->isEnabled());
    EXPECT_FALSE(card->lockSwitch()->isChecked());
    EXPECT_FALSE(card->lockSwitch()->isEnabled());

    card->syncSwitch()->click();
    EXPECT_TRUE(card->wifiSwitch()->isEnabled());
    EXPECT_TRUE(card->lockSwitch()->isEnabled());
    EXPECT_EQ(cloud.sync.runs, 0) << "signed out, switching on only stores the flag";
}

TEST_F(CloudCardTest, TheSyncFlagIsStoredBeforeTheHolderHearsOfIt)
{
    cloud.signIn();
    open();
    std::optional<bool> storedWhenTold;
    QObject::connect(cloud.cloud.get(), &CloudProvider::changed, card.get(), [&] {
        // Only the first notification is recorded. The fallback is true, so a flag not yet written
        // would read as true and fail the check for false.
        if (!storedWhenTold)
            storedWhenTold = prefs.flag("sync.enabled", true);
    });
    card->syncSwitch()->click();
    EXPECT_FALSE(cloud.cloud->syncEnabled());
    EXPECT_EQ(storedWhenTold, false);
    EXPECT_FALSE(card->wifiSwitch()->isEnabled());

    card->syncSwitch()->click();
    // Here the fallback is the opposite of the expected value, again so that a missing entry
    // cannot pass.
    EXPECT_TRUE(prefs.flag("sync.enabled", false));
    EXPECT_TRUE(pumpUntil([&] { return cloud.sync.runs == 1; })) << "on while signed in: a sync starts at once";
}

TEST_F(CloudCardTest, WifiOnlyIsReadOnceAndStoredOnChange)
{
    open();
    // Set behind the card's back after it was built. The rebuild caused by signing in must keep
    // the card's own value instead of reading the flag again.
    prefs.setFlag("sync.wifiOnly", true);
    cloud.signIn();  // any rebuild
    EXPECT_FALSE(card->wifiSwitch()->isChecked()) << "read when the card was made";
    card->wifiSwitch()->click();
    EXPECT_TRUE(card->wifiOnly());
    // The first click turned the switch on and this one turns it off. Reading with a fallback of
    // true proves that false was really stored.
    card->wifiSwitch()->click();
    EXPECT_FALSE(prefs.flag("sync.wifiOnly", true));

    card->lockSwitch()->click();
    EXPECT_FALSE(provider.syncLockCheck());
    // The lock check takes a different path from the other flags: it goes through the settings
    // provider and is stored as text in the secure store.
    EXPECT_EQ(store.values().value("sync_lock_check"), "false");
}

// Takes one card through a running, a failed and a successful sync. While a run is active both
// sync and sign-out are disabled, and the error line is visible only while the status is an error.
TEST_F(CloudCardTest, TheStatusLineAndTheErrorFollowTheRun)
{
    uicheck::ThemeScope look;
    open();
    signInAndSync();
    ASSERT_NE(card->emailLabel(), nullptr);
    EXPECT_EQ(card->emailLabel()->text(), "u-1@example.org");
    EXPECT_EQ(card->badgeLabel()->text(), "Angemeldet");
    EXPECT_EQ(card->statusLabel()->text(), "Synchronisiert …");
    EXPECT_FALSE(card->syncButton()->isEnabled());
    EXPECT_TRUE(card->syncButton()->isBusy());
    EXPECT_FALSE(card->signOutButton()->isEnabled());
    EXPECT_TRUE(card->errorLabel()->isHidden());

    cloud.sync.fail("Die Cloud lehnt ab");
    ASSERT_TRUE(pumpUntil([&] { return cloud.cloud->status() == SyncStatus::error; }));
    EXPECT_FALSE(card->errorLabel()->isHidden());
    EXPECT_EQ(card->errorLabel()->text(), "Sync-Fehler: " + cloud.cloud->lastSyncError());
    EXPECT_FALSE(cloud.cloud->lastSyncError().isEmpty());
    // A failed run leaves no sync time behind, so the status line and the title read as if nothing
    // had been synced yet.
    EXPECT_EQ(card->statusLabel()->text(), "Noch nicht synchronisiert");
    EXPECT_EQ(card->titleText(), "Cloud-Konto");
    EXPECT_TRUE(card->syncButton()->isEnabled());
    saveWidgetShot(*card, "settings_cloud_card_error");
    uicheck::expectUiClean(*card, "settings_cloud_card_error");

    card->syncButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return cloud.cloud->isSyncing(); }));
    EXPECT_TRUE(card->errorLabel()->isHidden()) << "a new run ends the error status";
    cloud.sync.finish(SyncResult{});
    ASSERT_TRUE(pumpUntil([&] { return cloud.cloud->status() == SyncStatus::success; }));
    // The time may be read only after a success. The status line shows just the hour and minute,
    // while the title carries the full date.
    const QDateTime last = *cloud.cloud->lastSyncedAt();
    EXPECT_EQ(card->statusLabel()->text(), "Zuletzt synchronisiert um " + last.toString("HH:mm"));
    EXPECT_EQ(card->titleText(), "Cloud-Konto · zuletzt " + last.toString("dd.MM.yyyy HH:mm"));
    EXPECT_EQ(card->card()->title(), card->titleText());
    EXPECT_TRUE(card->errorLabel()->isHidden());
}

TEST_F(CloudCardTest, SigningOutShowsTheFormAgain)
{
    cloud.signIn();
    open();
    ASSERT_NE(card->signOutButton(), nullptr);
    card->signOutButton()->click();
    // Signing out finishes later than the click, and only then is the card rebuilt with the form
    // and without the sign-out button.
    ASSERT_TRUE(pumpUntil([&] { return !cloud.cloud->isSignedIn(); }));
    EXPECT_NE(card->loginForm(), nullptr);
    EXPECT_EQ(card->signOutButton(), nullptr);
    EXPECT_EQ(card->badgeLabel()->text(), "Abgemeldet");
}

// Compact mode hides the badge and the descriptions, and switching it off has to bring the
// descriptions back on the same card.
TEST_F(CloudCardTest, CompactHidesTheBadgeTextAndTheDescriptions)
{
    open();
    EXPECT_TRUE(descriptionsShown());
    EXPECT_TRUE(card->badgeLabel()->isVisibleTo(card.get()));
    card->setCompact(true);
    card->resize(560, 700);
    saveWidgetShot(*card, "settings_cloud_card_compact");
    EXPECT_FALSE(descriptionsShown());
    EXPECT_FALSE(card->badgeLabel()->isVisibleTo(card.get()));
    card->setCompact(false);
    EXPECT_TRUE(descriptionsShown());
}

} // namespace
