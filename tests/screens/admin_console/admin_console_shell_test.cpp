/*
 * Covers the frame of an administration console and its dialog for open issues against a fake
 * service, without a backend. AdminConsoleScreen receives service, preferences, page factory and
 * host through an AdminConsoleEnv; the tests swap in blank pages or a narrow host where the real
 * ones would distract. Answers are queued on the fake before the screen or dialog is created, then
 * pumpUntil runs the event loop until the effect is visible. Formatting, geometry, badge and issue
 * texts are free functions and are checked directly with tables of values.
 */
#include "screens/admin_console/admin_console_format.h"
#include "screens/admin_console/admin_console_screen.h"
#include "screens/admin_console/admin_issues_dialog.h"

#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/fake_admin_service.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace adminshelltest {

/// Blank tab pages, noting which tab each was built for.
class BlankPages final : public AdminConsolePages {
public:
    // The page belongs to the parent handed in, so the factory keeps nothing but the order of the
    // requested tabs.
    QWidget* createPage(int index, QWidget* parent) override
    {
        built.append(index);
        return new QWidget(parent);
    }
    QList<int> built;
};

/// Offers only the appearance sheet and counts its openings.
class AppearanceOnly final : public AdminConsoleHost {
public:
    // Counts into a variable of the caller, which has to outlive this host.
    explicit AppearanceOnly(int& opened) : m_opened(opened) {}
    bool offers(Screen screen) const override { return screen == Screen::appearance; }
    void open(Screen screen, QWidget*) override
    {
        if (screen == Screen::appearance)
            ++m_opened;
    }

private:
    int& m_opened;
};

AdminStats statsWith(qint64 users, qint64 images24h, qint64 prints, qint64 issues)
{
    AdminStats s;
    s.usersTotal = users;
    s.images24h = images24h;
    s.printsTotal = prints;
    s.issuesOpen = issues;
    return s;
}

// Every entry gets the id "i1", which the resolve calls below rely on; a test with two entries
// must change one of them. The time stays unset.
AuditEntry entry(const QString& action, Json detail, std::optional<QString> target = std::nullopt)
{
    AuditEntry e;
    e.id = QStringLiteral("i1");
    e.action = action;
    e.detail = std::move(detail);
    e.targetEmail = std::move(target);
    return e;
}

