#include "screens/about/about_dialog.h"

#include "models/cinema_settings.h"
#include "screens/about/license_page.h"
#include "services/licenses/music_licenses.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Gives an empty string when there is no host or no message showing, which lets the success case
// below be compared with QString() like the others.
QString aboutSnack(QWidget* window)
{
    SnackHost* host = SnackHost::of(window);
    return host && host->current() ? host->current()->message() : QString();
}

/// Records what the dialogs ask of the outside; links open as `open` answers.
struct RecordingOutside : AboutOutside {
    std::function<bool(const QUrl&)> open = [](const QUrl&) { return false; };
    QList<QUrl> opened;
    int licenses = 0, music = 0;
    bool openUrl(const QUrl& url) override
    {
        // The URL is noted before the answer is asked for, so an attempt still counts as recorded
        // when `open` returns false or throws.
        opened << url;
        return open(url);
    }
    void showLicenses(QWidget*) override { ++licenses; }
    void showMusicCredits(QWidget*) override { ++music; }
};

} // namespace

TEST(AboutDialog, HeaderAndWidthFollowTheWindowWidth)
{
    struct Case {
        int width;
        bool compact;
        QString version;
    };
    // 599 and 600 sit on either side of the switch between the compact and the wide form. The
    // version text changes its wording with it, from "v0.9.4" to "Version 0.9.4".
    for (const Case& c : {Case{599, true, u"v0.9.4"_s}, Case{600, false, u"Version 0.9.4"_s},
                          Case{1400, false, u"Version 0.9.4"_s}}) {
        QWidget window;
        window.resize(c.width, 800);
        AboutDialog dialog(&window);
        EXPECT_EQ(dialog.isCompact(), c.compact) << c.width;
        EXPECT_EQ(dialog.versionText(), c.version) << c.width;
        // A compact dialog must fit within its window, while a wide one stops at 690 even in a
        // window of 1400.
        EXPECT_LE(dialog.width(), c.compact ? c.width : 690) << c.width;
    }
}

TEST(AboutDialog, GeometryMargins)
{
    // The margins count on both sides: 500 - 2 * 30 gives the width 440, and 700 - 2 * 42 gives
    // the maximum height 616.
    const AboutDialogGeometry compact = aboutDialogGeometry({500, 700});
    EXPECT_TRUE(compact.compact);
    EXPECT_EQ(compact.sideMargin, 30);
    EXPECT_EQ(compact.verticalMargin, 42);
    EXPECT_EQ(compact.width, 440);
    EXPECT_EQ(compact.maxHeight, 616);
    // The wide form leaves 80 in width and 48 in height, so 700 x 600 gives 620 and 552. At a
    // width of 1200 that would be 1120, which the limit cuts to 690.
    const AboutDialogGeometry wide = aboutDialogGeometry({700, 600});
    EXPECT_FALSE(wide.compact);
    EXPECT_EQ(wide.width, 620);
    EXPECT_EQ(wide.maxHeight, 552);
    EXPECT_EQ(aboutDialogGeometry({1200, 900}).width, 690);
}

TEST(AboutDialog, WebsiteLabelDropsTheScheme)
{
    // Both http and https prefixes are dropped, a path is kept, and text without a scheme comes
    // back unchanged.
    EXPECT_EQ(websiteLabel(u"https://bilvaro.app"_s), u"bilvaro.app"_s);
    EXPECT_EQ(websiteLabel(u"http://example.org/pfad"_s), u"example.org/pfad"_s);
    EXPECT_EQ(websiteLabel(u"bilvaro.app"_s), u"bilvaro.app"_s);
}

TEST(AboutDialog, OpeningTheWebsiteReportsFailures)
{
    struct Case {
        std::function<bool(const QUrl&)> open;
        QString message;
    };
    const QString site = aboutWebsite();
    // Three outcomes: success shows no message, a plain false names the site, and a thrown
    // UserError adds its own text after the colon.
    const std::vector<Case> cases{
        {[](const QUrl&) { return true; }, QString()},
        {[](const QUrl&) { return false; }, u"Konnte "_s + site + u" nicht öffnen."_s},
        {[](const QUrl&) -> bool { throw UserError(QStringLiteral("kein Browser")); },
         u"Konnte die Website nicht öffnen: kein Browser"_s},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(800, 700);
        // Declared before the dialog, which is given its address, so it is still there when the
        // dialog is destroyed.
        RecordingOutside outside;
        outside.open = c.open;
        AboutDialog dialog(&window, &outside);
        EXPECT_TRUE(dialog.websiteButton()->text().endsWith(websiteLabel(site)));
        dialog.websiteButton()->click();
        EXPECT_EQ(outside.opened, QList<QUrl>{QUrl(site)});
        EXPECT_EQ(aboutSnack(&window), c.message);
    }
}

