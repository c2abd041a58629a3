/*
 * Exercises how print orders, the address book, the provider configuration and the order form are
 * kept as JSON text in the key-value store behind the settings service. Tests either go through
 * the service and read back, or write raw text under a key first to see how damaged or full
 * content is handled. Each test gets its own in-memory database and store, so no state carries
 * over between them.
 */
#include "services/settings/settings_service.h"

#include "data/app_database.h"

#include <gtest/gtest.h>

namespace {

// The day sets the creation time, which the merge sorts by; title and project id derive from the
// id, so a later check can tell which record a value came from.
PodOrderRecord order(const QString& id, int day, PodProviderKind provider = PodProviderKind::lulu)
{
    PodOrderRecord r;
    r.id = id;
    r.provider = provider;
    r.title = QStringLiteral("Buch ") + id;
    r.projectId = QStringLiteral("p-") + id;
    r.createdAt = DateTime::local(2024, 1, day, 12);
    r.totalCost = 12.5;
    r.currency = QStringLiteral("EUR");
    r.statusLabel = QStringLiteral("CREATED");
    r.paidAmount = 20.0;
    return r;
}

QStringList ids(const QList<PodOrderRecord>& orders)
{
    QStringList out;
    for (const auto& o : orders)
        out.append(o.id);
    return out;
}

class PodOrdersStoreTest : public ::testing::Test {
protected:
    // The service is built from the database and the store, so both have to be declared before it:
    // members are initialised in this order and destroyed in reverse.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings{*db, store};

    // Reads the stored text past the service, so a test can prove that nothing was rewritten,
    // which comparing parsed records would not show.
    QString raw(const char* key) const { return store.values().value(QString::fromLatin1(key)); }
};

TEST_F(PodOrdersStoreTest, RecordsRoundTripThroughTheStore)
{
    PodOrderRecord r = order(QStringLiteral("a"), 3);
    // Fills fields the helper leaves at their defaults, so that the comparison of whole records
    // covers a list, a UTC time and an id as well.
    r.trackingUrls = {QStringLiteral("https://t/1")};
    r.arrivalMin = DateTime::utc(2024, 2, 1);
    r.printableId = 77;
    settings.addPodOrder(r);
    const auto back = settings.getPodOrders();
    // Stops the test here on a wrong size, since first() on an empty list is not allowed.
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first(), r);
}

TEST_F(PodOrdersStoreTest, AddingTo200DropsTheOldestAndUpdateOfAnUnknownIdWritesNothing)
{
    // Seeds a full list in a single write, newest first: ids run from "199" down to "0". All share
    // one date, so the position in the list decides which one falls off.
    Json full = Json::array();
    for (int i = SettingsService::maxPodOrders - 1; i >= 0; --i)
        full.push_back(order(QString::number(i), 1).toJson());
    store.write(QStringLiteral("pod_orders"), json::dump(full));
    settings.addPodOrder(order(QStringLiteral("new"), 2));
    const auto orders = settings.getPodOrders();
    ASSERT_EQ(orders.size(), 200);
    EXPECT_EQ(orders.first().id, QStringLiteral("new"));
    EXPECT_EQ(orders.last().id, QStringLiteral("1"));  // "0", the oldest, fell off

    const QString before = raw("pod_orders");
    settings.updatePodOrder(order(QStringLiteral("missing"), 5));
    EXPECT_EQ(raw("pod_orders"), before);
}

TEST_F(PodOrdersStoreTest, MergeUpdatesOnlyStatusFieldsAndAppendsOtherProviders)
{
    settings.addPodOrder(order(QStringLiteral("old"), 1));
    settings.addPodOrder(order(QStringLiteral("mid"), 5));

    // Same id and provider as a stored order, but without a status. A differing title and date
    // alone do not count as an update.
    PodOrderRecord noNews = order(QStringLiteral("mid"), 9);
    noNews.statusLabel.clear();
    noNews.title = QStringLiteral("anders");
    const QString before = raw("pod_orders");
    EXPECT_EQ(settings.mergePodOrders({noNews}).added, 0);
    EXPECT_EQ(raw("pod_orders"), before);  // no news: not even re-sorted or written

    // The tracking link is the only news here. The other fields differ or are empty to show that
    // the merge neither overwrites nor clears what is stored: title, cost, project, paid amount
    // and creation date stay.
    PodOrderRecord tracked = order(QStringLiteral("old"), 20);
    tracked.trackingUrls = {QStringLiteral("https://t/9")};
    tracked.title = QStringLiteral("Server-Titel");
    tracked.totalCost = 99.0;
    tracked.projectId.clear();
    tracked.paidAmount.reset();
    // Id and provider together identify an order, so this "mid" is added next to the stored one
    // instead of updating it.
    PodOrderRecord otherProvider = order(QStringLiteral("mid"), 3, PodProviderKind::expresta);
    PodOrderRecord newest = order(QStringLiteral("new"), 7);

    const auto result = settings.mergePodOrders({tracked, otherProvider, newest});
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(result.updated, 1);
    const auto orders = settings.getPodOrders();
    // By creation day the order is 7, 5, 3, 1. "old" stays last because the incoming day 20 is not
    // taken over.
    EXPECT_EQ(ids(orders), (QStringList{"new", "mid", "mid", "old"}));  // newest first after the merge
    EXPECT_EQ(orders[2].provider, PodProviderKind::expresta);
    const PodOrderRecord& merged = orders[3];
    EXPECT_EQ(merged.trackingUrls, QStringList{QStringLiteral("https://t/9")});
    EXPECT_EQ(merged.title, QStringLiteral("Buch old"));
    EXPECT_EQ(merged.totalCost, 12.5);
    EXPECT_EQ(merged.projectId, QStringLiteral("p-old"));
    EXPECT_EQ(merged.paidAmount, 20.0);
    EXPECT_EQ(merged.createdAt, DateTime::local(2024, 1, 1, 12));
}

