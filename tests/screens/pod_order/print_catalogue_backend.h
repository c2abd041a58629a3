/*
 * Stands in for the server that the product configurators talk to, and supplies a signed-in
 * service holder to reach it with. The constructor registers the answers, adds a user, stores
 * Expresta as the active service and waits until the holder is initialised, so a test can use pod
 * at once. The handlers read options, couriers and offerings at each call, so a test may change
 * them after construction. Each function call is recorded before it is answered, unknown ones
 * included.
 */
#pragma once

#include "data/app_database.h"
#include "expresta_catalogue_fixture.h"
#include "providers/pod_provider.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/event_wait.h"
#include "support/loopback_backend.h"
#include "support/manual_timers.h"

#include <QList>
#include <map>
#include <memory>

/// The backend's side of the product configurators: the Expresta catalogue
/// proxy (the fixture catalogue, per-product options, couriers per country)
/// and the Peecho account's offerings, reached by a signed-in print holder
/// with Expresta as the active service. Every function body is recorded.
struct PrintCatalogueBackend {
    LoopbackBackend backend;
    ManualTimerSource timers;
    // Declared before settings, which is built on the database and the store and so needs both
    // first.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings{*db, store};
    std::unique_ptr<PodProvider> pod;
    QList<Json> exprestaCalls;
    QList<Json> peechoCalls;
    /// Options per product id; a product missing here has none known.
    std::map<qint64, Json> options;
    // Given for whichever country is asked about; the country itself can be read from the recorded
    // path.
    Json couriers = Json::parse(R"([{"courier": "dhl", "name": "DHL Paket"}, {"courier": "ups", "name": "UPS"}])");
    // For a 210 × 210 mm book of 32 pages just 102 fits: 101 is 297 mm wide, and 103 is close in
    // size but ends at 31 pages. 103 also has no minimum page count, and 102 alone carries a
    // price.
    Json offerings = Json::parse(R"({"books": {
        "HC": [{"id": 101, "name": "Hardcover quer", "dimensionWidth": 297, "dimensionHeight": 210,
                "minNumberOfPages": 24, "maxNumberOfPages": 120},
               {"id": 102, "name": "Hardcover quadratisch", "dimensionWidth": 210, "dimensionHeight": 210,
                "minNumberOfPages": 24, "maxNumberOfPages": 120, "pricingDto": {"price": 1250}}],
        "SC": [{"id": 103, "name": "Softcover quadratisch", "dimensionWidth": 210.5, "dimensionHeight": 209,
                "maxNumberOfPages": 31}]
    }})");

    PrintCatalogueBackend()
    {
        backend.setRpc(QStringLiteral("pod_active_services"), [](const QString&, const Json&) {
            return LoopbackReply::json(Json{{"lulu", true}, {"expresta", true}, {"epubli", true}, {"peecho", true}});
        });
        backend.setRpc(QStringLiteral("expresta_status"), [](const QString&, const Json&) {
            return LoopbackReply::json(Json{{"configured", true}});
        });
        backend.setFunction(QStringLiteral("expresta"), [this](const QString&, const Json& body, const RecordedHttpRequest&) {
            exprestaCalls.append(body);
            // A missing key reads as an empty text, so an incomplete body ends at the 404 below
            // instead of throwing.
            const std::string action = body.value("action", "");
            const std::string path = body.value("path", "");
            const exprestabuild::Catalogue c = exprestaFixtureCatalogue();
            // Starts from an array, so an empty list is sent as [] and not as null.
            const auto list = [](const QList<Json>& entries) {
                Json out = Json::array();
                for (const Json& e : entries)
                    out.push_back(e);
                return out;
            };
            // The lists come in three shapes: products under "data", sizes under "items", papers
            // and bindings as bare arrays. The reading side has to accept each of them.
            if (action == "get" && path == "/data/products")
                return LoopbackReply::json(Json{{"data", list(c.products)}});
            if (action == "get" && path == "/data/papers")
                return LoopbackReply::json(list(c.papers));
            if (action == "get" && path == "/data/sizes")
                return LoopbackReply::json(Json{{"items", list(c.sizes)}});
            if (action == "get" && path == "/data/bindings")
                return LoopbackReply::json(list(c.bindings));
            // Matches by prefix, because the country code ends the path.
            if (action == "get" && path.starts_with("/data/deliveries-by-courier/"))
                return LoopbackReply::json(couriers);
            if (action == "options") {
                // A body without a product id is looked up as 0; an id not in the map is answered
                // with known = false and status 200, not as an error.
                const auto it = options.find(body.value("product_id", qint64(0)));
                return LoopbackReply::json(it == options.end() ? Json{{"known", false}} : it->second);
            }
            return LoopbackReply::json(Json{{"message", "unknown"}}, 404);
        });
        backend.setFunction(QStringLiteral("peecho"), [this](const QString&, const Json& body, const RecordedHttpRequest&) {
            peechoCalls.append(body);
            if (body.value("action", "") == "offerings")
                return LoopbackReply::json(offerings);
            return LoopbackReply::json(Json{{"message", "unknown"}}, 404);
        });
        const QString user = backend.addUser(QStringLiteral("ida@example.org"), QStringLiteral("geheim-123"));
        PodConfig config;
        config.kind = PodProviderKind::expresta;
        // Stored before the holder is built on these settings, so it starts with this service.
        settings.setPodConfig(config);
        pod = std::make_unique<PodProvider>(settings, backend.signedInClient(user, timers), timers);
        const QFuture<void> ready = pod->init();
        // The replies travel over the loopback server, so events have to be pumped until init is
        // done.
        pumpUntilFinished(ready);
    }

    /// The catalogue paths the Expresta proxy was asked for, in order.
    QStringList exprestaPaths() const
    {
        QStringList out;
        for (const Json& call : exprestaCalls) {
            // Option requests are skipped, since they name a product instead of a path.
            if (call.value("action", "") == "get")
                out << QString::fromStdString(call.value("path", ""));
        }
        return out;
    }
};
