// The users and key tabs against the loopback backend through the real
// AdminService: the backend alone decides who may administer; a refused
// session sees its errors and changes nothing.
#include "screens/admin_console/admin_keys_tab.h"
#include "screens/admin_console/admin_user_dialogs.h"
#include "screens/admin_console/admin_users_tab.h"
#include "admin_users_fakes.h"

#include "services/cloud/supabase_admin_service.h"
#include "services/settings/layout_prefs.h"
#include "support/loopback_backend.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/test_gate.h"
#include "widgets/snack_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Returns an empty string while no snack is showing, which lets the waits below treat an empty
// result as "no message yet".
QString loopbackSnack(QWidget* w)
{
    SnackBarView* snack = SnackHost::of(w)->current();
    return snack ? snack->message() : QString();
}

/// The administration procedures of the backend with their own role check:
/// reads refuse a non-admin with 42501, writes answer {"ok": false}.
struct AdminLoopbackBackend {
    LoopbackBackend backend;
    ManualTimerSource timers;
    QString adminId;
    QString authorId;
    // The tables behind the procedures. The handlers read and change them through the captured
    // this, so the fixture has to stay at the address where it was constructed.
    Json users = Json::array();
    Json keys = Json::array();

    AdminLoopbackBackend()
    {
        adminId = backend.addUser("chefin@example.org", "geheim-1");
        authorId = backend.addUser("autor@example.org", "geheim-2");
        // This row has neither a blocked flag nor a registration date; the CSV export later shows
        // it as "nein" with empty date columns.
        users.push_back({{"user_id", adminId.toStdString()}, {"email", "chefin@example.org"}, {"role", "admin"}});
        users.push_back({{"user_id", authorId.toStdString()},
                         {"email", "autor@example.org"},
                         {"role", "autor"},
                         {"blocked", false},
                         {"created_at", "2025-03-05T10:00:00Z"}});
        const auto refuse = [] {
            return LoopbackReply::json(Json{{"code", "42501"}, {"message", "Nur für Administratoren"}}, 403);
        };
        const auto notOk = [] { return LoopbackReply::json(Json{{"ok", false}}); };
        const auto ok = [] { return LoopbackReply::json(Json{{"ok", true}}); };
        // The handler compares the user id that the backend passes in with adminId, so the
        // decision depends on the session and not on the request body.
        backend.setRpc("admin_list_users", [this, refuse](const QString& uid, const Json&) {
            return uid == adminId ? LoopbackReply::json(users) : refuse();
        });
        backend.setRpc("admin_list_openai_keys", [this, refuse](const QString& uid, const Json&) {
            return uid == adminId ? LoopbackReply::json(keys) : refuse();
        });
        for (const char* name : {"admin_list_image_usage", "admin_list_export_usage"})
            backend.setRpc(name, [this, refuse](const QString& uid, const Json&) {
                return uid == adminId ? LoopbackReply::json(Json::array()) : refuse();
            });
        // Role, blocked and tester are overwritten together, so a request has to carry the three
        // of them even if one changed. An unknown user id changes nothing and still answers ok.
        backend.setRpc("admin_update_user", [this, ok, notOk](const QString& uid, const Json& p) {
            if (uid != adminId)
                return notOk();
            for (Json& u : users)
                if (u["user_id"] == p["p_user_id"]) {
                    u["role"] = p["p_role"];
                    u["blocked"] = p["p_blocked"];
                    u["tester"] = p["p_tester"];
                }
            return ok();
        });
        backend.setRpc("admin_add_openai_key", [this, ok, notOk](const QString& uid, const Json& p) {
            if (uid != adminId)
                return notOk();
            const std::string key = p.value("p_key", std::string());
            // Clearing the flag on the existing keys before the new one is appended keeps at most
            // one key active.
            if (p.value("p_activate", false))
                for (Json& k : keys)
                    k["active"] = false;
            // The id comes from the current count, giving k1, then k2, and stays unique because no
            // handler removes a key. The tail is the last four characters, "Ab12" for
            // "sk-erster-Ab12", so a key needs at least four.
            keys.push_back({{"id", "k" + std::to_string(keys.size() + 1)},
                            {"label", p.value("p_label", std::string())},
                            {"active", p.value("p_activate", false)},
                            {"key_tail", key.substr(key.size() - 4)}});
            return ok();
        });
        // One pass sets the chosen key and clears the others; an unknown id would leave no key
        // active.
        backend.setRpc("admin_activate_openai_key", [this, ok, notOk](const QString& uid, const Json& p) {
            if (uid != adminId)
                return notOk();
            for (Json& k : keys)
                k["active"] = k["id"] == p["p_id"];
            return ok();
        });
        // Refuses whoever asks, the administrator included.
        backend.setRpc("admin_delete_openai_key", [this, notOk](const QString&, const Json&) { return notOk(); });
        // Also independent of the caller. The new-user dialog turns the reason "forbidden" into
        // its own message.
        backend.setFunction("admin-create-user", [](const QString&, const Json&, const RecordedHttpRequest&) {
            return LoopbackReply::json(Json{{"reason", "forbidden"}}, 403);
        });
    }
};

