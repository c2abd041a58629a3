/*
 * Follows the seen version from the stored setting to the dialog: takeWhatsNewOffer marks the
 * running version as seen, and the value it returns decides which releases count as new. The
 * middle tests check index, sections and offer separately, and the last one runs the path through
 * a real WhatsNewDialog. Expected versions and totals come from the built-in release list, so a
 * new release or an added change shifts them.
 */
#include "widgets/whats_new.h"
#include "services/settings/layout_prefs.h"
#include "widgets/whats_new_dialog.h"

#include <gtest/gtest.h>

namespace {

// A section refers to its release by index into releaseNotes(). The sections' order is kept, so a
// comparison checks that too.
QStringList versionsOf(const QList<ReleaseSection>& sections)
{
    QStringList out;
    for (const ReleaseSection& s : sections)
        out << releaseNotes()[s.releaseIndex].version;
    return out;
}

QStringList flagged(const QList<ReleaseSection>& sections, bool ReleaseSection::*flag)
{
    QStringList out;
    for (const ReleaseSection& s : sections) {
        if (s.*flag)
            out << releaseNotes()[s.releaseIndex].version;
    }
    return out;
}

} // namespace

TEST(WhatsNew, ListNamesTheRunningVersionAndCountsAllChanges)
{
    EXPECT_TRUE(hasWhatsNew());
    EXPECT_EQ(releaseNotes().first().version, currentAppVersion);
    // The extra parentheses keep the macro from splitting the braced value at its commas.
    EXPECT_EQ(countChanges(), (ChangeCounts{23, 17, 7}));
    // A release without changes is no news, though the list itself is not empty.
    EXPECT_FALSE(hasWhatsNew({ReleaseNotes{QStringLiteral("0.9.3"), QStringLiteral("Oktober 2026"), {}}}));
}

TEST(WhatsNew, SinceIndexCountsNewerReleases)
{
    // The count is also the index of the seen release in the newest-first list: 0.9.2 gives 2
    // because 0.9.4 and 0.9.3 precede it. A version missing from the list, such as 0.7.0, gives 0.
    const std::vector<std::pair<std::optional<QString>, int>> cases{
        {std::nullopt, 0}, {QStringLiteral(""), 0}, {QStringLiteral("0.9.4"), 0},
        {QStringLiteral("0.9.2"), 2}, {QStringLiteral("0.8.0"), 5}, {QStringLiteral("0.7.0"), 0},
    };
    for (const auto& [since, expected] : cases)
        EXPECT_EQ(whatsNewSinceIndex(since), expected) << since.value_or("<none>").toStdString();
}

TEST(WhatsNew, SectionsFollowSinceIndexAndFilter)
{
    struct Case {
        int since;
        std::optional<ChangeKind> filter;
        QStringList shown, header, divider, isNew, expanded;
    };
    const QStringList all{"0.9.4", "0.9.3", "0.9.2", "0.9.1", "0.9.0", "0.8.0"};
    // The index counts in the unfiltered list, so with 2 the divider stays at 0.9.2 even when a
    // filter removes 0.9.4. Without a filter the new releases start open, or just the newest if
    // none is new; with one, every section left starts open.
    const std::vector<Case> cases{
        {2, std::nullopt, all, {"0.9.4"}, {"0.9.2"}, {"0.9.4", "0.9.3"}, {"0.9.4", "0.9.3"}},
        {0, std::nullopt, all, {}, {}, {}, {"0.9.4"}},
        {0, ChangeKind::fixed, {"0.9.4", "0.9.3", "0.9.2", "0.9.0", "0.8.0"}, {}, {}, {},
         {"0.9.4", "0.9.3", "0.9.2", "0.9.0", "0.8.0"}},
        // 0.9.4 has nothing new, so its section and the header above it vanish.
        {2, ChangeKind::added, {"0.9.3", "0.9.2", "0.9.1", "0.9.0", "0.8.0"}, {}, {"0.9.2"}, {"0.9.3"},
         {"0.9.3", "0.9.2", "0.9.1", "0.9.0", "0.8.0"}},
    };
    for (const Case& c : cases) {
        const auto sections = whatsNewSections(c.since, c.filter);
        SCOPED_TRACE(c.since);
        EXPECT_EQ(versionsOf(sections), c.shown);
        EXPECT_EQ(flagged(sections, &ReleaseSection::newHeader), c.header);
        EXPECT_EQ(flagged(sections, &ReleaseSection::dividerBefore), c.divider);
        EXPECT_EQ(flagged(sections, &ReleaseSection::isNew), c.isNew);
        EXPECT_EQ(flagged(sections, &ReleaseSection::startsExpanded), c.expanded);
        for (const ReleaseSection& s : sections) {
            for (const ReleaseChange& change : s.changes)
                EXPECT_TRUE(!c.filter || change.kind == *c.filter);
        }
    }
}

