// The orders list against the loopback backend over HTTP: the watch's news
// from the order table, a status refresh through the Lulu backend function
// and the import of an order placed on another device.
#include "screens/pod_orders/pod_orders_screen.h"

#include "data/app_database.h"
#include "providers/pod_provider.h"
#include "providers/pod_provider_fakes.h"
#include "services/settings/layout_prefs.h"
#include "support/loopback_backend.h"
#include "support/manual_timers.h"
#include "widgets/snack_bar.h"

#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// Declines every question and opens no link.
class DecliningAsks final : public PodOrdersAsks {
public:
    QFuture<bool> confirm(QWidget*, const QString&, const QString&, const ConfirmOptions&) override
    {
        return QtFuture::makeReadyFuture(false);
    }
    void openLink(const QUrl&) override {}
};

// A row as the order table holds it: the id carries the provider as a prefix ("lulu:78"), while
// provider_order_id is the bare number that the status lookup compares.
Json ordersLoopbackRow(const std::string& id, const std::string& status, const std::string& title,
                       const Json& tracking = Json::array())
{
    return Json{{"id", "lulu:" + id},
                {"provider", "lulu"},
                {"provider_order_id", id},
                {"title", title},
                {"quantity", 1},
                {"status", status},
                {"status_message", ""},
                {"tracking_urls", tracking},
                {"eta_min", nullptr},
                {"eta_max", nullptr},
                {"created_at", "2026-03-01T08:00:00Z"}};
}

QString ordersLoopbackStatus(PodOrdersScreen& screen, const QString& id)
{
    // Hidden tiles are skipped, so a tile that a filter has hidden reads like a missing one. Both
    // give an empty string, which fails the comparison with a real status.
    for (QWidget* tile : screen.listWidget()->findChildren<QWidget*>(u"podOrderTile"_s)) {
        if (tile->isVisibleTo(&screen) && tile->property("orderId").toString() == id)
            return tile->findChild<QLabel*>(u"podOrderStatus"_s)->text();
    }
    return {};
}

} // namespace

