#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

/// One entry of the licence page: the packages it covers and their licence text.
struct LicenseEntry {
    QStringList packages;
    QString text;
    bool operator==(const LicenseEntry&) const = default;
};

/// The licences the program shows on its licence page. Parts of the program
/// add a source at start-up; the sources are asked each time the page opens,
/// in the order they were added. A source added again under the same key
/// replaces the earlier one. Used on the UI thread only.
class LicenseRegistry {
public:
    using Source = std::function<QList<LicenseEntry>()>;

    static void addSource(const QString& key, Source source);
    /// The entries of every source, source by source.
    static QList<LicenseEntry> collect();
    /// How many sources are registered.
    static int sourceCount();
    /// Forgets every source (tests).
    static void reset();
};
