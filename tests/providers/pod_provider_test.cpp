/*
 * Runs PodProvider against a fake backend whose named procedures and Lulu calls answer from
 * lambdas, and checks the state it derives from those answers. The usual path is to install an
 * answer, build a provider, save a config or refresh the status, and then read the getters and the
 * calls the backend recorded. Answers must be in place before the save, because saving a Lulu
 * config already asks for the Lulu status. Recorded calls add up within a test, so an unchanged
 * count shows that a step did not reach the backend.
 */
#include "providers/pod_provider.h"

#include "pod_provider_fakes.h"
#include "services/pod/lulu_pod_service.h"
#include "services/pod/pod_service.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PodProviderTest : public PodProviderFixture {
protected:

    /// A Lulu status answer: configured with the given margins.
    void luluStatus(Json answer) { backend->procedures[u"lulu_status"_s] = [answer](const Json&) { return answer; }; }

    // Sandbox true and margin 3 differ from the values the Lulu answers give, so a test can tell
    // which source a getter read: with epubli marginPercent() is the saved 3, with Lulu it is the
    // 10 from the backend.
    void useKind(PodProvider& pod, PodProviderKind kind)
    {
        PodConfig config;
        config.kind = kind;
        config.sandbox = true;
        config.marginPercent = 3;
        podWait(pod.save(config));
    }
};

TEST_F(PodProviderTest, WithoutAServiceNothingIsEnabledAndTheStandByAnswers)
{
    PodProvider pod(settings, backend, timers);
    EXPECT_FALSE(pod.isEnabled());
    EXPECT_FALSE(pod.isConfigured());
    EXPECT_EQ(podFailureOf(pod.quote(PodQuoteRequest{})), podservice::noServiceMessage());
    // The watch counts as running after init() even though no service is chosen; only the status
    // request itself is skipped.
    podWait(pod.init());
    EXPECT_FALSE(pod.isEnabled());
    EXPECT_FALSE(pod.isConfigured());
    EXPECT_TRUE(pod.isWatching());
    EXPECT_TRUE(backend->callsOf(u"pod_order_statuses"_s).isEmpty()) << "no service: the check does nothing";
}

TEST_F(PodProviderTest, OfferedServicesFollowOnlyExactBooleans)
{
    struct Case {
        const char* answer;
        bool lulu, expresta, epubli, peecho;
    };
    // Peecho is off until the answer holds exactly true, and the other three are on until it holds
    // exactly false. In the third row "expresta": 0 is not false, so expresta stays on while lulu
    // and epubli go off; in the second row the text "true" does not switch peecho on.
    const Case cases[] = {
        {R"({"peecho": null})", true, true, true, false},
        {R"({"lulu": null, "peecho": "true"})", true, true, true, false},
        {R"({"lulu": false, "expresta": 0, "epubli": false, "peecho": true})", false, true, false, true},
        {R"([true])", true, true, true, false},  // not a map: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new provider for each row starts from the default set, so one answer cannot leak into
        // the next row.
        PodProvider pod(settings, backend, timers);
        const Json answer = Json::parse(c.answer);
        backend->procedures[u"pod_active_services"_s] = [answer](const Json&) { return answer; };
        podWait(pod.refreshStatus());
        EXPECT_EQ(pod.isServiceActive(PodProviderKind::lulu), c.lulu);
        EXPECT_EQ(pod.isServiceActive(PodProviderKind::expresta), c.expresta);
        EXPECT_EQ(pod.isServiceActive(PodProviderKind::epubli), c.epubli);
        EXPECT_EQ(pod.isServiceActive(PodProviderKind::peecho), c.peecho);
        EXPECT_TRUE(pod.isServiceActive(PodProviderKind::none));
    }
    // A failing call keeps what was known.
    PodProvider pod(settings, backend, timers);
    // This provider has had no good answer yet, so what it keeps are the starting values: peecho
    // off, lulu on.
    backend->procedures[u"pod_active_services"_s] = [](const Json&) -> Json { throw std::runtime_error("down"); };
    podWait(pod.refreshStatus());
    EXPECT_FALSE(pod.isServiceActive(PodProviderKind::peecho));
    EXPECT_TRUE(pod.isServiceActive(PodProviderKind::lulu));
}

