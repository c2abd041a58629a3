/*
 * Keeps keyed licence sources in one list shared by all four methods, and asks them only when
 * entries are collected.
 */
#include "services/licenses/license_registry.h"

namespace {

QList<std::pair<QString, LicenseRegistry::Source>>& licenseSources()
{
    // Created on the first call, so registration works even during static initialisation.
    static QList<std::pair<QString, LicenseRegistry::Source>> sources;
    return sources;
}

} // namespace

void LicenseRegistry::addSource(const QString& key, Source source)
{
    if (!source)
        return;
    for (auto& [existing, current] : licenseSources()) {
        if (existing == key) {
            // Replacing in place keeps the key's original position.
            current = std::move(source);
            return;
        }
    }
    licenseSources().push_back({key, std::move(source)});
}

QList<LicenseEntry> LicenseRegistry::collect()
{
    QList<LicenseEntry> out;
    for (const auto& [key, source] : licenseSources())
        out += source();
    return out;
}

int LicenseRegistry::sourceCount() { return static_cast<int>(licenseSources().size()); }

void LicenseRegistry::reset() { licenseSources().clear(); }
