#pragma once

#include "services/licenses/license_registry.h"

#include <optional>

/// The licence entries of the cinema's built-in music: one per credited
/// track, in track order, "Bilvaro Kinomusik: " + title, the credit line, a
/// line break and the source link (nothing after the break without one).
QList<LicenseEntry> musicLicenseEntries();
/// The entry of one track.
LicenseEntry musicLicenseEntry(const QString& title, const QString& credit, const std::optional<QString>& sourceUrl);

/// Adds the music entries to the licence page; called once at start-up.
void registerMusicLicenses();
