/*
 * Reduces the configured address to its root and checks that root and key are non-empty.
 */
#include "services/backend/cloud_config.h"

QString CloudConfig::baseUrl() const
{
    QString base = url.trimmed();
    // Slashes go first; otherwise "host/rest/v1/" would match no suffix.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    for (const auto* suffix : {"/rest/v1", "/auth/v1", "/storage/v1"}) {
        const QLatin1String s(suffix);
        if (base.endsWith(s)) {
            base.chop(s.size());
            break;
        }
    }
    return base;
}

bool CloudConfig::isComplete() const
{
    return !baseUrl().isEmpty() && !anonKey.trimmed().isEmpty();
}