TEST(AdminConsoleFormat, DatesAndTokenCounts)
{
    EXPECT_EQ(admin_console::fmtDate(QDate(2025, 3, 5)), QStringLiteral("05.03.2025"));
    EXPECT_EQ(admin_console::fmtDate(QDate(2025, 12, 31)), QStringLiteral("31.12.2025"));
    EXPECT_EQ(admin_console::fmtDate(QDate()), QString());
    // Below 10000 there is one rounded decimal with a comma, so 999 becomes 1,0k and 9999 becomes
    // 10,0k. From 10000 on whole thousands are shown, 12345 as 12k. Zero stays a plain 0.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"},       {500, "0,5k"},   {999, "1,0k"},       {1234, "1,2k"},
        {9999, "10,0k"}, {10000, "10k"}, {12345, "12k"},     {123456, "123k"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(admin_console::formatTokens(count), QString::fromUtf8(text)) << count;
}

TEST(AdminConsoleShell, GeometryFollowsTheWindowWidth)
{
    // Below 600 pixels the margin is 6 on each side, so 599 leaves 587; from 600 on it is 24,
    // leaving 552. The width is capped at 1180 and centred: (2000 - 1180) / 2 = 410, while the
    // height stays 900 - 48 = 852.
    EXPECT_EQ(adminConsoleGeometry(QSize(599, 800)), QRect(6, 6, 587, 788));
    EXPECT_EQ(adminConsoleGeometry(QSize(600, 800)), QRect(24, 24, 552, 752));
    EXPECT_EQ(adminConsoleGeometry(QSize(2000, 900)), QRect(410, 24, 1180, 852));
}

TEST(AdminConsoleShell, BadgesOnlyFromLoadedCountsOfOneOrMore)
{
    // Without loaded counts there is no badge, which is not the same case as a loaded count of
    // zero, although both give an empty text.
    EXPECT_EQ(adminBadgeText(std::nullopt, 1), QString());
    const AdminStats stats = statsWith(250, 1, 0, 0);
    // Tab 0 has no count of its own; tabs 1 to 4 stand for users, images, prints and open issues.
    EXPECT_EQ(adminBadgeText(stats, 0), QString());
    EXPECT_EQ(adminBadgeText(stats, 1), QStringLiteral("250"));
    EXPECT_EQ(adminBadgeText(stats, 2), QStringLiteral("1"));
    EXPECT_EQ(adminBadgeText(stats, 3), QString());
    EXPECT_EQ(adminBadgeText(stats, 4), QString());
}

TEST(AdminConsoleShell, RestoresTheStoredTabRoundedAndClamped)
{
    // The tab is stored as a floating-point number, so it is rounded and then limited to the five
    // tabs: 2.6 gives 3, 7 gives 4 and -1 gives 0.
    const std::pair<double, int> cases[] = {{7, 4}, {-1, 0}, {2.6, 3}, {1, 1}};
    for (const auto& [stored, expected] : cases) {
        LayoutPrefs prefs;
        prefs.setFraction(QStringLiteral("adminConsole.tab.main"), stored);
        FakeAdminService admin;
        AdminConsoleEnv env;
        env.admin = &admin;
        env.prefs = &prefs;
        BlankPages pages;
        env.pages = &pages;
        AdminConsoleScreen screen(env);
        EXPECT_EQ(screen.tabs()->currentIndex(), expected) << stored;
    }
}

TEST(AdminConsoleShell, EveryVisitBuildsThePageAnewAndStoresTheTab)
{
    LayoutPrefs prefs;
    FakeAdminService admin;
    BlankPages pages;
    AdminConsoleEnv env;
    env.admin = &admin;
    env.prefs = &prefs;
    env.pages = &pages;
    AdminConsoleScreen screen(env);
    // A QPointer turns null when its widget is destroyed, which makes the later deletion of the
    // page observable.
    QPointer<QWidget> first = screen.currentPage();
    screen.tabs()->setCurrentIndex(2);
    screen.tabs()->setCurrentIndex(0);
    EXPECT_EQ(pages.built, (QList<int>{0, 2, 0}));
    EXPECT_NE(screen.currentPage(), first.data());
    // Replaced pages are removed with a deferred delete, which plain test code without a running
    // event loop has to deliver itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // The default of -1 tells a stored 0 apart from nothing stored.
    EXPECT_EQ(prefs.fraction(QStringLiteral("adminConsole.tab.main"), -1), 0);
    screen.tabs()->setCurrentIndex(3);
    EXPECT_EQ(prefs.fraction(QStringLiteral("adminConsole.tab.main"), -1), 3);
}

TEST(AdminConsoleShell, BannerAndBadgesAppearOnlyAfterTheCountsArrive)
{
    FakeAdminService admin;
    // Keeps the stats call pending until releaseHeld, so the state before the answer can be looked
    // at.
    admin.stats_.pushHold();
    AdminConsoleEnv env;
    env.admin = &admin;
    BlankPages pages;
    env.pages = &pages;
    AdminConsoleScreen screen(env);
    EXPECT_EQ(screen.banner(), nullptr);
    EXPECT_FALSE(screen.stats().has_value());
    admin.stats_.releaseHeld(statsWith(3, 0, 0, 2));
    ASSERT_TRUE(pumpUntil([&] { return screen.banner() != nullptr; }));
    EXPECT_EQ(screen.banner()->text(), QStringLiteral("2 offene Fälle brauchen deine Aufmerksamkeit – bitte prüfen."));
    EXPECT_EQ(admin.count(QStringLiteral("stats")), 1);
}

TEST(AdminConsoleShell, FailedCountsLeaveTheConsoleWithoutBannerOrMessage)
{
    FakeAdminService admin;
    admin.stats_.pushFailure(QStringLiteral("permission denied"));
    AdminConsoleEnv env;
    env.admin = &admin;
    BlankPages pages;
    env.pages = &pages;
    QWidget window;
    auto* screen = new AdminConsoleScreen(env, &window);
    // A failed load shows nothing, so there is no condition to wait for; a fixed number of rounds
    // gives a wrong message the chance to appear.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(screen->stats().has_value());
    EXPECT_EQ(screen->banner(), nullptr);
    EXPECT_EQ(SnackHost::of(screen)->current(), nullptr);
}

TEST(AdminConsoleShell, AppBarButtonsHiddenWhileTheirOpenersAreEmpty)
{
    FakeAdminService admin;
    AdminConsoleEnv env;
    env.admin = &admin;
    BlankPages pages;
    env.pages = &pages;
    int opened = 0;
    // The host offers one of the three targets, so the other two buttons must hide themselves.
    env.host = std::make_shared<AppearanceOnly>(opened);
    AdminConsoleScreen screen(env);
    EXPECT_TRUE(screen.findChild<QToolButton*>(QStringLiteral("adminConsoleMonitoring"))->isHidden());
    EXPECT_TRUE(screen.findChild<QToolButton*>(QStringLiteral("adminConsoleSentMails"))->isHidden());
    auto* appearance = screen.findChild<QToolButton*>(QStringLiteral("adminConsoleAppearance"));
    EXPECT_FALSE(appearance->isHidden());
    appearance->click();
    EXPECT_EQ(opened, 1);
}

TEST(AdminConsoleShell, ClosingTheIssuesDialogReloadsTheCounts)
{
    FakeAdminService admin;
    // Answers are used up in order: one open issue for the first load, none for the reload after
    // the dialog closes.
    admin.stats_.push(statsWith(1, 0, 0, 1));
    admin.stats_.push(statsWith(1, 0, 0, 0));
    admin.openIssues_.push({entry(QStringLiteral("x"), Json::object())});
    AdminConsoleEnv env;
    env.admin = &admin;
    BlankPages pages;
    env.pages = &pages;
    AdminConsoleScreen screen(env);
    ASSERT_TRUE(pumpUntil([&] { return screen.banner() != nullptr; }));
    EXPECT_EQ(screen.banner()->text(), QStringLiteral("1 offener Fall braucht deine Aufmerksamkeit – bitte prüfen."));
    screen.showIssues();
    auto* dialog = screen.findChild<AdminIssuesDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return dialog->entries().has_value(); }));
    dialog->resolve(QStringLiteral("i1"));
    ASSERT_TRUE(pumpUntil([&] { return dialog->entries()->isEmpty(); }));
    // Closing the dialog triggers the second stats call; its count of zero removes the banner.
    dialog->reject();
    ASSERT_TRUE(pumpUntil([&] { return screen.banner() == nullptr; }));
    // The order matters: the counts are fetched again after the issue was resolved, otherwise the
    // banner would still show the old number.
    EXPECT_EQ(admin.methods(), (QStringList{"stats", "openIssues", "resolveAudit", "stats"}));
}

