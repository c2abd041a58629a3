/*
 * Drives the print order screen through pricing, shipping choice and tier prices, and checks the
 * state, the card's texts and the requests sent. SetUp puts route behind the fake backend, and
 * openReady then builds the book, the service holder, the screen and the address in that order. A
 * test clicks a button or calls the state directly, pumps events until the work ends and compares
 * the result. The recorded bodies and counters grow through a test, and the fail switches and
 * shippingAnswer decide what the next request gets, so they may change between two steps.
 */
#include "pod_order_screen_fixture.h"

#include "screens/pod_order/pod_order_quote_card.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kPodQuoteLuluCode = "0850X0850FCSTDPB080CW444GXX";

/// The print order screen with Lulu over the fake backend, a complete
/// address and a product code, and a Lulu that prices every cost request
/// from its line items: 5.25 per copy, 4.99 shipping, 1.00 tax.
class PodOrderQuoteTest : public PodOrderScreenFixture {
protected:
    // Installed before the test body runs, so requests made while openReady builds the screen
    // already reach route.
    void SetUp() override
    {
        backend->lulu = [this](const QString& method, const QString& path, const Json& body) {
            return route(method, path, body);
        };
    }

    // Gives the HTTP status and JSON body for one Lulu request, chosen by method and path; any
    // other combination falls through to the 404 at the end.
    std::pair<int, Json> route(const QString& method, const QString& path, const Json& body)
    {
        if (method == u"GET" && path.startsWith(u"/shipping-options/")) {
            // Counted before the failure switch is read, so a failed list request counts too.
            ++shippingListCalls;
            if (failShipping)
                return {500, Json{{"detail", "down"}}};
            return {200, shippingAnswer};
        }
        if (method == u"POST" && path == u"/print-job-cost-calculations/") {
            // Recorded before the failure check, which makes size() the 1-based number of the
            // current request: with failCostAt at 5 the fifth one fails and is still in the list.
            costBodies.append(body);
            if (failCostAt && costBodies.size() == *failCostAt)
                return {502, Json{{"detail", "busy"}}};
            int copies = 0;
            Json lines = Json::array();
            // Each line item gets its own print cost while the copies add up over them all; a
            // single item with quantity 3 gives one line of 15.75 and copies = 3.
            for (const Json& item : body.at("line_items")) {
                copies += item.at("quantity").get<int>();
                lines.push_back(Json{{"total_cost_incl_tax", 5.25 * item.at("quantity").get<int>()}});
            }
            const double print = 5.25 * copies;
            // The total is print plus shipping, and the tax is reported beside it without being
            // added: 1 copy gives 5.25 + 4.99 = 10.24, 3 copies give 15.75 + 4.99 = 20.74.
            return {200, Json{{"line_item_costs", lines},
                              {"shipping_cost", Json{{"total_cost_incl_tax", 4.99}}},
                              {"total_tax", 1.0},
                              {"total_cost_incl_tax", print + 4.99},
                              {"currency", "EUR"}}};
        }
        return {404, Json{{"detail", "unknown"}}};
    }

    /// Opens the screen with the address and code filled in.
    void openReady(const std::optional<Json>& status = std::nullopt)
    {
        // Replaces the fixture's default answer before the holder and the screen exist, so both
        // start with the given margins. The handler keeps its own copy of the status because it is
        // called long after this method has returned.
        if (status)
            backend->procedures[u"lulu_status"_s] = [status](const Json&) { return *status; };
        // The order matters: setPodSku closes and reopens the book, so it needs an open book and
        // must run before a screen is built on it, and openScreen passes on the holder that
        // useService makes.
        openBook();
        setPodSku(QString::fromLatin1(kPodQuoteLuluCode));
        useService(PodProviderKind::lulu);
        openScreen();
        // Filled in after openScreen has waited for the form memory, so restored values cannot
        // overwrite these.
        state().update([&] {
            state().delivery().nameCtrl = u"Ida Imprint"_s;
            state().delivery().street1Ctrl = u"Hauptstraße 5"_s;
            state().delivery().postcodeCtrl = u"10115"_s;
            state().delivery().cityCtrl = u"Berlin"_s;
            state().delivery().countryCtrl = u"DE"_s;
            state().delivery().emailCtrl = u"ida@example.org"_s;
            state().delivery().phoneCtrl = u"+49 30 901820"_s;
        });
        // Guards the precondition of the tests below: with an address problem a quote would stop
        // before its first request.
        ASSERT_TRUE(state().delivery().address());
        ASSERT_FALSE(state().delivery().addressProblem(PodProviderKind::lulu));
    }

