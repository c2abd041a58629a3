/*
 * Drives the print service settings page through its real widgets and checks what it lists, shows
 * and stores. The provider is real, while the backend procedures answer from two Json members. A
 * test usually stores a configuration, opens the page, then changes a choice or a backend answer
 * and reads the widgets, the settings or the snack bar. A changed answer takes effect only once
 * refreshStatus() asks the backend again.
 */
#include "screens/pod_settings/pod_settings_screen.h"

#include "providers/pod_provider_fakes.h"
#include "services/settings/layout_prefs.h"
#include "theme/app_theme.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

/// The settings page over a real print state holder on the fake backend,
/// whose procedures say which services are offered and how the active one
/// is set up.
class PodSettingsScreenTest : public PodProviderFixture {
protected:
    LayoutPrefs prefs{timers};
    std::unique_ptr<PodProvider> pod;
    std::unique_ptr<PodSettingsScreen> screen;
    // One flag per service; a service without an entry counts as offered.
    Json active = Json::parse(R"({"lulu": true, "expresta": false, "epubli": false, "peecho": false})");
    Json status = Json::parse(R"({"configured": true, "sandbox": true})");

    void SetUp() override
    {
        // The answer is read at call time through `this`, so a test can reassign `active` or
        // `status` after the provider exists.
        backend->procedures[u"pod_active_services"_s] = [this](const Json&) { return active; };
        for (const char* name : {"lulu_status", "expresta_status", "peecho_status"})
            backend->procedures[QString::fromLatin1(name)] = [this](const Json&) { return status; };
        pod = std::make_unique<PodProvider>(settings, backend, timers);
    }

    void TearDown() override
    {
        // The page holds raw pointers to the provider and the preferences, so it goes first. The
        // explicit flush then deletes what was handed to deleteLater(), before the members go.
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Waits for the save to finish, so a page opened next finds the configuration stored.
    void storeConfig(PodConfig config) { podWait(pod->save(std::move(config))); }

    void open()
    {
        // Earlier provider calls may already be logged, so the wait below looks for a call beyond
        // this count.
        const auto before = backend->callsOf(u"pod_active_services"_s).size();
        screen = std::make_unique<PodSettingsScreen>(PodSettingsScreen::Deps{pod.get(), &prefs, &timers});
        screen->resize(640, 560);
        screen->show();
        // The status refresh it starts after the first frame.
        pumpUntil([&] { return backend->callsOf(u"pod_active_services"_s).size() > before; });
        QCoreApplication::processEvents();
    }

    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < screen->serviceBox()->count(); ++i)
            out << screen->serviceBox()->itemText(i);
        return out;
    }

    // Empty when there is no host or no message showing.
    QString snackText() const
    {
        SnackHost* host = SnackHost::of(screen.get());
        return host && host->current() ? host->current()->message() : QString();
    }
};

TEST_F(PodSettingsScreenTest, InactiveServicesAreListedOnlyWhenStoredOrChosen)
{
    // Expresta is flagged false but stored, so it is listed beside Lulu, the one service flagged
    // true.
    PodConfig stored;
    stored.kind = PodProviderKind::expresta;
    storeConfig(stored);
    open();
    EXPECT_EQ(listed(), (QStringList{u"Kein Dienst"_s, u"Lulu"_s, u"Expresta"_s}));
    EXPECT_EQ(screen->serviceBox()->currentText(), u"Expresta"_s);

    screen->choose(PodProviderKind::peecho);
    EXPECT_EQ(listed(), (QStringList{u"Kein Dienst"_s, u"Lulu"_s, u"Expresta"_s, u"Peecho"_s}));
    EXPECT_EQ(pod->config().kind, PodProviderKind::expresta) << "nothing is stored before saving";

    // Only Peecho is named now. Lulu, Expresta and epubli have no entry and count as offered, so
    // the full list appears even with no service chosen.
    active = Json::parse(R"({"peecho": true})");
    podWait(pod->refreshStatus());
    screen->choose(PodProviderKind::none);
    EXPECT_EQ(listed(), (QStringList{u"Kein Dienst"_s, u"Lulu"_s, u"Expresta"_s, u"epubli"_s, u"Peecho"_s}))
        << "services the backend does not name count as offered";
}