TEST(AdminConsoleShell, DialogFollowsTheWindowAndShowsTheOverviewFirst)
{
    uicheck::ThemeScope look;
    FakeAdminService admin;
    // A default answers each call, which suits a test that does not pin how often the counts are
    // loaded.
    admin.stats_.setDefault(statsWith(12, 3, 0, 1));
    LayoutPrefs prefs;
    AdminConsoleEnv env;
    env.admin = &admin;
    env.prefs = &prefs;
    QWidget window;
    window.resize(1400, 900);
    window.show();
    AdminConsoleDialog dialog(&window, env);
    // The width 1400 - 48 = 1352 exceeds the cap and becomes 1180; the height is 900 - 48 = 852.
    EXPECT_EQ(dialog.size(), QSize(1180, 852));
    window.resize(599, 700);
    QApplication::processEvents();
    // Below 600 the small margin applies again: 599 - 12 = 587 and 700 - 12 = 688.
    EXPECT_EQ(dialog.size(), QSize(587, 688));
    window.resize(1400, 900);
    QApplication::processEvents();
    ASSERT_NE(dialog.screen()->currentPage(), nullptr);
    // No page factory is set in env here, so the console builds its real tabs, recognised by their
    // object names.
    EXPECT_EQ(dialog.screen()->currentPage()->objectName(), QStringLiteral("adminDashboardTab"));
    ASSERT_TRUE(pumpUntil([&] { return dialog.screen()->banner() != nullptr; }));
    dialog.screen()->tabs()->setCurrentIndex(1);
    EXPECT_EQ(dialog.screen()->currentPage()->objectName(), QStringLiteral("adminUsersTab"));
    dialog.screen()->tabs()->setCurrentIndex(2);
    EXPECT_EQ(dialog.screen()->currentPage()->objectName(), QStringLiteral("adminAiUsageTab"));
    dialog.screen()->tabs()->setCurrentIndex(0);
    // Returning to the first tab builds it anew, hence the second request for the series. Waiting
    // for it keeps the picture from being taken before the rebuilt page has asked for its data.
    ASSERT_TRUE(pumpUntil([&] { return admin.count("usageSeries") == 2; }));
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    saveWidgetShot(dialog, "admin_console");
    uicheck::expectUiClean(dialog, "admin_console");
    // Deletes the pages left behind by the tab changes while the fake service and the preferences
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AdminIssues, DescribeTable)
{
    const QString pay = QStringLiteral(
        "→ Lulu-Konto: Zahlungsmittel hinterlegt? Auftrag im Lulu-Dashboard bezahlen, sonst wird nichts gedruckt.");
    const QString delay = QStringLiteral("→ Produktion verzögert – bei Lulu nachfragen.");
    const QString rejected =
        QStringLiteral("→ Grund bei Lulu prüfen (Dateien/Format), Kunden informieren, ggf. Zahlung erstatten.");
    struct Case {
        AuditEntry entry;
        QString expected;
    };
    // Parts are joined by a middle dot. An address in the detail wins over the target address. The
    // order id may be a number or a text, and the status is put in capitals. A title without
    // quantity counts as × 1, and without a title the book part is dropped. A "since" that is no
    // date, like "gestern", disappears. A missing status leaves its place empty, hence the two
    // blanks, and gets the delay hint.
    const Case cases[] = {
        {entry(QStringLiteral("user_blocked"), Json::object(), QStringLiteral("a")), QStringLiteral("E-Mail: a")},
        {entry(QStringLiteral("user_blocked"), Json::object()), QString()},
        {entry(QStringLiteral("user_blocked"), Json{{"email", "d@x"}}, QStringLiteral("t@x")),
         QStringLiteral("E-Mail: d@x")},
        {entry(QStringLiteral("pod_order_stuck"),
               Json{{"order_id", 17}, {"provider", "lulu"}, {"title", "Mein Buch"}, {"quantity", 3},
                    {"status", "unpaid"}, {"since", "2025-03-05T10:00:00Z"}, {"message", "wartet"}}),
         QStringLiteral("Auftrag 17 (lulu) · „Mein Buch“ × 3 · Status UNPAID seit 05.03.2025 · Meldung: wartet · ")
             + pay},
        {entry(QStringLiteral("pod_order_stuck"),
               Json{{"order_id", "A"}, {"provider", "lulu"}, {"title", "Mein Buch"}, {"status", "in_production"},
                    {"since", "gestern"}}),
         QStringLiteral("Auftrag A (lulu) · „Mein Buch“ × 1 · Status IN_PRODUCTION · ") + delay},
        {entry(QStringLiteral("pod_order_stuck"), Json{{"order_id", "B"}, {"provider", "lulu"}}),
         QStringLiteral("Auftrag B (lulu) · Status  · ") + delay},
        {entry(QStringLiteral("pod_order_stuck"), Json{{"order_id", "C"}, {"provider", "lulu"}, {"status", "error"}},
               QStringLiteral("k@x")),
         QStringLiteral("E-Mail: k@x · Auftrag C (lulu) · Status ERROR · ") + rejected},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeAdminIssue(c.entry), c.expected) << c.entry.action.toStdString();
    EXPECT_EQ(adminIssueStatusHint(QStringLiteral("PAYMENT_IN_PROGRESS")), pay);
    EXPECT_EQ(adminIssueStatusHint(QStringLiteral("CREATED")), pay);
    EXPECT_EQ(adminIssueStatusHint(QStringLiteral("REJECTED")), rejected);
}

