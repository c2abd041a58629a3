/*
 * Drives the account screen and its delete dialog against fake cloud services and checks which
 * body, texts and buttons result. The fixture owns the fakes, the provider and the window. A test
 * usually calls signIn() and open() in the order its case needs, then acts through the widgets or
 * changes the provider directly. Dialogs never run modally: a callback records the title and asks
 * the test for the result, with rejection as the default. Changes made straight on the provider
 * are checked at once, while form sign-ins, loads, syncs and deletions finish through the event
 * loop and are awaited. Plain tests beside the fixture cover the date format and the delete
 * confirmation rule.
 */
#include "screens/account/account_status_screen.h"

#include "l10n/app_localizations_de.h"
#include "providers/cloud_fakes.h"
#include "screens/account/account_parts.h"
#include "screens/cloud_account/cloud_login_form.h"
#include "services/backend/cloud_exceptions.h"
#include "services/settings/layout_prefs.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_screen.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/sync_progress.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

using Body = AccountStatusScreen::Body;

// Returns an empty text both when the widget has no host and when no message is up, so an
// isEmpty() check covers either case.
QString snackOn(QWidget* w)
{
    SnackHost* host = SnackHost::of(w);
    return host && host->current() ? host->current()->message() : QString();
}

// One static instance serves the whole run, so the returned reference stays valid wherever a test
// keeps it.
const AppLocalizations& de()
{
    static const AppLocalizationsDe texts;
    return texts;
}

/// The screen over fake cloud services (backend ready unless told otherwise).
class AccountScreenTest : public ::testing::Test {
protected:
    // The host keeps working with this member's address, so the destructor has to clear the source
    // again before the fixture's timers are gone.
    AccountScreenTest() { SnackHost::setTimerSource(&timers); }
    ~AccountScreenTest() override
    {
        // Order matters: the window goes first and takes the screen with it as its child, because
        // the screen was given raw pointers to the provider and the preferences. The provider is
        // disposed next, while the fakes it was built on still exist.
        window.reset();
        cloud->dispose();
        SnackHost::setTimerSource(nullptr);
    }

    // Declared first because the sync fake, the provider and the preferences are built with it.
    // Members are destroyed in reverse order, so it also outlives them.
    ManualTimerSource timers;
    FakeCloudAuth auth;
    FakeCloudProfiles profiles;
    FakeCloudSync sync{timers};
    std::unique_ptr<CloudProvider> cloud =
        std::make_unique<CloudProvider>(fakeCloudSetup(auth, profiles, sync, timers));
    LayoutPrefs prefs{timers};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window as a child widget, and null until open() has run. A test that deletes it
    // must not touch the pointer afterwards.
    AccountStatusScreen* screen = nullptr;
    int settingsOpened = 0;
    /// What each dialog of the screen gets; empty: rejected.
    std::function<int(QDialog&)> answer;
    // Titles add up over a test in the order the dialogs appeared, whether they were accepted or
    // rejected.
    QStringList dialogTitles;

    // Builds the screen from the provider's present state, so signIn() before this call tests the
    // first build and signIn() after it tests the update. Without settings the opener stays an
    // empty function.
    void open(bool withSettings = true)
    {
        AccountScreenEnv env;
        env.cloud = cloud.get();
        env.prefs = &prefs;
        if (withSettings)
            env.showSettings = [this](QWidget*) { ++settingsOpened; };
        // Stands in for running the dialog modally, which would block the test. The dialog is
        // fully built when the answer sees it, so a test can read its labels, fill its field and
        // click its buttons before returning a result.
        env.runDialog = [this](QDialog& dialog) {
            dialogTitles << dialog.windowTitle();
            return answer ? answer(dialog) : int(QDialog::Rejected);
        };
        window->resize(640, 760);
        screen = new AccountStatusScreen(std::move(env), window.get());
        screen->setGeometry(0, 0, 640, 760);
        // Messages are to appear on the window, which is still there after the screen has closed;
        // the deletion test reads its message from it.
        screen->setMessageContext(window.get());
        window->show();
    }
    // Signs in without the form by putting the same user into the provider and the auth fake. A
    // second call replaces address and profile under the same user id, which is how tests change
    // an account while the screen is open.
    void signIn(const QString& email = QStringLiteral("anna@example.org"), bool blocked = false)
    {
        UserProfile profile;
        profile.blocked = blocked;
        cloud->setSignedIn(AuthUser{QStringLiteral("u1"), email}, profile);
        auth.current = AuthUser{QStringLiteral("u1"), email};
    }
};