    // The message of the snack bar now showing over the screen. It is empty both without a host
    // and without a current message, so an empty result means nothing is shown.
    QString snackText()
    {
        SnackHost* host = SnackHost::of(screen.get());
        return host && host->current() ? host->current()->message() : QString();
    }

    // The quantity of the first line item of each recorded cost request, in sending order and with
    // failed requests included. A body without line items would throw here.
    QList<int> costQuantities() const
    {
        QList<int> out;
        for (const Json& body : costBodies)
            out << body.at("line_items").at(0).at("quantity").get<int>();
        return out;
    }

    // Priority is deliberately not listed: the screen starts with that level, so these options
    // never contain the initial choice.
    Json shippingAnswer = Json::parse(R"({"results": [
        {"level": "MAIL", "transit_time": 9}, {"level": "GROUND", "transit_time": 4}]})");
    // Read at each request, so a test can switch it after the screen is open.
    bool failShipping = false;
    // The 1-based position in costBodies of the one request that fails; later ones succeed again,
    // and clearing costBodies restarts the count.
    std::optional<qsizetype> failCostAt;
    int shippingListCalls = 0;
    QList<Json> costBodies;
};

} // namespace

TEST_F(PodOrderQuoteTest, TheFirstQuoteLoadsTheShippingOptionsOnceAndKeepsTheChoice)
{
    openReady();
    EXPECT_TRUE(screen->quoteButton()->isVisible());
    EXPECT_EQ(screen->quoteButton()->text(), u"Preis berechnen");
    EXPECT_FALSE(screen->quoteCard()->isVisible());
    // The starting choice is missing from shippingAnswer; without that, the check below that the
    // pre-load leaves it alone would prove nothing.
    ASSERT_EQ(state().shipping, PodShippingLevel::priority);

    bool sawBusy = false;
    // The button is disabled just while the quote runs, so it is looked at on every change signal
    // rather than once after the click.
    QObject::connect(&state(), &PodOrderState::changed, screen.get(), [&] {
        if (state().busy)
            sawBusy = sawBusy || !screen->quoteButton()->isEnabled();
    });
    screen->quoteButton()->click();
    // Waits for the price and for the end of the busy phase, so the checks below see a finished
    // run.
    ASSERT_TRUE(pumpUntil([&] { return state().quote.has_value() && !state().busy; }));
    EXPECT_TRUE(sawBusy) << "the quote runs under the busy flag, its button disabled";
    ASSERT_TRUE(state().quote);
    EXPECT_EQ(shippingListCalls, 1);
    ASSERT_TRUE(state().shippingOptions);
    EXPECT_EQ(state().shippingOptions->size(), 2);
    EXPECT_EQ(state().shipping, PodShippingLevel::priority) << "the silent pre-load never changes the choice";
    EXPECT_EQ(state().quote->quantity, 1);
    // The same two doubles that route adds for one copy, so an exact comparison holds; the tax of
    // 1.00 is not part of it.
    EXPECT_EQ(state().quote->total, 5.25 + 4.99);
    EXPECT_EQ(json::asString(settings.getPodOrderForm().value(u"street1"_s)).value_or(QString()), u"Hauptstraße 5")
        << "a quote writes the order form";

    // The card for one copy: no per-copy line, amounts with a point.
    PodQuoteCard* card = screen->quoteCard();
    EXPECT_TRUE(card->isVisible());
    ASSERT_TRUE(card->card());
    const QStringList lines = card->lines();
    EXPECT_TRUE(lines.contains(u"Druck\t5.25 EUR"_s)) << lines.join(u" | "_s).toStdString();
    EXPECT_TRUE(lines.contains(u"Versand\t4.99 EUR"_s));
    EXPECT_TRUE(lines.contains(u"Lieferzeit\tca. 5–10 Werktage (Deutschland)"_s))
        << "priority is not among the options: no arrival text";
    EXPECT_TRUE(lines.contains(u"Steuer\t1.00 EUR"_s));
    EXPECT_TRUE(lines.contains(u"Einkauf (Druck gesamt)\t10.24 EUR"_s));
    EXPECT_FALSE(lines.join(u"\n"_s).contains(u"pro Exemplar"_s));

    // Later quotes do not ask for the options again.
    state().update([&] { state().qtyCtrl = u"3"_s; });
    pumpUntilFinished(state().getQuote());
    EXPECT_EQ(shippingListCalls, 1);
    EXPECT_EQ(state().quote->quantity, 3);
    // 3 × 5.25 + 4.99 = 20.74, and 20.74 / 3 = 6.913, shown as 6.91: the price per copy includes
    // its share of the shipping.
    EXPECT_TRUE(card->lines().contains(u"pro Exemplar\t6.91 EUR"_s)) << card->lines().join(u" | "_s).toStdString();
}

