/*
 * Checks the orders list in two layers. The PodOrderView tests call the pure functions that turn
 * one record into its texts, with the day or time passed in where a line depends on it. The
 * PodOrdersScreenTest fixture then runs the real screen over a real PodProvider, with only the
 * backend, the clock and the dialogs replaced. Its tests store records and set the job states
 * first, call open(), and read the result from the widgets by object name. After each action they
 * call settle(), since the list is brought up to date through the event loop.
 */
#include "screens/pod_orders/pod_orders_screen.h"

#include "l10n/app_localizations.h"
#include "providers/pod_provider_fakes.h"
#include "services/settings/layout_prefs.h"
#include "theme/app_theme.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const AppLocalizations& ordersTexts()
{
    // Loaded on the first call and kept until the program ends, so the returned reference stays
    // valid for every test.
    static const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(u"de"_s);
    return *german;
}

/// Noon of 5 March 2026, local time: the clock of every line that reads "now".
QDateTime ordersNoon() { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); }

DateTime ordersAt(const QDateTime& local) { return DateTime::fromQDateTime(local); }

// The creation time is fixed because the detail line prints it as "01.03.2026 09:05". Leaving out
// the cost gives 12.50 EUR; 0.0 or nullopt stands for a price that isn't known.
PodOrderRecord ordersRecord(const QString& id, const QString& label, std::optional<double> cost = 12.5)
{
    PodOrderRecord r;
    r.id = id;
    r.provider = PodProviderKind::lulu;
    r.title = u"Buch "_s + id;
    r.createdAt = DateTime::local(2026, 3, 1, 9, 5);
    r.statusLabel = label;
    r.totalCost = cost;
    r.currency = u"EUR"_s;
    return r;
}

} // namespace

// --- the wording of one order, as pure functions ---------------------------------