TEST_F(AccountScreenTest, WithoutACloudBackendTheSettingsHintShowsEvenForAFormerSignIn)
{
    uicheck::ThemeScope look;
    // The ready provider from the fixture is disposed before it is replaced. The fixture's
    // destructor later disposes the replacement.
    cloud->dispose();
    cloud = std::make_unique<CloudProvider>();  // stands by: the backend client never started
    // A signed-in user is set on purpose: the missing backend has to win over the sign-in, or the
    // account card would show here.
    cloud->setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("anna@example.org")}, UserProfile{});
    open();
    EXPECT_EQ(screen->body(), Body::notAvailable);
    EXPECT_TRUE(screen->refreshButton()->isHidden());
    ASSERT_TRUE(screen->emptyView());
    ASSERT_TRUE(screen->emptyView()->settingsButton());
    EXPECT_EQ(screen->emptyView()->settingsButton()->text(), "Einstellungen öffnen");
    screen->emptyView()->settingsButton()->click();
    EXPECT_EQ(settingsOpened, 1);
    // Neither of the other bodies may have been built beside the hint, so both accessors have to
    // return null.
    EXPECT_FALSE(screen->signedOutView());
    EXPECT_FALSE(screen->actionsCard());
    saveWidgetShot(*window, "account_not_set_up");
    uicheck::expectUiClean(*window, "account_not_set_up");
}

TEST_F(AccountScreenTest, WithoutASettingsOpenerTheButtonIsLeftOut)
{
    cloud->dispose();
    cloud = std::make_unique<CloudProvider>();
    // The hint itself still has to show; only its button depends on the opener.
    open(false);
    ASSERT_TRUE(screen->emptyView());
    EXPECT_FALSE(screen->emptyView()->settingsButton());
}

TEST_F(AccountScreenTest, TheBodyFollowsTheHolderThroughSignInProfileLoadAndSignOut)
{
    // Has to be set before the sign-in, so that the profile load it starts stays open until the
    // test settles it.
    profiles.hold = true;
    open();
    EXPECT_EQ(screen->body(), Body::signedOut);
    EXPECT_TRUE(screen->refreshButton()->isHidden());
    ASSERT_TRUE(screen->signedOutView());
    CloudLoginForm* form = screen->signedOutView()->loginForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(screen->signedOutView()->syncToggle());

    // A notification while the user types keeps the form and its text.
    form->emailField()->setText("anna@example.org");
    // Switching the sync is just a cheap way to make the provider notify. Comparing the form's
    // address shows that it was kept, not rebuilt with its text copied over.
    cloud->setSyncEnabled(false);
    EXPECT_EQ(screen->signedOutView()->loginForm(), form);
    EXPECT_EQ(form->emailField()->text(), "anna@example.org");
    cloud->setSyncEnabled(true);

    // Signed in, the profile still on its way: the progress indicator and the refresh button.
    form->passwordField()->setText("geheim1");
    form->signIn();
    ASSERT_TRUE(spinEventsUntil([&] { return cloud->user().has_value(); }));
    EXPECT_EQ(screen->body(), Body::profileLoading);
    EXPECT_FALSE(screen->refreshButton()->isHidden());

    // The failed load keeps the indicator.
    ASSERT_FALSE(profiles.held.isEmpty());
    // Settles whatever loads the sign-in started, without assuming their number. An empty result
    // stands for a load that brought no profile.
    for (int i = 0; i < profiles.held.size(); ++i)
        profiles.settle(i, std::nullopt);
    ASSERT_TRUE(spinEventsUntil([&] { return !cloud->isProfileLoading(); }));
    EXPECT_EQ(screen->body(), Body::profileLoading);

    // The refresh button loads again; a profile brings the account card.
    const qsizetype before = profiles.held.size();
    screen->refreshButton()->button()->click();
    ASSERT_EQ(profiles.held.size(), before + 1);
    profiles.settle(int(before), UserProfile{});
    ASSERT_TRUE(spinEventsUntil([&] { return screen->body() == Body::account; }));
    ASSERT_TRUE(screen->actionsCard());
    EXPECT_TRUE(screen->blockedBanner()->isHidden());
    EXPECT_EQ(screen->actionsCard()->emailLabel()->text(), "anna@example.org");

    // Signed out elsewhere: back to the same sign-in form.
    cloud->setSignedIn(std::nullopt);
    EXPECT_EQ(screen->body(), Body::signedOut);
    EXPECT_EQ(screen->signedOutView()->loginForm(), form);
    EXPECT_TRUE(screen->refreshButton()->isHidden());
}

