/*
 * Drives the admin service against a backend scripted by the test and compares each parsed answer
 * with the reply that was planted. The scripted backend takes its answers from the procedures and
 * functions maps and records the calls, so a test sets a reply, runs a method, then reads result()
 * and the body of the last call. Malformed replies get as much attention as good ones, because the
 * methods differ in what they do with them: some fall back to a default, some answer a reason
 * code, some fail the future. The credentials test uses the loopback backend with a signed-in
 * client instead, so it has to run the event loop until its futures finish.
 */
#include "services/cloud/supabase_admin_service.h"

#include "scripted_backend.h"
#include "support/loopback_backend.h"
#include "support/manual_timers.h"
#include "support/test_gate.h"

#include <map>
#include <gtest/gtest.h>

namespace {

// One service goes through all these shapes. Reassigning an entry of procedures is enough to
// change what the next call gets, so each assignment must come before the call it belongs to.
TEST(SupabaseAdminServiceTest, ReplyShapesGiveTheDocumentedAnswers)
{
    ScriptedBackend backend;
    SupabaseAdminService admin(backend);

    // Only the bare value true resolves an issue.
    backend.procedures["admin_resolve_audit"] = Json{{"ok", true}};
    EXPECT_FALSE(admin.resolveAudit("a-1").result());
    backend.procedures["admin_resolve_audit"] = Json(true);
    EXPECT_TRUE(admin.resolveAudit("a-1").result());
    // The extra parentheses around the Json are needed: without them the preprocessor would split
    // the braced list at its commas into several macro arguments.
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_id", "a-1"}, {"p_resolved", true}}));

    // An ok flag is true only for {"ok": true}.
    for (const auto& [reply, expected] : std::vector<std::pair<Json, bool>>{
             {Json{{"ok", true}}, true}, {Json(true), false}, {Json{{"ok", "true"}}, false}, {Json(nullptr), false}}) {
        // A bare true is refused here although resolveAudit accepts exactly that, so the two reply
        // rules must not be merged. The text "true" does not count as a flag either.
        backend.procedures["admin_update_user"] = reply;
        EXPECT_EQ(admin.updateUser("u-2", "lektorat", true, false).result(), expected) << reply.dump();
    }
    EXPECT_EQ(backend.calls.last().body,
              (Json{{"p_user_id", "u-2"}, {"p_role", "lektorat"}, {"p_blocked", true}, {"p_tester", false}}));

    // Only a JSON boolean counts as active. The text "true" for lulu gives false, but the key
    // stays in the map, so the result still has three entries.
    backend.procedures["pod_active_services"] = Json{{"lulu", "true"}, {"peecho", true}, {"expresta", false}};
    const QMap<QString, bool> active = admin.podActiveServices().result();
    EXPECT_EQ(active, (QMap<QString, bool>{{"lulu", false}, {"peecho", true}, {"expresta", false}}));

    // An array is not unwrapped, even when its single element is a good stats object. The answer
    // is the default AdminStats and not 5 users.
    backend.procedures["admin_stats"] = Json::array({Json{{"users_total", 5}}});
    EXPECT_EQ(admin.stats().result(), AdminStats{});
    backend.procedures["admin_stats"] = Json{{"users_total", 5}, {"issues_open", 2}};
    EXPECT_EQ(admin.stats().result().usersTotal, 5);

    // A plain text reply gives an empty report instead of a failure. The same call shows that the
    // two thresholds it leaves out are still sent, as explicit nulls.
    backend.procedures["admin_ai_usage_report"] = Json("kaputt");
    EXPECT_EQ(admin.aiUsageReport(30).result(), AiUsageReport{});
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_days", 30}, {"p_image_threshold", nullptr}, {"p_token_threshold", nullptr}}));

    // The status is handed on as raw Json, so a reply of the wrong shape is replaced by an empty
    // object and callers can still look up keys in it.
    backend.procedures["admin_lulu_status"] = Json::array();
    EXPECT_EQ(admin.luluStatus().result(), Json::object());
    // The 7 between the two rows is skipped, which leaves 2 orders out of 3 elements.
    backend.procedures["admin_list_pod_orders"] = Json::array({Json{{"id", "o1"}}, 7, Json{{"id", "o2"}}});
    EXPECT_EQ(admin.listPodOrders().result().size(), 2);
    // Rows wrapped in an object are not looked for: anything but a top-level array reads as no
    // orders here.
    backend.procedures["admin_list_pod_orders"] = Json{{"rows", Json::array()}};
    EXPECT_TRUE(admin.listPodOrders().result().isEmpty());
}

// Two kinds of bad entry are treated differently: an element that is no object is dropped, while
// an object without an id makes the whole list fail.
TEST(SupabaseAdminServiceTest, KeyListSkipsNonObjectsAndFailsForARowWithoutId)
{
    ScriptedBackend backend;
    SupabaseAdminService admin(backend);
    backend.procedures["admin_list_openai_keys"] =
        Json::array({Json{{"id", "k1"}}, "x", Json{{"id", "k2"}, {"label", "Haupt"}, {"active", true}, {"key_tail", "…9f"}}});
    const QList<OpenAiKeyInfo> keys = admin.listOpenAiKeys().result();
    ASSERT_EQ(keys.size(), 2);
    // The first row has nothing but its id, so label and tail become empty texts and active
    // becomes false.
    EXPECT_EQ(keys[0], (OpenAiKeyInfo{"k1", "", false, ""}));
    EXPECT_EQ(keys[1], (OpenAiKeyInfo{"k2", "Haupt", true, "…9f"}));

    // failureOf gives "(kein Fehler)" for a call that succeeded, so any other text proves that the
    // future failed, without fixing the wording.
    backend.procedures["admin_list_openai_keys"] = Json::array({Json{{"label", "ohne id"}}});
    EXPECT_NE(failureOf(admin.listOpenAiKeys()), "(kein Fehler)");
}

// createUser reports failures as a value: no text means the user was created, otherwise the text
// is a reason code. A failure that came out as an exception would be rethrown by result() and
// break the test.
TEST(SupabaseAdminServiceTest, CreateUserAnswersAReasonCodeForEveryFailure)
{
    struct Case {
        const char* name;
        std::optional<ScriptedBackend::FunctionAnswer> answer; // none: the function is not deployed
        std::optional<QString> expected;
    };
    // A reason is passed on from a 409 body as well as from a refused reply with {"ok": false}.
    // Where no reason can be read, as with plain text, a list, status 0 or a foreign exception,
    // the code is create_failed.
    const std::vector<Case> cases = {
        {"created", ScriptedBackend::reply(Json{{"ok", true}}), std::nullopt},
        {"not deployed", std::nullopt, QStringLiteral("not_deployed")},
        {"409 with reason", ScriptedBackend::functionError(409, Json{{"reason", "email_exists"}}), "email_exists"},
        {"400 with plain text", ScriptedBackend::functionError(400, "Bad"), "create_failed"},
        {"transport failure", ScriptedBackend::functionError(0, nullptr, "Connection refused"), "create_failed"},
        {"refused with reason", ScriptedBackend::reply(Json{{"ok", false}, {"reason", "weak_password"}}), "weak_password"},
        {"refused without reason", ScriptedBackend::reply(Json{{"ok", false}}), "create_failed"},
        {"list reply", ScriptedBackend::reply(Json::array()), "create_failed"},
        {"other failure", ScriptedBackend::FunctionAnswer(std::make_exception_ptr(std::runtime_error("x"))),
         "create_failed"},
    };
    for (const Case& c : cases) {
        // A fresh backend for each case keeps the function answer of the previous one from
        // standing in for "not deployed".
        ScriptedBackend backend;
        // Leaving the map entry out is what makes the function count as not deployed.
        if (c.answer)
            backend.functions["admin-create-user"] = *c.answer;
        SupabaseAdminService admin(backend);
        // The address has blanks at both ends and must arrive without them.
        EXPECT_EQ(admin.createUser("  neu@example.org ", "geheim123", "autor").result(), c.expected) << c.name;
        // The body is checked for the failing cases too, so the request has to be recorded even
        // when the function is missing or throws.
        EXPECT_EQ(backend.calls.last().body,
                  (Json{{"email", "neu@example.org"}, {"password", "geheim123"}, {"role", "autor"}}))
            << c.name;
    }
}

// Both function-backed features are read here: the PayPal check reports its outcome through the
// future's failure text, the mail log through parsed values with defaults.
TEST(SupabaseAdminServiceTest, PaypalTestAndMailLogReadTheFunctionAnswer)
{
    struct Case {
        const char* name;
        ScriptedBackend::FunctionAnswer answer;
        QString expected;
    };
    // The text is chosen in steps: the error field if the object has one, else the whole object as
    // compact JSON, else a fixed text. So a 500 with {"code":1} shows {"code":1}, while a 502 with
    // plain text shows only "HTTP 502".
    const std::vector<Case> cases = {
        {"works", ScriptedBackend::reply(Json{{"ok", true}}), "(kein Fehler)"},
        {"refused with error", ScriptedBackend::reply(Json{{"ok", false}, {"error", "invalid_client"}}), "invalid_client"},
        {"refused without error", ScriptedBackend::reply(Json{{"ok", false}}), "{\"ok\":false}"},
        {"no object", ScriptedBackend::reply(Json::array()), "Unbekannte Antwort"},
        {"502 plain text", ScriptedBackend::functionError(502, "Bad Gateway"), "HTTP 502"},
        {"500 object with error", ScriptedBackend::functionError(500, Json{{"error", "PAYPAL_SECRET fehlt"}}),
         "PAYPAL_SECRET fehlt"},
        {"500 object without error", ScriptedBackend::functionError(500, Json{{"code", 1}}), "{\"code\":1}"},
    };
    for (const Case& c : cases) {
        ScriptedBackend backend;
        backend.functions["paypal"] = c.answer;
        SupabaseAdminService admin(backend);
        EXPECT_EQ(failureOf(admin.testPaypal()), c.expected) << c.name;
        EXPECT_EQ(backend.calls.last().body, (Json{{"action", "validate"}})) << c.name;
    }

    ScriptedBackend backend;
    SupabaseAdminService admin(backend);
    // With neither mails nor truncated in the reply, the list is empty and the flag is false.
    backend.functions["mail-log"] = ScriptedBackend::reply(Json{{"ok", true}});
    const SentMailList none = admin.listSentMails().result();
    EXPECT_TRUE(none.first.isEmpty());
    EXPECT_FALSE(none.second);
    // listSentMails takes no limit here, yet the request carries a maximum of 1000.
    EXPECT_EQ(backend.calls.last().body, (Json{{"action", "list"}, {"max", 1000}}));
    backend.functions["mail-log"] = ScriptedBackend::reply(
        Json{{"ok", true}, {"truncated", true}, {"mails", Json::array({Json{{"id", "m1"}, {"subject", "Code"}}, 3})}});
    // The stray 3 in the array is skipped, so one mail is left. The second half of the pair is the
    // reply's truncated flag.
    const SentMailList some = admin.listSentMails().result();
    ASSERT_EQ(some.first.size(), 1);
    EXPECT_EQ(some.first[0].subject, "Code");
    EXPECT_TRUE(some.second);
    // The reply is accepted, but its mail is a text. The detail then becomes an empty object
    // instead of that text.
    backend.functions["mail-log"] = ScriptedBackend::reply(Json{{"ok", true}, {"mail", "kein Objekt"}});
    EXPECT_EQ(admin.sentMailDetail("m1").result(), Json::object());
    EXPECT_EQ(backend.calls.last().body, (Json{{"action", "detail"}, {"id", "m1"}}));
}

// Neither a missing procedure nor a reply of the wrong shape may surface as an exception, since
// result() would rethrow it. Both must give the same value as a default AiPricing.
TEST(SupabaseAdminServiceTest, PricingFallsBackToTheDefaultOnEveryFailure)
{
    ScriptedBackend backend;
    SupabaseAdminService admin(backend);
    EXPECT_EQ(admin.getAiPricing().result(), AiPricing{}); // procedure missing
    backend.procedures["get_ai_pricing"] = Json::array();
    EXPECT_EQ(admin.getAiPricing().result(), AiPricing{});
    backend.procedures["get_ai_pricing"] = Json{{"margin_factor", 1.5}, {"currency", "CHF"}, {"usd_rate", 0.9}};
    const AiPricing pricing = admin.getAiPricing().result();
    EXPECT_DOUBLE_EQ(pricing.marginFactor, 1.5);
    EXPECT_EQ(pricing.currency, "CHF");
}

// The backend puts the received parameters into its error message, so each secret really does
// travel back in the refusal. The service has to remove it before the text reaches the future's
// exception.
TEST(SupabaseAdminServiceTest, CredentialsNeverReachAnErrorText)
{
    // A backend whose refusal echoes what it was sent.
    LoopbackBackend backend;
    const QString uid = backend.addUser("admin@example.org", "geheim1");
    ManualTimerSource timers;
    auto client = backend.signedInClient(uid, timers);
    // The calls run side by side, so each procedure keeps its own last request.
    std::map<QString, Json> paramsOf;
    for (const char* name : {"admin_set_lulu_credentials", "admin_set_paypal_config", "admin_add_openai_key",
                             "admin_set_peecho_credentials", "admin_set_expresta_credentials"})
        backend.setRpc(name, [&paramsOf, rpc = QString(name)](const QString&, const Json& params) {
            paramsOf[rpc] = params;
            // Dumping the parameters places the secret inside the message, after the part
            // "rejected: " that the test expects to survive.
            return LoopbackReply::json(Json{{"code", "P0001"}, {"message", "rejected: " + params.dump()}}, 400);
        });
    SupabaseAdminService admin(*client);

    const QString luluSecret = "lulu-secret-4711";
    const QString paypalSecret = "pp-live-secret-0815";
    const QString openAiKey = "sk-proj-abcdef123456";
    struct Case {
        const char* name;
        QFuture<bool> call;
        QString secret;
    };
    // The five calls are all started before the first one is awaited, so their answers may arrive
    // in any order.
    std::vector<Case> cases;
    cases.push_back({"lulu", admin.setLuluConfig(true, false, QStringLiteral("lulu-key-1"), luluSecret, 12.5, std::nullopt),
                     luluSecret});
    cases.push_back({"paypal", admin.setPaypalConfig(false, "sb-id", "sb-secret-1", "live-id", paypalSecret), paypalSecret});
    cases.push_back({"openai", admin.addOpenAiKey("Haupt", openAiKey, true), openAiKey});
    cases.push_back({"peecho", admin.setPeechoConfig("peecho-key-9", "peecho-secret-9", true), "peecho-secret-9"});
    cases.push_back({"expresta", admin.setExprestaConfig("druck@example.org", "expresta-pass-9", true), "expresta-pass-9"});
    for (Case& c : cases) {
        // The loopback answer arrives through the event loop, so the loop has to run before the
        // future can be read.
        ASSERT_TRUE(spinEventsUntil([&] { return c.call.isFinished(); })) << c.name;
        const QString text = failureOf(c.call);
        // Checking the start of the text first proves that the echoed refusal arrived. Without it,
        // an empty or unrelated error would satisfy the search for the secret as well.
        EXPECT_TRUE(text.startsWith("P0001: rejected")) << c.name << " " << text.toStdString();
        EXPECT_FALSE(text.contains(c.secret)) << c.name << " " << text.toStdString();
    }
    // The request itself carried the documented keys.
    EXPECT_EQ(paramsOf["admin_set_expresta_credentials"],
              (Json{{"p_email", "druck@example.org"}, {"p_password", "expresta-pass-9"}, {"p_sandbox", true}}));
}

TEST(SupabaseAdminServiceTest, LuluConfigSendsNullForWhatWasNotGiven)
{
    ScriptedBackend backend;
    backend.procedures["admin_set_lulu_credentials"] = Json{{"ok", true}};
    SupabaseAdminService admin(backend);
    // The two flags differ, so swapping them would show: the first, false, arrives as
    // p_require_payment and the second, true, as p_sandbox.
    EXPECT_TRUE(admin.setLuluConfig(false, true, std::nullopt, std::nullopt, 10.0, std::nullopt).result());
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_client_key", nullptr},
                                               {"p_client_secret", nullptr},
                                               {"p_sandbox", true},
                                               {"p_margin_percent", 10.0},
                                               {"p_margin_fixed", nullptr},
                                               {"p_require_payment", false}}));
}