TEST(WhatsNew, OfferMarksTheVersionOnceAndSkipsAfterWelcome)
{
    // An empty offered string is still an offer, with no earlier version known; nullopt means no
    // offer.
    struct Case {
        std::optional<QString> stored;
        bool welcomeShown;
        std::optional<QString> offered;
    };
    const std::vector<Case> cases{
        {std::nullopt, true, std::nullopt},      // first start with the welcome dialog
        {std::nullopt, false, QStringLiteral("")},
        {QStringLiteral("0.9.2"), false, QStringLiteral("0.9.2")},
        {QStringLiteral("0.9.4"), false, std::nullopt},
    };
    for (const Case& c : cases) {
        LayoutPrefs prefs;
        if (c.stored)
            prefs.setString(seenWhatsNewKey, *c.stored);
        EXPECT_EQ(takeWhatsNewOffer(prefs, c.welcomeShown), c.offered);
        // The mark is set even when nothing is offered; otherwise the start after the welcome
        // dialog would make the offer.
        EXPECT_EQ(prefs.string(seenWhatsNewKey), currentAppVersion);
        // The next start offers nothing.
        EXPECT_EQ(takeWhatsNewOffer(prefs, false), std::nullopt);
    }
}

TEST(WhatsNewDialog, SeenOlderVersionBadgesTheTwoNewerReleases)
{
    LayoutPrefs prefs;
    prefs.setString(seenWhatsNewKey, QStringLiteral("0.9.2"));
    const auto since = takeWhatsNewOffer(prefs, false);
    ASSERT_EQ(since, QStringLiteral("0.9.2"));

    WhatsNewDialog dialog(since);
    QStringList badged, expanded;
    for (ReleaseTile* tile : dialog.tiles()) {
        if (tile->isNew())
            badged << tile->version();
        if (tile->isExpanded())
            expanded << tile->version();
        // The badge widget must exist exactly on the tiles that report themselves as new.
        EXPECT_EQ(tile->findChild<QWidget*>(QStringLiteral("newBadge")) != nullptr, tile->isNew());
    }
    EXPECT_EQ(badged, (QStringList{"0.9.4", "0.9.3"}));
    EXPECT_EQ(expanded, (QStringList{"0.9.4", "0.9.3"}));
    EXPECT_TRUE(dialog.showsNewHeader());
    EXPECT_EQ(dialog.versionAfterDivider(), "0.9.2");
    EXPECT_EQ(dialog.countsText(), "23 neu · 17 verbessert · 7 behoben");

    dialog.setFilter(ChangeKind::fixed);
    QStringList shown;
    for (ReleaseTile* tile : dialog.tiles()) {
        shown << tile->version();
        EXPECT_TRUE(tile->isExpanded());
    }
    EXPECT_FALSE(shown.contains("0.9.1"));
    // The totals cover the whole list, so the filter leaves them unchanged.
    EXPECT_EQ(dialog.countsText(), "23 neu · 17 verbessert · 7 behoben");
}