TEST_F(AccountScreenTest, ASuccessfulSignInThroughTheFormAsksForAManualSync)
{
    open();
    CloudLoginForm* form = screen->signedOutView()->loginForm();
    form->emailField()->setText("anna@example.org");
    form->passwordField()->setText("geheim1");
    form->signIn();
    ASSERT_TRUE(spinEventsUntil([&] { return screen->body() == Body::account; }));
    // Both conditions are needed: before the run has begun the provider may not be busy yet, so
    // waiting for that alone could end too early.
    ASSERT_TRUE(spinEventsUntil([&] { return !sync.calls.isEmpty() && !cloud->isBusy(); }));
    EXPECT_EQ(cloud->status(), SyncStatus::success);
}

TEST_F(AccountScreenTest, ABlockedAccountShowsTheBannerAboveAUsableCard)
{
    // Signed in before opening, so the banner has to be right in the first build and not only
    // after a change.
    signIn(QStringLiteral("anna@example.org"), true);
    open();
    ASSERT_EQ(screen->body(), Body::account);
    EXPECT_FALSE(screen->blockedBanner()->isHidden());
    AccountActionsCard* card = screen->actionsCard();
    EXPECT_LT(screen->blockedBanner()->y(), card->y());
    const QList<QLabel*> labels = screen->blockedBanner()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Konto gesperrt"; }));
    // A block is only announced by the banner; syncing, signing out and deleting stay available to
    // the user.
    for (QPushButton* button : {card->syncButton(), card->signOutButton(), card->deleteButton()})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();

    // Unblocked on the next profile: the banner goes, the card stays.
    cloud->setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("anna@example.org")}, UserProfile{});
    EXPECT_TRUE(screen->blockedBanner()->isHidden());
}

TEST_F(AccountScreenTest, WithoutAnEmailTheSummaryIsTheSyncStateAndNoEmailRowShows)
{
    // The user exists but has an empty address, which still leads to the account body.
    signIn(QString());
    open();
    AccountActionsCard* card = screen->actionsCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->card()->summary(), "Noch nicht synchronisiert");
    EXPECT_TRUE(card->emailRow()->isHidden());

    // The card pointer from before is read again, so the open card has to update in place when the
    // address arrives.
    signIn(QStringLiteral("ben@example.org"));
    EXPECT_EQ(card->card()->summary(), "ben@example.org");
    EXPECT_FALSE(card->emailRow()->isHidden());
    // Plain text keeps an address with markup characters from being rendered as rich text.
    EXPECT_EQ(card->emailLabel()->textFormat(), Qt::PlainText);
}