TEST_F(PodProviderTest, ManagedStatusSetsMarginsAndSigningOutOnlyClearsConfigured)
{
    luluStatus(Json::parse(
        R"({"configured": true, "sandbox": false, "margin_percent": 10, "margin_fixed": 2, "require_payment": true})"));
    PodProvider pod(settings, backend, timers);
    QSignalSpy changes(&pod, &PodProvider::changed);
    useKind(pod, PodProviderKind::lulu);
    EXPECT_EQ(backend->callsOf(u"lulu_status"_s).size(), 1);
    EXPECT_EQ(changes.count(), 2) << "once by the refresh, once by the save";
    EXPECT_TRUE(pod.isEnabled());
    EXPECT_TRUE(pod.isConfigured());
    // The backend's false wins over the sandbox value true that useKind() saved.
    EXPECT_FALSE(pod.sandbox());
    EXPECT_TRUE(pod.requirePayment());
    EXPECT_TRUE(pod.hasMargin());
    // The percentage is added first and the fixed part after it: 20 * 1.10 + 2 = 24.
    EXPECT_DOUBLE_EQ(pod.retailPrice(20.0), 24.0);
    EXPECT_NE(pod.luluService(), nullptr);
    EXPECT_EQ(settings.getPodConfig().kind, PodProviderKind::lulu);

    // The chosen kind stays Lulu without a user. Lulu counts as enabled only while the backend
    // reports it as configured, so clearing that one flag switches the provider off.
    backend->user.reset();
    podWait(pod.refreshStatus());
    EXPECT_FALSE(pod.managedConfigured());
    EXPECT_FALSE(pod.isEnabled());
    EXPECT_FALSE(pod.isConfigured());
    EXPECT_DOUBLE_EQ(pod.marginPercent(), 10.0) << "the last backend values stay";
    EXPECT_FALSE(pod.sandbox());

    backend->user = BackendSessionInfo{u"user-1"_s, u"tok"_s};
    // A service other than Lulu takes its margins and sandbox flag from the saved config, and is
    // enabled without the managed flag.
    useKind(pod, PodProviderKind::epubli);
    EXPECT_FALSE(pod.managedConfigured());
    EXPECT_TRUE(pod.isEnabled());
    EXPECT_TRUE(pod.sandbox());
    EXPECT_DOUBLE_EQ(pod.marginPercent(), 3.0);
    EXPECT_DOUBLE_EQ(pod.marginFixed(), 0.0);
    // Still the one call from the first save: neither the refresh without a user nor the epubli
    // save asked for the Lulu status.
    EXPECT_EQ(backend->callsOf(u"lulu_status"_s).size(), 1);
}

TEST_F(PodProviderTest, ABadStatusAnswerClearsConfiguredAndANonMapChangesNothing)
{
    luluStatus(Json::parse(R"({"configured": true, "margin_percent": 5})"));
    PodProvider pod(settings, backend, timers);
    useKind(pod, PodProviderKind::lulu);
    ASSERT_TRUE(pod.managedConfigured());
    EXPECT_TRUE(pod.sandbox()) << "sandbox unless exactly false";
    EXPECT_DOUBLE_EQ(pod.marginFixed(), 0.0);

    luluStatus(Json::parse(R"(["configured"])"));
    podWait(pod.refreshStatus());
    EXPECT_TRUE(pod.managedConfigured());

    // One value of the wrong type spoils the whole answer: configured is cleared although the
    // answer says true, and the margin stays at 5 from the first answer.
    luluStatus(Json::parse(R"({"configured": true, "margin_percent": "10"})"));
    podWait(pod.refreshStatus());
    EXPECT_FALSE(pod.managedConfigured());
    EXPECT_DOUBLE_EQ(pod.marginPercent(), 5.0);

    luluStatus(Json::parse(R"({"configured": "yes"})"));
    podWait(pod.refreshStatus());
    EXPECT_FALSE(pod.managedConfigured());

    backend->procedures.erase(u"lulu_status"_s);
    // Configured has to be true again before the failing call. Otherwise the false left by the
    // previous answer would satisfy the last check by itself.
    luluStatus(Json::parse(R"({"configured": true})"));
    podWait(pod.refreshStatus());
    ASSERT_TRUE(pod.managedConfigured());
    backend->procedures.erase(u"lulu_status"_s);
    podWait(pod.refreshStatus());
    EXPECT_FALSE(pod.managedConfigured()) << "a failed procedure clears it";
}

