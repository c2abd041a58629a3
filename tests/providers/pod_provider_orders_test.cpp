/*
 * Tests how the print state holder keeps stored orders up to date, using the fake backend and the
 * manual clock. Each test starts with a provider set to Lulu, puts orders straight into the
 * settings, prepares the server's answer with statuses() and the service's answers with luluStates
 * and luluCosts, then runs a check, refresh, cancel, fill or import. A check asks the server's
 * status procedure about the open orders first and then asks the service about those the server
 * had no news for. Results are mostly read back from the settings, so they show what was really
 * stored.
 */
#include "providers/pod_provider.h"

#include "pod_provider_fakes.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The cost is set by default, so an order made here does not count as lacking its cost unless a
// test resets it. The day sets the creation date, which decides which order is newest.
PodOrderRecord podOrder(const QString& id, const QString& label, PodProviderKind kind = PodProviderKind::lulu,
                        int day = 1)
{
    PodOrderRecord r;
    r.id = id;
    r.provider = kind;
    r.title = u"Buch "_s + id;
    r.createdAt = DateTime::local(2026, 3, day, 9);
    r.statusLabel = label;
    r.totalCost = 12.5;
    r.currency = u"EUR"_s;
    return r;
}

/// A Lulu print job as the print API answers it.
Json luluJob(const QString& id, const QString& status, double total = 0)
{
    Json job = Json::object();
    job["id"] = id.toStdString();
    job["status"] = Json{{"name", status.toStdString()}};
    // Without a positive total the job has no "costs" at all, which is how a test gets an answer
    // without a price.
    if (total > 0)
        job["costs"] = Json{{"total_cost_incl_tax", total}, {"currency", "USD"}};
    return job;
}

class PodOrdersTest : public PodProviderFixture {
protected:
    /// The print API's state per job id; jobs not named answer 404.
    QMap<QString, QString> luluStates;
    // A known job missing here answers 404 on its costs path, and its job answer carries no costs.
    QMap<QString, double> luluCosts;
    std::unique_ptr<PodProvider> pod;

    // The fake's answers are in place before the provider is created, and saving the Lulu
    // configuration makes it the active service. Every test depends on isConfigured() being true
    // from here on.
    void SetUp() override
    {
        backend->procedures[u"lulu_status"_s] = [](const Json&) { return Json::parse(R"({"configured": true})"); };
        backend->lulu = [this](const QString& method, const QString& path, const Json&) -> std::pair<int, Json> {
            // Empty parts are skipped, so "/print-jobs/j1/costs/" splits into three parts and
            // "/print-jobs/j1/" into two; parts[1] is the job id in both.
            const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);  // print-jobs, id, [costs|status]
            if (parts.size() < 2 || !luluStates.contains(parts[1]))
                return {404, Json::parse(R"({"detail": "Not found."})")};
            const QString id = parts[1];
            if (parts.size() == 3 && parts[2] == u"costs"_s) {
                if (!luluCosts.contains(id))
                    return {404, Json::parse(R"({"detail": "Not found."})")};
                return {200, Json{{"total_cost_incl_tax", luluCosts[id]}, {"currency", "USD"}}};
            }
            // A PUT on a known job cancels it. The state is changed before the answer is built, so
            // the same answer already says CANCELED, and later reads agree.
            if (method == u"PUT"_s)
                luluStates[id] = u"CANCELED"_s;
            return {200, luluJob(id, luluStates[id], luluCosts.value(id))};
        };
        // Held by pointer so that a test can destroy the provider while one of its checks is still
        // waiting.
        pod = std::make_unique<PodProvider>(settings, backend, timers);
        PodConfig config;
        config.kind = PodProviderKind::lulu;
        podWait(pod->save(config));
        ASSERT_TRUE(pod->isConfigured());
    }

    // The text is parsed once and returned on each call, whatever ids were asked for. A test can
    // therefore let the server answer about orders nobody asked about.
    void statuses(const char* answer)
    {
        const Json parsed = Json::parse(answer);
        backend->procedures[u"pod_order_statuses"_s] = [parsed](const Json&) { return parsed; };
    }

    // Reads the settings and not the provider. A missing order is reported as a failure and an
    // empty record is returned, so the test runs on and shows its other failures too.
    PodOrderRecord stored(const QString& id)
    {
        for (const auto& r : settings.getPodOrders())
            if (r.id == id)
                return r;
        ADD_FAILURE() << "not stored: " << id.toStdString();
        return {};
    }

    // Counts exact paths including the closing slash, so a read of "/print-jobs/j1/costs/" is not
    // counted as a read of the job. A comparison that holds adds 1 to the sum.
    int luluGets(const QString& path) const
    {
        int n = 0;
        for (const auto& [method, p] : backend->luluCalls)
            n += method == u"GET"_s && p == path;
        return n;
    }
};

