/*
 * Tests the sign-in form and the password reset dialog, first against a scripted cloud and at the
 * end against a loopback HTTP backend. In the scripted tests a call such as signIn() leaves a
 * request open, the test looks at the busy state, and then succeed() or fail() delivers the
 * answer. Effects are read from the form's fields, its succeeded signal and the current snack bar.
 * Results arrive through the event loop, so the tests spin events before they check them. Two
 * tests destroy the widget while a request is open, to show that a late answer has no effect.
 */
#include "screens/cloud_account/cloud_login_form.h"

#include "screens/cloud_account/cloud_action_button.h"
#include "screens/cloud_account/password_reset_dialog.h"
#include "support/scripted_cloud.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

namespace {

// An empty result means that there is no host or that no message is showing.
QString snackOn(QWidget* w)
{
    SnackHost* host = SnackHost::of(w);
    return host && host->current() ? host->current()->message() : QString();
}

class CloudLoginFormTest : public ::testing::Test {
protected:
    // The timer source of the snack bars is global to all hosts. The destructor puts it back
    // before the cloud member and its timers are destroyed, as a pointer left behind would dangle
    // in the next test.
    CloudLoginFormTest() { SnackHost::setTimerSource(&cloud.timers); }
    ~CloudLoginFormTest() override { SnackHost::setTimerSource(nullptr); }

    // Must stay above the window: the form inside the window refers to the cloud, so the window
    // has to be destroyed first.
    ScriptedCloud cloud;
    int successes = 0;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window, so it is not deleted by the fixture.
    CloudLoginForm* form = nullptr;

