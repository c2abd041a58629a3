#pragma once

#include <QString>

/// The cloud backend's connection pair: base URL and publishable client key.
struct CloudConfig {
    QString url;
    QString anonKey;

    /// The URL trimmed, without trailing "/" and without one API suffix
    /// ("/rest/v1", "/auth/v1", "/storage/v1").
    QString baseUrl() const;
    /// Both the base URL and the trimmed key are non-empty.
    bool isComplete() const;

    bool operator==(const CloudConfig&) const = default;
};