// Treats the two requests behind a quote separately: losing the shipping list costs no more than
// the arrival texts, losing the price leaves the earlier quote standing and tells the user.
TEST_F(PodOrderQuoteTest, AFailedShippingPreloadIsSilentAndAFailedQuoteKeepsTheOldOne)
{
    openReady();
    failShipping = true;
    pumpUntilFinished(state().getQuote());
    ASSERT_TRUE(state().quote) << "the quote is asked all the same";
    EXPECT_FALSE(state().shippingOptions);
    EXPECT_TRUE(snackText().isEmpty()) << snackText().toStdString();
    const double before = state().quote->total;

    // Four copies would cost 4 × 5.25 + 4.99 = 25.99, so an unchanged total afterwards can only be
    // the earlier quote.
    state().update([&] { state().qtyCtrl = u"4"_s; });
    // Aims at the next cost request, however many were sent before it.
    failCostAt = costBodies.size() + 1;
    pumpUntilFinished(state().getQuote());
    ASSERT_TRUE(state().quote);
    EXPECT_EQ(state().quote->total, before);
    EXPECT_FALSE(state().busy);
    // The status that route returned has to appear in the message.
    EXPECT_TRUE(snackText().contains(u"502"_s)) << snackText().toStdString();
}

TEST_F(PodOrderQuoteTest, BlockersAndAddressProblemsStopBeforeAnyRequest)
{
    openReady();
    // Zero copies raise a blocker, and the first one in the list is the text shown.
    state().update([&] { state().qtyCtrl = u"0"_s; });
    pumpUntilFinished(state().getQuote());
    EXPECT_EQ(snackText(), state().geometry().blockers().value(0));
    // value(0) of an empty list is an empty string, so without this check the comparison above
    // could pass with no blocker and no message.
    EXPECT_FALSE(snackText().isEmpty());

    // Repairs the quantity so that the missing phone number is what stops the second attempt, and
    // collapses the address so that finding it open afterwards must come from getQuote.
    state().update([&] {
        state().qtyCtrl = u"1"_s;
        state().delivery().phoneCtrl.clear();
        state().delivery().addressExpanded = false;
    });
    pumpUntilFinished(state().getQuote());
    // The placeholder makes the comparison fail if no address problem is reported, instead of
    // matching an empty snack bar.
    EXPECT_EQ(snackText(), state().delivery().addressProblem(PodProviderKind::lulu).value_or(u"<none>"_s));
    EXPECT_TRUE(state().delivery().addressExpanded) << "the address opens to show its problem";
    // Covers both attempts: neither the blocker nor the address problem let a request through.
    EXPECT_TRUE(costBodies.isEmpty());
    EXPECT_EQ(shippingListCalls, 0);
    EXPECT_FALSE(state().quote);
}

