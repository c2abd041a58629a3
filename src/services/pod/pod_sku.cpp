/*
 * Translates between a book's stored product codes and an ordered list of key and text pairs, and
 * judges whether a code can be used. decode() accepts the keyed object as well as a single code
 * stored alone, while encode() writes only the keyed object. takeField() joins both ends: it
 * changes a decoded map, encodes it and compares the result with the stored text.
 */
#include "services/pod/pod_sku.h"

#include "services/pod/pod_bookkeeping.h"
#include "services/pod/peecho_pod_service.h"
#include "utils/json.h"

#include <array>

namespace {

/// The keys that mark an object as the per-service map (and not as an
/// Expresta code stored alone).
bool podSkuHasKnownKey(const Json& object)
{
    // A key added for a further service belongs here too; an object holding only unlisted keys is
    // taken for an Expresta code.
    static const std::array<const char*, 5> known{"lulu", "expresta", "epubli", "peecho", "_epubliBook"};
    for (const char* key : known) {
        if (object.contains(key))
            return true;
    }
    return false;
}

// Only a missing key or a JSON null counts as absent; 0, false and "" count as present.
bool podSkuPresent(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

} // namespace

PodSkuMap PodSkuMap::decode(const QString& stored)
{
    PodSkuMap map;
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return map;
    const std::optional<Json> parsed = json::tryParse(text);
    if (parsed && parsed->is_object()) {
        if (!podSkuHasKnownKey(*parsed)) {
            // The whole object text becomes the value, so its fields stay together as one code.
            map.put(QStringLiteral("expresta"), text);
            return map;
        }
        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            if (!it.value().is_string())
                continue;
            map.putTrimmedOrRemove(QString::fromStdString(it.key()),
                                   QString::fromStdString(it.value().get<std::string>()));
        }
        return map;
    }
    // Valid JSON that is no object ends up here too: the stored text 42 becomes the "lulu" value
    // "42".
    map.put(QStringLiteral("lulu"), text);
    return map;
}

QString PodSkuMap::encode() const
{
    Json object = Json::object();
    // put() stores values as given, so trimming and dropping blanks has to happen here as well.
    for (const auto& [key, value] : m_entries) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            object[key.toStdString()] = trimmed.toStdString();
    }
    if (object.empty())
        return {};
    return json::dump(object);
}

QString PodSkuMap::value(const QString& key) const
{
    for (const auto& [k, v] : m_entries) {
        if (k == key)
            return v;
    }
    return {};
}

// Tells a key with an empty value from a missing one; value() returns the empty text for both.
bool PodSkuMap::contains(const QString& key) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == key)
            return true;
    }
    return false;
}

void PodSkuMap::put(const QString& key, const QString& value)
{
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

void PodSkuMap::remove(const QString& key)
{
    m_entries.removeIf([&](const std::pair<QString, QString>& entry) { return entry.first == key; });
}

void PodSkuMap::putTrimmedOrRemove(const QString& key, const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        remove(key);
    else
        put(key, trimmed);
}

QStringList PodSkuMap::keys() const
{
    QStringList out;
    for (const auto& entry : m_entries)
        out << entry.first;
    return out;
}

namespace podsku {

QString keyOf(PodProviderKind kind) { return podkind::wire(kind); }

// The map is changed even when none is returned. A code stored alone counts as different: with
// `currentStored` ABC and the same field text under "lulu", the result is {"lulu":"ABC"}, which
// moves the book to the keyed form. An empty returned text means that no code is left, unlike
// none.
std::optional<QString> takeField(PodSkuMap& map, const QString& providerKey, const QString& fieldText,
                                 const QString& currentStored)
{
    map.putTrimmedOrRemove(providerKey, fieldText);
    const QString encoded = map.encode();
    if (encoded == currentStored)
        return std::nullopt;
    return encoded;
}

bool exprestaCodeComplete(const QString& code)
{
    const std::optional<Json> object = json::tryParseObject(code.trimmed());
    if (!object)
        return false;
    if (!podSkuPresent(*object, "product_type_id") || !podSkuPresent(*object, "content_paper_id"))
        return false;
    if (podSkuPresent(*object, "size_id"))
        return true;
    // Without a size, only the JSON boolean true will do; "true" as text or the number 1 is
    // rejected.
    const auto custom = object->find("custom_size");
    return custom != object->end() && custom->is_boolean() && custom->get<bool>();
}

bool isUsableCode(PodProviderKind kind, const QString& fieldText)
{
    switch (kind) {
    case PodProviderKind::expresta:
        return exprestaCodeComplete(fieldText);
    case PodProviderKind::peecho:
        return PeechoOffering::fromCode(fieldText).has_value();
    case PodProviderKind::lulu:
        return !fieldText.trimmed().isEmpty();
    // These kinds need no code, so even a blank field passes.
    case PodProviderKind::none:
    case PodProviderKind::epubli:
        break;
    }
    return true;
}

} // namespace podsku
