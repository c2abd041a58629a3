/*
 * Checks the registry that gathers licence entries from keyed source callbacks, and the music
 * source that feeds it one entry per credited track. The registry is static and shared by the
 * whole process, so the tests that use it reset it before and after; otherwise entries of one test
 * would show up in the next.
 */
#include "services/licenses/music_licenses.h"

#include "models/cinema_settings.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(LicenseRegistry, SourcesInOrderAndTheSameKeyReplaces)
{
    LicenseRegistry::reset();
    LicenseRegistry::addSource(u"a"_s, [] { return QList<LicenseEntry>{{{u"A"_s}, u"eins"_s}}; });
    LicenseRegistry::addSource(u"b"_s, [] { return QList<LicenseEntry>{{{u"B"_s}, u"zwei"_s}, {{u"C"_s}, u"drei"_s}}; });
    LicenseRegistry::addSource(u"a"_s, [] { return QList<LicenseEntry>{{{u"A2"_s}, u"neu"_s}}; });
    const QList<LicenseEntry> all = LicenseRegistry::collect();
    ASSERT_EQ(all.size(), 3);
    // The replacement takes over the old slot: "a" still comes before "b", which gives A2, B, C.
    EXPECT_EQ(all.at(0).packages, QStringList{u"A2"_s});
    EXPECT_EQ(all.at(2).packages, QStringList{u"C"_s});
    // Counts keys, not entries: "b" alone supplies two of the three.
    EXPECT_EQ(LicenseRegistry::sourceCount(), 2);
    LicenseRegistry::reset();
    EXPECT_TRUE(LicenseRegistry::collect().isEmpty());
}

TEST(MusicLicenses, EntryTextIsCreditLineBreakAndLink)
{
    EXPECT_EQ(musicLicenseEntry(u"Lied"_s, u"Autor – CC BY 4.0"_s, u"https://example.org/lied"_s),
              (LicenseEntry{{u"Bilvaro Kinomusik: Lied"_s}, u"Autor – CC BY 4.0\nhttps://example.org/lied"_s}));
    // Without a source link nothing follows the line break.
    EXPECT_EQ(musicLicenseEntry(u"Lied"_s, u"gemeinfrei"_s, std::nullopt).text, u"gemeinfrei\n"_s);
}

TEST(MusicLicenses, RegisteredOncePerCreditedTrackInOrder)
{
    LicenseRegistry::reset();
    registerMusicLicenses();
    // The second call must not double the entries, or the size comparison below fails.
    registerMusicLicenses();
    const QList<LicenseEntry> entries = LicenseRegistry::collect();
    const QList<CinemaMusic> credited = creditedMusic();
    ASSERT_EQ(entries.size(), credited.size());
    // At least one track carries no credit, so a registration that ignored this would yield too
    // many entries.
    ASSERT_LT(credited.size(), static_cast<qsizetype>(enumValues<CinemaMusic>().size()));
    for (int i = 0; i < credited.size(); ++i) {
        EXPECT_EQ(entries.at(i).packages, QStringList{u"Bilvaro Kinomusik: "_s + label(credited.at(i))});
        // Only the start is compared, since the link after the line break may be absent.
        EXPECT_TRUE(entries.at(i).text.startsWith(*credit(credited.at(i)) + u"\n"_s));
    }
    LicenseRegistry::reset();
}
