/*
 * Checks how print orders are turned into JSON and back, how the settings service stores and
 * merges the list of them, and how answers from the server are read. Stored records are read
 * strictly, so a wrong type makes a record unreadable, while server rows are read leniently and
 * unusable ones are skipped. The list tests run on an in-memory database and secure store, and
 * look at the raw stored text beside the settings service to see what was really written.
 */
#include "services/pod/pod_bookkeeping.h"
#include "models/pod_order_record.h"
#include "services/settings/settings_service.h"

#include "data/app_database.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each of the 21 members gets a value that differs from an empty record, so a member lost in
// toJson, fromJson or copyWith breaks the equality checks. A new member should be set here too, or
// those checks will not notice it missing. The dates mix local time, UTC, milliseconds and
// microseconds on purpose.
PodOrderRecord podRecordFull()
{
    PodOrderRecord r;
    r.id = u"7"_s;
    r.provider = PodProviderKind::peecho;
    r.title = u"Mia"_s;
    r.projectId = u"b1"_s;
    r.quantity = 2;
    r.createdAt = DateTime::local(2026, 3, 4, 5, 6, 7, 8);
    r.totalCost = 12.5;
    r.currency = u"EUR"_s;
    r.statusLabel = u"CREATED"_s;
    r.trackingUrls = {u"https://t/1"_s};
    r.printableId = 99;
    r.packageId = u"0850X0850"_s;
    r.pageCount = 24;
    r.arrivalMin = DateTime::utc(2026, 3, 10, 0, 0, 0, 0, 5);
    r.arrivalMax = DateTime::local(2026, 3, 12);
    r.statusMessage = u"ok"_s;
    r.fingerprint = u"fp"_s;
    r.productionDue = DateTime::local(2026, 3, 5, 12);
    r.paidAmount = 30.0;
    r.paidCurrency = u"EUR"_s;
    r.paymentId = u"pay-1"_s;
    return r;
}

TEST(PodOrderRecordJson, WritesTwentyOneKeysInOrderWithNullsAndZoneOnlyForUtc)
{
    const Json empty = PodOrderRecord{}.toJson();
    std::vector<std::string> keys;
    for (auto it = empty.begin(); it != empty.end(); ++it)
        keys.push_back(it.key());
    // The lists are compared as sequences, so a changed key order fails even when the same keys
    // are written.
    const std::vector<std::string> expected{
        "id",         "provider",    "title",       "project_id",     "quantity",    "created_at",  "total_cost",
        "currency",   "status_label", "tracking_urls", "printable_id", "package_id",  "page_count",  "arrival_min",
        "arrival_max", "status_message", "fingerprint", "production_due", "paid_amount", "paid_currency", "payment_id"};
    EXPECT_EQ(keys, expected);
    // An unset optional value is written as null and keeps its key; it does not drop out of the
    // object.
    for (const char* nullable : {"total_cost", "currency", "printable_id", "package_id", "page_count", "arrival_min",
                                 "arrival_max", "fingerprint", "production_due", "paid_amount", "paid_currency",
                                 "payment_id"})
        EXPECT_TRUE(empty[nullable].is_null()) << nullable;
    EXPECT_EQ(empty["provider"], "none");

    const Json full = podRecordFull().toJson();
    // Local time is written without a zone and UTC with a trailing Z. The fraction has three
    // digits for 8 ms and six once microseconds are present, as in .000005.
    EXPECT_EQ(full["created_at"], "2026-03-04T05:06:07.008");
    EXPECT_EQ(full["arrival_min"], "2026-03-10T00:00:00.000005Z");
    EXPECT_EQ(full["provider"], "peecho");
    // A quantity written as 2.0 would still compare equal to 2, so the number type is checked
    // separately.
    EXPECT_TRUE(full["quantity"].is_number_integer());
    EXPECT_TRUE(full["printable_id"].is_number_integer());
    EXPECT_EQ(PodOrderRecord::fromJson(full), podRecordFull());
}