TEST(AdminIssues, TitleWithAndWithoutTime)
{
    AuditEntry e = entry(QStringLiteral("pod_order_stuck"), Json::object());
    // Taken from the entry itself, so this test pins how the title is put together and not the
    // wording of the label.
    const QString label = e.actionLabel();
    EXPECT_EQ(adminIssueTitle(e), label);
    e.at = DateTime::local(2025, 3, 5, 12, 0);
    EXPECT_EQ(adminIssueTitle(e), label + QStringLiteral(" · 05.03.2025"));
}

TEST(AdminIssues, CopyButtonOnlyWithAnAddressAndCopiesIt)
{
    FakeAdminService admin;
    AuditEntry withTarget = entry(QStringLiteral("x"), Json::object(), QStringLiteral("a"));
    AuditEntry without = entry(QStringLiteral("y"), Json::object());
    // The helper gives both entries the same id, so the second needs its own.
    without.id = QStringLiteral("i2");
    admin.openIssues_.push({withTarget, without});
    AdminIssuesDialog dialog(&admin);
    ASSERT_TRUE(pumpUntil([&] { return dialog.entries().has_value(); }));
    QApplication::processEvents();
    const auto copies = dialog.findChildren<QToolButton*>(QStringLiteral("adminIssueCopy"));
    // Two entries but one button: the entry without an address gets none.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0]->toolTip(), QStringLiteral("E-Mail kopieren"));
    copies[0]->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a"));
    ASSERT_NE(SnackHost::of(&dialog)->current(), nullptr);
    EXPECT_EQ(SnackHost::of(&dialog)->current()->message(), QStringLiteral("E-Mail kopiert."));
}