// Walks one account through its sync states and checks text, label and button after each step. The
// order of precedence shows in the third step, where waiting changes and a running sync hold
// together and the run's text wins.
TEST_F(AccountScreenTest, SyncStateTextFirstMatchWins)
{
    signIn();
    open();
    AccountActionsCard* card = screen->actionsCard();
    ASSERT_TRUE(card);
    struct Step {
        const char* name;
        std::function<void()> act;
        QString expected;
        // The expected state of the sync button, not the sync switch of the provider.
        bool syncEnabled;
    };
    // The steps build on each other and can't be reordered: the changes marked in the second are
    // what the held run in the third has to outrank, and the fourth finishes that same run.
    const std::vector<Step> steps = {
        {"never synchronised", [] {}, "Noch nicht synchronisiert", true},
        {"changes wait", [&] { cloud->markDirty(); }, "Änderungen ausstehend", true},
        {"a run outranks the changes",
         [&] {
             // A held outcome keeps the run open, so the running state can be checked without
             // racing against its end.
             sync.script = {FakeCloudSync::Outcome::held};
             cloud->syncNow();
         },
         "Synchronisiert …", false},
        {"after the run",
         [&] {
             sync.finishPending();
             ASSERT_TRUE(spinEventsUntil([&] { return cloud->status() == SyncStatus::success; }));
         },
         QString(), true},
    };
    for (const Step& step : steps) {
        step.act();
        QString expected = step.expected;
        // An empty expectation stands for the line with the last sync time, which is known only
        // after the run and so can't be written into the table.
        if (expected.isEmpty()) {
            ASSERT_TRUE(cloud->lastSyncedAt());
            expected = "Zuletzt synchronisiert: " + accountDateTimeText(*cloud->lastSyncedAt());
        }
        // The text function and the label are held to the same expectation, so the card can't
        // drift away from the rule.
        EXPECT_EQ(accountSyncStateText(*cloud, de()), expected) << step.name;
        EXPECT_EQ(card->syncLabel()->text(), expected) << step.name;
        EXPECT_EQ(card->syncButton()->isEnabled(), step.syncEnabled) << step.name;
    }
    // The expectation above was built with accountDateTimeText itself, so this pattern pins the
    // visible shape independently of that function.
    EXPECT_TRUE(QRegularExpression(R"(^Zuletzt synchronisiert: \d\d\.\d\d\.\d{4} \d\d:\d\d$)")
                    .match(card->syncLabel()->text())
                    .hasMatch());
    // The e-mail stays the summary whatever the sync does.
    EXPECT_EQ(card->card()->summary(), "anna@example.org");
}

TEST_F(AccountScreenTest, PendingChangesColourTheSyncIcon)
{
    signIn();
    open();
    AccountActionsCard* card = screen->actionsCard();
    EXPECT_FALSE(card->showsPending());
    // No events are processed before the next check: the card has to follow the provider's
    // notification directly.
    cloud->markDirty();
    EXPECT_TRUE(card->showsPending());
}