// Rank, end and before-production are separate rules. ERROR has the highest rank, 9, but is not
// final, so such an order is still checked. Free German texts have rank 0, yet "Versandt am 3.5."
// and "storniert" are recognised as final by their wording.
TEST_F(PodOrdersTest, StatusRulesRankEndAndBeforeProduction)
{
    struct Case {
        const char* label;
        int rank;
        bool final, before;
    };
    // Case and outer spaces do not matter: " unpaid " has rank 2 and "production_delayed" rank 4.
    // Ranks 1 to 4 lie before production, and PRODUCTION_READY with 5 no longer does.
    const Case cases[] = {
        {"CREATED", 1, false, true},        {" unpaid ", 2, false, true},
        {"PAYMENT_IN_PROGRESS", 3, false, true}, {"production_delayed", 4, false, true},
        {"PRODUCTION_READY", 5, false, false},   {"IN_PRODUCTION", 6, false, false},
        {"SHIPPED", 7, true, false},        {"DELIVERED", 8, true, false},
        {"CANCELED", 9, true, false},       {"CANCELLED", 9, true, false},
        {"REJECTED", 9, true, false},       {"ERROR", 9, false, false},
        {"Versandt am 3.5.", 0, true, false}, {"In Produktion", 0, false, false},
        {"Zugestellt", 0, true, false},     {"storniert", 0, true, false},
        {"Abgelehnt", 0, true, false},      {"geliefert", 0, true, false},
        {"", 0, false, false},
    };
    for (const Case& c : cases) {
        const QString label = QString::fromUtf8(c.label);
        EXPECT_EQ(PodProvider::statusRank(label), c.rank) << c.label;
        EXPECT_EQ(PodProvider::isFinalStatus(label), c.final) << c.label;
        EXPECT_EQ(PodProvider::isBeforeProduction(podOrder(u"x"_s, label)), c.before) << c.label;
    }
}

TEST_F(PodOrdersTest, RecordingStoresFirstAndRegistersWithDayTexts)
{
    // An older order is already stored, so the check that the new one comes first means something.
    settings.addPodOrder(podOrder(u"old"_s, u"SHIPPED"_s));
    PodOrderRecord r = podOrder(u"new"_s, u"CREATED"_s);
    r.quantity = 3;
    // Half an hour before midnight, local time. The server gets the local day, "2026-04-02"; a
    // conversion to another time zone could move it to a neighbouring day. The arrival end is not
    // set and goes out as null.
    r.arrivalMin = DateTime::local(2026, 4, 2, 23, 30);
    QSignalSpy changes(pod.get(), &PodProvider::changed);
    podWait(pod->recordOrder(r, u"book-1-1700000000000000"_s));
    // Recording an order does not emit changed(), unlike cancelling one.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(pod->orders().first().id, u"new"_s);
    const auto calls = backend->callsOf(u"pod_order_register"_s);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], Json::parse(R"({"p_provider": "lulu", "p_order_id": "new",
        "p_external_id": "book-1-1700000000000000", "p_title": "Buch new", "p_quantity": 3,
        "p_status": "CREATED", "p_eta_min": "2026-04-02", "p_eta_max": null})"));
}

// PRODUCTION_READY has rank 5 and the stored IN_PRODUCTION rank 6, so the server's row is older
// news. It is dropped as a whole, its message "bald" included, and the order counts as not
// answered.
TEST_F(PodOrdersTest, AServerStateOfLowerRankChangesNothingAndTheServiceIsAsked)
{
    settings.addPodOrder(podOrder(u"j1"_s, u"IN_PRODUCTION"_s));
    luluStates[u"j1"_s] = u"IN_PRODUCTION"_s;
    statuses(R"([{"provider_order_id": "j1", "status_label": "PRODUCTION_READY", "status_message": "bald"}])");
    podWait(pod->checkOpenOrders());
    EXPECT_EQ(stored(u"j1"_s).statusLabel, u"IN_PRODUCTION"_s);
    EXPECT_EQ(stored(u"j1"_s).statusMessage, QString());
    EXPECT_EQ(luluGets(u"/print-jobs/j1/"_s), 1) << "not answered by the server: asked directly";
    EXPECT_EQ(pod->unseenOrderChanges(), 0);
}