// A signed-in client with the service and preferences on top of it. The service is built over the
// client and env holds plain pointers to service and prefs, so the members are declared in that
// order and the session must outlive the tabs and dialogs using it.
struct AdminLoopbackSession {
    std::shared_ptr<HttpBackendClient> client;
    std::unique_ptr<SupabaseAdminService> admin;
    LayoutPrefs prefs;
    AdminConsoleEnv env;

    AdminLoopbackSession(AdminLoopbackBackend& b, const QString& userId) : prefs(b.timers)
    {
        client = b.backend.signedInClient(userId, b.timers);
        admin = std::make_unique<SupabaseAdminService>(*client);
        env.admin = admin.get();
        env.prefs = &prefs;
    }
};

TEST(AdminConsoleLoopbackTest, NonAdminSessionGetsNothingDone)
{
    AdminLoopbackBackend b;
    // With a stored key present, the comparison at the end can detect a changed flag as well as an
    // added entry.
    b.keys.push_back({{"id", "k1"}, {"label", "Haupt"}, {"active", true}, {"key_tail", "Ab12"}});
    const Json usersBefore = b.users;
    const Json keysBefore = b.keys;
    AdminLoopbackSession s(b, b.authorId);

    AdminUsersTab users(s.env);
    users.resize(900, 600);
    users.show();
    ASSERT_TRUE(spinEventsUntil([&] { return !users.isLoading(); }));
    ASSERT_NE(users.messageLabel(), nullptr);
    EXPECT_TRUE(users.messageLabel()->text().startsWith("Fehler: ")) << users.messageLabel()->text().toStdString();
    EXPECT_TRUE(users.messageLabel()->text().contains("Nur für Administratoren"));
    EXPECT_TRUE(users.rows().isEmpty());

    // The export is refused before any file dialog.
    int asked = 0;
    // An empty optional stands for a cancelled file dialog; the counter shows whether the export
    // got as far as asking.
    users.setDialogs(std::make_unique<CsvInto>([&] {
        ++asked;
        return std::optional<QString>();
    }));
    users.exportCsv();
    ASSERT_TRUE(spinEventsUntil([&] { return !users.isExporting(); }));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(loopbackSnack(&users).startsWith("Export fehlgeschlagen: ")) << loopbackSnack(&users).toStdString();

    // Blocking an account answers false.
    AdminUserInfo author = AdminUserInfo::fromJson(b.users[1]);
    AdminEditUserDialog edit(s.admin.get(), author);
    edit.show();
    edit.blockedBox()->setChecked(true);
    edit.save();
    ASSERT_TRUE(spinEventsUntil([&] { return !edit.isBusy(); }));
    EXPECT_EQ(loopbackSnack(&edit), "Speichern fehlgeschlagen.");
    EXPECT_NE(edit.result(), QDialog::Accepted);

    AdminNewUserDialog create(s.admin.get());
    create.show();
    create.emailField()->setText("neu@example.org");
    create.save();
    // Waits for the message as well as the idle state, since the message is what gets compared
    // next.
    ASSERT_TRUE(spinEventsUntil([&] { return !create.isBusy() && !loopbackSnack(&create).isEmpty(); }));
    EXPECT_EQ(loopbackSnack(&create), "Keine Berechtigung zum Anlegen von Konten.");

    AdminUserHistoryDialog history(s.admin.get(), &s.prefs, author);
    ASSERT_TRUE(spinEventsUntil([&] { return history.errorLabel() != nullptr; }));
    EXPECT_TRUE(history.errorLabel()->text().startsWith("Fehler: "));

    OpenAiKeysTab keys(s.env);
    keys.show();
    ASSERT_TRUE(spinEventsUntil([&] { return !keys.isLoading(); }));
    ASSERT_TRUE(keys.errorText().has_value());
    EXPECT_TRUE(keys.errorText()->contains("Nur für Administratoren"));
    keys.labelField()->setText("Fremd");
    keys.keyField()->setText("sk-fremd-Zz99");
    keys.add();
    ASSERT_TRUE(spinEventsUntil([&] { return !keys.isAdding() && !loopbackSnack(&keys).isEmpty(); }));
    EXPECT_EQ(loopbackSnack(&keys), "Konnte den Schlüssel nicht speichern");
    // The typed key stays in the field after a refusal, so it does not have to be entered again.
    EXPECT_EQ(keys.keyField()->text(), "sk-fremd-Zz99");
    int settled = 0;
    // A refused activation shows nothing to wait for, so the test waits for this signal.
    // Connecting after the add has finished keeps the count to the activation.
    QObject::connect(&keys, &OpenAiKeysTab::settled, [&] { ++settled; });
    keys.activate(OpenAiKeyInfo{"k1", "Haupt", false, "Ab12"});
    ASSERT_TRUE(spinEventsUntil([&] { return settled == 1; }));
    // The refused activation answers false: no message, no reload.
    EXPECT_EQ(loopbackSnack(&keys), "Konnte den Schlüssel nicht speichern");
    // The single request is the first load; neither the refused add nor the refused activation
    // fetched the list again.
    EXPECT_EQ(b.backend.countRequests("POST", "/rest/v1/rpc/admin_list_openai_keys"), 1);

    EXPECT_EQ(b.users, usersBefore);
    EXPECT_EQ(b.keys, keysBefore);
}