    void SetUp() override
    {
        // The first sync of a sign-in ends at once here.
        cloud.sync.hold = false;
        window->resize(480, 320);
        form = new CloudLoginForm(*cloud.cloud, window.get());
        QObject::connect(form, &CloudLoginForm::succeeded, [this] { ++successes; });
        form->setGeometry(10, 10, 440, 280);
        window->show();
    }
    void type(const QString& email, const QString& password)
    {
        form->emailField()->setText(email);
        form->passwordField()->setText(password);
    }
    // Waits for the provider alone. The form's signal and snack bar may come later, so tests wait
    // for those separately.
    bool waitIdle()
    {
        return spinEventsUntil([&] { return !cloud.cloud->isBusy(); });
    }
};

TEST_F(CloudLoginFormTest, MissingInputSendsNothing)
{
    // Covers an address of blanks, an empty password and both empty. Sign-in and registration
    // share the check and its message, and none of the six attempts reaches the backend.
    for (const auto& [email, password] : std::vector<std::pair<QString, QString>>{
             {"   ", "geheim"}, {"anna@example.org", ""}, {"", ""}}) {
        type(email, password);
        form->signIn();
        EXPECT_EQ(snackOn(form), "Bitte E-Mail und Passwort eingeben.") << email.toStdString();
        form->registerAccount();
        EXPECT_EQ(snackOn(form), "Bitte E-Mail und Passwort eingeben.");
    }
    EXPECT_TRUE(cloud.auth.calls.isEmpty());
}

TEST_F(CloudLoginFormTest, SignInTrimsTheAddressSendsThePasswordAsTypedAndLocksTheButtons)
{
    type("  anna@example.org ", " ");
    form->signIn();
    ASSERT_EQ(cloud.auth.calls.size(), 1);
    EXPECT_EQ(cloud.auth.calls[0].action, "signIn");
    // The address loses its outer blanks, but the password is a single blank and goes out
    // unchanged. It counts as input, since blanks can be part of a password.
    EXPECT_EQ(cloud.auth.calls[0].args, (QStringList{"anna@example.org", " "}));
    // Busy: every button is off and the sign-in shows its progress circle.
    EXPECT_FALSE(form->signInButton()->isEnabled());
    EXPECT_FALSE(form->registerButton()->isEnabled());
    EXPECT_FALSE(form->forgotButton()->isEnabled());
    EXPECT_TRUE(form->signInButton()->isBusy());
    // Enter in the password field sends nothing more while busy.
    QMetaObject::invokeMethod(form->passwordField(), "returnPressed");
    EXPECT_EQ(cloud.auth.calls.size(), 1);

    cloud.auth.succeed(AuthUser{"u-1", "anna@example.org"});
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(spinEventsUntil([&] { return successes == 1; }));
    EXPECT_EQ(snackOn(form), "Angemeldet");
    EXPECT_TRUE(form->passwordField()->text().isEmpty());
    // Trimming applies to what is sent; the field keeps the text as typed.
    EXPECT_EQ(form->emailField()->text(), "  anna@example.org ");
    EXPECT_TRUE(form->signInButton()->isEnabled());
    EXPECT_FALSE(form->signInButton()->isBusy());
}

TEST_F(CloudLoginFormTest, RegistrationAndFailure)
{
    type("neu@example.org", "sehrgeheim");
    form->registerAccount();
    ASSERT_EQ(cloud.auth.calls.last().action, "signUp");
    cloud.auth.succeed(AuthUser{"u-2", "neu@example.org"});
    ASSERT_TRUE(spinEventsUntil([&] { return successes == 1; }));
    EXPECT_EQ(snackOn(form), "Konto erstellt.");
    // The password is cleared after success, so the next step types both fields again.
    EXPECT_TRUE(form->passwordField()->text().isEmpty());

    // A refusal shows the backend's text; the fields stay as they were.
    type("neu@example.org", "falsch");
    form->signIn();
    cloud.auth.fail("E-Mail oder Passwort ist falsch.");
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(spinEventsUntil([&] { return snackOn(form) == "E-Mail oder Passwort ist falsch."; }));
    EXPECT_EQ(form->passwordField()->text(), "falsch");
    EXPECT_EQ(successes, 1);
}

TEST_F(CloudLoginFormTest, AResultAfterTheFormIsGoneIsDropped)
{
    type("anna@example.org", "geheim");
    form->signIn();
    // Deleting the form also takes it out of its parent, so the window won't delete it a second
    // time. The pointer must not be used after this.
    delete form;
    cloud.auth.succeed(AuthUser{"u-1", "anna@example.org"});
    ASSERT_TRUE(waitIdle());
    QCoreApplication::processEvents();
    // The provider itself completes the sign-in, as waitIdle() shows; just the form's part is
    // dropped.
    EXPECT_EQ(successes, 0);
}

TEST_F(CloudLoginFormTest, EyeTogglesThePassword)
{
    EXPECT_EQ(form->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->eye()->toolTip(), "Anzeigen");
    form->eye()->trigger();
    EXPECT_EQ(form->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form->eye()->toolTip(), "Verbergen");
}

TEST_F(CloudLoginFormTest, ResetDialogTakesTheAddressAndSuccessEmptiesThePassword)
{
    type("  anna@example.org ", "vergessen");
    bool sawAddress = false;
    // Replaces the running of the dialog: forgotPassword() calls this function with the finished
    // dialog, so the test can operate it without a blocking modal loop. An ASSERT in here leaves
    // the function, not the test.
    form->setResetDialogRun([&](PasswordResetDialog& dialog) {
        sawAddress = dialog.emailField()->text() == "anna@example.org";
        dialog.emailField()->setText("anna@example.org");
        dialog.sendCode();
        // Requesting a code answers without a user, hence succeedVoid(). Setting the new password
        // answers with the signed-in user, hence succeed() further down.
        cloud.auth.succeedVoid();
        ASSERT_TRUE(spinEventsUntil([&] { return dialog.codeSent() && !dialog.inProgress(); }));
        dialog.codeField()->setText(" 123456 ");
        dialog.passwordField()->setText("neues-pw");
        dialog.repeatField()->setText("neues-pw");
        dialog.apply();
        // The blanks around the code are removed before it is sent.
        ASSERT_EQ(cloud.auth.calls.last().args, (QStringList{"anna@example.org", "123456", "neues-pw"}));
        cloud.auth.succeed(AuthUser{"u-1", "anna@example.org"});
        ASSERT_TRUE(spinEventsUntil([&] { return dialog.result() == QDialog::Accepted; }));
    });
    form->forgotPassword();
    EXPECT_TRUE(sawAddress);
    EXPECT_TRUE(form->passwordField()->text().isEmpty());
    EXPECT_EQ(successes, 1);

    // Cancelled: nothing changes.
    type("anna@example.org", "bleibt");
    // The replacement stays set until it is replaced, so the second run needs its own function.
    form->setResetDialogRun([](PasswordResetDialog& dialog) { dialog.cancelButton()->click(); });
    form->forgotPassword();
    EXPECT_EQ(form->passwordField()->text(), "bleibt");
    EXPECT_EQ(successes, 1);
}

TEST_F(CloudLoginFormTest, ScreenshotOfTheForm)
{
    // The form is built anew in the program's look.
    uicheck::ThemeScope look;
    // Destroys the old window together with its form. Calling SetUp() again then builds a new form
    // and points the member at it.
    window = std::make_unique<QWidget>();
    SetUp();
    type("anna@example.org", "geheim");
    saveWidgetShot(*window, "cloud_login_form");
    uicheck::expectUiClean(*window, "cloud_login_form");
}

// Reuses the fixture for its scripted cloud and its window, which serves as the parent of the
// dialogs.
class PasswordResetDialogTest : public CloudLoginFormTest {};

TEST_F(PasswordResetDialogTest, ChecksRunInOrderAndOnlyTheFirstFailureShows)
{
    PasswordResetDialog dialog(*cloud.cloud, QString(), window.get());
    dialog.show();
    struct Case {
        const char* name;
        QString email;
        bool expectRequest;
        QString message;
    };
    for (const Case& c : {Case{"empty", "", false, "Bitte eine gültige E-Mail-Adresse eingeben."},
                          Case{"no @", "anna.example.org", false, "Bitte eine gültige E-Mail-Adresse eingeben."}}) {
        dialog.emailField()->setText(c.email);
        dialog.sendCode();
        EXPECT_EQ(snackOn(&dialog), c.message) << c.name;
    }
    EXPECT_TRUE(cloud.auth.calls.isEmpty());

    // An address with "@" but no domain is the backend's to judge.
    dialog.emailField()->setText(" anna@ ");
    // submit() acts on the current stage: here it asks for a code, and once one was sent it sets
    // the new password.
    dialog.submit();
    ASSERT_EQ(cloud.auth.calls.size(), 1);
    EXPECT_EQ(cloud.auth.calls[0].args, QStringList{"anna@"});
    EXPECT_TRUE(dialog.inProgress());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    EXPECT_TRUE(dialog.mainButton()->isBusy());
    cloud.auth.succeedVoid();
    ASSERT_TRUE(spinEventsUntil([&] { return dialog.codeSent() && !dialog.inProgress(); }));
    // The text repeats the trimmed address and leaves open whether an account exists.
    EXPECT_EQ(snackOn(&dialog),
              "Falls ein Konto zu anna@ existiert, ist der Code unterwegs. Bitte auch den Spam-Ordner prüfen.");
    // The address is fixed from here on, because the code was requested for it.
    EXPECT_FALSE(dialog.emailField()->isEnabled());
    EXPECT_EQ(dialog.mainButton()->label(), "Passwort setzen");
    EXPECT_FALSE(dialog.resendButton()->isHidden());

    struct ApplyCase {
        const char* name;
        QString code, password, repeat, message;
    };
    // Each row passes the checks before its own. The first also has a password that is too short,
    // yet shows the message about the code, which proves the order. The last differs by one blank,
    // so passwords are compared untrimmed.
    const std::vector<ApplyCase> cases = {
        {"empty code, short password", " ", "abc", "abc", "Bitte den Code aus der E-Mail eingeben."},
        {"five characters", "1", "abcde", "abcde", "Das Passwort braucht mindestens 6 Zeichen."},
        {"trailing blank in the repeat", "1", "abcdef", "abcdef ", "Die Passwörter stimmen nicht überein."},
    };
    for (const ApplyCase& c : cases) {
        dialog.codeField()->setText(c.code);
        dialog.passwordField()->setText(c.password);
        dialog.repeatField()->setText(c.repeat);
        dialog.submit();
        EXPECT_EQ(snackOn(&dialog), c.message) << c.name;
    }
    // Still the one request for the code: none of the rejected inputs was sent.
    EXPECT_EQ(cloud.auth.calls.size(), 1);

    // Six characters are enough; a refused code keeps the fields and the dialog.
    dialog.repeatField()->setText("abcdef");
    dialog.submit();
    ASSERT_EQ(cloud.auth.calls.size(), 2);
    cloud.auth.fail("Der Code ist ungültig oder abgelaufen.");
    ASSERT_TRUE(spinEventsUntil([&] { return !dialog.inProgress(); }));
    EXPECT_EQ(snackOn(&dialog), "Der Code ist ungültig oder abgelaufen.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.codeField()->text(), "1");
    // A refused code doesn't lead back to the address stage, so another code can be typed straight
    // away.
    EXPECT_TRUE(dialog.codeSent());

    // "Code erneut senden" asks again for the same address.
    dialog.resendButton()->click();
    EXPECT_EQ(cloud.auth.calls.last().action, "requestPasswordReset");
    EXPECT_EQ(cloud.auth.calls.last().args, QStringList{"anna@"});
    cloud.auth.failVoid("Zu viele Anfragen.");
    ASSERT_TRUE(spinEventsUntil([&] { return !dialog.inProgress(); }));
    EXPECT_TRUE(dialog.codeSent()); // never goes back
}

TEST_F(PasswordResetDialogTest, EyeHidesBothFieldsAndScreenshotAfterTheCodeWasSent)
{
    uicheck::ThemeScope look;
    PasswordResetDialog dialog(*cloud.cloud, "anna@example.org", window.get());
    dialog.show();
    dialog.sendCode();
    cloud.auth.succeedVoid();
    ASSERT_TRUE(spinEventsUntil([&] { return dialog.codeSent() && !dialog.inProgress(); }));
    EXPECT_EQ(dialog.repeatField()->echoMode(), QLineEdit::Password);
    dialog.eye()->trigger();
    EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.repeatField()->echoMode(), QLineEdit::Normal);
    // Hides the passwords again before they are typed, so the screenshot shows the masked fields.
    dialog.eye()->trigger();
    dialog.codeField()->setText("123456");
    dialog.passwordField()->setText("geheim12");
    saveWidgetShot(dialog, "password_reset_code_sent");
    uicheck::expectUiClean(dialog, "password_reset_code_sent");
    EXPECT_EQ(dialog.width() >= PasswordResetDialog::contentWidth, true);
}

TEST_F(PasswordResetDialogTest, ALateAnswerAfterClosingIsDropped)
{
    // Created on the heap so that it can be deleted while its request is still open.
    auto* dialog = new PasswordResetDialog(*cloud.cloud, "anna@example.org", window.get());
    dialog->show();
    dialog->sendCode();
    delete dialog;
    cloud.auth.succeedVoid();
    // Runs twice, so that work queued during the first pass is delivered as well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The answer would otherwise announce that the code is on its way, so no message means it was
    // dropped.
    EXPECT_TRUE(snackOn(window.get()).isEmpty());
}

} // namespace