TEST_F(PodOrdersTest, FinalOrdersAreNeverLookedAtAgain)
{
    settings.addPodOrder(podOrder(u"s1"_s, u"SHIPPED"_s));
    settings.addPodOrder(podOrder(u"o1"_s, u"CREATED"_s));
    luluStates[u"o1"_s] = u"CREATED"_s;
    // The server answers about s1 although the request names o1 alone. The stored SHIPPED is final
    // and must not turn into DELIVERED.
    statuses(R"([{"provider_order_id": "s1", "status_label": "DELIVERED"}])");
    podWait(pod->checkOpenOrders());
    const auto calls = backend->callsOf(u"pod_order_statuses"_s);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], Json::parse(R"({"p_provider": "lulu", "p_ids": ["o1"]})"));
    EXPECT_EQ(stored(u"s1"_s).statusLabel, u"SHIPPED"_s);
    EXPECT_EQ(luluGets(u"/print-jobs/s1/"_s), 0);
}

// The four rows are four different cases: a has a new message with the old label, b a new label
// with links and both dates, c one date without its partner, and the last has no id and is passed
// over.
TEST_F(PodOrdersTest, ServerNewsStoresLabelsMessagesAndDatesAndCountsOnlyNewLabels)
{
    settings.addPodOrder(podOrder(u"a"_s, u"CREATED"_s, PodProviderKind::lulu, 1));
    settings.addPodOrder(podOrder(u"b"_s, u"CREATED"_s, PodProviderKind::lulu, 2));
    settings.addPodOrder(podOrder(u"c"_s, u"CREATED"_s, PodProviderKind::lulu, 3));
    statuses(R"([
        {"provider_order_id": "a", "status_label": "CREATED", "status_message": "Datei geprüft"},
        {"provider_order_id": "b", "status_label": "SHIPPED", "tracking_urls": ["https://t/1"],
         "eta_min": "2026-04-02", "eta_max": "2026-04-05"},
        {"provider_order_id": "c", "status_label": "CREATED", "eta_min": "2026-04-02"},
        {"provider_order_id": "", "status_label": "SHIPPED"}
    ])");
    QSignalSpy changes(pod.get(), &PodProvider::changed);
    podWait(pod->checkOpenOrders());
    EXPECT_EQ(stored(u"a"_s).statusLabel, u"CREATED"_s);
    EXPECT_EQ(stored(u"a"_s).statusMessage, u"Datei geprüft"_s);
    EXPECT_FALSE(pod->isOrderUnseen(u"a"_s)) << "a new message without a new label";
    const PodOrderRecord b = stored(u"b"_s);
    EXPECT_EQ(b.statusLabel, u"SHIPPED"_s);
    EXPECT_EQ(b.trackingUrls, QStringList{u"https://t/1"_s});
    // Both ends of the arrival span were sent, so both are stored. For c the single date is not
    // taken over.
    ASSERT_TRUE(b.arrivalMin && b.arrivalMax);
    EXPECT_EQ(b.arrivalMax->day(), 5);
    EXPECT_FALSE(stored(u"c"_s).arrivalMin.has_value()) << "only etaMin: dates stay";
    EXPECT_TRUE(pod->isOrderUnseen(u"b"_s));
    EXPECT_EQ(pod->unseenOrderChanges(), 1);
    // Two records were stored, a and b, but the pass emits one signal at its end.
    EXPECT_EQ(changes.count(), 1);
    // luluStates is empty in this test, so the direct question about c fails with 404. The check
    // still finishes normally, and a is not asked because its message counted as an answer.
    EXPECT_EQ(luluGets(u"/print-jobs/c/"_s), 1) << "same rank without message: asked directly (404, ignored)";
    EXPECT_EQ(luluGets(u"/print-jobs/a/"_s), 0);

    // Marking as seen emits a signal when there was something unseen; the second call finds
    // nothing and stays silent.
    pod->markOrdersSeen();
    EXPECT_EQ(pod->unseenOrderChanges(), 0);
    EXPECT_EQ(changes.count(), 2);
    pod->markOrdersSeen();
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(PodOrdersTest, TwoQuickChecksRunOnePass)
{
    settings.addPodOrder(podOrder(u"o1"_s, u"CREATED"_s));
    statuses("[]");
    // The first check is still running when the second call comes. That call returns an already
    // finished future and starts no pass of its own, so the server is asked once.
    QFuture<void> first = pod->checkOpenOrders();
    QFuture<void> second = pod->checkOpenOrders();
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(pod->isCheckingOrders());
    podWait(first);
    EXPECT_FALSE(pod->isCheckingOrders());
    EXPECT_EQ(backend->callsOf(u"pod_order_statuses"_s).size(), 1);
}