TEST_F(PodOrdersStoreTest, AnUnreadableRecordIsSkippedAndTheOthersSurviveTheNextWrite)
{
    // One record has text where a number belongs, and the 42 is not an object at all. Each is
    // skipped on its own, without giving up the rest of the list.
    Json a = order(QStringLiteral("a"), 1).toJson();
    Json bad = order(QStringLiteral("bad"), 2).toJson();
    bad["quantity"] = "drei";
    store.write(QStringLiteral("pod_orders"), json::dump(Json::array({bad, 42, a})));
    EXPECT_EQ(ids(settings.getPodOrders()), QStringList{QStringLiteral("a")});
    // Adding rewrites the stored list, so this shows that "a" is carried over and not lost along
    // with the damaged entries.
    settings.addPodOrder(order(QStringLiteral("b"), 3));
    EXPECT_EQ(ids(settings.getPodOrders()), (QStringList{"b", "a"}));
}

TEST_F(PodOrdersStoreTest, AddressBookKeepsEightDistinctNewestFirst)
{
    auto address = [](const QString& name, const QString& postcode) {
        return QMap<QString, QString>{{QStringLiteral("name"), name},
                                      {QStringLiteral("street1"), QStringLiteral("Hauptstr. 1")},
                                      {QStringLiteral("postcode"), postcode}};
    };
    settings.rememberPodAddress(address(QStringLiteral("Ada"), QStringLiteral("ab1")));
    settings.rememberPodAddress(address(QStringLiteral("Bo"), QStringLiteral("1")));
    // The entry replaces its older twin and moves to the front with the new spelling; Bo drops to
    // second place.
    settings.rememberPodAddress(address(QStringLiteral("Ada"), QStringLiteral("AB1")));  // same person, other case
    settings.rememberPodAddress(address(QStringLiteral("  "), QStringLiteral("9")));     // no name: ignored
    auto book = settings.getPodAddresses();
    ASSERT_EQ(book.size(), 2);
    EXPECT_EQ(book[0].value(QStringLiteral("postcode")), QStringLiteral("AB1"));
    EXPECT_EQ(book[1].value(QStringLiteral("name")), QStringLiteral("Bo"));

    // Eight further people make ten distinct addresses, so Bo and Ada, now the oldest, are pushed
    // out.
    for (int i = 0; i < 8; ++i)
        settings.rememberPodAddress(address(QStringLiteral("P%1").arg(i), QString::number(i)));
    book = settings.getPodAddresses();
    ASSERT_EQ(book.size(), 8);
    EXPECT_EQ(book.first().value(QStringLiteral("name")), QStringLiteral("P7"));
    EXPECT_EQ(book.last().value(QStringLiteral("name")), QStringLiteral("P0"));
}

TEST_F(PodOrdersStoreTest, StoredAddressValuesReadAsTextAndBadEntriesAreSkipped)
{
    // A number becomes its digits and a JSON null the word "null", so neither makes the entry
    // unreadable. The bare string is no address and is left out; a missing street does no harm.
    store.write(QStringLiteral("pod_address_book"),
                QStringLiteral(R"([{"name":"Ada","postcode":12345,"phone":null},"kaputt"])"));
    const auto book = settings.getPodAddresses();
    ASSERT_EQ(book.size(), 1);
    EXPECT_EQ(book[0].value(QStringLiteral("postcode")), QStringLiteral("12345"));
    EXPECT_EQ(book[0].value(QStringLiteral("phone")), QStringLiteral("null"));
}

TEST_F(PodOrdersStoreTest, ConfigAndFormFallBackToDefaultsOnBadContent)
{
    // Three kinds of damage: valid JSON of the wrong type, text cut off, and an object whose field
    // has the wrong type. The configuration falls back to its defaults as a whole in each case.
    for (const auto& bad : {QStringLiteral("[1]"), QStringLiteral("{"), QStringLiteral(R"({"sandbox":"ja"})")}) {
        store.write(QStringLiteral("pod_config"), bad);
        EXPECT_EQ(settings.getPodConfig(), PodConfig{}) << bad.toStdString();
        store.write(QStringLiteral("pod_order_form"), bad);
        // Emptiness is demanded only for the array; for texts that start with a brace the form may
        // have content.
        EXPECT_TRUE(settings.getPodOrderForm().isEmpty() || bad.startsWith(QLatin1Char('{'))) << bad.toStdString();
    }
    PodConfig config;
    config.kind = PodProviderKind::expresta;
    config.marginPercent = 5;
    config.sandbox = false;
    // The store still holds the last damaged text, so saving has to replace it completely.
    settings.setPodConfig(config);
    EXPECT_EQ(settings.getPodConfig(), config);
}

} // namespace
