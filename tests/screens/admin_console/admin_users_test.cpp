/*
 * Pins down the users area of the admin console: the text rules behind it, the list tab, the CSV
 * export and the dialogs for creating, editing and looking back at an account. The rule tests call
 * the admin_users functions directly. The widget tests queue answers on a FakeAdminService, drive
 * real widgets, spin the event loop until the work ends, then check the visible texts and the
 * parameters the service recorded. Answers are used up in the order they were pushed, so a script
 * must be queued before the action that fetches it. The last test takes pictures under the app
 * theme and checks their look.
 */
#include "screens/admin_console/admin_user_dialogs.h"
#include "screens/admin_console/admin_users_csv.h"
#include "screens/admin_console/admin_users_tab.h"
#include "admin_users_fakes.h"

#include "l10n/app_localizations.h"
#include "services/settings/layout_prefs.h"
#include "support/fake_admin_service.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// An empty result stands for "no snack on show", so tests can use it to prove that something
// stayed quiet.
QString usersSnack(QWidget* w)
{
    SnackBarView* snack = SnackHost::of(w)->current();
    return snack ? snack->message() : QString();
}

// The id is derived from the address, so accounts with different addresses never share an id.
// Dates, tokens and the blocked flag keep their defaults until a test sets them.
AdminUserInfo adminAccount(const QString& email, UserRole role = UserRole::autor)
{
    AdminUserInfo u;
    u.userId = QStringLiteral("id-") + email;
    u.email = email;
    u.role = role;
    return u;
}

// Numbers are padded to four digits, so adminAccounts(100, 200) yields u0200 to u0299. Passing
// `from` keeps the addresses of successive pages apart.
QList<AdminUserInfo> adminAccounts(int count, int from = 0)
{
    QList<AdminUserInfo> out;
    for (int i = 0; i < count; ++i)
        out.append(adminAccount(QStringLiteral("u%1@example.org").arg(from + i, 4, 10, QLatin1Char('0'))));
    return out;
}

/// A users tab over a scripted service, its window `width` wide.
struct AdminUsersFixture {
    // Calls without a queued answer still succeed: the list comes back empty, which several tests
    // rely on after their script has run out.
    FakeAdminService admin;
    ManualTimerSource timers;
    // Built from `timers`, so it has to be declared after it. The tab comes last because it works
    // with pointers to the service and the prefs and must be destroyed before them.
    LayoutPrefs prefs{timers};
    std::unique_ptr<AdminUsersTab> tab;

    // Opening already triggers the first listUsers call, so the first page and any stored
    // preferences must be in place beforehand. The tab is shown for real, since visibility and
    // focus checks need that.
    void open(int width = 900)
    {
        AdminConsoleEnv env;
        env.admin = &admin;
        env.prefs = &prefs;
        tab = std::make_unique<AdminUsersTab>(env);
        tab->resize(width, 700);
        tab->show();
        settle();
    }
    // Waits for all three kinds of work, first page, next page and export, so it fits after any
    // action. A timeout is recorded as a fatal failure but only leaves this helper; the calling
    // test runs on.
    void settle()
    {
        ASSERT_TRUE(spinEventsUntil([&] { return !tab->isLoading() && !tab->isLoadingMore() && !tab->isExporting(); }));
        // One more pass delivers events that were still queued when the flags dropped.
        QCoreApplication::processEvents();
    }
    // The list is rebuilt from the service's record on each use, oldest call first. Clearing
    // `admin.calls` restarts the count.
    QList<QVariantMap> listCalls() const
    {
        QList<QVariantMap> out;
        for (const auto& c : admin.callsOf("listUsers"))
            out.append(c.params);
        return out;
    }
};