TEST(AboutDialog, ButtonsOpenLicencesAndMusicCredits)
{
    QWidget window;
    window.resize(800, 700);
    RecordingOutside outside;
    AboutDialog dialog(&window, &outside);
    EXPECT_EQ(dialog.licensesButton()->text(), u"Lizenzen"_s);
    EXPECT_EQ(dialog.musicButton()->text(), u"Musik-Nachweise"_s);
    EXPECT_EQ(dialog.closeButton()->text(), u"Schließen"_s);
    dialog.licensesButton()->click();
    dialog.musicButton()->click();
    EXPECT_EQ(outside.licenses, 1);
    EXPECT_EQ(outside.music, 1);
}

TEST(MusicCreditsDialog, OneEntryPerCreditedTrackWithItsLink)
{
    RecordingOutside outside;
    MusicCreditsDialog dialog(nullptr, &outside);
    const QList<CinemaMusic> credited = creditedMusic();
    EXPECT_EQ(dialog.entryCount(), credited.size());
    // Entries and links are counted separately, since a credited track may have no URL. Such a
    // track still gets an entry but no link button.
    const QList<QToolButton*> links = dialog.findChildren<QToolButton*>(u"musicCreditLink"_s);
    int withLink = 0;
    for (CinemaMusic track : credited)
        withLink += creditUrl(track) ? 1 : 0;
    ASSERT_EQ(links.size(), withLink);
    // Stops the test here, because first() on an empty list is not allowed.
    ASSERT_FALSE(links.isEmpty());
    // The first link belongs to the first credited track only if that track has a URL; the
    // dereference relies on this as well.
    EXPECT_EQ(links.first()->toolTip(), *creditUrl(credited.first()));
    links.first()->click();
    EXPECT_EQ(outside.opened, QList<QUrl>{QUrl(*creditUrl(credited.first()))});
}

TEST(LicensePage, ListsOneMusicEntryPerCreditedTrack)
{
    LicenseRegistry::reset();
    // Registering twice is deliberate: the counts below hold only if the second call adds nothing.
    registerMusicLicenses();
    registerMusicLicenses();
    LicensePage page(u"Bilvaro"_s, u"0.9.4"_s);
    int music = 0;
    for (const LicenseEntry& e : page.entries())
        music += e.packages.join(QString()).startsWith(u"Bilvaro Kinomusik: "_s) ? 1 : 0;
    EXPECT_EQ(music, creditedMusic().size());
    EXPECT_EQ(page.entries().size(), builtInLicenseEntries().size() + creditedMusic().size());
    // The built-in entries come first, so their number is also the row index of the first music
    // entry. With 5 built-in entries they would fill rows 0 to 4 and music would start at row 5.
    const int row = static_cast<int>(builtInLicenseEntries().size());
    page.list()->setCurrentRow(row);
    const CinemaMusic first = creditedMusic().first();
    EXPECT_EQ(page.list()->item(row)->text(), u"Bilvaro Kinomusik: "_s + label(first));
    EXPECT_EQ(page.textView()->toPlainText(), *credit(first) + u"\n"_s + creditUrl(first).value_or(QString()));
    // Leaves the registry without the music entries for whichever test runs next.
    LicenseRegistry::reset();
}

TEST(AboutDialog, Screenshots)
{
    uicheck::ThemeScope look;
    // The dialog takes its form from the parent's width, so 900 yields the wide layout and 560 the
    // compact one.
    for (const auto& [width, name] : {std::pair{900, "about_dialog_wide"}, std::pair{560, "about_dialog_compact"}}) {
        QWidget window;
        window.resize(width, 900);
        AboutDialog dialog(&window);
        saveWidgetShot(dialog, name);
        uicheck::expectUiClean(dialog, name);
    }
    MusicCreditsDialog credits;
    saveWidgetShot(credits, "music_credits");
    uicheck::expectUiClean(credits, "music_credits");
    LicenseRegistry::reset();
    registerMusicLicenses();
    LicensePage page(u"Bilvaro"_s, u"0.9.4"_s);
    saveWidgetShot(page, "license_page");
    uicheck::expectUiClean(page, "license_page");
    LicenseRegistry::reset();
}
