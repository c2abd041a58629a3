/*
 * Checks how the imprint card loads its record, fills gaps with defaults and writes the form back.
 * A card gets the provider, the service and, if a test wants to control the timing, its own load
 * function. Loading and saving finish through the event loop, so the tests pump it until the card
 * is loaded or a message appears. Stored results are then read from the service, the provider or a
 * newly opened card.
 */
#include "screens/settings/settings_imprint_card.h"

#include "data/app_database.h"
#include "providers/settings_provider.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/event_wait.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ImprintCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before provider.init(), so that the deployment defaults are in place when the
        // provider starts. The website value is there to show that the card does not take it over.
        qputenv("BILVARO_DEFAULT_AUTHOR", "Standard-Autorin");
        qputenv("BILVARO_MAKER_WEBSITE", "https://hersteller.example");
        provider.init();
    }
    void TearDown() override
    {
        // The card goes before the provider and service it points to. The variables belong to the
        // whole process and would reach later tests if they stayed set.
        card.reset();
        qunsetenv("BILVARO_DEFAULT_AUTHOR");
        qunsetenv("BILVARO_MAKER_WEBSITE");
    }

    // With no argument loadRaw stays an empty function and the card loads the stored record by
    // itself; a test passes one to delay the load or let it fail.
    void open(std::function<QFuture<ImprintInfo>()> loadRaw = {})
    {
        ImprintCardDeps deps;
        deps.settings = &provider;
        deps.service = &settings;
        deps.loadRaw = std::move(loadRaw);
        card = std::make_unique<ImprintCard>(deps);
        card->show();
    }
    void openLoaded()
    {
        open();
        ASSERT_TRUE(pumpUntil([&] { return card->isLoaded(); }));
    }
    QString snackText() const
    {
        SnackBarView* snack = SnackHost::of(card.get())->current();
        return snack ? snack->message() : QString();
    }
    void save() { pumpUntilFinished(card->save().future()); }

    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings{*db, store};
    SettingsProvider provider{settings};
    std::unique_ptr<ImprintCard> card;
};

TEST_F(ImprintCardTest, AFreshInstallationShowsTheDefaults)
{
    uicheck::ThemeScope look;
    // A promise finished by hand holds the card in its loading state, so the form can be checked
    // before and after the record arrives.
    QPromise<ImprintInfo> held;
    held.start();
    open([&] { return held.future(); });
    EXPECT_FALSE(card->isLoaded());
    EXPECT_EQ(card->authorField()->text(), "Standard-Autorin") << "the author is there before the record";
    held.addResult(settings.getImprintRaw());
    held.finish();
    ASSERT_TRUE(pumpUntil([&] { return card->isLoaded(); }));
    EXPECT_EQ(card->authorField()->text(), "Standard-Autorin");
    EXPECT_EQ(card->publisherField()->text(), "") << "no deployment default outside the author";
    EXPECT_EQ(card->websiteField()->text(), "");
    EXPECT_EQ(card->isbnField()->text(), "");
    EXPECT_EQ(card->headingField()->toPlainText(), ImprintInfo::defaultPublisherHeading());
    EXPECT_FALSE(card->coversSwitch()->isChecked());
    // In a scrolling page as the settings screen shows it: its wrapped texts
    // take the height their width needs.
    QScrollArea page;
    page.setWidgetResizable(true);
    page.resize(700, 900);
    page.setWidget(card.get());
    // QScrollArea owns the widget it is given, and so does the unique_ptr. Taking the card back
    // before page is destroyed prevents a double delete, also when the test is left early.
    const auto giveBack = qScopeGuard([&] { page.takeWidget(); });
    saveWidgetShot(page, "settings_imprint_card");
    uicheck::expectUiClean(page, "settings_imprint_card");
}