TEST(PodOrdersLoopback, ListsFiltersRefreshesAndImportsFromTheBackend)
{
    LoopbackBackend backend;
    ManualTimerSource timers;
    // Order 78 is CREATED here but SHIPPED in its table row, so the status on its tile shows which
    // of the two sources won. Order 79 has no row at all, which leaves this map as its only
    // source. The lulu function reads the map by reference, so a later change to it shows up in
    // the next request.
    QMap<std::string, std::string> jobs{{"78", "CREATED"}, {"79", "IN_PRODUCTION"}};
    backend.setRpc(u"pod_active_services"_s, [](const QString&, const Json&) {
        return LoopbackReply::json(Json{{"lulu", true}});
    });
    backend.setRpc(u"lulu_status"_s, [](const QString&, const Json&) {
        return LoopbackReply::json(Json{{"configured", true}, {"sandbox", false}});
    });
    backend.setRpc(u"pod_order_statuses"_s, [&](const QString& user, const Json& p) {
        Json out = Json::array();
        for (const Json& row : backend.rows(u"pod_orders"_s, user)) {
            // Rows that weren't asked for are left out. Order 91 therefore can't slip into the
            // list through a status check for 78 and 79; it has to wait for the import.
            if (std::find(p["p_ids"].begin(), p["p_ids"].end(), row["provider_order_id"]) == p["p_ids"].end())
                continue;
            out.push_back(Json{{"provider_order_id", row["provider_order_id"]},
                               {"status_label", row["status"]},
                               {"status_message", row["status_message"]},
                               {"tracking_urls", row["tracking_urls"]},
                               {"eta_min", nullptr},
                               {"eta_max", nullptr}});
        }
        return LoopbackReply::json(out);
    });
    backend.setFunction(u"lulu"_s, [&](const QString&, const Json& body, const RecordedHttpRequest&) {
        // Empty parts are dropped, so slashes at either end don't matter and the second part is
        // the job id. A path without an id, with an unknown id or with a third part gets the 404.
        const QStringList parts = QString::fromStdString(body.value("path", "")).split(u'/', Qt::SkipEmptyParts);
        const std::string id = parts.size() >= 2 ? parts[1].toStdString() : std::string();
        if (!jobs.contains(id) || parts.size() > 2)
            return LoopbackReply::json(Json{{"detail", "Not found."}}, 404);
        return LoopbackReply::json(Json{{"id", id}, {"status", Json{{"name", jobs[id]}}}});
    });
    const QString user = backend.addUser(u"ida@example.org"_s, u"geheim-123"_s);
    backend.putRows(u"pod_orders"_s, user,
                    Json::array({ordersLoopbackRow("78", "SHIPPED", "Der kleine Fuchs",
                                                   Json::array({"https://track.example/78"})),
                                 ordersLoopbackRow("91", "IN_PRODUCTION", "Vom Tablet")}));

    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings(*db, store);
    PodConfig config;
    config.kind = PodProviderKind::lulu;
    settings.setPodConfig(config);
    // Both orders are stored as CREATED, so any other status on a tile must have come from the
    // backend. The title "Buch 78" also differs from the one in the table row.
    for (const char* id : {"79", "78"}) {
        PodOrderRecord r;
        r.id = QString::fromLatin1(id);
        r.provider = PodProviderKind::lulu;
        r.title = u"Buch "_s + r.id;
        r.createdAt = DateTime::local(2026, 3, 1, 9);
        r.statusLabel = u"CREATED"_s;
        r.totalCost = 20;
        r.currency = u"EUR"_s;
        settings.addPodOrder(r);
    }
    PodProvider pod(settings, backend.signedInClient(user, timers), timers);
    podWait(pod.init());
    // The rest of the test means nothing without a configured provider, so it stops here instead
    // of failing later on empty tiles.
    ASSERT_TRUE(pod.isConfigured());
    // The start-up pass of the watch runs on its own; the list's load then starts its own.
    ASSERT_TRUE(pumpUntil([&] { return !pod.isCheckingOrders(); }));
    LayoutPrefs prefs(timers);

    PodOrdersDeps deps;
    deps.pod = &pod;
    deps.prefs = &prefs;
    deps.timers = &timers;
    DecliningAsks asks;
    // The screen gets plain pointers to the provider, the preferences and the timers, and a
    // reference to the asks. All of them are declared before it, so they are destroyed after it.
    PodOrdersScreen screen(std::move(deps), asks);
    screen.resize(760, 720);
    screen.show();
    pumpUntilFinished(screen.currentLoad());
    QCoreApplication::processEvents();
    EXPECT_EQ(ordersLoopbackStatus(screen, u"78"_s), u"SHIPPED"_s) << "the order table's news";
    EXPECT_EQ(ordersLoopbackStatus(screen, u"79"_s), u"IN_PRODUCTION"_s) << "the print API's state";

    screen.setFilter(PodOrderGroup::shipped);
    QCoreApplication::processEvents();
    // Only 78 is shipped at this point. Its tracking link exists nowhere but in the table row, so
    // finding it proves that the whole news was stored and not just the label.
    ASSERT_EQ(screen.filtered().size(), 1);
    EXPECT_EQ(screen.filtered()[0].trackingUrls, QStringList{u"https://track.example/78"_s});

    screen.setFilter(std::nullopt);
    // The service moves on while the list is open. The tile keeps IN_PRODUCTION until the refresh
    // asks for this one order again.
    jobs["79"] = "SHIPPED";
    pumpUntilFinished(screen.refresh(u"79"_s).future());
    QCoreApplication::processEvents();
    EXPECT_EQ(ordersLoopbackStatus(screen, u"79"_s), u"SHIPPED"_s);

    pumpUntilFinished(screen.importFromServer().future());
    // The load has to be asked for after the import has ended, because the reload that follows an
    // import is a different future from the one awaited at the start.
    pumpUntilFinished(screen.currentLoad());
    QCoreApplication::processEvents();
    SnackHost* host = SnackHost::of(&screen);
    ASSERT_TRUE(host && host->current());
    // Of the two rows on the server only 91 is unknown on this device, hence "1 neu". The count of
    // updated orders is left open by comparing just the beginning.
    EXPECT_TRUE(host->current()->message().startsWith(u"Abgleich fertig: 1 neu, "_s))
        << host->current()->message().toStdString();
    EXPECT_EQ(ordersLoopbackStatus(screen, u"91"_s), u"IN_PRODUCTION"_s) << "the other device's order";
    EXPECT_EQ(screen.orders()->size(), 3);
    pod.dispose();
}
