// The print-service part of SettingsService: configuration, stored orders,
// the order form and the address book.
#include "services/settings/settings_service.h"

#include <algorithm>

namespace {

// Absent, empty, malformed and non-array values all give none here. Callers that must tell a
// missing list from a damaged one have to look at the stored text themselves, as storePodOrders
// does.
std::optional<Json> parsedArray(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    auto parsed = json::tryParse(*stored);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    return parsed;
}

// A value that is not a string is kept as its JSON text, so the number 12 becomes "12" and true
// becomes "true", and an address entry with such a field is still usable.
QString textOf(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

// Two addresses count as the same when name, street1 and postcode agree apart from case: "Eva",
// "Weg 1", "12345" gives "eva|weg 1|12345". Other fields do not matter, a missing field counts as
// empty, and spaces are not trimmed.
QString addressIdentity(const QMap<QString, QString>& address)
{
    return (address.value(QStringLiteral("name")) + QLatin1Char('|') + address.value(QStringLiteral("street1"))
            + QLatin1Char('|') + address.value(QStringLiteral("postcode")))
        .toLower();
}

// Two absent dates are equal and an absent one differs from a present one; two present dates are
// compared as instants.
bool sameDate(const std::optional<DateTime>& a, const std::optional<DateTime>& b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->compareInstant(*b) == 0;
}

QList<PodOrderRecord> podOrdersOf(const std::optional<QString>& stored)
{
    QList<PodOrderRecord> orders;
    const auto array = parsedArray(stored);
    if (!array)
        return orders;
    for (const auto& element : *array) {
        if (!element.is_object())
            continue;
        // One unreadable record is left out; the others are kept, so the
        // next write does not lose the whole history.
        if (auto record = PodOrderRecord::fromJson(element))
            orders.append(std::move(*record));
    }
    return orders;
}

// Entries keep their stored order, which rememberPodAddress maintains as most recently used first.
QList<QMap<QString, QString>> podAddressesOf(const std::optional<QString>& stored)
{
    QList<QMap<QString, QString>> book;
    const auto array = parsedArray(stored);
    if (!array)
        return book;
    for (const auto& element : *array) {
        if (!element.is_object())
            continue;  // a damaged entry is skipped, the others stay
        QMap<QString, QString> entry;
        for (auto it = element.begin(); it != element.end(); ++it)
            entry.insert(QString::fromStdString(it.key()), textOf(it.value()));
        book.append(std::move(entry));
    }
    return book;
}

} // namespace

PodConfig SettingsService::getPodConfig()
{
    const auto stored = read("pod_config");
    if (!stored || stored->isEmpty())
        return {};
    const auto parsed = json::tryParseObject(*stored);
    if (!parsed)
        return {};
    // A configuration that cannot be read gives the same default as an absent one, so callers need
    // no error path for damaged content. A failure of the store still throws.
    return PodConfig::fromJson(*parsed).value_or(PodConfig{});
}

void SettingsService::setPodConfig(const PodConfig& config)
{
    write("pod_config", json::dump(config.toJson()));
}

QList<PodOrderRecord> SettingsService::getPodOrders()
{
    return podOrdersOf(read("pod_orders"));
}

void SettingsService::storePodOrders(QList<PodOrderRecord> orders)
{
    // A present list that is not a JSON array reads as empty; writing over it
    // would lose the whole order history, so it is kept aside once first.
    if (const auto present = read("pod_orders"); present && !present->isEmpty() && !parsedArray(present)) {
        // This copy is written before the list is replaced, so a throw here leaves the original in
        // place. Afterwards pod_orders holds a valid array and the branch is not taken again for
        // it.
        write("pod_orders.unreadable", *present);
        qWarning("The stored print orders could not be read; they are kept under pod_orders.unreadable.");
    }
    // The cut takes records from the end, so callers pass the list with the newest first: with 201
    // records the last one goes.
    if (orders.size() > maxPodOrders)
        orders.resize(maxPodOrders);
    // Starting from an explicit array makes an empty list store as [] and not as null, which
    // parsedArray would reject.
    Json array = Json::array();
    for (const auto& record : orders)
        array.push_back(record.toJson());
    write("pod_orders", json::dump(array));
}

void SettingsService::addPodOrder(const PodOrderRecord& record)
{
    // readForUpdate throws while the stored list is still unknown. Treating it as empty would
    // replace the whole history with this single order.
    auto orders = podOrdersOf(readForUpdate("pod_orders"));
    orders.prepend(record);
    storePodOrders(std::move(orders));
}

void SettingsService::updatePodOrder(const PodOrderRecord& record)
{
    auto orders = podOrdersOf(readForUpdate("pod_orders"));
    const auto it = std::find_if(orders.begin(), orders.end(), [&](const auto& o) { return o.id == record.id; });
    // An unknown id changes nothing and writes nothing; the record is not added. A found record is
    // replaced whole at its place in the list.
    if (it == orders.end())
        return;
    *it = record;
    storePodOrders(std::move(orders));
}

SettingsService::MergeResult SettingsService::mergePodOrders(const QList<PodOrderRecord>& serverOrders)
{
    auto orders = podOrdersOf(readForUpdate("pod_orders"));
    MergeResult result;
    for (const auto& incoming : serverOrders) {
        // The search runs over the growing list, so an order that appears twice in serverOrders is
        // added once and then merged into itself.
        const auto it = std::find_if(orders.begin(), orders.end(), [&](const auto& o) {
            return o.id == incoming.id && o.provider == incoming.provider;
        });
        if (it == orders.end()) {
            orders.append(incoming);
            ++result.added;
            continue;
        }
        // Only status, tracking and arrival fields are taken over, and only where the server sent
        // something. An incoming record with a new label but no tracking addresses changes the
        // label and keeps the stored addresses. The copy leaves the old record intact for the
        // comparison below.
        PodOrderRecord merged = *it;
        if (!incoming.statusLabel.isEmpty())
            merged.statusLabel = incoming.statusLabel;
        if (!incoming.statusMessage.isEmpty())
            merged.statusMessage = incoming.statusMessage;
        if (!incoming.trackingUrls.isEmpty())
            merged.trackingUrls = incoming.trackingUrls;
        if (incoming.arrivalMin)
            merged.arrivalMin = incoming.arrivalMin;
        if (incoming.arrivalMax)
            merged.arrivalMax = incoming.arrivalMax;
        const bool unchanged = merged.statusLabel == it->statusLabel && merged.statusMessage == it->statusMessage
                               && merged.trackingUrls.join(QLatin1Char('\n')) == it->trackingUrls.join(QLatin1Char('\n'))
                               && sameDate(merged.arrivalMin, it->arrivalMin)
                               && sameDate(merged.arrivalMax, it->arrivalMax);
        // A record that brings nothing new is not counted, so a merge without changes leaves the
        // store untouched.
        if (unchanged)
            continue;
        *it = std::move(merged);
        ++result.updated;
    }
    if (result.added > 0 || result.updated > 0) {
        // New orders were appended at the end, where storePodOrders cuts. Sorting by creation
        // time, newest first, makes the cut hit the oldest orders instead; the stable sort keeps
        // the order of records with equal times.
        std::stable_sort(orders.begin(), orders.end(), [](const auto& a, const auto& b) {
            return a.createdAt.isAfter(b.createdAt);
        });
        storePodOrders(std::move(orders));
    }
    return result;
}

QMap<QString, Json> SettingsService::getPodOrderForm()
{
    QMap<QString, Json> form;
    const auto stored = read("pod_order_form");
    if (!stored || stored->isEmpty())
        return form;
    const auto parsed = json::tryParseObject(*stored);
    if (!parsed)
        return form;
    // Values stay JSON, so numbers and booleans keep their type through a round trip, unlike
    // address fields, which become text.
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        form.insert(QString::fromStdString(it.key()), it.value());
    return form;
}

void SettingsService::setPodOrderForm(const QMap<QString, Json>& form)
{
    Json object = Json::object();
    for (auto it = form.cbegin(); it != form.cend(); ++it)
        object[it.key().toStdString()] = it.value();
    write("pod_order_form", json::dump(object));
}

void SettingsService::rememberPodAddress(const QMap<QString, QString>& address)
{
    // An address without a name or street1 is silently ignored; a missing postcode is accepted.
    if (address.value(QStringLiteral("name")).trimmed().isEmpty()
        || address.value(QStringLiteral("street1")).trimmed().isEmpty())
        return;
    const QString identity = addressIdentity(address);
    auto book = podAddressesOf(readForUpdate("pod_address_book"));
    // Removing the match before prepending moves a reused address to the front with its latest
    // spelling and details. With eight other addresses stored, the last one then drops out.
    book.removeIf([&](const auto& entry) { return addressIdentity(entry) == identity; });
    book.prepend(address);
    if (book.size() > maxPodAddresses)
        book.resize(maxPodAddresses);
    Json array = Json::array();
    for (const auto& entry : book) {
        Json object = Json::object();
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            object[it.key().toStdString()] = it.value().toStdString();
        array.push_back(std::move(object));
    }
    write("pod_address_book", json::dump(array));
}

QList<QMap<QString, QString>> SettingsService::getPodAddresses()
{
    return podAddressesOf(read("pod_address_book"));
}
