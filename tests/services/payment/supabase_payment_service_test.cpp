/*
 * Drives the payment service through its answers to scripted and looped-back calls of one backend
 * function named paypal. Most tests set the next answer in a ScriptedBackend, call the service,
 * then read the returned value or failure text and the last request body the backend recorded. The
 * answer has to be in place before the call, and the backend has to outlive the service that
 * refers to it. The last test instead runs a signed-in client against a loopback server, so it
 * must spin the event loop until the future finishes.
 */
#include "services/payment/supabase_payment_service.h"

#include "../cloud/scripted_backend.h"
#include "support/loopback_backend.h"
#include "support/manual_timers.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>

namespace {

// Suffix of the failures that carry an HTTP status, 500, 404 and 502 in the table below. A
// malformed reply or an exception without a status gets its message without this hint.
const QString kCheckDeployment = QStringLiteral(
    ". Bitte prüfen: Die Edge Function „paypal\" ist deployt (supabase functions deploy paypal) und die Secrets "
    "sind gesetzt (PAYPAL_CLIENT_ID, PAYPAL_SECRET, PAYPAL_ENV).");

TEST(SupabasePaymentServiceTest, CheckoutRepliesGiveACheckoutOrTheMessage)
{
    struct Case {
        const char* name;
        ScriptedBackend::FunctionAnswer answer;
        QString expected;
    };
    // Fallback for a reply that arrived but holds neither an acceptable address nor an error text
    // of its own. An error text in the reply wins over it, as the second case shows.
    const QString notStarted = QStringLiteral("PayPal-Zahlung konnte nicht gestartet werden.");
    const std::vector<Case> cases = {
        {"started", ScriptedBackend::reply(Json{{"ok", true}, {"id", "PP-1"}, {"approve_url", "https://www.paypal.com/checkoutnow?token=PP-1"}}),
         "(kein Fehler)"},
        {"ok without url, with error", ScriptedBackend::reply(Json{{"ok", true}, {"error", "Quote abgelaufen"}}), "Quote abgelaufen"},
        {"ok without url", ScriptedBackend::reply(Json{{"ok", true}}), notStarted},
        {"refused", ScriptedBackend::reply(Json{{"ok", false}, {"approve_url", "https://x.example"}}), notStarted},
        // Only https goes to the browser.
        {"http url", ScriptedBackend::reply(Json{{"ok", true}, {"approve_url", "http://paypal.example/approve"}}), notStarted},
        {"file url", ScriptedBackend::reply(Json{{"ok", true}, {"approve_url", "file:///C:/Windows/calc.exe"}}), notStarted},
        {"javascript url", ScriptedBackend::reply(Json{{"ok", true}, {"approve_url", "javascript:alert(1)"}}), notStarted},
        {"list reply", ScriptedBackend::reply(Json::array()),
         "Bezahlung fehlgeschlagen: Unerwartete Antwort vom Bezahldienst."},
        {"500 with error object", ScriptedBackend::functionError(500, Json{{"error", "PayPal nicht erreichbar"}}),
         "Bezahlung fehlgeschlagen (HTTP 500): PayPal nicht erreichbar" + kCheckDeployment},
        {"404 empty", ScriptedBackend::functionError(404, nullptr), "Bezahlung fehlgeschlagen (HTTP 404)" + kCheckDeployment},
        {"502 text", ScriptedBackend::functionError(502, "  upstream down \n"),
         "Bezahlung fehlgeschlagen (HTTP 502): upstream down" + kCheckDeployment},
        {"other failure", ScriptedBackend::FunctionAnswer(std::make_exception_ptr(std::runtime_error("kaputt"))),
         "Bezahlung fehlgeschlagen: kaputt"},
    };
    for (const Case& c : cases) {
        ScriptedBackend backend;
        // Each case has its own backend, so the last recorded call further down can only come from
        // this case.
        backend.functions["paypal"] = c.answer;
        SupabasePaymentService payment(backend);
        EXPECT_EQ(failureOf(payment.createCheckout("Buchdruck: Rasko", true, "q-1", "b-1")), c.expected) << c.name;
        // The request is checked for the failing cases too: what is sent does not depend on how
        // the answer is judged afterwards.
        EXPECT_EQ(backend.calls.last().body, (Json{{"action", "create"},
                                                   {"quote_id", "q-1"},
                                                   {"proof", true},
                                                   {"description", "Buchdruck: Rasko"},
                                                   {"reference", "b-1"}}))
            << c.name;
    }
}

TEST(SupabasePaymentServiceTest, CheckoutReadsAmountCurrencyAndSandbox)
{
    ScriptedBackend backend;
    SupabasePaymentService payment(backend);
    // The id comes as the number 42 and has to be read as the text "42", the amount as the whole
    // number 25 and read as 25.0. The absent currency stays unset instead of getting a default.
    backend.functions["paypal"] = ScriptedBackend::reply(
        Json{{"ok", true}, {"id", 42}, {"approve_url", "https://sandbox.paypal.com/a"}, {"amount", 25}, {"sandbox", true}});
    const PaymentCheckout checkout = payment.createCheckout("d", false, "q", "r").result();
    EXPECT_EQ(checkout.orderId, "42");
    EXPECT_EQ(checkout.amount, 25.0);
    EXPECT_EQ(checkout.currency, std::nullopt);
    EXPECT_TRUE(checkout.sandbox);

    // Here the order is named by order_id instead of id. The second member of the expected
    // checkout is empty although the reply carries an approve_url.
    backend.functions["paypal"] = ScriptedBackend::reply(
        Json{{"ok", true}, {"order_id", "PP-7"}, {"amount", 19.9}, {"currency", "EUR"}, {"approve_url", "https://x"}});
    const auto found = payment.findOpen(true, "q").result();
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (PaymentCheckout{"PP-7", "", 19.9, QStringLiteral("EUR"), false}));
    // A positive reply without an order means that nothing is open: an empty optional, not a
    // failure.
    backend.functions["paypal"] = ScriptedBackend::reply(Json{{"ok", true}});
    EXPECT_FALSE(payment.findOpen(true, "q").result());
}