// These three setters take plain texts, unlike the optionals of setLuluConfig, so an empty text is
// their way of saying "not given" and must leave as null.
TEST(SupabaseAdminServiceTest, EmptyCredentialsGoAsNullSoTheStoredOnesStay)
{
    ScriptedBackend backend;
    backend.procedures["admin_set_expresta_credentials"] = Json{{"ok", true}};
    backend.procedures["admin_set_peecho_credentials"] = Json{{"ok", true}};
    backend.procedures["admin_set_paypal_config"] = Json{{"ok", true}};
    SupabaseAdminService admin(backend);
    EXPECT_TRUE(admin.setExprestaConfig("", "", false).result());
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_email", nullptr}, {"p_password", nullptr}, {"p_sandbox", false}}));
    EXPECT_TRUE(admin.setPeechoConfig("key", "", true).result());
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_api_key", "key"}, {"p_secret", nullptr}, {"p_sandbox", true}}));
    // Each field is judged on its own: one filled secret goes out while its three empty neighbours
    // become null.
    EXPECT_TRUE(admin.setPaypalConfig(false, "", "", "", "live").result());
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_sandbox", false},
                                               {"p_sandbox_client_id", nullptr},
                                               {"p_sandbox_secret", nullptr},
                                               {"p_live_client_id", nullptr},
                                               {"p_live_secret", "live"}}));
}

TEST(SupabaseAdminServiceTest, ListUsersTrimsTheSearchAndPages)
{
    ScriptedBackend backend;
    backend.procedures["admin_list_users"] = Json::array({Json{{"user_id", "u1"}, {"email", "a@b.de"}}, "x"});
    SupabaseAdminService admin(backend);
    // Only one optional is left empty in this call, yet both p_role and p_filter go out as null.
    // The text "x" in the reply is no row and is dropped, which leaves one user.
    const auto users = admin.listUsers("  anna ", std::nullopt, "lastseen", 100, 200).result();
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_search", "anna"},
                                               {"p_role", nullptr},
                                               {"p_filter", nullptr},
                                               {"p_sort", "lastseen"},
                                               {"p_limit", 100},
                                               {"p_offset", 200}}));
}

} // namespace