// The button's load, unlike the silent one before a quote, may change the choice: priority is not
// offered, so the first option takes its place.
TEST_F(PodOrderQuoteTest, LoadingTheShippingOptionsChoosesTheFirstWhenTheChoiceIsMissing)
{
    openReady();
    ASSERT_TRUE(screen->shippingButton()->isVisible());
    screen->shippingButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !state().busy; }));
    ASSERT_TRUE(state().shippingOptions);
    // Lulu lists the options cheapest first, by the priced shipping cost.
    EXPECT_EQ(state().shipping, state().shippingOptions->first().level);
    EXPECT_TRUE(screen->shippingOptionsList()->isVisible());
    ASSERT_EQ(screen->shippingOptionsList()->entries().size(), 2);
    for (const Json& body : costBodies)
        EXPECT_EQ(body.at("line_items").size(), 1u) << "the shipping options price the main book alone";

    // An entry's tap chooses its level; the arrival text follows.
    QAbstractButton* ground = nullptr;
    // Found by its label, so the test does not depend on the entry's position.
    for (QAbstractButton* entry : screen->shippingOptionsList()->entries())
        if (entry->text().startsWith(u"Boden"_s))
            ground = entry;
    // Stops here when no entry matched, since the pointer is used next.
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->text(), u"Boden · mit Sendungsverfolgung");
    ground->click();
    EXPECT_EQ(state().shipping, PodShippingLevel::ground);
    // Follows from the transit_time of 4 given for GROUND in shippingAnswer.
    EXPECT_EQ(state().selectedEta(), u"ca. 4 Tage");

    // An empty list is stored and explained.
    shippingAnswer = Json::parse(R"({"results": []})");
    pumpUntilFinished(state().loadShipping());
    // An empty answer is stored as an empty list, whereas a failed load leaves the optional unset.
    ASSERT_TRUE(state().shippingOptions);
    EXPECT_TRUE(state().shippingOptions->isEmpty());
    // With nothing to choose from, the earlier choice stays instead of being reset.
    EXPECT_EQ(state().shipping, PodShippingLevel::ground);
    EXPECT_EQ(snackText(), u"Für dieses Land bietet der Druckdienst keine Versandart an – bitte Land und Adresse prüfen.");
    EXPECT_FALSE(screen->shippingOptionsList()->isVisible());
}