TEST(SupabasePaymentServiceTest, SignedOutSendsNothing)
{
    ScriptedBackend backend;
    backend.signedInAs.reset();
    SupabasePaymentService payment(backend);
    EXPECT_FALSE(payment.isAvailable());
    // Signed out, starting a checkout fails with a message, while the two lookups after it give
    // empty results. The empty call list at the end proves that each of them stops before the
    // backend is asked.
    EXPECT_EQ(failureOf(payment.createCheckout("d", false, "q", "r")),
              "Nicht angemeldet – bitte zuerst in der Cloud anmelden.");
    EXPECT_FALSE(payment.findOpen(false, "q").result());
    EXPECT_TRUE(payment.openPayments().result().isEmpty());
    EXPECT_TRUE(backend.calls.isEmpty());
}

TEST(SupabasePaymentServiceTest, StatusCaptureAndRefund)
{
    ScriptedBackend backend;
    SupabasePaymentService payment(backend);
    // For a status query ok = false is a normal answer: it goes into the result along with the
    // status text and does not make the future fail. A refund with ok = false does fail, see
    // below.
    backend.functions["paypal"] = ScriptedBackend::reply(Json{{"ok", false}, {"status", "PAYER_ACTION_REQUIRED"}});
    EXPECT_EQ(payment.status("PP-1").result(), (PaymentResult{false, "PAYER_ACTION_REQUIRED"}));
    EXPECT_EQ(backend.calls.last().body, (Json{{"action", "status"}, {"order_id", "PP-1"}}));
    // Without a status in the reply the result holds an empty text.
    backend.functions["paypal"] = ScriptedBackend::reply(Json{{"ok", true}});
    EXPECT_EQ(payment.capture("PP-1").result(), (PaymentResult{true, ""}));
    EXPECT_EQ(backend.calls.last().body, (Json{{"action", "capture"}, {"order_id", "PP-1"}}));

    // An empty reason is left out of the body altogether; the later call with a reason sends it as
    // a third key.
    EXPECT_EQ(failureOf(payment.refund("PP-1", "")), "(kein Fehler)");
    EXPECT_EQ(backend.calls.last().body, (Json{{"action", "refund"}, {"order_id", "PP-1"}}));
    backend.functions["paypal"] = ScriptedBackend::reply(Json{{"ok", false}});
    EXPECT_EQ(failureOf(payment.refund("PP-1", "Druck fehlgeschlagen")), "Erstattung fehlgeschlagen.");
    EXPECT_EQ(backend.calls.last().body,
              (Json{{"action", "refund"}, {"order_id", "PP-1"}, {"reason", "Druck fehlgeschlagen"}}));
    // The reply's own error text replaces the general refund message.
    backend.functions["paypal"] = ScriptedBackend::reply(Json{{"ok", false}, {"error", "bereits erstattet"}});
    EXPECT_EQ(failureOf(payment.refund("PP-1", "")), "bereits erstattet");
}