TEST(AdminUsersRules, CsvFieldDefusesFormulasAndLineBreaks)
{
    // The separator is replaced by a comma instead of being quoted. A leading =, +, -, @, tab or
    // carriage return gets an apostrophe, while the same sign further in, as in "mitte=ok", is
    // left alone. The "\rx" case fixes the order: the guard looks at the original first character,
    // then the break becomes a space, giving "' x". CR and LF are replaced one by one, so "\r\n"
    // leaves two spaces.
    const std::vector<std::pair<QString, QString>> cases = {
        {"anna@example.org", "anna@example.org"},
        {"a;b@example.org", "a,b@example.org"},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+49@example.org", "'+49@example.org"},
        {"-x@example.org", "'-x@example.org"},
        {"@sum", "'@sum"},
        {"\tx", "'\tx"},
        {"\rx", "' x"},
        {"zeile1\nzeile2\r\nende", "zeile1 zeile2  ende"},
        {"mitte=ok", "mitte=ok"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(admin_users::csvField(in), out) << in.toStdString();
}

TEST(AdminUsersRules, CsvPathGetsTheExtensionOnlyWhenMissing)
{
    // Only the ending counts, in any letter case, and an existing one keeps its spelling.
    // "liste.csv.txt" ends in .txt and "csv" has no dot, so both get the extension added.
    const std::vector<std::pair<QString, QString>> cases = {
        {"/tmp/Liste", "/tmp/Liste.csv"},
        {"/tmp/LISTE.CSV", "/tmp/LISTE.CSV"},
        {"/tmp/liste.Csv", "/tmp/liste.Csv"},
        {"/tmp/liste.csv.txt", "/tmp/liste.csv.txt.csv"},
        {"/tmp/csv", "/tmp/csv.csv"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(admin_users::csvTargetPath(in), out) << in.toStdString();
}

TEST(AdminUsersRules, TileSubtitleNamesRoleTokensAndBlock)
{
    const AppLocalizations& t = uiTexts(nullptr);
    struct Case {
        UserRole role;
        qint64 tokens;
        bool blocked;
        QString expected;
    };
    // Parts that do not apply vanish together with their separator: zero tokens leave just the
    // role. Small counts show one decimal with a German comma, so 1 token reads 0,0k and 999
    // rounds up to 1,0k, while 12000 reads 12k.
    const std::vector<Case> cases = {
        {UserRole::lektorat, 12000, true, QStringLiteral("Lektorat · 12k KI-Tokens · gesperrt")},
        {UserRole::autor, 0, false, QStringLiteral("Autor")},
        {UserRole::nurLesen, 1, false, QStringLiteral("Nur Lesen · 0,0k KI-Tokens")},
        {UserRole::admin, 999, false, QStringLiteral("Admin · 1,0k KI-Tokens")},
        {UserRole::kinomodus, 0, true, QStringLiteral("Kinomodus · gesperrt")},
    };
    for (const Case& c : cases) {
        AdminUserInfo u = adminAccount("x@y.de", c.role);
        u.aiTokensUsed = c.tokens;
        u.blocked = c.blocked;
        EXPECT_EQ(admin_users::tileSubtitle(u, t), c.expected);
    }
    // Leading blanks are skipped before the letter is taken and upper-cased; a blank address falls
    // back to a question mark.
    EXPECT_EQ(admin_users::avatarLetter("  bert@x.de"), "B");
    EXPECT_EQ(admin_users::avatarLetter("   "), "?");
}

TEST(AdminUsersRules, GeneratedPasswordsStayInTheAlphabet)
{
    const QString alphabet = admin_users::passwordAlphabet();
    // The set below has to have the same size as the string, which proves that no character is
    // listed twice and thus drawn more often than the others.
    ASSERT_EQ(alphabet.size(), 56);
    EXPECT_EQ(QSet<QChar>(alphabet.begin(), alphabet.end()).size(), 56);
    for (QChar banned : QStringLiteral("loIO01"))
        EXPECT_FALSE(alphabet.contains(banned)) << QString(banned).toStdString();

    QSet<QChar> seen;
    QSet<QString> distinct;
    // 10000 passwords of 8 characters make 80000 draws, about 1400 for each of the 56 characters,
    // so one that never turns up points to a broken draw and not to bad luck.
    for (int i = 0; i < 10000; ++i) {
        const QString pw = admin_users::generatePassword();
        ASSERT_EQ(pw.size(), 8) << pw.toStdString();
        for (QChar c : pw) {
            ASSERT_TRUE(alphabet.contains(c)) << pw.toStdString();
            seen.insert(c);
        }
        distinct.insert(pw);
    }
    // Every character turns up, and draws do not repeat.
    EXPECT_EQ(seen.size(), 56);
    // With 56 to the power of 8, roughly 10^14, possible passwords even one repeat is very
    // unlikely. The limit still tolerates up to nine, so the test does not hang on chance.
    EXPECT_GT(distinct.size(), 9990);

    // The same seed gives the same password: the draw is the source's only.
    QRandomGenerator a(7), b(7);
    // Two generators are needed because a draw advances the state; a second draw from the same one
    // would continue its sequence.
    EXPECT_EQ(admin_users::generatePassword(a), admin_users::generatePassword(b));
}

TEST(AdminUsersRules, ReasonCodesAndRoleConfirmMatrix)
{
    // The first five codes have a sentence of their own. The others, a made-up one included, run
    // into the general text that carries the raw code, so a new server code still reaches the
    // user.
    const std::vector<std::pair<QString, QString>> reasons = {
        {"email_exists", "Diese E-Mail-Adresse hat bereits ein Konto."},
        {"invalid_email", "Bitte eine gültige E-Mail-Adresse eingeben."},
        {"weak_password", "Das Passwort muss mindestens 8 Zeichen haben."},
        {"forbidden", "Keine Berechtigung zum Anlegen von Konten."},
        {"not_deployed", "Die Funktion „admin-create-user\" ist noch nicht deployt."},
        {"create_failed", "Anlegen fehlgeschlagen: create_failed"},
        {"cloud_unavailable", "Anlegen fehlgeschlagen: cloud_unavailable"},
        {"Seltsam_42", "Anlegen fehlgeschlagen: Seltsam_42"},
    };
    for (const auto& [code, text] : reasons)
        EXPECT_EQ(admin_users::createReasonText(code), text);

    struct Case {
        UserRole from, to;
        bool asks;
    };
    // The question belongs to gaining admin rights only: the target must be admin and the old role
    // something else. Admin to admin and stepping down from admin go through unasked.
    for (const Case& c : std::vector<Case>{{UserRole::lektorat, UserRole::admin, true},
                                           {UserRole::autor, UserRole::admin, true},
                                           {UserRole::admin, UserRole::admin, false},
                                           {UserRole::admin, UserRole::autor, false},
                                           {UserRole::autor, UserRole::lektorat, false}})
        EXPECT_EQ(admin_users::needsRoleConfirm(c.from, c.to), c.asks) << int(c.from) << "->" << int(c.to);
}

TEST(AdminUsersRules, UsageSummaryScalesToTheLargestDay)
{
    const auto day = [](int d, qint64 n) { return ImageUsageDay{DateTime::utc(2025, 3, d), n}; };
    // The largest day is the full bar: with a maximum of 5 the days 2, 5 and 0 become 2/5 = 0.4,
    // 1.0 and 0.0.
    const auto s = admin_users::summarizeUsage({day(1, 2), day(2, 5), day(3, 0)});
    EXPECT_EQ(s.sum, 7);
    EXPECT_EQ(s.fractions, (QList<double>{0.4, 1.0, 0.0}));
    // With nothing but zero days the maximum is 0, and the fractions must come out as 0.0 and not
    // as the result of a division by zero.
    const auto zero = admin_users::summarizeUsage({day(1, 0), day(2, 0)});
    EXPECT_EQ(zero.sum, 0);
    EXPECT_EQ(zero.fractions, (QList<double>{0.0, 0.0}));
}

TEST(AdminUsersTabTest, PagesOfHundredAndLoadMore)
{
    AdminUsersFixture f;
    // A full page of 100 says only that there may be more, so the button appears. The empty second
    // page then takes it away without touching the rows.
    f.admin.listUsers_.push(adminAccounts(100));
    f.admin.listUsers_.push({});
    f.open();
    ASSERT_EQ(f.tab->rows().size(), 100);
    EXPECT_EQ(f.tab->cards().size(), 100);
    ASSERT_NE(f.tab->moreButton(), nullptr);
    EXPECT_EQ(f.tab->moreButton()->text(), "Mehr laden");
    f.tab->moreButton()->click();
    f.settle();
    EXPECT_EQ(f.tab->rows().size(), 100);
    EXPECT_EQ(f.tab->moreButton(), nullptr);
    const auto calls = f.listCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].value("limit").toInt(), 100);
    EXPECT_EQ(calls[0].value("offset").toInt(), 0);
    // The next offset equals the number of rows already loaded.
    EXPECT_EQ(calls[1].value("offset").toInt(), 100);
    EXPECT_EQ(calls[0].value("sort").toString(), "email");
    // An invalid QVariant here means that no role filter was sent.
    EXPECT_FALSE(calls[0].value("role").isValid());

    // 99 rows: nothing more to load.
    f.admin.listUsers_.push(adminAccounts(99));
    f.tab->refreshButton()->click();
    f.settle();
    EXPECT_EQ(f.tab->rows().size(), 99);
    EXPECT_EQ(f.tab->moreButton(), nullptr);
}

TEST(AdminUsersTabTest, FailedFirstPageShowsTheErrorAndFailedNextPageIsQuiet)
{
    AdminUsersFixture f;
    f.admin.listUsers_.pushFailure("permission denied");
    f.open();
    ASSERT_NE(f.tab->messageLabel(), nullptr);
    // A failed first page leaves nothing to list, so the error takes the place of the rows. After
    // the refresh the same label carries the notice for an empty result.
    EXPECT_EQ(f.tab->messageLabel()->text(), "Fehler: permission denied");

    f.admin.listUsers_.push({});
    f.tab->refreshButton()->click();
    f.settle();
    ASSERT_NE(f.tab->messageLabel(), nullptr);
    EXPECT_EQ(f.tab->messageLabel()->text(), "Keine Benutzer gefunden.");

    f.admin.listUsers_.push(adminAccounts(100));
    // The failure is queued behind a good page, so it hits loadMore and not the reload. Rows
    // already loaded must survive it, and no snack may appear.
    f.admin.listUsers_.pushFailure("kaputt");
    f.tab->reload();
    f.settle();
    f.tab->loadMore();
    f.settle();
    EXPECT_EQ(f.tab->rows().size(), 100);
    ASSERT_NE(f.tab->moreButton(), nullptr);  // it comes back for another try
    EXPECT_TRUE(usersSnack(f.tab.get()).isEmpty());
}

TEST(AdminUsersTabTest, PreferencesAreReadAtStartAndWrittenOnSubmitOnly)
{
    AdminUsersFixture f;
    // Stored before open() because the tab reads its preferences at start and sends them along
    // with the very first request.
    f.prefs.setString("adminConsole.users.search", "anna");
    f.prefs.setString("adminConsole.users.role", "lektorat");
    f.prefs.setString("adminConsole.users.sort", "usage");
    f.open();
    EXPECT_EQ(f.tab->searchField()->text(), "anna");
    EXPECT_EQ(f.tab->roleBox()->currentText(), "Lektorat");
    EXPECT_EQ(f.tab->sortBox()->currentText(), "Bildverbrauch");
    ASSERT_EQ(f.listCalls().size(), 1);
    EXPECT_EQ(f.listCalls()[0].value("search").toString(), "anna");
    EXPECT_EQ(f.listCalls()[0].value("role").toString(), "lektorat");
    EXPECT_EQ(f.listCalls()[0].value("sort").toString(), "usage");

    // Typing alone neither searches nor stores; refresh uses the text but stores nothing.
    f.tab->searchField()->setText("  bert ");
    QCoreApplication::processEvents();
    EXPECT_EQ(f.listCalls().size(), 1);
    f.tab->refreshButton()->click();
    f.settle();
    EXPECT_EQ(f.listCalls().last().value("search").toString(), "bert");
    // The refresh has searched for "bert", yet the stored value is still the old one; only a
    // submit writes.
    EXPECT_EQ(f.prefs.string("adminConsole.users.search"), "anna");

    // Enter stores all three.
    QTest::keyClick(f.tab->searchField(), Qt::Key_Return);
    f.settle();
    EXPECT_EQ(f.prefs.string("adminConsole.users.search"), "bert");
    EXPECT_EQ(f.prefs.string("adminConsole.users.role"), "lektorat");

    // A role change after three pages starts again at offset 0 with one page.
    f.admin.listUsers_.push(adminAccounts(100));
    f.admin.listUsers_.push(adminAccounts(100, 100));
    f.admin.listUsers_.push(adminAccounts(100, 200));
    f.tab->reload();
    f.settle();
    f.tab->loadMore();
    f.settle();
    f.tab->loadMore();
    f.settle();
    ASSERT_EQ(f.tab->rows().size(), 300);
    f.admin.listUsers_.push(adminAccounts(100));
    f.tab->roleBox()->setCurrentIndex(0);
    // QComboBox sends activated() only when a user picks an entry, not for setCurrentIndex(), so
    // the test has to emit the signal itself to stand for the pick.
    emit f.tab->roleBox()->activated(0);
    f.settle();
    EXPECT_EQ(f.tab->rows().size(), 100);
    EXPECT_EQ(f.listCalls().last().value("offset").toInt(), 0);
    EXPECT_FALSE(f.listCalls().last().value("role").isValid());
    // Index 0 is the entry without a role filter. It is stored as an empty string, and the sort
    // order stays as it was.
    EXPECT_EQ(f.prefs.string("adminConsole.users.role"), "");
    EXPECT_EQ(f.prefs.string("adminConsole.users.sort"), "usage");
}

TEST(AdminUsersTabTest, NarrowWindowHidesDropDownsAndAvatars)
{
    // The two widths sit on either side of the limit: 600 is the first wide layout, 599 the last
    // narrow one.
    for (const int width : {599, 600}) {
        AdminUsersFixture f;
        AdminUserInfo blocked = adminAccount("zora@example.org", UserRole::lektorat);
        blocked.blocked = true;
        blocked.aiTokensUsed = 12000;
        // Zora comes before Anna on purpose of the checks below, which read card 0: cards keep the
        // order in which the service delivered the accounts.
        f.admin.listUsers_.push({blocked, adminAccount("anna@example.org")});
        f.open(width);
        const bool wide = width >= 600;
        EXPECT_EQ(f.tab->filterRow()->isVisible(), wide) << width;
        ASSERT_EQ(f.tab->cards().size(), 2);
        const auto* avatar = f.tab->cards()[0]->findChild<QLabel*>("adminUserAvatar");
        // In the narrow layout the avatar label is not there at all, so it is looked up and not
        // asked for its visibility. The subtitle exists in both layouts and then is the place that
        // still names the block.
        EXPECT_EQ(avatar != nullptr, wide) << width;
        if (avatar) {
            EXPECT_EQ(avatar->toolTip(), "Konto gesperrt");
        }
        const auto* subtitle = f.tab->cards()[0]->findChild<QLabel*>("adminUserSubtitle");
        ASSERT_NE(subtitle, nullptr);
        EXPECT_EQ(subtitle->text(), "Lektorat · 12k KI-Tokens · gesperrt");
    }
}

TEST(AdminUsersTabTest, CtrlFFocusesTheSearchAndCardsOpenTheirDialogs)
{
    AdminUsersFixture f;
    f.admin.listUsers_.push({adminAccount("anna@example.org")});
    f.open();
    QList<QString> opened;
    // Replaces the real dialogs with a log and answers at once. The bool of the future tells the
    // tab whether something was saved: the edit says true, the new user says false.
    struct Recorded : AdminUsersDialogs {
        QList<QString>& opened;
        explicit Recorded(QList<QString>& list) : AdminUsersDialogs(nullptr, nullptr), opened(list) {}
        QFuture<bool> editUser(QWidget*, const AdminUserInfo& u) override
        {
            opened.append("edit " + u.email);
            return QtFuture::makeReadyFuture(true);
        }
        void history(QWidget*, const AdminUserInfo& u) override { opened.append("history " + u.email); }
        QFuture<bool> newUser(QWidget*) override
        {
            opened.append("new");
            return QtFuture::makeReadyFuture(false);
        }
    };
    f.tab->setDialogs(std::make_unique<Recorded>(opened));
    f.tab->activateWindow();
    // Moves the focus to the tab first, so that a focused search field afterwards is the work of
    // the shortcut.
    f.tab->setFocus();
    QTest::keyClick(f.tab.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(f.tab->searchField()->hasFocus());

    // Both clicks come before any reload, because the reload after the edit gets an unscripted,
    // empty list and the card is gone.
    f.tab->cards()[0]->findChild<QToolButton*>("adminUserHistory")->click();
    QTest::mouseClick(f.tab->cards()[0], Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_TRUE(spinEventsUntil([&] { return opened.size() == 2; }));
    // Lets the reload caused by the edit finish, so the call count at the end is settled: one call
    // from opening, one from the saved edit, none from the new user.
    f.settle();
    f.tab->newUserButton()->click();
    EXPECT_EQ(opened, (QList<QString>{"history anna@example.org", "edit anna@example.org", "new"}));
    // Only the saved edit reloads.
    EXPECT_EQ(f.listCalls().size(), 2);
}

TEST(AdminUsersTabTest, ExportOf1001AccountsIsWrittenByteForByte)
{
    AdminUsersFixture f;
    // Opened before the pages are queued, otherwise the tab's own first load would use up the
    // first 500 accounts.
    f.open();
    QList<AdminUserInfo> all = adminAccounts(1001);
    all[0].email = "semi;colon@example.org";
    all[0].role = UserRole::lektorat;
    all[0].blocked = true;
    all[1].email = "=cmd@example.org";
    // Half past eleven at night in UTC must still be written as 05.03.2025; a shift to a zone
    // further east would turn it into the next day.
    all[1].createdAt = DateTime::utc(2025, 3, 5, 23, 30);
    all[1].lastSignInAt = DateTime::utc(2025, 12, 24, 8);
    for (int i = 2; i < all.size(); ++i)
        all[i].createdAt = DateTime::utc(2024, 1, 2, 3);
    all[1000].createdAt.reset();  // the last one has no dates at all
    // The export fetches pages of 500, so 1001 accounts arrive as 500, 500 and 1. The short third
    // page ends the loop, hence exactly three calls.
    f.admin.listUsers_.push(all.mid(0, 500));
    f.admin.listUsers_.push(all.mid(500, 500));
    f.admin.listUsers_.push(all.mid(1000));

    TestTempDir dir;
    const QString chosen = dir.filePath("Liste");
    int asked = 0;
    // Counts the questions, since the target may be asked for once per export and not once per
    // page.
    f.tab->setDialogs(std::make_unique<CsvInto>([&] {
        ++asked;
        return std::optional<QString>(chosen);
    }));
    // Drops the call made while opening, so the offsets below start with the export's first page.
    f.admin.calls.clear();
    f.tab->exportButton()->click();
    // Checked before the event loop runs again: the button must already be locked when the click
    // returns, so a second export cannot start beside the first.
    EXPECT_FALSE(f.tab->exportButton()->isEnabled());
    f.settle();
    EXPECT_TRUE(f.tab->exportButton()->isEnabled());
    EXPECT_EQ(asked, 1);

    const auto calls = f.listCalls();
    ASSERT_EQ(calls.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].value("offset").toInt(), i * 500);
        EXPECT_EQ(calls[i].value("limit").toInt(), 500);
    }

    // Lines end in a bare LF, the last one included, and missing dates leave empty cells while the
    // separators stay. The first row has neither date, the second has both.
    QByteArray expected = "email;rolle;gesperrt;registriert;zuletzt_aktiv\n"
                          "semi,colon@example.org;Lektorat;ja;;\n"
                          "'=cmd@example.org;Autor;nein;05.03.2025;24.12.2025\n";
    for (int i = 2; i < 1000; ++i)
        expected += QStringLiteral("u%1@example.org;Autor;nein;02.01.2024;\n").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
    expected += "u1000@example.org;Autor;nein;;\n";
    // The chosen name has no ending, so the file is found under the completed name, and the snack
    // names that path too.
    const QByteArray written = readFileBytes(chosen + ".csv");
    EXPECT_EQ(written, expected);
    EXPECT_FALSE(written.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(usersSnack(f.tab.get()), "1001 Konten gespeichert: " + chosen + ".csv");
}

TEST(AdminUsersTabTest, ExportFailuresEndTheExportWithAMessage)
{
    AdminUsersFixture f;
    f.open();
    int asked = 0;
    QString chosen;
    // An empty `chosen` plays the cancelled file dialog. The lambda reads the variable at each
    // call, so later steps only need to assign a new path.
    f.tab->setDialogs(std::make_unique<CsvInto>([&]() -> std::optional<QString> {
        ++asked;
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen;
    }));

    // A failed fetch shows no file dialog.
    f.admin.listUsers_.pushFailure("permission denied");
    f.tab->exportCsv();
    f.settle();
    // The accounts are fetched first and the target is asked for afterwards, so a failed fetch
    // never reaches the question.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(usersSnack(f.tab.get()), "Export fehlgeschlagen: permission denied");

    // Cancelled: no message, the export ends.
    SnackHost::of(f.tab.get())->hideCurrent();
    f.tab->exportCsv();
    f.settle();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(f.tab->isExporting());

    // A folder that does not exist: the write fails, the export ends, the user is told.
    TestTempDir dir;
    // The parent folders are missing and the export does not create them, which makes the write
    // fail on any platform.
    chosen = dir.filePath("fehlt/unterordner/liste.csv");
    f.tab->exportCsv();
    f.settle();
    EXPECT_FALSE(f.tab->isExporting());
    EXPECT_TRUE(f.tab->exportButton()->isEnabled());
    // Only the start of the text is compared, as the reason behind it comes from the failed write.
    // The next check makes sure it is not the message of the earlier fetch failure.
    EXPECT_TRUE(usersSnack(f.tab.get()).startsWith("Export fehlgeschlagen: ")) << usersSnack(f.tab.get()).toStdString();
    EXPECT_NE(usersSnack(f.tab.get()), "Export fehlgeschlagen: permission denied");
    EXPECT_FALSE(QFile::exists(chosen));

    // The stand-by answers nothing: a header-only file with 0 accounts.
    chosen = dir.filePath("LEER.CSV");
    f.tab->exportCsv();
    f.settle();
    EXPECT_EQ(readFileBytes(chosen), "email;rolle;gesperrt;registriert;zuletzt_aktiv\n");
    // An empty list is no failure: the header is written, the count reads 0, and the upper-case
    // ending is kept without a second one.
    EXPECT_EQ(usersSnack(f.tab.get()), "0 Konten gespeichert: " + chosen);
}

// --- dialogs ---

TEST(AdminNewUserDialogTest, CreateNeedsAnAtAndEightCharactersAndShowsReasons)
{
    FakeAdminService admin;
    AdminNewUserDialog dialog(&admin);
    dialog.show();
    EXPECT_EQ(dialog.passwordField()->text().size(), 8);
    EXPECT_EQ(dialog.roleBox()->currentText(), "Autor");
    struct Case {
        const char* email;
        const char* password;
        bool enabled;
    };
    // The button needs an @ in the address and at least 8 characters in the password. Blanks count
    // as characters, so "1234 678" passes, and a lone @ is enough for the address.
    for (const Case& c : std::vector<Case>{{"anna", "12345678", false},
                                           {"anna@x.de", "1234567", false},
                                           {"  anna@x.de ", "1234 678", true},
                                           {"@", "abcdefgh", true}}) {
        dialog.emailField()->setText(c.email);
        dialog.passwordField()->setText(c.password);
        EXPECT_EQ(dialog.createButton()->isEnabled(), c.enabled) << c.email << " / " << c.password;
    }

    const QString before = dialog.passwordField()->text();
    dialog.regenerateButton()->click();
    EXPECT_EQ(dialog.passwordField()->text().size(), 8);
    EXPECT_NE(dialog.passwordField()->text(), before);

    dialog.emailField()->setText("  demo@example.org ");
    dialog.passwordField()->setText(" pass word ");
    // Index 4 is the admin role, as the recorded call shows further down.
    dialog.roleBox()->setCurrentIndex(4);
    // The service answers with a reason code when it refuses and with none when it succeeds; the
    // second click below gets the unscripted answer and therefore succeeds.
    admin.createUser_.push(QStringLiteral("email_exists"));
    dialog.createButton()->click();
    EXPECT_FALSE(dialog.createButton()->isEnabled());
    ASSERT_TRUE(spinEventsUntil([&] { return !dialog.isBusy(); }));
    EXPECT_EQ(usersSnack(&dialog), "Diese E-Mail-Adresse hat bereits ein Konto.");
    EXPECT_TRUE(dialog.isVisible());
    // A refusal leaves the typed text as it was. Only the value sent is trimmed, and only for the
    // address: blanks at the ends of a password belong to it.
    EXPECT_EQ(dialog.emailField()->text(), "  demo@example.org ");
    const auto call = admin.callsOf("createUser").at(0).params;
    EXPECT_EQ(call.value("email").toString(), "demo@example.org");
    EXPECT_EQ(call.value("password").toString(), " pass word ");
    EXPECT_EQ(call.value("role").toString(), "admin");

    // A second try at once; none is success.
    dialog.createButton()->click();
    ASSERT_TRUE(spinEventsUntil([&] { return !dialog.isBusy(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(admin.callsOf("createUser").size(), 2);

    // "Kopieren" with an empty field still reports.
    AdminNewUserDialog second(&admin);
    second.show();
    second.passwordField()->clear();
    second.copyButton()->click();
    EXPECT_EQ(usersSnack(&second), "Passwort kopiert.");
}

TEST(AdminEditUserDialogTest, OnlyAChangeToAdminAsksAndAFaultCountsAsRefusal)
{
    struct Case {
        UserRole from;
        int chosenIndex;  // in the order autor, lektorat, kinomodus, nurLesen, admin
        bool answer;
        bool asks;
        bool sends;
    };
    // A declined question sends nothing and leaves the dialog unaccepted. An admin saved as admin,
    // or made an author, is sent without a question.
    const std::vector<Case> cases = {
        {UserRole::lektorat, 4, false, true, false},
        {UserRole::lektorat, 4, true, true, true},
        {UserRole::admin, 4, false, false, true},
        {UserRole::admin, 0, false, false, true},
    };
    for (const Case& c : cases) {
        FakeAdminService admin;
        AdminUserInfo user = adminAccount("lena@example.org", c.from);
        AdminEditUserDialog dialog(&admin, user);
        int asked = 0;
        QString askedLabel;
        struct Recorded : AdminQuestions {
            int& asked;
            QString& askedLabel;
            bool answer;
            Recorded(int& n, QString& label, bool yes) : asked(n), askedLabel(label), answer(yes) {}
            QFuture<bool> confirmRole(QWidget*, const QString& label) override
            {
                ++asked;
                askedLabel = label;
                return QtFuture::makeReadyFuture(answer);
            }
        };
        // The counters live in the loop body, so each case starts from zero and the answers of one
        // case cannot leak into the next.
        dialog.setQuestions(std::make_shared<Recorded>(asked, askedLabel, c.answer));
        dialog.show();
        dialog.roleBox()->setCurrentIndex(c.chosenIndex);
        dialog.saveButton()->click();
        ASSERT_TRUE(spinEventsUntil([&] { return !dialog.isBusy(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, c.asks ? 1 : 0) << int(c.from) << "->" << c.chosenIndex;
        if (c.asks) {
            EXPECT_EQ(askedLabel, "Admin");
        }
        EXPECT_EQ(admin.callsOf("updateUser").size(), c.sends ? 1 : 0) << int(c.from) << "->" << c.chosenIndex;
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.sends);
    }

    // Exception and refusal: the message, the dialog stays with the working copy.
    for (const bool fault : {true, false}) {
        FakeAdminService admin;
        if (fault)
            admin.updateUser_.pushFailure("netz weg");
        else
            admin.updateUser_.push(false);
        AdminEditUserDialog dialog(&admin, adminAccount("lena@example.org"));
        dialog.show();
        EXPECT_EQ(dialog.avatar()->text(), "L");
        dialog.blockedBox()->setChecked(true);
        EXPECT_TRUE(dialog.avatar()->property("blocked").toBool());  // at once, before saving
        dialog.testerBox()->setChecked(true);
        dialog.saveButton()->click();
        ASSERT_TRUE(spinEventsUntil([&] { return !dialog.isBusy(); }));
        EXPECT_EQ(usersSnack(&dialog), "Speichern fehlgeschlagen.");
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.blockedBox()->isChecked());
        const auto params = admin.callsOf("updateUser").at(0).params;
        EXPECT_EQ(params.value("blocked").toBool(), true);
        EXPECT_EQ(params.value("tester").toBool(), true);
        // The role was not touched, yet it is sent along: the update carries the working copy and
        // not just the changed fields.
        EXPECT_EQ(params.value("role").toString(), "autor");
        EXPECT_TRUE(dialog.saveButton()->isEnabled());
    }
}

TEST(AdminEditUserDialogTest, DateLineShowsPresentDatesOnly)
{
    const AppLocalizations& t = uiTexts(nullptr);
    AdminUserInfo u = adminAccount("a@b.de");
    // Without dates the line is empty; with one date the separator is left out as well.
    EXPECT_EQ(admin_users::dateLine(u, t), "");
    u.lastSignInAt = DateTime::utc(2025, 6, 7, 10);
    EXPECT_EQ(admin_users::dateLine(u, t), "Zuletzt aktiv: 07.06.2025");
    u.createdAt = DateTime::utc(2025, 3, 5, 10);
    EXPECT_EQ(admin_users::dateLine(u, t), "Registriert: 05.03.2025  ·  Zuletzt aktiv: 07.06.2025");
}

TEST(AdminUserHistoryDialogTest, SumsBarsErrorsAndTheStoredTab)
{
    const auto day = [](int d, qint64 n) { return ImageUsageDay{DateTime::utc(2025, 3, d), n}; };
    {
        FakeAdminService admin;
        ManualTimerSource timers;
        LayoutPrefs prefs(timers);
        // The stored value 2 opens the tab with index 1, so stored value and index are not the
        // same number.
        prefs.setFraction("adminConsole.tab.history", 2);
        admin.listImageUsage_.push({day(1, 2), day(2, 5), day(3, 0)});
        AdminUserHistoryDialog dialog(&admin, &prefs, adminAccount("anna@example.org"));
        dialog.show();
        ASSERT_TRUE(spinEventsUntil([&] { return dialog.hasLoaded(); }));
        EXPECT_EQ(dialog.windowTitle(), "Historie · anna@example.org");
        EXPECT_EQ(dialog.tabs()->currentIndex(), 1);
        EXPECT_EQ(dialog.tabs()->tabText(0), "Bildverbrauch");
        QWidget* images = dialog.page(0);
        ASSERT_NE(images, nullptr);
        EXPECT_EQ(images->findChild<QLabel*>("adminHistorySum")->text(), "Summe (letzte 60 Tage): 7 Bilder");
        QList<int> bars;
        for (auto* bar : images->findChildren<QProgressBar*>("adminHistoryBar"))
            bars.append(bar->value());
        // The bars run from 0 to 1000, so the fractions 0.4, 1.0 and 0.0 show as 400, 1000 and 0,
        // in the order of the days.
        EXPECT_EQ(bars, (QList<int>{400, 1000, 0}));
        // No answer was queued for the exports, so the second page shows its text for an empty
        // period.
        EXPECT_EQ(dialog.page(1)->findChild<QLabel*>("adminHistoryEmpty")->text(),
                  "Kein protokollierter Verbrauch in den letzten 60 Tagen.");
        EXPECT_EQ(admin.callsOf("listImageUsage").size(), 1);
        EXPECT_EQ(admin.callsOf("listExportUsage").size(), 1);
    }
    {
        FakeAdminService admin;
        admin.listImageUsage_.push({day(1, 2)});
        // One failed request is enough to fail the whole dialog: the images arrived, but no page
        // is built and the error label stands alone.
        admin.listExportUsage_.pushFailure("permission denied");
        AdminUserHistoryDialog dialog(&admin, nullptr, adminAccount("anna@example.org"));
        dialog.show();
        // Waits for the label and not for hasLoaded(), which stays false after a failure.
        ASSERT_TRUE(spinEventsUntil([&] { return dialog.errorLabel() != nullptr; }));
        EXPECT_EQ(dialog.errorLabel()->text(), "Fehler: permission denied");
        EXPECT_FALSE(dialog.hasLoaded());
        EXPECT_EQ(dialog.page(0), nullptr);
    }
}

/// The app's light theme for one picture, the test look restored afterwards.
struct AdminShotTheme {
    // These initializers run before the constructor body, so they hold the look from before the
    // theme is applied.
    QPalette palette = QApplication::palette();
    QFont font = QApplication::font();
    AdminShotTheme() { applyAppTheme(*qApp, AppTheme::light(0xFF6750A4, std::nullopt)); }
    ~AdminShotTheme()
    {
        // The theme is cleared first and the saved palette and font are set last, so whatever the
        // clearing leaves behind is overwritten.
        clearAppTheme(*qApp);
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    }
};

TEST(AdminUsersShots, UsersTab)
{
    uicheck::ThemeScope look;
    // Declared before the fixture and the dialogs, so the widgets are destroyed first and the old
    // look returns only after them.
    AdminShotTheme theme;
    AdminUsersFixture f;
    QList<AdminUserInfo> rows;
    AdminUserInfo a = adminAccount("anna.schmidt@example.org", UserRole::lektorat);
    a.aiTokensUsed = 12000;
    a.blocked = true;
    rows.append(a);
    AdminUserInfo b = adminAccount("bert@example.org", UserRole::admin);
    b.aiTokensUsed = 999;
    rows.append(b);
    // An account without an address, to have the blank title and the fallback letter in the
    // picture.
    rows.append(adminAccount("", UserRole::nurLesen));
    // Three special rows and 97 plain ones, u0003 to u0099, fill a page of 100, so the button for
    // loading more is part of the list as well.
    rows += adminAccounts(97, 3);
    f.admin.listUsers_.push(rows);
    f.open(900);
    saveWidgetShot(*f.tab, "admin_users_tab");
    uicheck::expectUiClean(*f.tab, "admin_users_tab");
    // 560 lies below the limit of 600, so the same tab changes to its narrow layout; the events
    // must be processed before the second picture.
    f.tab->resize(560, 600);
    QCoreApplication::processEvents();
    saveWidgetShot(*f.tab, "admin_users_tab_narrow");
    uicheck::expectUiClean(*f.tab, "admin_users_tab_narrow");

    AdminEditUserDialog edit(&f.admin, a);
    saveWidgetShot(edit, "admin_edit_user");
    uicheck::expectUiClean(edit, "admin_edit_user");
    AdminNewUserDialog create(&f.admin);
    saveWidgetShot(create, "admin_new_user");
    uicheck::expectUiClean(create, "admin_new_user");
}

} // namespace
