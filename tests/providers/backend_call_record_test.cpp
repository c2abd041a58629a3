// Records the table and procedure requests the program's real services send
// to the loopback backend, one driven operation per row of the tables below,
// and writes them to a JSON file. The backend schema check replays every
// recorded request against the migrated PostgreSQL schema, one signed-in
// user per recorded account, and fails for any select, upsert, delete or
// procedure call in the program's code that no recording reached, so a new
// call cannot go unchecked.
#include "providers/pod_provider.h"

#include "data/app_database.h"
#include "services/cloud/supabase_admin_service.h"
#include "services/cloud/supabase_auth_service.h"
#include "services/cloud/supabase_feedback_service.h"
#include "services/cloud/supabase_managed_services.h"
#include "services/cloud/supabase_profile_service.h"
#include "services/settings/settings_service.h"
#include "services/sync/sync_devices.h"
#include "support/event_wait.h"
#include "support/loopback_backend.h"
#include "support/manual_timers.h"

#include <QFile>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// Ids the backend hands out are UUIDs; the recorded calls use such ids.
QString someId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

/// Waits for an operation; its outcome does not matter here, only its requests.
template <class T>
void settle(QFuture<T> future)
{
    pumpUntilFinished(future);
    try {
        future.waitForFinished();
    } catch (...) {
    }
}

struct Operation {
    const char* name;
    std::function<void()> run;
};

/// The table and procedure requests of one backend, each tagged with the
/// account that sent it: the replay signs in one user per account, and an
/// account's own deletion ends only that account's calls.
void appendRestRequests(Json& out, const LoopbackBackend& backend, const char* account)
{
    for (const RecordedHttpRequest& r : backend.requests()) {
        if (!r.path.startsWith("/rest/v1/"))
            continue;
        out.push_back(Json{{"account", account},
                           {"method", r.method.toStdString()},
                           {"path", r.path.toStdString()},
                           {"body", r.body.toStdString()}});
    }
}

/// Where the schema check expects the recording; empty in an ordinary test run.
QString recordingPath() { return QString::fromLocal8Bit(qgetenv("BILVARO_BACKEND_CALLS")); }

/// A minimal backend row of the mapper's table: the required key columns,
/// everything else as the mapper fills it.
Json minimalRemoteRow()
{
    return Json{{"id", "r1"},           {"project_id", "r1"}, {"scene_id", "r1"},
                {"owner_id", "r1"},     {"ref_kind", "character"}, {"ref_id", "r1"},
                {"created_at", "2026-03-02T09:00:00.000Z"}, {"updated_at", "2026-03-02T09:00:00.000Z"}};
}