TEST(AccountDateTimeText, FormatsLocalTimeWithTwoDigitPartsAndAPlainYear)
{
    struct Case {
        QDateTime at;
        const char* expected;
    };
    // Covers padding of day, month, hour and minute, seconds that are cut and not rounded
    // (23:59:59 gives 23:59), and a year that gets no leading zero (987). In the UTC rows Berlin
    // adds one hour in winter, 08:07 to 09:07, and two in summer, where 22:30 on 1 July becomes
    // 00:30 on 2 July.
    const std::vector<Case> cases = {
        {QDateTime(QDate(2026, 3, 3), QTime(9, 7)), "03.03.2026 09:07"},
        {QDateTime(QDate(2026, 3, 5), QTime(12, 0)), "05.03.2026 12:00"},
        {QDateTime(QDate(2025, 2, 1), QTime(0, 5)), "01.02.2025 00:05"},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "31.12.2025 23:59"},
        {QDateTime(QDate(987, 7, 4), QTime(8, 30)), "04.07.987 08:30"},
        // A UTC time is shown in local time (the tests run in Europe/Berlin).
        {QDateTime(QDate(2026, 3, 3), QTime(8, 7), Qt::UTC), "03.03.2026 09:07"},
        {QDateTime(QDate(2026, 7, 1), QTime(22, 30), Qt::UTC), "02.07.2026 00:30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accountDateTimeText(c.at), c.expected) << c.at.toString(Qt::ISODate).toStdString();
    // The whole sync line of the worked example.
    EXPECT_EQ(de().accountSyncLastAt("03.03.2026", "09:07"), "Zuletzt synchronisiert: 03.03.2026 09:07");
}

TEST(AccountDeleteMatch, TrimsAndIgnoresCaseButNothingElse)
{
    struct Case {
        const char* typed;
        const char* expected;
        bool confirms;
    };
    // Outer blanks, tabs included, and letter case are forgiven, also for the umlaut in the German
    // word. A missing letter, a blank inside the address or a spelling with oe is not.
    const std::vector<Case> cases = {
        {"anna@example.org", "anna@example.org", true},
        {"  Anna@Example.ORG \t", "anna@example.org", true},
        {"anna@example.org", "Anna@Example.org", true},
        {"anna@example.or", "anna@example.org", false},
        {"anna @example.org", "anna@example.org", false},
        {"", "anna@example.org", false},
        {"   ", "anna@example.org", false},
        {"löschen", "LÖSCHEN", true},
        {" LÖSCHEN ", "LÖSCHEN", true},
        {"loeschen", "LÖSCHEN", false},
        // Nothing to compare with never confirms, not even an empty field.
        {"", "", false},
        {"  ", " ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accountDeleteConfirmed(c.typed, c.expected), c.confirms) << c.typed << " / " << c.expected;
    // The text to type is the trimmed address. One that is empty or only blanks falls back to the
    // German word, so there is something to type for any account.
    EXPECT_EQ(accountDeleteConfirmText(" anna@example.org ", de()), "anna@example.org");
    EXPECT_EQ(accountDeleteConfirmText("", de()), "LÖSCHEN");
    EXPECT_EQ(accountDeleteConfirmText("  ", de()), "LÖSCHEN");
}

TEST(AccountDeleteDialogTest, TheButtonFollowsTheFieldOnEveryChange)
{
    QWidget window;
    window.resize(900, 700);
    // The address keeps its capitals in the dialog's texts, while the comparison with the typed
    // text ignores them.
    AccountDeleteDialog dialog("Anna@Example.org", &window);
    EXPECT_EQ(dialog.windowTitle(), "Konto endgültig löschen?");
    EXPECT_EQ(dialog.expected(), "Anna@Example.org");
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    dialog.field()->setText(" anna@example.org ");
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
    // One letter too many after a match: the button has to lock again and not stay enabled once it
    // has been.
    dialog.field()->setText(" anna@example.orgx");
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == "Zum Bestätigen Anna@Example.org eingeben" && l->textFormat() == Qt::PlainText;
    }));
}

TEST(AccountDeleteDialogTest, AnAccountWithoutEmailAsksForTheWordInsteadOfAnEmptyField)
{
    AccountDeleteDialog dialog{QString()};
    EXPECT_EQ(dialog.expected(), "LÖSCHEN");
    // The empty field does not confirm an account without an address.
    EXPECT_TRUE(dialog.field()->text().isEmpty());
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    // Typing and clearing sends the field through its change handling, so this checks the empty
    // text again after a change and not just the button's initial state.
    dialog.field()->setText("x");
    dialog.field()->clear();
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    dialog.field()->setText("Löschen");
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == "Zum Bestätigen LÖSCHEN eingeben"; }));
}

TEST_F(AccountScreenTest, SignOutAsksFirstAndOnlyYesSignsOut)
{
    signIn();
    open();
    QString message;
    // Reads the texts while the dialog exists and then declines. The cast to a reference throws if
    // the screen ever shows another kind of dialog, which fails the test.
    answer = [&](QDialog& dialog) {
        auto& confirm = dynamic_cast<ConfirmDialog&>(dialog);
        const QList<QLabel*> labels = confirm.findChildren<QLabel*>();
        for (QLabel* l : labels)
            if (l->text().startsWith("Vom Konto"))
                message = l->text();
        EXPECT_EQ(confirm.confirmButton()->text(), "Abmelden");
        EXPECT_EQ(confirm.cancelButton()->text(), "Abbrechen");
        return int(QDialog::Rejected);
    };
    screen->actionsCard()->signOutButton()->click();
    EXPECT_EQ(dialogTitles, QStringList{"Abmelden"});
    EXPECT_EQ(message, "Vom Konto abmelden? Deine Bücher bleiben lokal erhalten.");
    // Gives a sign-out that was wrongly started the chance to run before the counter is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(auth.signOuts, 0);
    EXPECT_TRUE(cloud->user());

    answer = [](QDialog&) { return int(QDialog::Accepted); };
    screen->actionsCard()->signOutButton()->click();
    ASSERT_TRUE(spinEventsUntil([&] { return screen->body() == Body::signedOut; }));
    EXPECT_EQ(auth.signOuts, 1);
    // A successful sign-out is silent; the change of body is the only feedback.
    EXPECT_TRUE(snackOn(screen).isEmpty());
}