// --- against the loopback backend ------------------------------------------------

#include "services/cloud/supabase_auth_service.h"
#include "support/loopback_backend.h"

namespace {

TEST(CloudLoginFormBackendTest, SigningInThroughTheFormStartsTheFirstSync)
{
    // This test stands outside the fixture and uses no scripted timers for the snack bars.
    SnackHost::setTimerSource(nullptr);
    LoopbackBackend backend;
    backend.addUser("anna@example.org", "geheim1");
    ManualTimerSource timers;
    auto client = std::make_shared<HttpBackendClient>(backend.config(), std::make_shared<BackendSession>(), nullptr,
                                                      &timers);
    SupabaseAuthService auth(*client);
    // Holds a sync open until finish() is called, so the test controls when the first one ends.
    HeldSyncService sync;
    CloudProvider::Setup setup;
    setup.auth = &auth;
    setup.sync = &sync;
    setup.backendReady = true;
    setup.timers = &timers;
    // Gets pointers to the objects above, so it is declared after them and destroyed before them.
    // The window follows for the same reason, as its form refers to the cloud.
    CloudProvider cloud(setup);
    int successes = 0;
    QWidget window;
    auto* form = new CloudLoginForm(cloud, &window);
    QObject::connect(form, &CloudLoginForm::succeeded, [&] { ++successes; });
    window.show();

    form->emailField()->setText(" anna@example.org ");
    form->passwordField()->setText("geheim1");
    form->signIn();
    // The form reports success while the first sync is still held open, so signing in doesn't wait
    // for the sync.
    ASSERT_TRUE(spinEventsUntil([&] { return successes == 1; }));
    ASSERT_TRUE(cloud.user());
    EXPECT_EQ(cloud.user()->email, "anna@example.org");
    // Exactly one sync request for the sign-in.
    ASSERT_TRUE(spinEventsUntil([&] { return sync.runs == 1; }));
    sync.finish({2, 1, 0});
    ASSERT_TRUE(spinEventsUntil([&] { return cloud.status() == SyncStatus::success; }));
    // Checked again after the sync has ended, to catch a second run started by its completion.
    EXPECT_EQ(sync.runs, 1);
    EXPECT_EQ(backend.countRequests("POST", "/auth/v1/token"), 1);

    // A wrong password shows the backend's refusal and keeps the user signed in as before.
    form->passwordField()->setText("falsch");
    form->signIn();
    // The refusal is read from the provider's last error, which was empty until now. Waiting for
    // both conditions avoids checking the field too early.
    ASSERT_TRUE(spinEventsUntil([&] { return !cloud.isBusy() && !cloud.lastSyncError().isEmpty(); }));
    EXPECT_EQ(form->passwordField()->text(), "falsch");
    // Called while the services and the client still exist, since the provider works through them.
    cloud.dispose();
}

} // namespace