TEST_F(PodSettingsScreenTest, NoneHidesTheFieldsAndSavesTheTypedContact)
{
    PodConfig stored;
    stored.kind = PodProviderKind::lulu;
    stored.contactEmail = u"alt@example.de"_s;
    stored.luluClientKey = u"key"_s;
    stored.luluClientSecret = u"secret"_s;
    stored.marginPercent = 12;
    stored.requirePayment = true;
    stored.sandbox = false;
    storeConfig(stored);
    open();
    EXPECT_EQ(screen->contactField()->text(), u"alt@example.de"_s);
    EXPECT_TRUE(screen->contactField()->isVisibleTo(screen.get()));
    EXPECT_TRUE(screen->testButton()->isVisibleTo(screen.get()));

    // Typed before the field is hidden: the save has to take the text from a field that is no
    // longer visible.
    screen->contactField()->setText(u"  neu@example.de  "_s);
    screen->choose(PodProviderKind::none);
    EXPECT_FALSE(screen->contactField()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->statusBox()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->testButton()->isVisibleTo(screen.get()));
    EXPECT_TRUE(screen->saveButton()->isVisibleTo(screen.get()));

    pumpUntilFinished(screen->save().future());
    // The whole configuration is compared, so the key, the secret, the margin of 12 and the
    // payment flag must all be back at their defaults.
    PodConfig expected;
    expected.kind = PodProviderKind::none;
    expected.contactEmail = u"neu@example.de"_s;
    EXPECT_EQ(settings.getPodConfig(), expected) << "trimmed, test mode on, credentials and margins cleared";
    EXPECT_EQ(snackText(), u"Druckdienst-Einstellungen gespeichert."_s);
}

TEST_F(PodSettingsScreenTest, StatusBoxFollowsSignInAndTheBackendReport)
{
    uicheck::ThemeScope look;
    PodConfig stored;
    stored.kind = PodProviderKind::lulu;
    storeConfig(stored);
    open();
    EXPECT_EQ(screen->statusLine()->text(), u"Eingerichtet und aktiv (Testmodus)."_s);
    {
        // The theme changes the application-wide palette and font. Both are put back so that later
        // tests don't inherit them.
        const QPalette palette = QApplication::palette();
        const QFont font = QApplication::font();
        applyAppTheme(*qApp, AppTheme::light(0xFF6750A4, std::nullopt));
        saveWidgetShot(*screen, "pod_settings");
        uicheck::expectUiClean(*screen, "pod_settings");
        clearAppTheme(*qApp);
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    }

    // The page isn't touched here; its text can change only through the provider.
    status = Json::parse(R"({"configured": true, "sandbox": false})");
    podWait(pod->refreshStatus());
    EXPECT_EQ(screen->statusLine()->text(), u"Eingerichtet und aktiv."_s) << "redrawn on the holder's change";

    status = Json::parse(R"({"configured": false})");
    podWait(pod->refreshStatus());
    EXPECT_TRUE(screen->statusLine()->text().contains(u"noch nicht eingerichtet"_s));

    // `status` still says not configured, so this also shows that the sign-in hint wins over the
    // setup hint.
    backend->user.reset();
    podWait(pod->refreshStatus());
    EXPECT_EQ(screen->statusLine()->text(), u"Zum Drucken bitte in der Cloud anmelden (Einstellungen → Cloud-Konto)."_s);
}

TEST_F(PodSettingsScreenTest, TestSavesFirstAndReportsTheOutcome)
{
    open();
    screen->choose(PodProviderKind::epubli);
    QFuture<void> run = screen->test().future();
    // Checked before any event is pumped: the running state must be set by the time test()
    // returns.
    EXPECT_TRUE(screen->isTesting());
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    pumpUntilFinished(run);
    EXPECT_FALSE(screen->isTesting());
    EXPECT_EQ(settings.getPodConfig().kind, PodProviderKind::epubli);
    EXPECT_EQ(snackText(), u"Verbindung erfolgreich."_s);

    // Lulu's check goes to the backend function, which refuses here.
    screen->choose(PodProviderKind::lulu);
    pumpUntilFinished(screen->test().future());
    EXPECT_EQ(settings.getPodConfig().kind, PodProviderKind::lulu) << "the saved configuration stays";
    EXPECT_FALSE(snackText().isEmpty());
    EXPECT_NE(snackText(), u"Verbindung erfolgreich."_s);
    // The refusal's wording is left open; only the error kind and the missing success text are
    // fixed.
    EXPECT_EQ(SnackHost::of(screen.get())->current()->kind(), SnackKind::error);
}

TEST_F(PodSettingsScreenTest, AFailedSaveEndsTheTestRun)
{
    open();
    screen->choose(PodProviderKind::epubli);
    // Makes the save inside test() fail. The run must still finish its future, clear the testing
    // state and enable the button again.
    store.setFailing(true);
    pumpUntilFinished(screen->test().future());
    store.setFailing(false);
    EXPECT_FALSE(screen->isTesting());
    EXPECT_TRUE(screen->testButton()->isEnabled());
    // Only the prefix is compared; the rest goes into the failure output.
    EXPECT_TRUE(snackText().startsWith(u"Speichern fehlgeschlagen: "_s)) << snackText().toStdString();
}
