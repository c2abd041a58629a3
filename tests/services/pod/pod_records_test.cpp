/*
 * Checks the plain data types around print services, the two services that take no live orders,
 * the stored configuration, and the factory that picks a service for a configuration. The stand-by
 * services answer through futures that carry a PodException, which podFailureText turns back into
 * text for comparison. The factory goes by the configured kind first; for Lulu, a transport passed
 * in decides whether the service works through the backend or with the stored key pair.
 */
#include "services/pod/epubli_pod_service.h"
#include "services/pod/pod_models.h"
#include "services/pod/pod_service.h"
#include "services/pod/pod_service_factory.h"
#include "services/sync/backend_client.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// waitForFinished rethrows the exception held by the future, which is how the message gets out. An
// empty result means the call succeeded. The failures expected here do not stem from an HTTP
// reply, so they must carry no status code; any other exception type passes through and fails the
// test.
template <class T>
QString podFailureText(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const PodException& e) {
        EXPECT_FALSE(e.statusCode().has_value());
        return e.message();
    }
    return {};
}

} // namespace

TEST(PodRecords, EtaLabelNamesOneDayCountOrARange)
{
    struct Case {
        std::optional<int> min, max;
        QString label;
    };
    // Equal ends collapse into one number, a single known end is shown as an estimate, and with
    // neither the label stays empty.
    const Case cases[] = {
        {3, 3, u"ca. 3 Tage"_s}, {3, 5, u"3–5 Tage"_s}, {std::nullopt, 7, u"ca. 7 Tage"_s},
        {4, std::nullopt, u"ca. 4 Tage"_s}, {std::nullopt, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        PodShippingOption option;
        option.etaMinDays = c.min;
        option.etaMaxDays = c.max;
        EXPECT_EQ(option.etaLabel(), c.label);
    }
}

TEST(PodRecords, TotalQuantityAddsTheCartItems)
{
    PodQuoteRequest request;
    request.quantity = 2;
    request.lineItems = {PodLineItem{}, PodLineItem{}};
    request.lineItems[0].quantity = 1;
    request.lineItems[1].quantity = 3;
    // The request's own quantity counts in addition to the line items: 2 + 1 + 3 = 6.
    EXPECT_EQ(request.totalQuantity(), 6);
}

TEST(PodRecords, ShippingLevelFromWireIsCaseSensitive)
{
    // Unknown spellings do not fail; like a missing value, they fall back to mail. "EXPRESS" is
    // therefore read as the mail level.
    EXPECT_EQ(podshipping::fromWire(u"EXPRESS"_s), PodShippingLevel::mail);
    EXPECT_EQ(podshipping::fromWire(u"express"_s), PodShippingLevel::express);
    EXPECT_EQ(podshipping::fromWire(u"expedited"_s), PodShippingLevel::expedited);
    EXPECT_EQ(podshipping::fromWire(std::nullopt), PodShippingLevel::mail);
    EXPECT_EQ(podshipping::label(PodShippingLevel::ground), u"Boden"_s);
    EXPECT_EQ(podshipping::label(PodShippingLevel::priority), u"Priorität"_s);
    EXPECT_TRUE(podshipping::explanation(PodShippingLevel::express).startsWith(u"Schnellste Zustellung"_s));
}

TEST(PodRecords, StandByServicesAnswerWithTheirFixedTexts)
{
    UnavailablePodService none;
    EpubliPodService epubli;
    const QString noService = u"Es ist kein Druckdienst eingerichtet. Bitte zuerst in den Einstellungen unter "
                              u"„Buch drucken lassen\" einen Dienst wählen."_s;
    const QString exportOnly = u"epubli wird über den Druckdaten-Export abgewickelt, nicht über eine "
                               u"Live-Bestellung. Bitte die Druckdaten erzeugen und bei epubli hochladen."_s;
    EXPECT_EQ(podFailureText(none.quote({})), noService);
    EXPECT_EQ(podFailureText(none.createOrder({})), noService);
    EXPECT_EQ(podFailureText(none.orderStatus(u"1"_s)), noService);
    EXPECT_EQ(podFailureText(none.cancelOrder(u"1"_s)), noService);
    EXPECT_EQ(podFailureText(none.validateCredentials()), noService);
    // Shipping options are the exception: the call succeeds with an empty list, so result() can be
    // read without catching anything.
    EXPECT_TRUE(none.shippingOptions({}).result().isEmpty());
    EXPECT_FALSE(none.isConfigured());
    EXPECT_FALSE(none.supportsCancel() || none.supportsShippingOptions());

    EXPECT_EQ(podFailureText(epubli.quote({})), exportOnly);
    EXPECT_EQ(podFailureText(epubli.createOrder({})), exportOnly);
    EXPECT_EQ(podFailureText(epubli.orderStatus(u"1"_s)), exportOnly);
    EXPECT_EQ(podFailureText(epubli.cancelOrder(u"1"_s)), exportOnly);
    // An empty text means no failure: epubli counts as configured and has no credentials to
    // reject, though ordering through it still fails.
    EXPECT_EQ(podFailureText(epubli.validateCredentials()), QString());
    EXPECT_TRUE(epubli.shippingOptions({}).result().isEmpty());
    EXPECT_TRUE(epubli.isConfigured());
    EXPECT_FALSE(epubli.supportsCancel() || epubli.supportsShippingOptions());
}

TEST(PodConfigs, StoredObjectsReadWithTheirDefaults)
{
    // An empty object must equal a default PodConfig, with sandbox switched on. An unknown kind is
    // read as none, whereas a sandbox value of the wrong type rejects the whole configuration.
    const auto empty = PodConfig::fromJson(Json::object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, PodConfig{});
    EXPECT_TRUE(empty->sandbox);
    const auto lulu = PodConfig::fromJson(Json::parse(R"({"kind":"lulu"})"));
    ASSERT_TRUE(lulu);
    EXPECT_EQ(lulu->kind, PodProviderKind::lulu);
    EXPECT_TRUE(lulu->sandbox);
    EXPECT_TRUE(lulu->luluClientKey.isEmpty());
    EXPECT_EQ(PodConfig::fromJson(Json::parse(R"({"kind":"gutenberg"})"))->kind, PodProviderKind::none);
    EXPECT_FALSE(PodConfig::fromJson(Json::parse(R"({"sandbox":"ja"})")));
}

TEST(PodConfigs, CopyWithChangesOnlyTheKind)
{
    PodConfig config;
    config.luluClientKey = u"key"_s;
    config.sandbox = false;
    config.marginPercent = 12.5;
    config.contactEmail = u"a@b.de"_s;
    const PodConfig copy = config.copyWith(PodProviderKind::expresta);
    EXPECT_EQ(copy.kind, PodProviderKind::expresta);
    // The original kind is none, so switching back must restore equality with config. That covers
    // all compared members at once, including those this test does not set.
    PodConfig back = copy.copyWith(PodProviderKind::none);
    EXPECT_EQ(back, config);
}

namespace {

/// A backend with a sign-in and no functions.
class SilentBackend final : public BackendClient {
public:
    std::optional<BackendSessionInfo> session() const override { return BackendSessionInfo{u"u1"_s, u"t"_s}; }
    // The future is already finished when returned, so nothing here waits for a network or an
    // event loop.
    QFuture<FunctionResponse> invokeFunction(const QString&, const Json&) override
    {
        return QtFuture::makeReadyFuture(FunctionResponse{200, Json::object()});
    }
};

} // namespace

TEST(PodFactory, BuildsTheServiceOfTheKind)
{
    PodConfig config;
    EXPECT_NE(dynamic_cast<UnavailablePodService*>(createPodService(config).get()), nullptr);
    EXPECT_NE(dynamic_cast<EpubliPodService*>(createPodService(config.copyWith(PodProviderKind::epubli)).get()),
              nullptr);
    // Expresta and Peecho can be chosen as kinds, but the factory has no service for them and
    // returns the unavailable one.
    EXPECT_NE(dynamic_cast<UnavailablePodService*>(createPodService(config.copyWith(PodProviderKind::expresta)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<UnavailablePodService*>(createPodService(config.copyWith(PodProviderKind::peecho)).get()),
              nullptr);

    config = config.copyWith(PodProviderKind::lulu);
    // The spaces around the key do not stop the service from counting as configured.
    config.luluClientKey = u" key "_s;
    config.luluClientSecret = u"secret"_s;
    auto direct = createPodService(config);
    auto* directLulu = dynamic_cast<LuluPodService*>(direct.get());
    ASSERT_NE(directLulu, nullptr);
    EXPECT_FALSE(directLulu->usesBackend());
    EXPECT_TRUE(directLulu->isConfigured());

    // With a backend the stored key pair is not used.
    auto transport = std::make_shared<SupabaseLuluTransport>(std::make_shared<SilentBackend>());
    auto viaBackend = createPodService(config, {}, transport);
    auto* backendLulu = dynamic_cast<LuluPodService*>(viaBackend.get());
    ASSERT_NE(backendLulu, nullptr);
    EXPECT_TRUE(backendLulu->usesBackend());
    // Both temporaries live until the comparison is done, so different addresses prove that each
    // call builds a new service.
    EXPECT_NE(createPodService(config).get(), createPodService(config).get());

    // A secret made only of spaces counts as missing. No transport is passed here, so the key pair
    // decides the answer.
    config.luluClientSecret = u"   "_s;
    EXPECT_FALSE(createPodService(config)->isConfigured());
}