TEST(SupabasePaymentServiceTest, OpenPaymentRowsAreReadLeniently)
{
    struct Case {
        const char* name;
        Json row;
        std::optional<OpenPayment> expected;
    };
    // The default arguments are the values expected for fields a row leaves out: EUR and a
    // quantity of 1. A row without an amount is expected with 0.
    const auto payment = [](QString id, double amount, QString currency = "EUR", qint64 quantity = 1) {
        OpenPayment p;
        p.paypalOrderId = std::move(id);
        p.amount = amount;
        p.currency = std::move(currency);
        p.quantity = quantity;
        return p;
    };
    // Only the order id is essential: without one, or with an empty one, the row is dropped. Other
    // fields fall back or convert. "12.5" gives 12.5, but "12,5" gives 0 rather than 12, and a
    // quantity of 2.9 is cut to 2, not rounded to 3.
    const std::vector<Case> cases = {
        {"text with point", Json{{"paypal_order_id", "A"}, {"amount", "12.5"}}, payment("A", 12.5)},
        {"text with comma", Json{{"paypal_order_id", "A"}, {"amount", "12,5"}}, payment("A", 0)},
        {"number", Json{{"paypal_order_id", "A"}, {"amount", 30}, {"currency", "CHF"}, {"quantity", 2.9}},
         payment("A", 30, "CHF", 2)},
        {"empty id", Json{{"paypal_order_id", ""}, {"amount", 3}}, std::nullopt},
        {"no id", Json{{"amount", 3}}, std::nullopt},
        {"numeric id", Json{{"paypal_order_id", 77}}, payment("77", 0)},
        {"not an object", Json("A"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SupabasePaymentService::readOpenPayment(c.row), c.expected) << c.name;

    // Dereferenced without a check, which holds because the row has an order id.
    OpenPayment dated = *SupabasePaymentService::readOpenPayment(
        Json{{"paypal_order_id", "B"}, {"captured_at", "2026-12-01T10:00:00Z"}, {"description", "Buchdruck: X"}});
    ASSERT_TRUE(dated.capturedAt);
    // Compared in UTC, so the result does not depend on the time zone of the machine.
    EXPECT_EQ(dated.capturedAt->toUtc(), DateTime::utc(2026, 12, 1, 10));
    EXPECT_EQ(dated.description, "Buchdruck: X");
}

TEST(SupabasePaymentServiceTest, OpenPaymentsOverTheBackendKeepItsOrder)
{
    LoopbackBackend backend;
    const QString uid = backend.addUser("kunde@example.org", "geheim1");
    ManualTimerSource timers;
    auto client = backend.signedInClient(uid, timers);
    // Filled by the handler while the event loop spins, so it is declared ahead of the handler
    // that captures it by reference and read only after the wait.
    Json seen;
    backend.setFunction("paypal", [&](const QString&, const Json& body, const RecordedHttpRequest&) {
        seen = body;
        return LoopbackReply::json(Json{{"ok", true},
                                        {"payments", Json::array({Json{{"paypal_order_id", "Z"}, {"amount", 9}},
                                                                  "kaputt",
                                                                  Json{{"paypal_order_id", "A"}, {"amount", "4.5"}}})}});
    });
    SupabasePaymentService payment(*client);
    QFuture<QList<OpenPayment>> open = payment.openPayments();
    // The handler and the client share this thread's event loop; reading the result without
    // spinning it first would block for good.
    ASSERT_TRUE(spinEventsUntil([&] { return open.isFinished(); }));
    const QList<OpenPayment> rows = open.result();
    // The text between the two rows is skipped without failing the list. Z stays ahead of A, so
    // the rows are not sorted by id.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].paypalOrderId, "Z");
    EXPECT_EQ(rows[1].amount, 4.5);
    EXPECT_EQ(seen, (Json{{"action", "open"}}));
}

} // namespace