TEST(PodOrderView, StatusLabelsFallIntoTheirGroups)
{
    // Labels are trimmed and compared without case, but as whole words and not by their beginning:
    // PRODUCTION_DELAYED is still open while PRODUCTION_READY is in production, and
    // SHIPPED_PARTIAL matches nothing. Whatever isn't recognised, the empty label included, lands
    // in "other".
    const struct {
        const char* label;
        PodOrderGroup group;
    } cases[] = {
        {" shipped ", PodOrderGroup::shipped},   {"", PodOrderGroup::other},
        {"created", PodOrderGroup::open},        {"PRODUCTION_DELAYED", PodOrderGroup::open},
        {"PRODUCTION_READY", PodOrderGroup::production}, {"Delivered", PodOrderGroup::delivered},
        {"CANCELLED", PodOrderGroup::closed},    {"error", PodOrderGroup::closed},
        {"Zugestellt", PodOrderGroup::other},    {"SHIPPED_PARTIAL", PodOrderGroup::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(podorderview::groupOf(QString::fromUtf8(c.label)), c.group) << c.label;
    // The name is what the screen stores as its filter, so each group has to survive the way there
    // and back.
    for (PodOrderGroup g : podorderview::allGroups())
        EXPECT_EQ(podorderview::groupFromName(podorderview::groupName(g)), g);
    EXPECT_FALSE(podorderview::groupFromName(QString()));
    EXPECT_FALSE(podorderview::groupFromName(u"Open"_s)) << "stored names compare exactly";
}

TEST(PodOrderView, PricePartFollowsCostCurrencyAndState)
{
    // A positive cost is printed in German format, with the currency only if there is one. Without
    // a positive cost, CREATED and IN_PRODUCTION promise a price to come, while "Zugestellt" and
    // CANCELED show nothing.
    const struct {
        std::optional<double> cost;
        std::optional<QString> currency;
        const char* label;
        QString expected;
    } cases[] = {
        {12.5, u"EUR"_s, "CREATED", u" · 12,50 EUR"_s},
        {7.0, std::nullopt, "CREATED", u" · 7,00"_s},
        {0.0, u"EUR"_s, "Zugestellt", QString()},
        {0.0, u"EUR"_s, "CREATED", u" · Preis wird von Lulu noch berechnet"_s},
        {std::nullopt, std::nullopt, "CANCELED", QString()},
        {-3.0, u"EUR"_s, "IN_PRODUCTION", u" · Preis wird von Lulu noch berechnet"_s},
    };
    for (const auto& c : cases) {
        PodOrderRecord r = ordersRecord(u"X"_s, QString::fromUtf8(c.label), c.cost);
        r.currency = c.currency;
        EXPECT_EQ(podorderview::pricePart(r, ordersTexts()), c.expected) << c.label;
    }
    PodOrderRecord r = ordersRecord(u"LU-77"_s, u"CREATED"_s);
    r.quantity = 2;
    // The price part brings its own leading " · ", and the quantity ends in a space. That is why
    // two spaces meet in "2×  · 12,50 EUR".
    EXPECT_EQ(podorderview::detailText(r, ordersTexts()), u"Lulu · Nr. LU-77 · 01.03.2026 09:05\n2×  · 12,50 EUR"_s);
}

TEST(PodOrderView, ProductionLineCountsDownToTheStart)
{
    const QDateTime now = ordersNoon();
    // Offsets count from noon. The second case is 7559 seconds, due at 14:05:59, and the odd 59
    // seconds are dropped from both the clock time and the "2 h 5 min". A passed date changes the
    // wording instead of giving a negative countdown, and an order already in production has no
    // line.
    const struct {
        qint64 offsetSeconds;
        const char* label;
        std::optional<QString> expected;
    } cases[] = {
        {30 * 60, "CREATED", u"Produktionsstart ca. 05.03. 12:30 (in 30 min) – bis dahin stornierbar"_s},
        {2 * 3600 + 5 * 60 + 59, "UNPAID", u"Produktionsstart ca. 05.03. 14:05 (in 2 h 5 min) – bis dahin stornierbar"_s},
        {-60, "CREATED", u"Wartezeit abgelaufen (05.03. 11:59) – Produktion startet in Kürze"_s},
        {30 * 60, "IN_PRODUCTION", std::nullopt},
    };
    for (const auto& c : cases) {
        PodOrderRecord r = ordersRecord(u"X"_s, QString::fromUtf8(c.label));
        r.productionDue = ordersAt(now.addSecs(c.offsetSeconds));
        EXPECT_EQ(podorderview::productionLine(r, now, ordersTexts()), c.expected) << c.offsetSeconds;
    }
    EXPECT_FALSE(podorderview::productionLine(ordersRecord(u"X"_s, u"CREATED"_s), now, ordersTexts()))
        << "no production date, no line";
}

TEST(PodOrderView, ArrivalLineHasFourWordings)
{
    const QDate today(2026, 3, 5);
    const QDateTime yesterday(QDate(2026, 3, 4), QTime(18, 0));
    const QDateTime tomorrow(QDate(2026, 3, 6), QTime(8, 0));
    const QDateTime later(QDate(2026, 3, 9), QTime(8, 0));
    // Two times on the same day count as one date, even an hour apart. For a shipped order the end
    // of the range decides the tense: 4 to 9 March is still expected on the 5th, while 2 to 4
    // March is over. Delivered and cancelled orders get no line, whatever their dates.
    const struct {
        const char* label;
        QDateTime min;
        QDateTime max;
        std::optional<QString> expected;
    } cases[] = {
        {"IN_PRODUCTION", tomorrow, tomorrow.addSecs(3600), u"Voraussichtliche Ankunft am 06.03.2026"_s},
        {"CREATED", tomorrow, later, u"Voraussichtliche Ankunft 06.03.2026 bis 09.03.2026"_s},
        {" shipped ", yesterday, yesterday, u"Versandt · Ankunft war für den 04.03.2026 angekündigt"_s},
        {"SHIPPED", yesterday.addDays(-2), yesterday, u"Versandt · Ankunft war für 02.03.2026 bis 04.03.2026 angekündigt"_s},
        {"SHIPPED", tomorrow, tomorrow, u"Versandt · Ankunft voraussichtlich am 06.03.2026"_s},
        {"SHIPPED", yesterday, later, u"Versandt · Ankunft voraussichtlich 04.03.2026 bis 09.03.2026"_s},
        {"DELIVERED", tomorrow, later, std::nullopt},
        {"cancelled", tomorrow, later, std::nullopt},
    };
    for (const auto& c : cases) {
        PodOrderRecord r = ordersRecord(u"X"_s, QString::fromUtf8(c.label));
        r.arrivalMin = ordersAt(c.min);
        r.arrivalMax = ordersAt(c.max);
        EXPECT_EQ(podorderview::etaLine(r, today, ordersTexts()), c.expected) << c.label;
    }
    // One end of the range isn't enough; with the maximum missing the line is left out.
    PodOrderRecord onlyMin = ordersRecord(u"X"_s, u"CREATED"_s);
    onlyMin.arrivalMin = ordersAt(tomorrow);
    EXPECT_FALSE(podorderview::etaLine(onlyMin, today, ordersTexts()));
}

TEST(PodOrderView, OnlyWebAddressesAreOpened)
{
    const struct {
        const char* link;
        bool openable;
    } cases[] = {
        {"https://track.example/123?x=1", true}, {"HTTP://track.example/1", true},
        {" https://track.example/1 ", true},     {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},           {"ftp://track.example/1", false},
        {"https://", false},                     {"tracking 123", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(podorderview::isOpenableLink(QString::fromUtf8(c.link)), c.openable) << c.link;
}

TEST(PodOrderView, PaidLineAndReorderWording)
{
    PodOrderRecord r = ordersRecord(u"X"_s, u"CREATED"_s);
    EXPECT_FALSE(podorderview::paidLine(r, ordersTexts()));
    r.paidAmount = 31.9;
    r.paidCurrency = u"EUR"_s;
    r.paymentId = u"PAY-9"_s;
    EXPECT_EQ(podorderview::paidLine(r, ordersTexts()), u"Bezahlt: 31,90 EUR per PayPal · Zahlung PAY-9"_s);
    // The line hangs on the payment itself, not on its number. Without an id it still appears and
    // just ends after "Zahlung ".
    r.paymentId.reset();
    EXPECT_EQ(podorderview::paidLine(r, ordersTexts()), u"Bezahlt: 31,90 EUR per PayPal · Zahlung "_s);

    EXPECT_EQ(podorderview::reorderLabel(r, ordersTexts()), u"Nochmal bestellen"_s);
    // The reprint wording needs the printable, the package and the page count together. Two of the
    // three still give the general wording.
    r.printableId = 5;
    r.packageId = u"0850X1100FCSTDPB080CW444GXX"_s;
    EXPECT_EQ(podorderview::reorderLabel(r, ordersTexts()), u"Nochmal bestellen"_s) << "a page count is needed too";
    r.pageCount = 32;
    EXPECT_EQ(podorderview::reorderLabel(r, ordersTexts()), u"Nachdruck bestellen"_s);
}

// --- the screen -------------------------------------------------------------------

/// The orders list over a real print state holder on the fake backend, with
/// a Lulu print API whose jobs the test sets, a manual clock at noon of
/// 5 March 2026 and scripted dialogs.
class PodOrdersScreenTest : public ::testing::Test, public PodOrdersAsks {
protected:
    // The order of these members matters: each is built from ones above it, and they are destroyed
    // from the bottom up. The settings refer to the database, the provider to the settings and
    // timers, and the screen to the provider, so the screen has to stay below them.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings{*db, store};
    ManualTimerSource timers{ordersNoon()};
    LayoutPrefs prefs{timers};
    std::shared_ptr<PodFakeBackend> backend = std::make_shared<PodFakeBackend>();
    std::unique_ptr<PodProvider> pod;
    // Job states by order id. The fake print API answers from this map at the time of each
    // request, and an id that isn't in it gets a 404.
    QMap<QString, QString> luluStates;
    std::unique_ptr<PodOrdersScreen> screen;
    QList<PodOrderRecord> reordered;
    QList<QUrl> opened;
    QStringList confirmations;
    bool confirmAnswer = true;
    int closes = 0;

    void SetUp() override
    {
        backend->procedures[u"lulu_status"_s] = [](const Json&) { return Json::parse(R"({"configured": true})"); };
        // Stands in for the print API. The second part of the path is the order id; a cost request
        // (third part "costs") is refused like an unknown order.
        backend->lulu = [this](const QString& method, const QString& path, const Json&) -> std::pair<int, Json> {
            const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
            // The size is tested first because parts[1] is read right after it. The later lookups
            // can use operator[] without adding an entry, since the id is known to exist by then.
            if (parts.size() < 2 || !luluStates.contains(parts[1]) || (parts.size() == 3 && parts[2] == u"costs"_s))
                return {404, Json::parse(R"({"detail": "Not found."})")};
            // Any PUT counts as a cancellation. It falls through to the normal answer, so the
            // reply already carries the new state.
            if (method == u"PUT"_s)
                luluStates[parts[1]] = u"CANCELED"_s;
            Json job = Json::object();
            job["id"] = parts[1].toStdString();
            job["status"] = Json{{"name", luluStates[parts[1]].toStdString()}};
            return {200, job};
        };
        pod = std::make_unique<PodProvider>(settings, backend, timers);
        PodConfig config;
        config.kind = PodProviderKind::lulu;
        podWait(pod->save(config));
        ASSERT_TRUE(pod->isConfigured());
    }

    void TearDown() override
    {
        screen.reset();
        // Deletions queued with deleteLater() are carried out here, while the provider and the
        // preferences still exist, and not in the middle of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Stores the records so that the first one is the newest.
    void storeOrders(const QList<PodOrderRecord>& records)
    {
        // Stored back to front, because the record added last comes first in the list.
        // storeOrders({A, B}) therefore shows A above B.
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            settings.addPodOrder(*it);
    }

    // Records title, message and button label in one string, so a test can compare the whole
    // question at once. The answer is ready immediately, so no dialog opens.
    QFuture<bool> confirm(QWidget*, const QString& message, const QString& title, const ConfirmOptions& o) override
    {
        confirmations << title + u" | "_s + message + u" | "_s + o.confirmLabel;
        return QtFuture::makeReadyFuture(confirmAnswer);
    }
    void openLink(const QUrl& link) override { opened << link; }

    void open(bool withReorder = false)
    {
        PodOrdersDeps deps;
        deps.pod = pod.get();
        deps.prefs = &prefs;
        deps.timers = &timers;
        if (withReorder)
            deps.onReorder = [this](const PodOrderRecord& r) { reordered << r; };
        // May be called again within a test. The new screen is built before the old one goes, and
        // it shares the same preferences, which is how the tests check what is remembered.
        screen = std::make_unique<PodOrdersScreen>(std::move(deps), *this);
        QObject::connect(screen.get(), &PodOrdersScreen::closeRequested, [this] { ++closes; });
        screen->resize(760, 720);
        screen->show();
        pumpUntilFinished(screen->currentLoad());
        settle();
    }

    void settle()
    {
        QCoreApplication::processEvents();
        // processEvents() doesn't carry out deleteLater() here, so the deletions are sent
        // explicitly. Otherwise findChildren() could still return tiles of the previous list.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QList<QWidget*> named(const QString& name) const
    {
        QList<QWidget*> out;
        for (QWidget* w : screen->listWidget()->findChildren<QWidget*>(name)) {
            // Visibility is judged relative to the screen, so tiles in a collapsed section are
            // left out, while it makes no difference whether the window itself is on display.
            if (w->isVisibleTo(screen.get()))
                out << w;
        }
        return out;
    }

    QWidget* tile(const QString& id) const
    {
        for (QWidget* w : named(u"podOrderTile"_s)) {
            if (w->property("orderId").toString() == id)
                return w;
        }
        return nullptr;
    }

    QStringList tileIds() const
    {
        QStringList out;
        for (QWidget* w : named(u"podOrderTile"_s))
            out << w->property("orderId").toString();
        return out;
    }

    // Accepts a null parent. A missing label and an empty one both read as an empty string, so a
    // test that cares about the difference has to use findChild().
    static QString textIn(QWidget* parent, const QString& name)
    {
        auto* label = parent ? parent->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QString();
    }

    QStringList chipTexts() const
    {
        QStringList out;
        for (QWidget* w : named(u"podOrdersChip"_s)) {
            auto* chip = static_cast<QToolButton*>(w);
            // A selected chip is marked with " *", so one comparison covers the order, the counts
            // and the selection.
            out << chip->text() + (chip->isChecked() ? u" *"_s : QString());
        }
        return out;
    }

    QStringList sectionTexts() const
    {
        QStringList out;
        for (QWidget* w : named(u"podOrdersSection"_s))
            out << textIn(w, u"podOrdersSectionLabel"_s);
        return out;
    }

    QString snackText() const
    {
        SnackHost* host = SnackHost::of(screen.get());
        return host && host->current() ? host->current()->message() : QString();
    }

    // Needs a snack on display, as neither pointer is tested; the tests check snackText() just
    // before.
    SnackKind snackKind() const { return SnackHost::of(screen.get())->current()->kind(); }

    void clickChip(const QString& group)
    {
        for (QWidget* w : named(u"podOrdersChip"_s)) {
            if (w->property("group").toString() == group) {
                static_cast<QToolButton*>(w)->click();
                settle();
                // Leaves the loop at once, because settling may have rebuilt the chips and the
                // remaining pointers in the list can't be relied on. The empty group name belongs
                // to the chip for all orders.
                return;
            }
        }
        ADD_FAILURE() << "no chip " << group.toStdString();
    }
};

TEST_F(PodOrdersScreenTest, GroupsChipsAndSearchCountTheMatchingOrders)
{
    storeOrders({ordersRecord(u"LU-1001"_s, u" shipped "_s), ordersRecord(u"LU-1002"_s, u"CREATED"_s),
                 ordersRecord(u"LU-2003"_s, QString()), ordersRecord(u"LU-2004"_s, u"IN_PRODUCTION"_s),
                 ordersRecord(u"LU-2005"_s, u"CREATED"_s)});
    open();
    ASSERT_TRUE(screen->orders());
    EXPECT_EQ(sectionTexts(), (QStringList{u"Offen (2)"_s, u"In Produktion (1)"_s, u"Versendet (1)"_s,
                                           u"Sonstige (1)"_s}));
    EXPECT_EQ(tileIds(), (QStringList{u"LU-1002"_s, u"LU-2005"_s, u"LU-2004"_s, u"LU-1001"_s, u"LU-2003"_s}))
        << "sections in group order, stored order inside";
    EXPECT_EQ(chipTexts(), (QStringList{u"Alle (5) *"_s, u"Offen (2)"_s, u"In Produktion (1)"_s, u"Versendet (1)"_s,
                                        u"Sonstige (1)"_s}));
    EXPECT_EQ(textIn(tile(u"LU-2003"_s), u"podOrderStatus"_s), u"unbekannt"_s);
    EXPECT_EQ(textIn(tile(u"LU-1001"_s), u"podOrderStatus"_s), u" shipped "_s);

    screen->setSearch(u"lu-100"_s);
    settle();
    EXPECT_EQ(chipTexts(), (QStringList{u"Alle (2) *"_s, u"Offen (1)"_s, u"Versendet (1)"_s}));
    // The ids contain no "Buch", so these matches can only come from the titles. The spaces at
    // both ends are ignored.
    screen->setSearch(u"  BUCH LU-2  "_s);
    settle();
    EXPECT_EQ(tileIds(), (QStringList{u"LU-2005"_s, u"LU-2004"_s, u"LU-2003"_s})) << "titles match too, any case";

    clickChip(u"open"_s);
    EXPECT_EQ(tileIds(), QStringList{u"LU-2005"_s});
    EXPECT_EQ(prefs.string(u"podOrders.filter"_s), u"open"_s);
    clickChip(u"open"_s);
    EXPECT_FALSE(screen->filter()) << "the selected chip again removes the filter";
    // The fallback "unset" tells a stored empty name from a key that was never written.
    EXPECT_EQ(prefs.string(u"podOrders.filter"_s, u"unset"_s), QString()) << "stored as the empty name";
}

TEST_F(PodOrdersScreenTest, AStoredFilterWithoutMatchesKeepsItsChipAtZero)
{
    prefs.setString(u"podOrders.filter"_s, u"closed"_s);
    storeOrders({ordersRecord(u"A"_s, u"CREATED"_s), ordersRecord(u"B"_s, u"SHIPPED"_s)});
    open();
    // Groups without orders normally get no chip, as "In Produktion" shows here. The selected
    // group is the exception; without its chip the user couldn't see why the list is empty.
    EXPECT_EQ(chipTexts(), (QStringList{u"Alle (2)"_s, u"Offen (1)"_s, u"Versendet (1)"_s,
                                        u"Storniert / abgelehnt (0) *"_s}));
    ASSERT_EQ(named(u"podOrdersNoMatch"_s).size(), 1);
    EXPECT_EQ(static_cast<QLabel*>(named(u"podOrdersNoMatch"_s)[0])->text(), u"Keine Aufträge für diese Auswahl."_s);
    clickChip(QString());
    EXPECT_EQ(tileIds().size(), 2);

    prefs.setString(u"podOrders.filter"_s, u"nonsense"_s);
    open();
    EXPECT_FALSE(screen->filter()) << "an unknown stored name means no filter";
}

TEST_F(PodOrdersScreenTest, SectionsCollapseAndGroupingSwitchesOff)
{
    PodOrderRecord untitled = ordersRecord(u"LU-9"_s, u"CREATED"_s);
    untitled.title.clear();
    storeOrders({untitled, ordersRecord(u"LU-8"_s, u"CREATED"_s), ordersRecord(u"LU-7"_s, u"DELIVERED"_s)});
    open();
    EXPECT_EQ(textIn(tile(u"LU-9"_s), u"podOrderTitle"_s), u"(ohne Titel)"_s);

    static_cast<QToolButton*>(named(u"podOrdersSection"_s)[0])->click();
    settle();
    // The fallback is the opposite of the expected value, so this passes only if the screen really
    // stored the flag. The grouping check below does the same with true.
    EXPECT_TRUE(prefs.flag(u"podOrders.collapsed.open"_s, false));
    EXPECT_EQ(tileIds(), QStringList{u"LU-7"_s});
    // The section is looked up again, since the click may have replaced the widget used before.
    EXPECT_EQ(textIn(named(u"podOrdersSection"_s)[0], u"podOrdersSectionPeek"_s), u"LU-9"_s)
        << "the first order's id stands in for its empty title";

    screen->toggleGrouped();
    settle();
    EXPECT_FALSE(prefs.flag(u"podOrders.grouped"_s, true));
    EXPECT_TRUE(named(u"podOrdersSection"_s).isEmpty());
    EXPECT_EQ(tileIds(), (QStringList{u"LU-9"_s, u"LU-8"_s, u"LU-7"_s}));
    EXPECT_EQ(screen->findChild<QToolButton*>(u"podOrdersGrouping"_s)->toolTip(), u"Nach Status gruppieren"_s);

    open();
    EXPECT_FALSE(screen->isGrouped()) << "the switch is remembered";
}

TEST_F(PodOrdersScreenTest, TileShowsPriceProductionPaymentAndArrival)
{
    PodOrderRecord r = ordersRecord(u"LU-5"_s, u"CREATED"_s);
    r.quantity = 3;
    r.productionDue = ordersAt(ordersNoon().addSecs(2 * 3600 + 5 * 60));
    r.paidAmount = 40;
    r.paidCurrency = u"EUR"_s;
    r.paymentId = u"PAY-1"_s;
    r.arrivalMin = ordersAt(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    r.arrivalMax = ordersAt(QDateTime(QDate(2026, 3, 12), QTime(9, 0)));
    r.statusMessage = u"  Wartet auf Zahlung  "_s;
    // A rejected order with cost 0 promises no later price, so its detail line ends right after
    // "1× ".
    PodOrderRecord rejected = ordersRecord(u"LU-6"_s, u"REJECTED"_s, 0.0);
    rejected.statusMessage = u"Datei abgelehnt"_s;
    storeOrders({r, rejected});
    open();
    QWidget* t = tile(u"LU-5"_s);
    ASSERT_TRUE(t);
    EXPECT_EQ(textIn(t, u"podOrderDetails"_s), u"Lulu · Nr. LU-5 · 01.03.2026 09:05\n3×  · 12,50 EUR"_s);
    EXPECT_EQ(textIn(t, u"podOrderProduction"_s),
              u"Produktionsstart ca. 05.03. 14:05 (in 2 h 5 min) – bis dahin stornierbar"_s);
    EXPECT_EQ(textIn(t, u"podOrderPaid"_s), u"Bezahlt: 40,00 EUR per PayPal · Zahlung PAY-1"_s);
    EXPECT_EQ(textIn(t, u"podOrderEta"_s), u"Voraussichtliche Ankunft 10.03.2026 bis 12.03.2026"_s);
    EXPECT_EQ(textIn(t, u"podOrderMessage"_s), u"Wartet auf Zahlung"_s);
    EXPECT_TRUE(t->findChild<QToolButton*>(u"podOrderCancel"_s)) << "Lulu cancels before production";
    EXPECT_FALSE(t->findChild<QToolButton*>(u"podOrderReorder"_s)) << "no reorder without a callback";

    QWidget* bad = tile(u"LU-6"_s);
    EXPECT_EQ(textIn(bad, u"podOrderDetails"_s), u"Lulu · Nr. LU-6 · 01.03.2026 09:05\n1× "_s);
    auto* message = bad->findChild<QLabel*>(u"podOrderMessage"_s);
    EXPECT_EQ(message->palette().color(QPalette::WindowText), screen->palette().color(QPalette::BrightText))
        << "a rejection's message in the error colour";
    EXPECT_FALSE(bad->findChild<QToolButton*>(u"podOrderCancel"_s));
}

TEST_F(PodOrdersScreenTest, ReorderAndTrackingActions)
{
    PodOrderRecord reprint = ordersRecord(u"LU-1"_s, u"SHIPPED"_s);
    reprint.printableId = 11;
    reprint.packageId = u"0850X0850FCPRESS080CW444MXX"_s;
    reprint.pageCount = 24;
    // One link that can be opened and one that can't: the first becomes a button, the second stays
    // visible as plain text.
    reprint.trackingUrls = {u"https://track.example/LU-1"_s, u"javascript:alert(1)"_s};
    storeOrders({reprint, ordersRecord(u"LU-2"_s, u"DELIVERED"_s)});
    open(true);
    QWidget* first = tile(u"LU-1"_s);
    auto* again = first->findChild<QToolButton*>(u"podOrderReorder"_s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), u"Nachdruck bestellen"_s);
    EXPECT_EQ(tile(u"LU-2"_s)->findChild<QToolButton*>(u"podOrderReorder"_s)->text(), u"Nochmal bestellen"_s);
    again->click();
    ASSERT_EQ(reordered.size(), 1);
    // Compares whole records: the callback gets the order as it was stored and read back, with the
    // print data that a reprint needs.
    EXPECT_EQ(reordered[0], reprint);

    const QList<QToolButton*> track = first->findChildren<QToolButton*>(u"podOrderTrack"_s);
    ASSERT_EQ(track.size(), 1) << "only the web address becomes a button";
    EXPECT_EQ(track[0]->text(), u"Sendung verfolgen"_s);
    track[0]->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://track.example/LU-1"_s)});
    EXPECT_EQ(textIn(first, u"podOrderTrackText"_s), u"javascript:alert(1)"_s);
}

TEST_F(PodOrdersScreenTest, CancelAsksFirstThenStoresTheAnswer)
{
    luluStates[u"LU-3"_s] = u"CREATED"_s;
    storeOrders({ordersRecord(u"LU-3"_s, u"CREATED"_s)});
    open();
    // The refusal comes first, so the check for PUT calls below covers a run in which nothing was
    // confirmed. Other calls are allowed there, since loading the list asks for states too.
    confirmAnswer = false;
    pumpUntilFinished(screen->cancel(u"LU-3"_s).future());
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(confirmations[0],
              u"Druckauftrag stornieren? | Auftrag LU-3 wird beim Druckdienst storniert. Das ist nur möglich, solange "
              "die Produktion noch nicht begonnen hat – danach lehnt der Dienst die Stornierung ab. | Stornieren"_s);
    for (const auto& call : backend->luluCalls)
        EXPECT_NE(call.first, u"PUT"_s) << "nothing is cancelled without the confirmation";

    confirmAnswer = true;
    QFuture<void> running = screen->cancel(u"LU-3"_s).future();
    // Checked before the event loop gets another turn: the order has to be marked busy by the time
    // cancel() returns.
    EXPECT_TRUE(screen->isBusy(u"LU-3"_s));
    settle();
    pumpUntilFinished(running);
    settle();
    EXPECT_FALSE(screen->isBusy(u"LU-3"_s));
    EXPECT_EQ(textIn(tile(u"LU-3"_s), u"podOrderStatus"_s), u"CANCELED"_s);
    EXPECT_EQ(snackText(), u"Auftrag LU-3 wurde storniert."_s);
    EXPECT_EQ(snackKind(), SnackKind::success);
    // The tile alone could show a state that is lost on the next start, so the stored record is
    // checked as well.
    EXPECT_EQ(settings.getPodOrders()[0].statusLabel, u"CANCELED"_s);
}

TEST_F(PodOrdersScreenTest, RefreshReplacesTheRecordOrShowsTheServiceMessage)
{
    luluStates[u"LU-4"_s] = u"CREATED"_s;
    // LU-404 has no entry in luluStates, so the service answers its requests with a 404.
    storeOrders({ordersRecord(u"LU-4"_s, u"CREATED"_s), ordersRecord(u"LU-404"_s, u"CREATED"_s)});
    open();
    // Changed only after open(), because the check that runs while loading would otherwise have
    // picked it up already. The next line confirms that the tile still has the old state.
    luluStates[u"LU-4"_s] = u"IN_PRODUCTION"_s;
    EXPECT_EQ(textIn(tile(u"LU-4"_s), u"podOrderStatus"_s), u"CREATED"_s);
    pumpUntilFinished(screen->refresh(u"LU-4"_s).future());
    settle();
    EXPECT_EQ(textIn(tile(u"LU-4"_s), u"podOrderStatus"_s), u"IN_PRODUCTION"_s);
    EXPECT_EQ(sectionTexts(), (QStringList{u"Offen (1)"_s, u"In Produktion (1)"_s}));

    pumpUntilFinished(screen->refresh(u"LU-404"_s).future());
    settle();
    EXPECT_FALSE(snackText().isEmpty());
    EXPECT_EQ(snackKind(), SnackKind::error);
    // A failed refresh has to release the order as well, or its refresh button wouldn't come back
    // for another try.
    EXPECT_FALSE(screen->isBusy(u"LU-404"_s));
    EXPECT_EQ(textIn(tile(u"LU-404"_s), u"podOrderStatus"_s), u"CREATED"_s) << "the list keeps its record";
    EXPECT_TRUE(tile(u"LU-404"_s)->findChild<QToolButton*>(u"podOrderRefresh"_s));
}

TEST_F(PodOrdersScreenTest, ImportNeedsASignInAndReloadsAfterwards)
{
    backend->user.reset();
    open();
    EXPECT_TRUE(screen->findChild<QWidget*>(u"podOrdersEmpty"_s)->isVisibleTo(screen.get()));
    pumpUntilFinished(screen->importFromServer().future());
    EXPECT_EQ(snackText(), u"Dafür ist eine Anmeldung in der Cloud nötig."_s);
    EXPECT_FALSE(screen->isImporting());

    // The same screen is used on purpose: signing in must take effect at the next import without
    // opening the list again.
    backend->user = BackendSessionInfo{u"user-1"_s, u"tok"_s};
    // Quantity, costs and dates are absent from this row, and the import still has to accept it.
    backend->orderRows = Json::parse(
        R"([{"provider_order_id": "LU-77", "provider": "lulu", "title": "Vom Server", "status": "SHIPPED"}])");
    pumpUntilFinished(screen->importFromServer().future());
    pumpUntilFinished(screen->currentLoad());
    settle();
    EXPECT_EQ(snackText(), u"Abgleich fertig: 1 neu, 0 aktualisiert."_s);
    EXPECT_EQ(tileIds(), QStringList{u"LU-77"_s});

    backend->failRead = true;
    pumpUntilFinished(screen->importFromServer().future());
    EXPECT_TRUE(snackText().startsWith(u"Abgleich fehlgeschlagen: "_s)) << snackText().toStdString();
}

TEST_F(PodOrdersScreenTest, ChangedOrdersAreMarkedNewOnceAndSeen)
{
    luluStates[u"LU-1"_s] = u"IN_PRODUCTION"_s;
    luluStates[u"LU-2"_s] = u"CREATED"_s;
    storeOrders({ordersRecord(u"LU-1"_s, u"CREATED"_s), ordersRecord(u"LU-2"_s, u"CREATED"_s)});
    // Runs before the list is opened. Only LU-1 differs from its stored CREATED, so exactly one
    // change is waiting.
    podWait(pod->checkOpenOrders());
    ASSERT_EQ(pod->unseenOrderChanges(), 1);
    open();
    // The marks outlive the counter: the screen keeps the ids it found, even though showing them
    // sets the provider's count back to zero.
    EXPECT_EQ(screen->newIds(), QSet<QString>{u"LU-1"_s});
    EXPECT_TRUE(tile(u"LU-1"_s)->findChild<QLabel*>(u"podOrderNew"_s));
    EXPECT_FALSE(tile(u"LU-2"_s)->findChild<QLabel*>(u"podOrderNew"_s));
    EXPECT_EQ(pod->unseenOrderChanges(), 0) << "opening the list marks the changes seen";
}

TEST_F(PodOrdersScreenTest, ScreenshotOfTheGroupedListInTheAppTheme)
{
    uicheck::ThemeScope look;
    // Palette and font belong to the whole application, and applying the theme changes them. They
    // are kept here and put back at the end so that later tests see the look they expect.
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    applyAppTheme(*qApp, AppTheme::light(0xFF6750A4, std::nullopt));
    PodOrderRecord waiting = ordersRecord(u"LU-5021"_s, u"CREATED"_s);
    waiting.title = u"Rasko und die freche Ente"_s;
    waiting.quantity = 2;
    waiting.productionDue = ordersAt(ordersNoon().addSecs(3 * 3600 + 20 * 60));
    waiting.arrivalMin = ordersAt(QDateTime(QDate(2026, 3, 12), QTime(9, 0)));
    waiting.arrivalMax = ordersAt(QDateTime(QDate(2026, 3, 16), QTime(9, 0)));
    PodOrderRecord sent = ordersRecord(u"LU-4410"_s, u"SHIPPED"_s);
    sent.title = u"Der Mond hat Schluckauf"_s;
    sent.trackingUrls = {u"https://track.example/LU-4410"_s};
    // Both ends fall on the same day, one day after the test clock, so the picture includes the
    // single-date wording for a shipped order.
    sent.arrivalMin = ordersAt(QDateTime(QDate(2026, 3, 6), QTime(9, 0)));
    sent.arrivalMax = ordersAt(QDateTime(QDate(2026, 3, 6), QTime(9, 0)));
    sent.paidAmount = 31.9;
    sent.paidCurrency = u"EUR"_s;
    sent.paymentId = u"8VX12345"_s;
    PodOrderRecord rejected = ordersRecord(u"LU-3001"_s, u"REJECTED"_s, 0.0);
    rejected.title = u"Zirkus Zappelbein"_s;
    rejected.statusMessage = u"Die Umschlagdatei hat die falsche Breite."_s;
    storeOrders({waiting, sent, rejected});
    open(true);
    saveWidgetShot(*screen, "pod_orders_grouped");
    uicheck::expectUiClean(*screen, "pod_orders_grouped");
    // The screen goes before the theme does, so it isn't restyled while the look is being taken
    // down.
    screen.reset();
    clearAppTheme(*qApp);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}

TEST_F(PodOrdersScreenTest, KeysFocusTheSearchAndClose)
{
    storeOrders({ordersRecord(u"LU-1"_s, u"CREATED"_s)});
    open();
    // A widget only reports hasFocus() in the active window, so the screen is activated first.
    QApplication::setActiveWindow(screen.get());
    auto* refresh = tile(u"LU-1"_s)->findChild<QToolButton*>(u"podOrderRefresh"_s);
    // The focus starts on a button deep in the list, which shows that Ctrl+F works from there and
    // not just on the screen itself.
    refresh->setFocus();
    QTest::keyClick(refresh, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(screen->searchField()->hasFocus());
    // A line edit uses Ctrl+Backspace to delete a word. Here the screen has to take the key first,
    // even while the search field has the focus, and ask to close exactly once.
    QTest::keyClick(screen->searchField(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);
}