TEST(AdminConsoleLoopbackTest, AdminSessionBlocksAnAccountAndDepositsAKey)
{
    AdminLoopbackBackend b;
    AdminLoopbackSession s(b, b.adminId);

    AdminUsersTab users(s.env);
    users.resize(900, 600);
    users.show();
    ASSERT_TRUE(spinEventsUntil([&] { return !users.isLoading(); }));
    ASSERT_EQ(users.rows().size(), 2);
    // Row 1 is the author, because the fixture inserts the administrator first and the list keeps
    // that order.
    AdminEditUserDialog edit(s.admin.get(), users.rows()[1]);
    edit.show();
    edit.blockedBox()->setChecked(true);
    edit.save();
    ASSERT_TRUE(spinEventsUntil([&] { return !edit.isBusy(); }));
    EXPECT_EQ(edit.result(), QDialog::Accepted);
    EXPECT_EQ(b.users[1]["blocked"], true);

    TestTempDir dir;
    // The chosen path has no extension; the export adds .csv, as the file read below shows.
    users.setDialogs(std::make_unique<CsvInto>([&] { return std::optional<QString>(dir.filePath("konten")); }));
    users.exportCsv();
    ASSERT_TRUE(spinEventsUntil([&] { return !users.isExporting(); }));
    // The author reads "ja" although the tab had loaded its rows before the account was blocked,
    // so the export works from a fresh list and not from those rows.
    EXPECT_EQ(readFileBytes(dir.filePath("konten.csv")), "email;rolle;gesperrt;registriert;zuletzt_aktiv\n"
                                                         "chefin@example.org;Admin;nein;;\n"
                                                         "autor@example.org;Autor;ja;05.03.2025;\n");

    OpenAiKeysTab keys(s.env);
    keys.show();
    ASSERT_TRUE(spinEventsUntil([&] { return !keys.isLoading(); }));
    for (const char* secret : {"sk-erster-Ab12", "sk-zweiter-Cd34"}) {
        keys.keyField()->setText(secret);
        keys.add();
        // Waits for the reload too, so that the second key is added to a list already holding the
        // first.
        ASSERT_TRUE(spinEventsUntil([&] { return !keys.isAdding() && !keys.isLoading(); }));
    }
    ASSERT_EQ(keys.keys().size(), 2);
    EXPECT_TRUE(keys.keys()[0].active);   // the first key became the active one
    EXPECT_FALSE(keys.keys()[1].active);  // the switch was off for the second
    keys.activate(keys.keys()[1]);
    // The check for an empty list protects the index, as this condition is evaluated repeatedly
    // while the list may be reloading.
    ASSERT_TRUE(spinEventsUntil([&] { return !keys.keys().isEmpty() && keys.keys()[1].active; }));
    EXPECT_EQ(loopbackSnack(&keys), "Aktiver Schlüssel gewechselt");
}

} // namespace