TEST_F(ImprintCardTest, SavingTrimsEveryTextAndStoresTheRecord)
{
    openLoaded();
    card->authorField()->setText("  Pia Sommer ");
    card->publisherField()->setText(" Verlag Mond ");
    card->isbnField()->setText(" 978-3-12345 ");
    card->emailField()->setText(" pia@example.org");
    card->websiteField()->setText("https://pia.example ");
    card->phoneField()->setText("  +49 30 1234 ");
    card->headingField()->setPlainText("\n Meine Bücher \n");
    card->coversSwitch()->setChecked(true);
    card->saveButton()->click();
    // A click returns no future to wait for, so the message marks the end of saving.
    ASSERT_TRUE(pumpUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), "Autor- & Verlagsdaten gespeichert.");

    const ImprintInfo stored = settings.getImprintRaw();
    EXPECT_EQ(stored.authorName, "Pia Sommer");
    EXPECT_EQ(stored.publisherName, "Verlag Mond");
    EXPECT_EQ(stored.publisherIsbn, "978-3-12345");
    EXPECT_EQ(stored.email, "pia@example.org");
    EXPECT_EQ(stored.website, "https://pia.example");
    EXPECT_EQ(stored.phone, "+49 30 1234");
    EXPECT_EQ(stored.publisherHeading, "Meine Bücher");
    EXPECT_TRUE(stored.publisherShowCovers);
    EXPECT_EQ(provider.imprint(), stored);
}

TEST_F(ImprintCardTest, AClearedHeadingIsStoredEmptyAndShownAsTheDefaultNextTime)
{
    openLoaded();
    card->headingField()->setPlainText("   ");
    save();
    // Three spaces trim to an empty text, and that is what gets stored. The default heading is
    // filled in for display, as the reopened card shows.
    EXPECT_EQ(provider.imprint().publisherHeading, "");
    EXPECT_EQ(provider.imprint().authorName, "Standard-Autorin") << "the default author is stored as typed";
    openLoaded();
    EXPECT_EQ(card->headingField()->toPlainText(), ImprintInfo::defaultPublisherHeading());
}

TEST_F(ImprintCardTest, TheSwitchAloneStoresNothing)
{
    openLoaded();
    card->coversSwitch()->setChecked(true);
    card.reset();
    EXPECT_FALSE(settings.getImprintRaw().publisherShowCovers);
    EXPECT_FALSE(provider.imprint().publisherShowCovers);
}

TEST_F(ImprintCardTest, AFailedStoreSaysSoAndNotSaved)
{
    openLoaded();
    card->publisherField()->setText("Verlag Mond");
    // Dropped after loading, so only the write fails and the error message comes from saving.
    db->connection().execute(QStringLiteral("DROP TABLE imprints"));
    save();
    EXPECT_TRUE(snackText().startsWith("Fehler: ")) << snackText().toStdString();
    EXPECT_NE(snackText(), "Autor- & Verlagsdaten gespeichert.");
    EXPECT_EQ(SnackHost::of(card.get())->current()->kind(), SnackKind::error);
}

TEST_F(ImprintCardTest, AnUnreadableRecordStillOpensTheForm)
{
    QPromise<ImprintInfo> failing;
    failing.start();
    // The future has already failed when the card asks for it. The card must still count as loaded
    // and fall back to the defaults.
    failing.setException(std::make_exception_ptr(UserError(QStringLiteral("kaputt"))));
    failing.finish();
    open([&] { return failing.future(); });
    ASSERT_TRUE(pumpUntil([&] { return card->isLoaded(); }));
    EXPECT_EQ(card->authorField()->text(), "Standard-Autorin");
    EXPECT_EQ(card->headingField()->toPlainText(), ImprintInfo::defaultPublisherHeading());
}

TEST_F(ImprintCardTest, ARecordArrivingAfterTheCardClosedChangesNothing)
{
    QPromise<ImprintInfo> held;
    held.start();
    open([&] { return held.future(); });
    card.reset();
    ImprintInfo late;
    late.publisherName = "Spät";
    // The result comes when its receiver is gone. The loop below lets queued continuations run, so
    // one that still used the card would run within this test.
    held.addResult(late);
    held.finish();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    SUCCEED() << "no crash, nothing shown";
}

} // namespace