TEST_F(AccountScreenTest, DeletionNeedsTheMatchingTextThenClosesWithAMessage)
{
    signIn(QStringLiteral("Anna@Example.org"));
    open();
    int deletions = 0;
    // Counts the calls that reach the auth service and reports success at once through a finished
    // future.
    auth.onDelete = [&] {
        ++deletions;
        return QtFuture::makeReadyFuture();
    };
    // Connected before the first deletion attempt, so the count would also include a close after
    // the cancelled dialog.
    QSignalSpy closed(screen, &AccountStatusScreen::closed);
    // Cancelled: nothing happens.
    screen->actionsCard()->deleteButton()->click();
    EXPECT_EQ(dialogTitles, QStringList{"Konto endgültig löschen?"});
    QCoreApplication::processEvents();
    EXPECT_EQ(deletions, 0);

    // Goes through the dialog's own button, so the result is what the click has set and not a
    // value made up by the test. The typed text differs from the address in case and outer blanks,
    // which still has to enable the button.
    answer = [](QDialog& dialog) {
        auto& confirm = dynamic_cast<AccountDeleteDialog&>(dialog);
        confirm.field()->setText("  anna@example.ORG ");
        EXPECT_TRUE(confirm.confirmButton()->isEnabled());
        confirm.confirmButton()->click();
        return confirm.result();
    };
    screen->deleteAccount();
    ASSERT_TRUE(spinEventsUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(deletions, 1);
    // Read from the window because the screen has closed by now.
    EXPECT_EQ(snackOn(window.get()), "Konto gelöscht.");
}

TEST_F(AccountScreenTest, AFailedDeletionSaysWhyAndTheScreenStays)
{
    signIn();
    open();
    // The failure arrives through the future, as an exception that carries a text meant for the
    // user.
    auth.onDelete = [] {
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
            CloudTextException(QStringLiteral("Konto konnte nicht gelöscht werden (gesperrt)."))));
    };
    QSignalSpy closed(screen, &AccountStatusScreen::closed);
    answer = [](QDialog& dialog) {
        auto& confirm = dynamic_cast<AccountDeleteDialog&>(dialog);
        confirm.field()->setText("anna@example.org");
        confirm.confirmButton()->click();
        return confirm.result();
    };
    screen->deleteAccount();
    ASSERT_TRUE(spinEventsUntil([&] { return !snackOn(screen).isEmpty(); }));
    // The message joins the screen's own prefix with the text of the exception.
    EXPECT_EQ(snackOn(screen), "Löschen fehlgeschlagen: Konto konnte nicht gelöscht werden (gesperrt).");
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(screen->body(), Body::account);
}