TEST(AdminIssues, RefusedOrFailedResolveKeepsTheEntry)
{
    FakeAdminService admin;
    admin.openIssues_.push({entry(QStringLiteral("x"), Json::object())});
    // The first attempt is answered with false, the second fails with an error; both must leave
    // the entry in the list.
    admin.resolveAudit_.push(false);
    admin.resolveAudit_.pushFailure(QStringLiteral("permission denied"));
    AdminIssuesDialog dialog(&admin);
    ASSERT_TRUE(pumpUntil([&] { return dialog.entries().has_value(); }));
    dialog.resolve(QStringLiteral("i1"));
    ASSERT_TRUE(pumpUntil([&] { return SnackHost::of(&dialog)->current() != nullptr; }));
    EXPECT_EQ(SnackHost::of(&dialog)->current()->message(), QStringLiteral("Konnte nicht als erledigt markiert werden."));
    EXPECT_EQ(dialog.entries()->size(), 1);
    dialog.resolve(QStringLiteral("i1"));
    // The message of the first attempt may still be showing, so the wait looks for the new text
    // and not just for any snack.
    ASSERT_TRUE(pumpUntil([&] {
        return SnackHost::of(&dialog)->current()
            && SnackHost::of(&dialog)->current()->message().contains(QStringLiteral("permission denied"));
    }));
    EXPECT_EQ(dialog.entries()->size(), 1);
    // Confirms that the id given to resolve() is the one that reaches the service.
    EXPECT_EQ(admin.callsOf(QStringLiteral("resolveAudit")).at(0).params.value("issueId").toString(),
              QStringLiteral("i1"));
}

TEST(AdminIssues, LoadFailureShowsItsTextAndEmptyListItsMessage)
{
    {
        FakeAdminService admin;
        admin.openIssues_.pushFailure(QStringLiteral("kaputt"));
        AdminIssuesDialog dialog(&admin);
        ASSERT_TRUE(pumpUntil([&] { return dialog.error().has_value(); }));
        EXPECT_EQ(*dialog.error(), QStringLiteral("kaputt"));
    }
    {
        FakeAdminService admin;
        // Nothing is queued here, so the fake's own answer, an empty list, is used.
        AdminIssuesDialog dialog(&admin);
        ASSERT_TRUE(pumpUntil([&] { return dialog.entries().has_value(); }));
        QApplication::processEvents();
        bool found = false;
        // Searches the labels by their text, so the check does not depend on an object name or on
        // the position in the layout.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            found = found || label->text() == QStringLiteral("Keine offenen Fälle.");
        EXPECT_TRUE(found);
    }
}

} // namespace adminshelltest
