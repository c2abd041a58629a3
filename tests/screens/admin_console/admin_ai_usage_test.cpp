/*
 * Checks the admin tab for AI usage and its price card against a scripted admin service. Loading
 * runs in two steps, the usage report first and the pricing only after it has answered, and a
 * successful save of thresholds or prices loads again. Tests queue the service's answers before
 * the action that consumes them, pump events until the tab or card is idle, then compare fields,
 * labels, messages and recorded calls. The rules for number texts and parsing are tested on their
 * own first, since the fields and requests build on them.
 */
#include "screens/admin_console/admin_ai_usage_tab.h"
#include "screens/admin_console/admin_price_card.h"

#include "services/pod/fx_rate_service.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/fake_admin_service.h"
#include "support/manual_timers.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace adminaiusagetest {

// Consumers differ only in address and flags. The other figures are fixed, and the detail texts
// expected further down are derived from them.
AiConsumer consumer(const QString& email, bool overThreshold, bool anomaly)
{
    AiConsumer c;
    c.email = email;
    c.imagesToday = 4;
    c.imagesWindow = 35;
    c.imagesAvg = 2.5;
    c.tokensToday = 1234;
    c.tokensAvg = 500;
    c.tokensWindow = 12345;
    c.overThreshold = overThreshold;
    c.anomaly = anomaly;
    return c;
}

// Visibility is asked relative to the root, so labels count even when the root itself was never
// shown, while labels hidden inside it are left out.
QStringList shown(const QWidget& root, const QString& name)
{
    QStringList result;
    for (QLabel* label : root.findChildren<QLabel*>(name))
        if (label->isVisibleTo(const_cast<QWidget*>(&root)))
            result.append(label->text());
    return result;
}

// Expects the widget to have a host. With no message up the result is empty.
QString snackText(QWidget* w)
{
    SnackBarView* snack = SnackHost::of(w)->current();
    return snack ? snack->message() : QString();
}