TEST(PodOrderRecordJson, ReadsMissingMembersAsDefaultsAndWrongTypesAsUnreadable)
{
    // A created_at that is no date does not make the record unreadable; it falls back to the
    // epoch. A missing quantity becomes 1, not 0.
    const auto minimal = PodOrderRecord::fromJson(Json::parse(R"({"id":"1","provider":"lulu","created_at":"x"})"));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->quantity, 1);
    EXPECT_EQ(minimal->createdAt, DateTime::fromMicrosecondsSinceEpoch(0)) << "not a date: the epoch";
    EXPECT_TRUE(minimal->title.isEmpty() && minimal->projectId.isEmpty() && minimal->statusLabel.isEmpty());
    EXPECT_TRUE(minimal->trackingUrls.isEmpty());
    EXPECT_FALSE(minimal->totalCost || minimal->arrivalMin || minimal->paymentId || minimal->pageCount);

    // Fractions are cut towards zero: -2.7 gives -2, where rounding down would give -3.
    EXPECT_EQ(PodOrderRecord::fromJson(Json::parse(R"({"quantity": 2.7})"))->quantity, 2);
    EXPECT_EQ(PodOrderRecord::fromJson(Json::parse(R"({"quantity": -2.7})"))->quantity, -2);
    EXPECT_EQ(PodOrderRecord::fromJson(Json::parse(R"({"provider": "Lulu"})"))->provider, PodProviderKind::none);
    // Inside the tracking list a number is turned into text, unlike a title of 5 below, which
    // makes the whole record unreadable.
    EXPECT_EQ(PodOrderRecord::fromJson(Json::parse(R"({"tracking_urls": ["a", 5]})"))->trackingUrls,
              (QStringList{u"a"_s, u"5"_s}));
    for (const char* bad : {R"({"title": 5})", R"({"total_cost": "12"})", R"({"quantity": "1"})"})
        EXPECT_FALSE(PodOrderRecord::fromJson(Json::parse(bad))) << bad;
}

TEST(PodOrderRecordJson, CopyWithSetsGivenFieldsAndNeverClears)
{
    const PodOrderRecord base = podRecordFull();
    EXPECT_EQ(base.copyWith({}), base);
    // An absent value means "keep", so copyWith cannot reset an optional member. An empty string
    // is a given value, though, and the next call empties statusMessage with it.
    EXPECT_EQ(base.copyWith({.statusMessage = std::nullopt}).statusMessage, u"ok"_s);

    const PodOrderRecord changed = base.copyWith({.statusLabel = u"SHIPPED"_s,
                                                  .trackingUrls = QStringList{u"https://t/2"_s},
                                                  .statusMessage = u""_s,
                                                  .totalCost = 20.0,
                                                  .currency = u"USD"_s,
                                                  .productionDue = DateTime::local(2026, 4, 1),
                                                  .arrivalMin = DateTime::local(2026, 4, 2),
                                                  .arrivalMax = DateTime::local(2026, 4, 3)});
    PodOrderRecord expected = base;
    expected.statusLabel = u"SHIPPED"_s;
    expected.trackingUrls = {u"https://t/2"_s};
    expected.statusMessage.clear();
    expected.totalCost = 20.0;
    expected.currency = u"USD"_s;
    expected.productionDue = DateTime::local(2026, 4, 1);
    expected.arrivalMin = DateTime::local(2026, 4, 2);
    expected.arrivalMax = DateTime::local(2026, 4, 3);
    EXPECT_EQ(changed, expected);
}

// Members are built in the order they are declared, and settings needs db and store, so it has to
// stay below them.
class PodOrderListTest : public ::testing::Test {
protected:
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings{*db, store};

    // Reads the stored text without going through the settings service. A missing key gives an
    // empty string, so the isEmpty() checks cannot tell it from an empty value.
    QString raw(const QString& key) const { return store.values().value(key); }
};

TEST_F(PodOrderListTest, AnUnreadableListIsKeptAsideOnceBeforeItIsWrittenOver)
{
    // Two ways to be unreadable: text that is no JSON, and valid JSON that is an object where a
    // list is expected.
    for (const QString& bad : {u"{kaputt"_s, u"{\"orders\": []}"_s}) {
        SCOPED_TRACE(bad.toStdString());
        // Drops the copy left by the previous round, so that both values start from the same
        // state.
        store.remove(u"pod_orders.unreadable"_s);
        store.write(u"pod_orders"_s, bad);
        EXPECT_TRUE(settings.getPodOrders().isEmpty());
        EXPECT_TRUE(raw(u"pod_orders.unreadable"_s).isEmpty()) << "reading alone keeps nothing aside";
        settings.addPodOrder(podRecordFull());
        EXPECT_EQ(raw(u"pod_orders.unreadable"_s), bad);
        EXPECT_EQ(settings.getPodOrders().size(), 1);
        // The marker would be overwritten if the second addPodOrder, which now finds a readable
        // list, made another copy.
        store.write(u"pod_orders.unreadable"_s, u"marker"_s);
        settings.addPodOrder(podRecordFull());
        EXPECT_EQ(raw(u"pod_orders.unreadable"_s), u"marker"_s) << "a readable list is not kept aside";
    }
    store.remove(u"pod_orders.unreadable"_s);
    store.write(u"pod_orders"_s, u""_s);
    settings.addPodOrder(podRecordFull());
    EXPECT_TRUE(raw(u"pod_orders.unreadable"_s).isEmpty()) << "an empty value holds no history";
}