// The answer arrives after the provider has been destroyed. The check must then end as cancelled
// and must not write SHIPPED to the settings, which outlive the provider.
TEST_F(PodOrdersTest, AHolderGoneWhileACheckWaitsEndsTheCheckQuietly)
{
    settings.addPodOrder(podOrder(u"o1"_s, u"CREATED"_s));
    backend->held = std::make_shared<QPromise<Json>>();
    backend->held->start();
    QFuture<void> check = pod->checkOpenOrders();
    // The test goes on once the request is out, so the provider is destroyed while the check
    // really waits for its answer.
    ASSERT_TRUE(pumpUntil([&] { return backend->callsOf(u"pod_order_statuses"_s).size() == 1; }));
    pod.reset();
    backend->held->addResult(Json::parse(R"([{"provider_order_id": "o1", "status_label": "SHIPPED"}])"));
    backend->held->finish();
    pumpUntilFinished(check);
    EXPECT_TRUE(check.isCanceled());
    EXPECT_EQ(stored(u"o1"_s).statusLabel, u"CREATED"_s);
}

TEST_F(PodOrdersTest, TheWatchRunsAfterInitAndEveryHalfHourUntilDisposed)
{
    PodConfig config;
    config.kind = PodProviderKind::lulu;
    settings.setPodConfig(config);
    settings.addPodOrder(podOrder(u"o1"_s, u"CREATED"_s));
    statuses("[]");
    // A second provider on the same settings and backend, since the one from SetUp was never
    // started with init().
    PodProvider watched(settings, backend, timers);
    podWait(watched.init());
    ASSERT_TRUE(pumpUntil([&] { return !watched.isCheckingOrders(); }));
    EXPECT_EQ(backend->callsOf(u"pod_order_statuses"_s).size(), 1) << "once right after init";
    // 1799 seconds is one second short of the half hour, so no second request may have gone out.
    // The next second completes the period.
    timers.advance(1799'000);
    EXPECT_EQ(backend->callsOf(u"pod_order_statuses"_s).size(), 1);
    timers.advance(1000);
    ASSERT_TRUE(pumpUntil([&] { return !watched.isCheckingOrders(); }));
    EXPECT_EQ(backend->callsOf(u"pod_order_statuses"_s).size(), 2);
    watched.dispose();
    timers.advance(1800'000);
    // Pumps the event loop once more, so that a check started in spite of dispose() could show up
    // in the count.
    pumpUntilFinished(QtFuture::makeReadyFuture());
    EXPECT_EQ(backend->callsOf(u"pod_order_statuses"_s).size(), 2);
}

// The status procedure itself changes the stored order, which places the edit between the moment
// the check picked the order and the moment it writes. The check has to apply its news to the
// record as it is then, not to its earlier copy.
TEST_F(PodOrdersTest, ACancelStoredWhileTheCheckWaitsIsNotWrittenOver)
{
    PodOrderRecord r = podOrder(u"r1"_s, u"CREATED"_s);
    r.totalCost.reset();
    settings.addPodOrder(r);
    // While the backend answers, the user cancels and the costs arrive.
    backend->procedures[u"pod_order_statuses"_s] = [this](const Json&) {
        PodOrderRecord meanwhile = stored(u"r1"_s);
        // CANCELED has rank 9 and the server's IN_PRODUCTION rank 6, so the label stays, and the
        // cost of 30 that arrived meanwhile stays too.
        meanwhile.statusLabel = u"CANCELED"_s;
        meanwhile.totalCost = 30.0;
        settings.updatePodOrder(meanwhile);
        return Json::parse(R"([{"provider_order_id": "r1", "status_label": "IN_PRODUCTION", "status_message": "m"}])");
    };
    podWait(pod->checkOpenOrders());
    const PodOrderRecord after = stored(u"r1"_s);
    EXPECT_EQ(after.statusLabel, u"CANCELED"_s);
    EXPECT_EQ(after.totalCost, 30.0);
    EXPECT_EQ(after.statusMessage, u"m"_s) << "what was learned still applies";
    EXPECT_EQ(pod->unseenOrderChanges(), 0);
}

TEST_F(PodOrdersTest, RefreshAndCancelRefuseAnotherServicesOrder)
{
    const PodOrderRecord expresta = podOrder(u"e1"_s, u"CREATED"_s, PodProviderKind::expresta);
    settings.addPodOrder(expresta);
    // The stored text is kept whole, so any write to the orders during the two refused calls would
    // be noticed if it altered them.
    const QString before = store.values().value(u"pod_orders"_s);
    EXPECT_EQ(podFailureOf(pod->refreshOrder(expresta)),
              u"Dieser Auftrag gehört zum Dienst „Expresta\", aktiv ist aber „Lulu\". Zum Aktualisieren diesen Dienst wieder auswählen."_s);
    EXPECT_EQ(podFailureOf(pod->cancelOrder(expresta)),
              u"Dieser Auftrag gehört zum Dienst „Expresta\", aktiv ist aber „Lulu\". Zum Stornieren diesen Dienst wieder auswählen."_s);
    EXPECT_EQ(store.values().value(u"pod_orders"_s), before);
    EXPECT_FALSE(pod->canCancel(expresta));
}

TEST_F(PodOrdersTest, CancellingStoresTheNewStateRegistersItAndNotifies)
{
    // UNPAID lies before production, so the order can be cancelled; the same order in production
    // cannot.
    const PodOrderRecord r = podOrder(u"c1"_s, u"UNPAID"_s);
    settings.addPodOrder(r);
    luluStates[u"c1"_s] = u"UNPAID"_s;
    EXPECT_TRUE(pod->canCancel(r));
    EXPECT_FALSE(pod->canCancel(podOrder(u"c1"_s, u"IN_PRODUCTION"_s)));
    QSignalSpy changes(pod.get(), &PodProvider::changed);
    const PodOrderRecord cancelled = podResultOf(pod->cancelOrder(r));
    EXPECT_EQ(cancelled.statusLabel, u"CANCELED"_s);
    EXPECT_EQ(stored(u"c1"_s).statusLabel, u"CANCELED"_s);
    EXPECT_EQ(changes.count(), 1);
    const auto calls = backend->callsOf(u"pod_order_register"_s);
    ASSERT_EQ(calls.size(), 1);
    // Registering after a cancel sends no external id and no arrival dates, unlike the first
    // registration, which names all of them.
    EXPECT_EQ(calls[0], Json::parse(R"({"p_provider": "lulu", "p_order_id": "c1", "p_title": "Buch c1",
        "p_quantity": 1, "p_status": "CANCELED"})"));
}

// The status comes from the job answer. The tracking link stays because the answer has none, and
// the missing cost is fetched with a second request.
TEST_F(PodOrdersTest, RefreshTakesTheServicesWordAndFillsMissingCosts)
{
    PodOrderRecord r = podOrder(u"f1"_s, u"CREATED"_s);
    r.totalCost.reset();
    r.trackingUrls = {u"https://old"_s};
    settings.addPodOrder(r);
    luluStates[u"f1"_s] = u"PRODUCTION_READY"_s;
    luluCosts[u"f1"_s] = 0;  // the job answer has no cost …
    // The old handler is copied into the new one before it is replaced, so every path except the
    // costs path still behaves as set up.
    backend->lulu = [inner = backend->lulu](const QString& m, const QString& p, const Json& b) {
        if (p == u"/print-jobs/f1/costs/"_s)  // … the cost lookup has
            return std::pair<int, Json>{200, Json{{"total_cost_incl_tax", 19.9}, {"currency", "USD"}}};
        return inner(m, p, b);
    };
    const PodOrderRecord refreshed = podResultOf(pod->refreshOrder(r));
    EXPECT_EQ(refreshed.statusLabel, u"PRODUCTION_READY"_s);
    EXPECT_EQ(refreshed.trackingUrls, QStringList{u"https://old"_s});
    EXPECT_EQ(refreshed.totalCost, 19.9);
    // The currency is taken over together with the cost: the record started with EUR, and keeping
    // that beside an amount in USD would be wrong.
    EXPECT_EQ(refreshed.currency, u"USD"_s);
    EXPECT_EQ(stored(u"f1"_s), refreshed);
}

TEST_F(PodOrdersTest, FillingIsCappedPerPass)
{
    for (int i = 0; i < 7; ++i) {
        PodOrderRecord r = podOrder(u"d%1"_s.arg(i), u"CREATED"_s, PodProviderKind::lulu, i + 1);
        settings.addPodOrder(r);  // unknown to the service: every lookup fails
    }
    // Seven orders qualify and none is known to the service. Five lookups are made and all fail,
    // so nothing was changed and the result is false.
    EXPECT_FALSE(podResultOf(pod->fillMissingProductionDue()));
    EXPECT_EQ(backend->luluCalls.size(), 5) << "failed attempts count";

    backend->luluCalls.clear();
    for (int i = 0; i < 10; ++i) {
        PodOrderRecord r = podOrder(u"k%1"_s.arg(i), u"SHIPPED"_s, PodProviderKind::lulu, i + 1);
        // Odd numbers have no cost and even ones a cost of 0; both count as missing. The seven
        // orders from above already cost 12.5 and are left out.
        r.totalCost = i % 2 ? std::optional<double>() : std::optional<double>(0.0);
        settings.addPodOrder(r);
        luluStates[r.id] = u"SHIPPED"_s;
        luluCosts[r.id] = 5.0 + i;
    }
    QSignalSpy changes(pod.get(), &PodProvider::changed);
    EXPECT_TRUE(podResultOf(pod->fillMissingOrderCosts()));
    // Ten orders lack a cost but the pass stops after eight calls. Their final status does not
    // keep them out, since a shipped order can still be missing its price.
    EXPECT_EQ(backend->luluCalls.size(), 8);
    // k9 has the latest date, day 10, and its cost is 5 + 9 = 14.
    EXPECT_EQ(stored(u"k9"_s).totalCost, 14.0) << "newest first";
    EXPECT_EQ(stored(u"k9"_s).statusLabel, u"SHIPPED"_s);
    EXPECT_EQ(changes.count(), 1);
}

// The rows cover the three outcomes: s1 is known and gets the new status, 4711 is new and has its
// id as a number, and the row with an empty id is neither added nor counted.
TEST_F(PodOrdersTest, ImportMergesServerRowsAndNeedsASignIn)
{
    settings.addPodOrder(podOrder(u"s1"_s, u"CREATED"_s));
    backend->orderRows = Json::parse(R"([
        {"provider": "lulu", "provider_order_id": "s1", "status": "SHIPPED", "created_at": "2026-03-01T08:00:00Z"},
        {"provider": "expresta", "provider_order_id": 4711, "title": "Neu", "status": "CREATED",
         "created_at": "2026-03-09T08:00:00Z", "eta_min": "2026-03-20"},
        {"provider": "peecho", "provider_order_id": "", "status": "CREATED"}
    ])");
    QSignalSpy changes(pod.get(), &PodProvider::changed);
    const auto result = podResultOf(pod->importServerOrders());
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(changes.count(), 1);
    const auto orders = pod->orders();
    ASSERT_EQ(orders.size(), 2);
    // Newest first: 9 March comes before 1 March. The row has no quantity, which is read as 1.
    EXPECT_EQ(orders[0].id, u"4711"_s);
    EXPECT_EQ(orders[0].quantity, 1);
    EXPECT_EQ(orders[0].provider, PodProviderKind::expresta);
    // The server's time ends in Z, so it is UTC; the record holds it as local time, like orders
    // recorded here.
    EXPECT_FALSE(orders[0].createdAt.isUtc());
    EXPECT_EQ(orders[1].statusLabel, u"SHIPPED"_s);
    // The server's row says nothing about costs, so the amount stored here survives the update.
    EXPECT_EQ(orders[1].totalCost, 12.5);

    backend->failRead = true;
    EXPECT_FALSE(podFailureOf(pod->importServerOrders()).isEmpty());
    // Reading is still set to fail, yet the message is now the one about signing in: the session
    // is checked before the rows are read.
    backend->user.reset();
    EXPECT_EQ(podFailureOf(pod->importServerOrders()), u"not_signed_in"_s);
}

} // namespace
