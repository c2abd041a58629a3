/*
 * Turns each credited cinema track into a licence entry and registers the builder itself, so the
 * entries are built anew at every collection.
 */
#include "services/licenses/music_licenses.h"

#include "models/cinema_settings.h"

LicenseEntry musicLicenseEntry(const QString& title, const QString& credit, const std::optional<QString>& sourceUrl)
{
    LicenseEntry entry;
    entry.packages = {QStringLiteral("Bilvaro Kinomusik: ") + title};
    entry.text = credit + QLatin1Char('\n') + sourceUrl.value_or(QString());
    return entry;
}

QList<LicenseEntry> musicLicenseEntries()
{
    QList<LicenseEntry> out;
    for (CinemaMusic track : creditedMusic())
        out.push_back(musicLicenseEntry(label(track), credit(track).value_or(QString()), creditUrl(track)));
    return out;
}

// The fixed key makes a repeated call replace the source instead of listing the music twice.
void registerMusicLicenses() { LicenseRegistry::addSource(QStringLiteral("cinemaMusic"), &musicLicenseEntries); }