TEST_F(PodProviderTest, OrdersAreLoggedAfterSuccessOnlyAndALogFailureIsIgnored)
{
    luluStatus(Json::parse(R"({"configured": true})"));
    PodProvider pod(settings, backend, timers);
    useKind(pod, PodProviderKind::lulu);
    // Only a POST to the print job path succeeds, so an order sent any other way would fail here
    // with 404.
    backend->lulu = [](const QString& method, const QString& path, const Json&) -> std::pair<int, Json> {
        if (method == u"POST"_s && path == u"/print-jobs/"_s)
            return {201, Json::parse(R"({"id": 77, "status": {"name": "CREATED"}})")};
        return {404, Json::parse(R"({"detail": "Not found."})")};
    };
    PodOrderRequest request;
    request.title = u"Mia"_s;
    request.product.pageCount = 24;
    request.product.trimSize = u"210x210"_s;
    request.interiorUrl = u"https://files/i.pdf"_s;
    request.coverUrl = u"https://files/c.pdf"_s;
    request.address.countryCode = u"DE"_s;
    const PodOrder order = podResultOf(pod.createOrder(request));
    // The backend sends the id as a number; the order carries it as text.
    EXPECT_EQ(order.id, u"77"_s);
    ASSERT_EQ(backend->callsOf(u"log_print_order"_s).size(), 1) << "fails as missing, ignored";
    EXPECT_EQ(backend->callsOf(u"log_print_order"_s)[0], Json::parse(R"({"p_service": "lulu"})"));

    backend->lulu = [](const QString&, const QString&, const Json&) -> std::pair<int, Json> {
        return {500, Json::parse(R"({"detail": "kaputt"})")};
    };
    EXPECT_FALSE(podFailureOf(pod.createOrder(request)).isEmpty());
    EXPECT_EQ(backend->callsOf(u"log_print_order"_s).size(), 1) << "a failed order logs nothing";
}

TEST_F(PodProviderTest, AdminCallsNeedTheBackendAndTheRightService)
{
    PodProvider offline(settings, nullptr, timers);
    EXPECT_EQ(podFailureOf(offline.validateLulu()), u"not_signed_in"_s);
    EXPECT_EQ(podFailureOf(offline.luluApiGet(u"/print-jobs/"_s)), u"not_signed_in"_s);
    EXPECT_FALSE(offline.signedIn());

    PodProvider pod(settings, backend, timers);
    // With a backend and a user present, the webhook call is refused because of the active
    // service. The luluApiGet() calls below still work with expresta chosen.
    useKind(pod, PodProviderKind::expresta);
    EXPECT_EQ(podFailureOf(pod.registerLuluWebhook()), u"Lulu ist nicht der aktive Dienst."_s);

    backend->lulu = [](const QString&, const QString& path, const Json&) -> std::pair<int, Json> {
        // The question mark in the prefix makes this match only when the query was appended to the
        // path.
        if (path.startsWith(u"/print-jobs/?"_s))
            return {200, Json::parse(R"({"results": []})")};
        return {403, Json::parse(R"({"message": 7, "error": "verboten"})")};
    };
    // Names and values are both percent-encoded: the space becomes %20, ü becomes its UTF-8 bytes
    // %C3%BC, and & becomes %26, since a bare & would split the value into a second parameter.
    const Json answer = podResultOf(pod.luluApiGet(u"/print-jobs/"_s, {{u"page size"_s, u"a&b"_s}, {u"q"_s, u"ü"_s}}));
    EXPECT_EQ(answer, Json::parse(R"({"results": []})"));
    EXPECT_EQ(backend->luluCalls.last().second, u"/print-jobs/?page%20size=a%26b&q=%C3%BC"_s);
    // "message" is present but is a number, and the text in "error" is not used in its place; the
    // failure shows the status and the whole body instead.
    EXPECT_EQ(podFailureOf(pod.luluApiGet(u"/accounts/"_s)),
              u"Lulu HTTP 403\n{\"message\":7,\"error\":\"verboten\"}"_s)
        << "the first present member is not a text: no detail";
}

TEST(PodProviderStandBy, PinnedStateServesViewsWithoutThePrintLayer)
{
    PodProvider pod;
    EXPECT_FALSE(pod.isEnabled());
    EXPECT_TRUE(pod.orders().isEmpty());
    QSignalSpy changes(&pod, &PodProvider::changed);
    // The negative count is stored as 0, so the second setState() brings nothing new and stays
    // silent. Only the switch to enabled is signalled.
    pod.setState(true, -2);
    EXPECT_TRUE(pod.isEnabled());
    EXPECT_EQ(pod.unseenOrderChanges(), 0);
    pod.setState(true, 0);
    EXPECT_EQ(changes.count(), 1);
}

} // namespace
