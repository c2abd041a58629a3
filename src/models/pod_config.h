#pragma once

#include "models/enum_names.h"
#include "utils/json.h"

#include <QString>
#include <optional>

#define BILVARO_POD_PROVIDER_KIND(X) X(none) X(lulu) X(expresta) X(epubli) X(peecho)
/// The print services; the value names are the wire names.
BILVARO_ENUM(PodProviderKind, none, BILVARO_POD_PROVIDER_KIND)

/// The user's print-service choice with its credentials and margins.
struct PodConfig {
    PodProviderKind kind = PodProviderKind::none;
    bool sandbox = true;
    QString luluClientKey;
    QString luluClientSecret;
    QString exprestaApiKey;
    QString exprestaBaseUrl;
    QString contactEmail;
    double marginPercent = 0.0;
    double marginFixed = 0.0;
    bool requirePayment = false;

    Json toJson() const;
    /// Nullopt when a member has the wrong JSON type.
    static std::optional<PodConfig> fromJson(const Json& object);
    /// The same configuration with another service kind.
    PodConfig copyWith(PodProviderKind newKind) const;

    bool operator==(const PodConfig&) const = default;
};