// Deletes the screen while its deletion request is still open, then lets the request fail. The
// late result must neither reach the destroyed screen nor put a message on the window.
TEST_F(AccountScreenTest, AnOutcomeAfterTheScreenIsGoneChangesNothing)
{
    signIn();
    open();
    // Shared because the callback is stored in a std::function, which needs a copyable callable,
    // while QPromise can only be moved.
    std::shared_ptr<QPromise<void>> held = std::make_shared<QPromise<void>>();
    held->start();
    auth.onDelete = [held] { return held->future(); };
    answer = [](QDialog& dialog) {
        auto& confirm = dynamic_cast<AccountDeleteDialog&>(dialog);
        confirm.field()->setText("anna@example.org");
        confirm.confirmButton()->click();
        return confirm.result();
    };
    screen->deleteAccount();
    // Deleting a child widget also takes it out of its parent, so the window won't delete it a
    // second time at teardown.
    delete screen;
    held->setException(std::make_exception_ptr(CloudTextException(QStringLiteral("kaputt"))));
    held->finish();
    // The provider has to leave its busy state by itself, without the screen that started the
    // call.
    ASSERT_TRUE(spinEventsUntil([&] { return !cloud->isBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(snackOn(window.get()).isEmpty());
}

TEST_F(AccountScreenTest, TheRefreshButtonRunsOneLoadAtATime)
{
    signIn();
    open();
    // Set after opening. That the count below is 1 after the click also shows that opening with a
    // profile already present loads nothing.
    profiles.hold = true;
    AccountRefreshButton* refresh = screen->refreshButton();
    EXPECT_EQ(refresh->button()->toolTip(), "Aktualisieren");
    refresh->button()->click();
    EXPECT_TRUE(refresh->isLoading());
    EXPECT_TRUE(refresh->button()->isHidden());
    EXPECT_FALSE(refresh->spinner()->isHidden());
    // The button is hidden now, so press() is called directly. Both calls have to be dropped while
    // the load runs, not queued for later.
    refresh->press();
    refresh->press();
    EXPECT_EQ(profiles.loads, 1);
    profiles.settle(0, UserProfile{});
    ASSERT_TRUE(spinEventsUntil([&] { return !refresh->isLoading(); }));
    EXPECT_FALSE(refresh->button()->isHidden());
    // The lock has to end with the load, so another press starts the second one, held at index 1.
    refresh->press();
    EXPECT_EQ(profiles.loads, 2);
    profiles.settle(1, UserProfile{});
    ASSERT_TRUE(spinEventsUntil([&] { return !refresh->isLoading(); }));
}

TEST_F(AccountScreenTest, TheCardRemembersItsFoldedState)
{
    signIn();
    open();
    AccountActionsCard* card = screen->actionsCard();
    ASSERT_TRUE(card->card()->isExpanded());
    card->card()->toggle();
    // The fallback passed here is true, so a false result can only come from a stored value.
    EXPECT_FALSE(prefs.flag("account.actions", true));
}

TEST_F(AccountScreenTest, ScreenshotsOfTheBodies)
{
    // As the program shows it: a modal layer over a larger window, with the theme's error colour.
    const QPalette before = QApplication::palette();
    QPalette themed = before;
    themed.setColor(QPalette::BrightText, QColor(0xB3, 0x26, 0x1E));
    QApplication::setPalette(themed);
    window->resize(1100, 860);
    window->show();
    // Builds its own screen instead of calling open(), because the modal layer is to hold it. The
    // fixture's screen pointer stays null here.
    AccountScreenEnv env;
    env.cloud = cloud.get();
    env.prefs = &prefs;
    env.showSettings = [](QWidget*) {};
    auto* shown = new AccountStatusScreen(std::move(env));
    auto* modal = new ModalScreen(window.get(), shown, QStringLiteral("accountStatus"), &prefs,
                                  QSizeF(AccountStatusScreen::kModalWidth, AccountStatusScreen::kModalHeight));
    modal->show();
    saveWidgetShot(*window, "account_signed_out");
    // Signed in while the modal is up, so the second picture shows the same screen after its body
    // has changed.
    signIn(QStringLiteral("anna@example.org"), true);
    cloud->markDirty();
    saveWidgetShot(*window, "account_blocked_pending");
    // The 1100 by 860 window leaves room for the full size of the modal, so nothing is squeezed.
    EXPECT_EQ(modal->size2(), QSizeF(640, 760));
    delete modal;

    AccountDeleteDialog dialog("anna@example.org", window.get());
    dialog.field()->setText("anna@example.org");
    saveWidgetShot(dialog, "account_delete_dialog");
    QApplication::setPalette(before);
}

} // namespace