TEST_F(PodOrderQuoteTest, AFailingFifthTierGivesNoTierTable)
{
    // One run of the tier load: failAt is the 1-based request that fails, table tells whether a
    // table results, and requests counts the requests sent, the failing one included.
    struct Case {
        const char* name;
        std::optional<qsizetype> failAt;
        bool table;
        int requests;
    };
    // Loading stops at the first failure: failAt 5 sends the requests for 1, 2, 5, 10 and 25
    // copies, never asks for 50 or 100, and drops the four prices it already had.
    const Case cases[] = {{"all seven", std::nullopt, true, 7}, {"fifth fails", 5, false, 5}, {"first fails", 1, false, 1}};
    openReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen is shared by the cases, so the record is emptied; this also restarts the
        // count that failCostAt refers to.
        costBodies.clear();
        failCostAt = c.failAt;
        // Removes the table of the case before and sets an empty quote, since the tier chip sits
        // on the card, which needs a quote to show.
        state().update([&] {
            state().tiers.reset();
            state().quote = PodQuote{};
        });
        ASSERT_TRUE(screen->quoteCard()->tierChip());
        screen->quoteCard()->tierChip()->click();
        // Checked before any events are pumped: the click itself has to set the flag, or the wait
        // below would end at once.
        EXPECT_TRUE(state().loadingTiers);
        EXPECT_FALSE(state().busy) << "the tier load leaves the busy flag alone";
        ASSERT_TRUE(pumpUntil([&] { return !state().loadingTiers; }));
        EXPECT_EQ(costBodies.size(), c.requests);
        // The expected list is cut to the requests sent, for example {1, 2, 5, 10, 25} when the
        // fifth fails.
        EXPECT_EQ(costQuantities(), QList<int>({1, 2, 5, 10, 25, 50, 100}).mid(0, c.requests))
            << "one request after another, in the tier order";
        EXPECT_EQ(state().tiers.has_value(), c.table);
        if (c.table)
            EXPECT_EQ(state().tiers->keys(), QList<int>({1, 2, 5, 10, 25, 50, 100}));
        else
            EXPECT_FALSE(snackText().isEmpty());
    }

    // A failure keeps an earlier table as it was.
    state().update([&] { state().tiers = QMap<int, PodQuote>{{1, PodQuote{1, 1, 1, 0, 3, u"EUR"_s}}}; });
    costBodies.clear();
    // Two tiers are priced before the third request fails, so partial results exist that could
    // wrongly reach the table.
    failCostAt = 3;
    pumpUntilFinished(state().loadTiers());
    ASSERT_TRUE(state().tiers);
    EXPECT_EQ(state().tiers->keys(), QList<int>{1});
    // The fake would price one copy at 10.24, so a total of 3 shows the entry was not replaced.
    EXPECT_EQ(state().tiers->value(1).total, 3);
}