TEST(AdminAiUsageRules, ThresholdAndDecimalTexts)
{
    // Tokens are shown in thousands, rounded to the nearest with halves going up: 400 gives 0, 500
    // gives 1 and 1500 gives 2. Zero gives an empty text, so a small threshold shown as 0 differs
    // from none at all.
    const std::pair<qint64, const char*> tokens[] = {{0, ""}, {400, "0"}, {500, "1"}, {1500, "2"}, {25000, "25"}};
    for (const auto& [value, text] : tokens)
        EXPECT_EQ(adminTokenThresholdText(value), QString::fromUtf8(text)) << value;
    EXPECT_EQ(adminImageThresholdText(0), QString());
    EXPECT_EQ(adminImageThresholdText(12), QStringLiteral("12"));
    // Blanks around the number are ignored; an empty or unreadable text counts as 0.
    const std::pair<const char*, qint64> parsed[] = {{"", 0}, {" 25 ", 25}, {"abc", 0}, {"0", 0}};
    for (const auto& [text, value] : parsed)
        EXPECT_EQ(adminParseThreshold(QString::fromUtf8(text)), value) << text;
    EXPECT_EQ(adminAverageText(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(adminAverageText(0), QStringLiteral("0.0"));
    EXPECT_EQ(adminAverageText(12), QStringLiteral("12.0"));
}

TEST(AdminPriceRules, DecimalsCurrencyAndRate)
{
    // Decimals use a comma, keep at least one place and get no thousands separator: 1 becomes 1,0
    // and 1234.5 becomes 1234,5.
    const std::pair<double, const char*> shortest[] = {{1, "1,0"}, {1.35, "1,35"}, {0.92, "0,92"}, {1234.5, "1234,5"}};
    for (const auto& [value, text] : shortest)
        EXPECT_EQ(adminDecimalText(value), QString::fromUtf8(text)) << value;
    // Unreadable input falls back to 1.0, not to 0. That includes infinity and a number with a
    // thousands dot, so 1.000,5 gives 1.0 and not 1000.5. Zero and negative numbers are readable
    // and pass through unchanged.
    const std::pair<const char*, double> parsed[] = {{"1,5", 1.5}, {"abc", 1.0}, {"1.000,5", 1.0}, {" 0,92 ", 0.92},
                                                     {"-2", -2.0}, {"0", 0.0},    {"", 1.0},         {"inf", 1.0}};
    for (const auto& [text, value] : parsed)
        EXPECT_DOUBLE_EQ(adminParseDecimal(QString::fromUtf8(text)), value) << text;
    // An empty currency means EUR; other input is trimmed and put in capitals.
    EXPECT_EQ(adminCurrencyCode(QString()), QStringLiteral("EUR"));
    EXPECT_EQ(adminCurrencyCode(QStringLiteral(" chf ")), QStringLiteral("CHF"));
    // Rates have four fixed places, unlike the shorter decimal text above.
    EXPECT_EQ(adminRateText(0.9234), QStringLiteral("0,9234"));
    EXPECT_EQ(adminRateText(1), QStringLiteral("1,0000"));
}

// Wires the tab to a scripted admin service, a rate service and preferences. The environment holds
// only pointers to these members, so a tab must not outlive the fixture.
struct AiUsageFixture : ::testing::Test {
    FakeAdminService admin;
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    FxRateService fx{prefs, {}, timers, FxRateConfig{}};
    AdminConsoleEnv env;

    void SetUp() override
    {
        env.admin = &admin;
        env.fxRates = &fx;
        env.prefs = &prefs;
    }
    std::unique_ptr<AdminAiUsageTab> open(AiUsageReport report = {}, AiPricing pricing = {})
    {
        // Both answers are queued before the tab is built, because building it already starts the
        // load.
        admin.aiUsageReport_.push(report);
        admin.getAiPricing_.push(pricing);
        auto tab = std::make_unique<AdminAiUsageTab>(env);
        tab->resize(900, 800);
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_TRUE(pumpUntil([&] { return !tab->loading(); }));
        QApplication::processEvents();
        return tab;
    }
};

TEST_F(AiUsageFixture, LoadsReportThenPricingAndFillsTheFields)
{
    AiUsageReport report;
    report.imageThreshold = 20;
    report.tokenThreshold = 1500;
    AiPricing pricing;
    pricing.marginFactor = 1.35;
    pricing.currency = QStringLiteral("CHF");
    pricing.usdRate = 0.92;
    pricing.rateAuto = true;
    // Holding the report keeps the load in its first step, so the order of the two requests can be
    // checked.
    admin.aiUsageReport_.pushHold();
    admin.getAiPricing_.push(pricing);
    AdminAiUsageTab tab(env);
    // The pricing is asked for only once the report has answered.
    EXPECT_EQ(admin.methods(), QStringList{"aiUsageReport"});
    EXPECT_EQ(admin.calls.at(0).params.value("days").toInt(), 14);
    admin.aiUsageReport_.releaseHeld(report);
    ASSERT_TRUE(pumpUntil([&] { return !tab.loading(); }));
    EXPECT_EQ(admin.methods(), (QStringList{"aiUsageReport", "getAiPricing"}));
    EXPECT_EQ(tab.imagesField()->text(), QStringLiteral("20"));
    // The threshold of 1500 tokens appears as 2, the rounded number of thousands.
    EXPECT_EQ(tab.tokensField()->text(), QStringLiteral("2"));
    AdminPriceCard* card = tab.priceCard();
    EXPECT_EQ(card->factorField()->text(), QStringLiteral("1,35"));
    EXPECT_EQ(card->currencyField()->text(), QStringLiteral("CHF"));
    EXPECT_EQ(card->rateField()->text(), QStringLiteral("0,92"));
    EXPECT_TRUE(card->autoRate()->isChecked());
    // With the automatic rate on, the manual field is locked and the label says so.
    EXPECT_FALSE(card->rateField()->isEnabled());
    EXPECT_EQ(card->findChild<QLabel*>("adminPriceRateLabel")->text(), QStringLiteral("USD→Währung Kurs (autom.)"));
    // The report has thresholds but no rows, so both the empty hint and the all-clear text have to
    // show.
    EXPECT_EQ(shown(tab, "adminAiNoUsage"), QStringList{"Kein KI-Verbrauch im gewählten Zeitraum."});
    EXPECT_EQ(shown(tab, "adminAiFlagged"), QStringList{"Keine Auffälligkeiten"});
}

TEST_F(AiUsageFixture, ChipsAndFlaggedCount)
{
    AiUsageReport report;
    // The four combinations of the two flags. An account with both counts once, which makes three
    // flagged accounts and not four.
    report.rows = {consumer("a@x", true, false), consumer("b@x", false, true), consumer("c@x", true, true),
                   consumer("d@x", false, false)};
    auto tab = open(report);
    EXPECT_EQ(shown(*tab, "adminAiFlagged"), QStringList{"3 auffällige Konten im Blick"});
    const auto cards = tab->findChildren<QWidget*>("adminConsumerCard");
    ASSERT_EQ(cards.size(), 4);
    // Same order as the rows. With both flags set, the threshold chip comes before the anomaly
    // chip.
    const QStringList expected[] = {{"Grenze"}, {"Anomalie"}, {"Grenze", "Anomalie"}, {}};
    for (int i = 0; i < 4; ++i) {
        QStringList chips;
        for (QLabel* chip : cards[i]->findChildren<QLabel*>("adminFlagChip"))
            chips.append(chip->text());
        EXPECT_EQ(chips, expected[i]) << i;
        const QStringList values = shown(*cards[i], "adminUsageValue");
        ASSERT_EQ(values.size(), 2);
        // Flagged accounts show today's values in the error colour.
        EXPECT_EQ(values[0].contains(uicolor::error(tab.get()).name()), i < 3) << i;
    }
    // From the fixed figures: an average of 500 tokens reads 0,5k and 12345 in the window reads
    // 12k. The image average keeps a decimal point while the token average uses a comma.
    EXPECT_EQ(shown(*cards[3], "adminUsageDetail"),
              (QStringList{"KI-Bilder · Ø 2.5/Tag · 35 in 14 T", "Text-Token · Ø 0,5k/Tag · 12k in 14 T"}));
    // Loads once more with a single flagged account, to check the singular wording.
    report.rows = {consumer("a@x", true, false)};
    admin.aiUsageReport_.push(report);
    tab->load();
    ASSERT_TRUE(pumpUntil([&] { return !tab->loading(); }));
    EXPECT_EQ(shown(*tab, "adminAiFlagged"), QStringList{"1 auffälliges Konto im Blick"});
}

TEST_F(AiUsageFixture, SavingThresholdsSendsThousandsAndReloads)
{
    auto tab = open();
    // An emptied field is sent as 0, and 25 typed thousands go out as 25000.
    tab->imagesField()->clear();
    tab->tokensField()->setText(QStringLiteral("25"));
    // Held so that the saving state and the locked button can be seen before the answer arrives.
    admin.setUsageThresholds_.pushHold();
    tab->findChild<QPushButton*>("adminThresholdSave")->click();
    EXPECT_TRUE(tab->savingThresholds());
    EXPECT_FALSE(tab->findChild<QPushButton*>("adminThresholdSave")->isEnabled());
    const auto call = admin.callsOf("setUsageThresholds").at(0);
    EXPECT_EQ(call.params.value("imagesPerDay").toLongLong(), 0);
    EXPECT_EQ(call.params.value("tokensPerDay").toLongLong(), 25000);
    admin.setUsageThresholds_.releaseHeld(true);
    // Waits for the reload as well as the save. The report count of 2 is the load on opening plus
    // this one.
    ASSERT_TRUE(pumpUntil([&] { return !tab->savingThresholds() && !tab->loading(); }));
    EXPECT_EQ(snackText(tab.get()), QStringLiteral("Alarm-Schwellen gespeichert."));
    EXPECT_EQ(admin.count("aiUsageReport"), 2);
}

TEST_F(AiUsageFixture, RefusedOrFailedThresholdSaveKeepsTheTypedValues)
{
    auto tab = open();
    // Answers are used in the order they were queued: the first save is refused with false, the
    // second fails with an error. The two lead to different messages.
    admin.setUsageThresholds_.push(false);
    admin.setUsageThresholds_.pushFailure("permission denied");
    tab->imagesField()->setText(QStringLiteral("7"));
    tab->saveThresholds();
    ASSERT_TRUE(pumpUntil([&] { return !tab->savingThresholds(); }));
    EXPECT_EQ(snackText(tab.get()), QStringLiteral("Speichern fehlgeschlagen."));
    tab->saveThresholds();
    ASSERT_TRUE(pumpUntil([&] { return !tab->savingThresholds(); }));
    EXPECT_TRUE(snackText(tab.get()).contains(QStringLiteral("permission denied")));
    EXPECT_EQ(tab->imagesField()->text(), QStringLiteral("7"));
    // Still only the load from opening: a reload would have replaced the typed value with the
    // stored one.
    EXPECT_EQ(admin.count("aiUsageReport"), 1);
}

TEST_F(AiUsageFixture, FailedReportShowsRetryAndPeriodChangeReloadsEverything)
{
    admin.aiUsageReport_.pushFailure("permission denied");
    AdminAiUsageTab tab(env);
    ASSERT_TRUE(pumpUntil([&] { return !tab.loading(); }));
    QApplication::processEvents();
    EXPECT_EQ(shown(tab, "adminAiUsageError"), QStringList{"permission denied"});
    // A failed report ends the load, so the pricing is never requested.
    EXPECT_EQ(admin.count("getAiPricing"), 0);
    tab.findChild<QPushButton*>("adminAiUsageRetry")->click();
    // Waiting for the call count too makes sure that the retry has really begun, as the tab was
    // already idle before the click.
    ASSERT_TRUE(pumpUntil([&] { return admin.count("aiUsageReport") == 2 && !tab.loading(); }));
    ASSERT_FALSE(tab.error().has_value());
    // Unsaved edits go with a change of the period.
    tab.priceCard()->autoRate()->setChecked(true);
    tab.priceCard()->factorField()->setText(QStringLiteral("9"));
    tab.findChild<QPushButton*>("adminAiDays30")->click();
    ASSERT_TRUE(pumpUntil([&] { return admin.count("aiUsageReport") == 3 && !tab.loading(); }));
    EXPECT_EQ(admin.callsOf("aiUsageReport").last().params.value("days").toInt(), 30);
    EXPECT_FALSE(tab.priceCard()->autoRate()->isChecked());
    // The typed 9 is gone and the factor from the newly loaded pricing is back, shown as 1,0.
    EXPECT_EQ(tab.priceCard()->factorField()->text(), QStringLiteral("1,0"));
}

// Tests each switch at its exact width and one pixel below. In widths of the tab, the controls are
// wide from 512, the thresholds from 480 and the price card from 540.
TEST_F(AiUsageFixture, LayoutSwitchesAtItsWidths)
{
    auto tab = open();
    // Shown first because Qt holds back resize events for a hidden widget, and the layout has to
    // react to each new width at once.
    tab->show();
    tab->resize(480 + 32, 700);
    EXPECT_TRUE(tab->controlsWide());
    tab->resize(479 + 32, 700);
    EXPECT_FALSE(tab->controlsWide());
    tab->resize(420 + 28 + 32, 700);
    EXPECT_TRUE(tab->thresholdsWide());
    tab->resize(419 + 28 + 32, 700);
    EXPECT_FALSE(tab->thresholdsWide());
    tab->resize(480 + 28 + 32, 700);
    EXPECT_TRUE(tab->priceCard()->wideLayout());
    tab->resize(479 + 28 + 32, 700);
    EXPECT_FALSE(tab->priceCard()->wideLayout());
}

TEST_F(AiUsageFixture, PriceSaveParsesTheFieldsAndReloads)
{
    struct Case {
        const char* factor;
        const char* currency;
        const char* rate;
        double sentFactor;
        const char* sentCurrency;
        double sentRate;
    };
    // The rows follow the parsing rules above: an empty currency is sent as EUR, unreadable
    // numbers as 1.0. A factor of 0 and a rate of -1 are sent as typed.
    const Case cases[] = {{"1,5", "", "0,92", 1.5, "EUR", 0.92},
                          {"abc", " chf ", "1.000,5", 1.0, "CHF", 1.0},
                          {"0", "usd", "-1", 0.0, "USD", -1.0}};
    auto tab = open();
    AdminPriceCard* card = tab->priceCard();
    // Starts at the load from opening and grows by one per successful save, so each round waits
    // for its own reload.
    int reports = admin.count("aiUsageReport");
    for (const Case& c : cases) {
        admin.getAiPricing_.push(AiPricing{});
        card = tab->priceCard();
        card->factorField()->setText(QString::fromUtf8(c.factor));
        card->currencyField()->setText(QString::fromUtf8(c.currency));
        card->rateField()->setText(QString::fromUtf8(c.rate));
        card->autoRate()->setChecked(true);
        card->saveButton()->click();
        // Read right after the click without pumping events, so the request has to go out during
        // the click itself.
        const auto call = admin.callsOf("setAiPricing").last();
        EXPECT_DOUBLE_EQ(call.params.value("marginFactor").toDouble(), c.sentFactor) << c.factor;
        EXPECT_EQ(call.params.value("currency").toString(), QString::fromUtf8(c.sentCurrency));
        EXPECT_DOUBLE_EQ(call.params.value("usdRate").toDouble(), c.sentRate) << c.rate;
        EXPECT_TRUE(call.params.value("rateAuto").toBool());
        ASSERT_TRUE(pumpUntil([&] { return admin.count("aiUsageReport") == reports + 1 && !tab->loading(); }));
        ++reports;
        EXPECT_EQ(snackText(tab.get()), QStringLiteral("KI-Preis gespeichert."));
    }
    admin.setAiPricing_.push(false);
    card->factorField()->setText(QStringLiteral("3"));
    card->savePricing();
    ASSERT_TRUE(pumpUntil([&] { return !card->savingPrice(); }));
    EXPECT_EQ(snackText(tab.get()), QStringLiteral("Speichern fehlgeschlagen."));
    EXPECT_EQ(card->factorField()->text(), QStringLiteral("3"));
    admin.setAiPricing_.pushFailure("permission denied");
    card->savePricing();
    ASSERT_TRUE(pumpUntil([&] { return !card->savingPrice(); }));
    EXPECT_TRUE(snackText(tab.get()).contains(QStringLiteral("permission denied")));
    // Neither the refused nor the failed save has reloaded the tab, which is why the typed factor
    // is kept.
    EXPECT_EQ(admin.count("aiUsageReport"), reports);
}

TEST_F(AiUsageFixture, FetchingTheRateFillsTheFieldOrSaysItFailed)
{
    // Seeds the preferences with a EUR rate, which is the value the fetch below has to come back
    // with.
    prefs.setFraction(QStringLiteral("fx.EUR.rate"), 0.9234);
    auto tab = open();
    AdminPriceCard* card = tab->priceCard();
    card->currencyField()->clear();
    card->rateField()->setText(QStringLiteral("5"));
    card->fetchRateNow();
    ASSERT_TRUE(pumpUntil([&] { return !card->fetchingRate(); }));
    EXPECT_EQ(card->rateField()->text(), QStringLiteral("0,9234"));
    EXPECT_EQ(snackText(tab.get()), QStringLiteral("1 USD = 0,9234 EUR"));
    // EUR is used for the request and the message only; the emptied field isn't filled in.
    EXPECT_EQ(card->currencyField()->text(), QString());

    // Dollar to dollar is 1, with no rate stored for it in this test. The typed lower case appears
    // in capitals in the message.
    card->currencyField()->setText(QStringLiteral("usd"));
    card->fetchRateNow();
    ASSERT_TRUE(pumpUntil([&] { return !card->fetchingRate(); }));
    EXPECT_EQ(snackText(tab.get()), QStringLiteral("1 USD = 1,0000 USD"));

    // A code for which no rate is obtained: the fetch fails with a message and leaves the typed
    // rate alone.
    card->currencyField()->setText(QStringLiteral("E1"));
    card->rateField()->setText(QStringLiteral("0,5"));
    card->fetchRateNow();
    ASSERT_TRUE(pumpUntil([&] { return !card->fetchingRate(); }));
    EXPECT_EQ(snackText(tab.get()), QStringLiteral("Kurs konnte nicht abgerufen werden."));
    EXPECT_EQ(card->rateField()->text(), QStringLiteral("0,5"));
    // Fetching only fills the field; storing the rate takes a separate save.
    EXPECT_EQ(admin.count("setAiPricing"), 0);
}

TEST_F(AiUsageFixture, Screenshot)
{
    AiUsageReport report;
    report.imageThreshold = 30;
    report.tokenThreshold = 50000;
    report.rows = {consumer("anna.beispiel@example.org", true, true), consumer("ben@example.org", false, true),
                   consumer("clara@example.org", false, false)};
    AiPricing pricing;
    pricing.marginFactor = 1.5;
    pricing.usdRate = 0.92;
    // Set up before the tab, so the tab is built under this theme and destroyed before the scope
    // ends.
    uicheck::ThemeScope look(false, 0xFF6750A4);
    {
        auto tab = open(report, pricing);
        // Handling events can post new ones, for instance for a nested layout, so several rounds
        // run before a picture is taken.
        auto settle = [] {
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
        };
        tab->show();
        tab->resize(900, 900);
        settle();
        saveWidgetShot(*tab, "admin_ai_usage");
        uicheck::expectUiClean(*tab, "admin_ai_usage");
        // At 440 the tab is below all three switch widths tested above, so this picture shows the
        // narrow form of each section.
        tab->resize(440, 900);
        settle();
        saveWidgetShot(*tab, "admin_ai_usage_narrow");
        uicheck::expectUiClean(*tab, "admin_ai_usage_narrow");
    }
}

} // namespace adminaiusagetest