TEST(BackendCallRecord, EveryServiceCallIsRecordedForTheSchemaCheck)
{
    LoopbackBackend backend;
    ManualTimerSource timers;
    const QString user = backend.addUser(u"rec@example.org"_s, u"geheim-123"_s);
    const std::shared_ptr<HttpBackendClient> client = backend.signedInClient(user, timers);

    SupabaseAdminService admin(*client);
    SupabaseFeedbackService feedback(*client);
    SupabaseProfileService profile(*client);
    SupabaseManagedKeyService key(*client);

    const std::vector<Operation> operations{
        {"stats", [&] { settle(admin.stats()); }},
        {"usageSeries", [&] { settle(admin.usageSeries(30)); }},
        {"listUsers", [&] { settle(admin.listUsers(u"anna"_s, u"admin"_s, u"lastseen"_s, 100, 0)); }},
        {"listUsersAllRoles", [&] { settle(admin.listUsers({}, std::nullopt, u"email"_s, 100, 100)); }},
        {"updateUser", [&] { settle(admin.updateUser(someId(), u"lektorat"_s, true, false)); }},
        {"listImageUsage", [&] { settle(admin.listImageUsage(someId())); }},
        {"listExportUsage", [&] { settle(admin.listExportUsage(someId())); }},
        {"aiUsageReport", [&] { settle(admin.aiUsageReport(14)); }},
        {"setUsageThresholds", [&] { settle(admin.setUsageThresholds(50, 200000)); }},
        {"getAiPricing", [&] { settle(admin.getAiPricing()); }},
        {"setAiPricing", [&] { settle(admin.setAiPricing(1.5, u"EUR"_s, 0.92, false)); }},
        {"monitoring", [&] { settle(admin.monitoring()); }},
        {"openIssues", [&] { settle(admin.openIssues()); }},
        {"resolveAudit", [&] { settle(admin.resolveAudit(someId())); }},
        {"podActiveServices", [&] { settle(admin.podActiveServices()); }},
        {"setPodServiceActive", [&] { settle(admin.setPodServiceActive(u"peecho"_s, true)); }},
        {"luluStatus", [&] { settle(admin.luluStatus()); }},
        {"exprestaStatus", [&] { settle(admin.exprestaStatus()); }},
        {"peechoStatus", [&] { settle(admin.peechoStatus()); }},
        {"paypalStatus", [&] { settle(admin.paypalStatus()); }},
        {"setLuluConfig", [&] { settle(admin.setLuluConfig(true, true, u"ck-1"_s, u"cs-1"_s, 5.0, 1.5)); }},
        {"setLuluConfigKeepKeys", [&] { settle(admin.setLuluConfig(false, false, std::nullopt, std::nullopt, {}, {})); }},
        {"setExprestaConfig", [&] { settle(admin.setExprestaConfig(u"druck@example.org"_s, u"pw"_s, true)); }},
        {"setPeechoConfig", [&] { settle(admin.setPeechoConfig(u"api"_s, {}, false)); }},
        {"setPaypalConfig", [&] { settle(admin.setPaypalConfig(true, u"sid"_s, u"ssec"_s, {}, {})); }},
        {"listPodOrders", [&] { settle(admin.listPodOrders()); }},
        {"listOpenAiKeys", [&] { settle(admin.listOpenAiKeys()); }},
        {"addOpenAiKey", [&] { settle(admin.addOpenAiKey(u"Haupt"_s, u"sk-test-0123456789abcdefghij"_s, true)); }},
        {"activateOpenAiKey", [&] { settle(admin.activateOpenAiKey(someId())); }},
        {"deleteOpenAiKey", [&] { settle(admin.deleteOpenAiKey(someId())); }},
        {"feedbackList", [&] { settle(feedback.list()); }},
        {"feedbackSubmit",
         [&] {
             FeedbackContext context;
             context.bookTitle = u"Fuchs"_s;
             settle(feedback.submit(FeedbackKind::bug, u"Absturz"_s, u"Beim Speichern"_s, context,
                                    user + u"/"_s + someId() + u".png"_s, u"0.9.4"_s, u"windows"_s));
         }},
        {"feedbackVote", [&] { settle(feedback.vote(someId(), true)); }},
        {"feedbackDelete", [&] { settle(feedback.deleteEntry(someId())); }},
        {"feedbackComments", [&] { settle(feedback.comments(someId())); }},
        {"feedbackAddComment", [&] { settle(feedback.addComment(someId(), u"Bei mir auch"_s)); }},
        {"feedbackDeleteComment", [&] { settle(feedback.deleteComment(someId())); }},
        {"feedbackSetStatus", [&] { settle(feedback.setStatus(someId(), FeedbackStatus::done, u"erledigt"_s, u"1.0"_s)); }},
        {"feedbackSetStatusKeepNote", [&] { settle(feedback.setStatus(someId(), FeedbackStatus::planned, {}, {})); }},
        {"feedbackSetDuplicate", [&] { settle(feedback.setDuplicate(someId(), someId())); }},
        {"feedbackClearDuplicate", [&] { settle(feedback.setDuplicate(someId(), std::nullopt)); }},
        {"feedbackNewCount", [&] { settle(feedback.newCount(DateTime::utc(2026, 3, 1, 8, 0, 0))); }},
        {"loadProfile", [&] { settle(profile.loadProfile()); }},
        {"activeKey", [&] { settle(key.activeKey()); }},
    };
    for (const Operation& op : operations) {
        const qsizetype before = backend.requests().size();
        op.run();
        EXPECT_GT(backend.requests().size(), before) << op.name << " sent nothing";
    }

    // The print services' bookkeeping, through the print state holder.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings(*db, store);
    backend.setFunction(u"expresta"_s, [](const QString&, const Json& body, const RecordedHttpRequest&) {
        if (body.value("action", "") == "createOrder")
            return LoopbackReply::json(Json{{"order_id", 78}, {"order_status", "received"}});
        return LoopbackReply::json(Json{{"message", "unknown"}}, 404);
    });
    for (PodProviderKind kind : {PodProviderKind::lulu, PodProviderKind::peecho, PodProviderKind::expresta}) {
        PodConfig config;
        config.kind = kind;
        settings.setPodConfig(config);
        PodProvider pod(settings, client, timers);
        settle(pod.init());
        settle(pod.refreshStatus());
        if (kind != PodProviderKind::expresta)
            continue;
        PodOrderRequest order;
        order.title = u"Der kleine Fuchs"_s;
        order.product = PrintProduct{24, u"210x210"_s, uR"({"product_type_id":7,"content_paper_id":3,"size_id":11})"_s};
        order.address.name = u"Ida Weber"_s;
        order.address.street1 = u"Lindenweg 3"_s;
        order.address.city = u"Kassel"_s;
        order.address.postcode = u"34117"_s;
        order.address.countryCode = u"DE"_s;
        order.address.email = u"ida@example.org"_s;
        order.interiorUrl = u"https://example.org/i.pdf"_s;
        order.coverUrl = u"https://example.org/c.pdf"_s;
        order.externalId = u"book-1-1"_s;
        settle(pod.createOrder(order));
        PodOrderRecord record;
        record.id = u"78"_s;
        record.provider = PodProviderKind::expresta;
        record.title = u"Der kleine Fuchs"_s;
        record.createdAt = DateTime::local(2026, 3, 1, 9);
        record.arrivalMin = DateTime::local(2026, 3, 8, 9);
        record.arrivalMax = DateTime::local(2026, 3, 10, 9);
        record.statusLabel = u"received"_s;
        settle(pod.recordOrder(record, u"book-1-1"_s));
        settle(pod.serverOrderStatuses(PodProviderKind::expresta, {u"78"_s, u"79"_s}));
        settle(pod.importServerOrders());
        pod.dispose();
    }

    // The sync engine on two devices of one account: a book with a deleted
    // scene and reference pushed from A, read by B in full, then again (the
    // tombstones from its cursor on), then through the watermark's fallback
    // when the backend lacks that procedure.
    SyncTwoDevices sync;
    NewProject args;
    args.title = u"Der kleine Fuchs"_s;
    const Project book = sync.a.repo->createProject(args);
    Scene first = sync.a.repo->insertSceneAt(book.id, 0, u"Ein Fuchs"_s, u"Es war einmal."_s);
    const Scene second = sync.a.repo->insertSceneAt(book.id, 1, u"Ein Bär"_s, u"Und dann."_s);
    sync.a.repo->addSceneRef(book.id, first.id, u"character"_s, u"fuchs"_s);
    runSyncOn(sync.a);
    sync.a.repo->deleteScene(second);
    sync.a.repo->removeSceneRef(first.id, u"character"_s, u"fuchs"_s);
    runSyncOn(sync.a);
    runSyncOn(sync.b);
    first.sceneText = u"Es war einmal ein roter Fuchs."_s;
    sync.a.repo->updateScene(first);
    runSyncOn(sync.a);
    runSyncOn(sync.b);
    sync.backend.removeRpc(u"sync_remote_watermark"_s);
    runSyncOn(sync.b);
    // Every synchronised table's upsert and delete as the engine builds them,
    // so tables without rows in the scenario are checked too: the deletes go
    // out as the engine pushes a tombstone of each table.
    const std::vector<const RemoteTableMapper*> mappers = buildRemoteTableMappers();
    for (const RemoteTableMapper* mapper : mappers)
        settle(sync.a.client->upsert(mapper->table, Json::array({mapper->toRemote(mapper->fromRemote(minimalRemoteRow()))}),
                                     mapper->conflictColumns));
    sync.a.db->run([&](SqliteConnection& c) {
        for (auto it = mappers.rbegin(); it != mappers.rend(); ++it)
            sync.a.repo->recordTombstone(c, (*it)->table, (*it)->keyOf((*it)->fromRemote(minimalRemoteRow())), u"r1"_s);
    });
    runSyncOn(sync.a);

    // The account's deletion comes last: it ends the sign-in.
    SupabaseAuthService auth(*client);
    settle(auth.deleteAccount());

    Json all = Json::array();
    appendRestRequests(all, backend, "services");
    appendRestRequests(all, sync.backend, "sync");
    EXPECT_GT(all.size(), 60u);
    if (recordingPath().isEmpty())
        return;
    QFile out(recordingPath());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << recordingPath().toStdString();
    out.write(QByteArray::fromStdString(json::dumpUtf8(Json{{"requests", all}})));
}

} // namespace