TEST_F(PodOrderQuoteTest, WithoutACompleteAddressTheTierChipDoesNothing)
{
    openReady();
    // A quote is set so that the missing city is the one thing in the way. Unlike getQuote, the
    // tier load reports nothing in this case.
    state().update([&] {
        state().delivery().cityCtrl.clear();
        state().quote = PodQuote{};
    });
    pumpUntilFinished(state().loadTiers());
    EXPECT_FALSE(state().loadingTiers);
    EXPECT_TRUE(costBodies.isEmpty());
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(PodOrderQuoteTest, TierLinesCarryNoMarginWhileTheCardShowsTheRetailPrice)
{
    openReady(Json::parse(R"({"configured": true, "sandbox": true, "margin_percent": 20, "margin_fixed": 1})"));
    // The margin reaches the holder asynchronously; quoting before it is there could show a card
    // without a retail price.
    ASSERT_TRUE(pumpUntil([&] { return pod->hasMargin(); }));
    pumpUntilFinished(state().getQuote());
    ASSERT_TRUE(state().quote);
    pumpUntilFinished(state().loadTiers());
    ASSERT_TRUE(state().tiers);
    const QStringList lines = screen->quoteCard()->lines();
    // 10.24 × 1.2 + 1 = 13.288
    EXPECT_TRUE(lines.contains(u"Verkaufspreis\t13.29 EUR"_s)) << lines.join(u" | "_s).toStdString();
    // The unrounded difference is 13.288 − 10.24 = 3.048, shown as 3.05.
    EXPECT_TRUE(lines.contains(u"davon Aufschlag\t3.05 EUR"_s));
    EXPECT_TRUE(lines.contains(u"Staffelpreise (gesamt · je Exemplar)"_s));
    // The plain 10.24 from route: the margin that lifts the card's price to 13.29 is not applied
    // to the tiers.
    EXPECT_TRUE(lines.contains(u"1 Exemplar\t10.24 EUR · 10.24 EUR je Stück"_s));
    // 10 × 5.25 + 4.99 = 57.49, and a tenth of it is 5.749, shown as 5.75.
    EXPECT_TRUE(lines.contains(u"10 Exemplare\t57.49 EUR · 5.75 EUR je Stück"_s));
    EXPECT_TRUE(screen->quoteCard()->summary().startsWith(u"Verkaufspreis: 13.29 EUR · Versand 4.99 EUR"_s))
        << screen->quoteCard()->summary().toStdString();
}

TEST_F(PodOrderQuoteTest, TheCardsLabelsFollowProofModeAndTheMargin)
{
    // Entries of present must match a whole card line, while entries of absent must not occur
    // anywhere in the card's text, not even inside a line.
    struct Case {
        const char* name;
        bool proof;
        QString summary;
        QStringList present;
        QStringList absent;
    };
    const Case cases[] = {
        {"plain", false, u"Einkauf (Druck gesamt): 14.00 EUR · Versand 4.00 EUR"_s,
         {u"Einkauf (Druck gesamt)\t14.00 EUR"_s, u"pro Exemplar\t7.00 EUR"_s},
         {u"Verkaufspreis"_s, u"davon Aufschlag"_s, u"Du zahlst"_s}},
        {"proof", true, u"Du zahlst (Probeexemplar): 14.00 EUR · Versand 4.00 EUR"_s,
         {u"Du zahlst (Probeexemplar)\t14.00 EUR"_s},
         {u"Verkaufspreis"_s, u"Staffelpreise"_s}},
    };
    // Opened with the fixture's default status, which carries no margin; that is why the plain
    // case expects no retail price.
    openReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().update([&] {
            state().proof = c.proof;
            // Set directly, without a request: two copies, 9.00 print, 4.00 shipping, 1.00 tax and
            // 14.00 in total, which gives 14.00 / 2 = 7.00 per copy.
            state().quote = PodQuote{2, 9.0, 4.0, 1.0, 14.0, u"EUR"_s};
        });
        PodQuoteCard* card = screen->quoteCard();
        ASSERT_TRUE(card->card());
        EXPECT_EQ(card->summary(), c.summary);
        const QString all = card->lines().join(u"\n"_s);
        for (const QString& line : c.present)
            EXPECT_TRUE(card->lines().contains(line)) << line.toStdString() << "\n" << all.toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(all.contains(part)) << part.toStdString();
        EXPECT_EQ(card->tierChip() != nullptr, !c.proof) << "no tier chip in proof mode";
        EXPECT_TRUE(all.contains(u"Der Einkaufspreis wird über dein verbundenes Druckkonto abgerechnet."_s));
    }
    // Without a quote the card has to disappear, whatever it showed before.
    state().update([&] {
        state().proof = false;
        state().quote.reset();
    });
    EXPECT_FALSE(screen->quoteCard()->isVisible());
}

TEST_F(PodOrderQuoteTest, PriceCardShot)
{
    // Created before the screen, so the screen is built and drawn within it.
    uicheck::ThemeScope look;
    openReady();
    state().update([&] {
        // The last two numbers are the shortest and longest delivery time in days; the preselected
        // priority level with 3 and 5 gives the arrival text checked below.
        state().shippingOptions = QList<PodShippingOption>{
            {PodShippingLevel::mail, QString(), 3.49, u"EUR"_s, 7, 10},
            {PodShippingLevel::priority, u"Priority Mail"_s, 7.99, u"EUR"_s, 3, 5}};
        state().quote = PodQuote{3, 15.75, 7.99, 2.10, 23.74, u"EUR"_s};
        // The optional needs a map before the loop can insert through it.
        state().tiers = QMap<int, PodQuote>{};
        // The formula route uses, with the tax left out of the total, so the table looks as if it
        // had been loaded.
        for (int n : PodOrderState::tierQuantities())
            state().tiers->insert(n, PodQuote{n, 5.25 * n, 4.99, 1.0, 5.25 * n + 4.99, u"EUR"_s});
    });
    EXPECT_TRUE(screen->quoteCard()->lines().contains(u"Lieferzeit\t3–5 Tage"_s));
    saveWidgetShot(*screen, "pod_order_price_card");
    uicheck::expectUiClean(*screen, "pod_order_price_card");
}