TEST_F(PodOrderListTest, MergeCountsTrackingInAnotherOrderAsNews)
{
    PodOrderRecord r = podRecordFull();
    r.trackingUrls = {u"https://a"_s, u"https://b"_s};
    settings.addPodOrder(r);
    // Blank texts in an incoming record are no news: they neither count as an update nor replace
    // the stored ones. The raw list must even stay the same character for character.
    PodOrderRecord same = r;
    same.statusLabel.clear();
    same.statusMessage.clear();
    const QString before = raw(u"pod_orders"_s);
    const auto unchanged = settings.mergePodOrders({same});
    EXPECT_EQ(unchanged.added + unchanged.updated, 0);
    EXPECT_EQ(raw(u"pod_orders"_s), before);
    // The same two links in reverse order count as one update, and the new order is stored. The
    // status label is still blank in this record, yet "CREATED" survives the merge.
    same.trackingUrls = {u"https://b"_s, u"https://a"_s};
    EXPECT_EQ(settings.mergePodOrders({same}).updated, 1);
    EXPECT_EQ(settings.getPodOrders().first().trackingUrls, same.trackingUrls);
    EXPECT_EQ(settings.getPodOrders().first().statusLabel, u"CREATED"_s);
}

TEST(PodBookkeepingRules, ServerAnswersReadLeniently)
{
    // Only the first row can be used: the second has an empty label, the third no order id, and
    // the fourth is no object. The numeric id 12 becomes the key "12", the texts are trimmed, and
    // the unreadable eta_max is left unset without costing the row.
    const auto statuses = podorders::serverStatusesFromJson(Json::parse(R"([
        {"provider_order_id": 12, "status_label": " SHIPPED ", "status_message": " weg ",
         "tracking_urls": ["https://t/1"], "eta_min": "2026-04-02", "eta_max": "kein Datum"},
        {"provider_order_id": "13", "status_label": ""},
        {"status_label": "CREATED"},
        "kaputt"
    ])"));
    ASSERT_EQ(statuses.size(), 1);
    const auto& s = statuses[u"12"_s];
    EXPECT_EQ(s.label, u"SHIPPED"_s);
    EXPECT_EQ(s.message, u"weg"_s);
    EXPECT_EQ(s.tracking, QStringList{u"https://t/1"_s});
    ASSERT_TRUE(s.etaMin);
    EXPECT_EQ(s.etaMin->day(), 2);
    EXPECT_FALSE(s.etaMax);
    EXPECT_TRUE(podorders::serverStatusesFromJson(Json()).isEmpty());

    const DateTime now = DateTime::utc(2026, 1, 1);
    // The row has no creation date, so the time passed in is used, converted to local time. The
    // UTC eta_max is converted as well, and 3.9 copies become 3.
    const auto row = podorders::recordFromServerRow(Json::parse(R"({"provider": "expresta", "provider_order_id": "9",
        "quantity": 3.9, "status": "CREATED", "eta_max": "2026-04-05T10:00:00Z"})"), now);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->quantity, 3);
    EXPECT_EQ(row->createdAt, now.toLocal());
    EXPECT_FALSE(row->arrivalMax->isUtc());
    EXPECT_FALSE(podorders::recordFromServerRow(Json::parse(R"({"provider_order_id": ""})"), now));

    EXPECT_EQ(podorders::dayText(DateTime::local(2026, 4, 2, 23, 59)), "2026-04-02");
    EXPECT_TRUE(podorders::dayText(std::nullopt).is_null());
    EXPECT_TRUE(podorders::sameDay(DateTime::local(2026, 4, 2, 1), DateTime::local(2026, 4, 2, 23)));
    // A missing date matches no day, so a date that appears for the first time counts as
    // different.
    EXPECT_FALSE(podorders::sameDay(std::nullopt, DateTime::local(2026, 4, 2)));
    EXPECT_EQ(podkind::fromWire(u"peecho"_s), PodProviderKind::peecho);
    EXPECT_EQ(podkind::fromWire(u"PEECHO"_s), PodProviderKind::none);
    EXPECT_EQ(podkind::label(PodProviderKind::none), u"Kein Dienst"_s);
}

} // namespace
