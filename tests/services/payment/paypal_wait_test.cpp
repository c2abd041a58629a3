/*
 * Tests the wait for a PayPal payment against a loopback backend, with a hand-driven clock. A wait
 * asks for the status every three seconds, or sends a capture when the buyer says so, and reports
 * its end once through the finished signal. The tests move time forward, let pending network
 * traffic run, and then compare signals with the actions the PayPal side recorded. Both steps are
 * needed: advancing the timers only starts a request, and its answer arrives through the event
 * loop. One test covers the lifetime of a reservation instead.
 */
#include "services/payment/paypal_wait.h"

#include "services/payment/supabase_payment_service.h"
#include "support/event_wait.h"
#include "support/loopback_paypal.h"
#include "support/manual_timers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

/// The PayPal function on the loopback backend with a signed-in client.
struct PayPalLoop {
    // The members build on each other from top to bottom: the user needs the backend, the client
    // the user and timers, and the payment service holds on to the client. Reordering them would
    // use objects before they exist.
    LoopbackBackend backend;
    LoopbackPayPal paypal{backend};
    ManualTimerSource timers;
    QString uid = backend.addUser(QStringLiteral("ida@example.org"), QStringLiteral("geheim-1"));
    std::shared_ptr<HttpBackendClient> client = backend.signedInClient(uid, timers);
    SupabasePaymentService payment{*client};

    QString checkout()
    {
        return pumpUntilFinished(payment.createCheckout("Buchdruck: Rasko", false, "q-1", "b-1")).result().orderId;
    }
    /// The next `times` status polls (negative: all) are carried out but never answered.
    void holdStatusPolls(int times)
    {
        LoopbackFault hang;
        hang.match = [](const RecordedHttpRequest& r) {
            // Matches status requests only, so a capture sent to the same function still gets its
            // answer.
            return r.path.startsWith("/functions/v1/paypal") && r.body.contains("\"status\"");
        };
        hang.kind = LoopbackFault::Kind::hold;
        hang.times = times;
        backend.addFault(hang);
    }
    /// Lets the pending request of the wait come back.
    static void settle(PayPalWait& wait) { pumpUntil([&] { return !wait.isChecking(); }); }
};

} // namespace

TEST(PayPalWait, PollsEveryThreeSecondsUntilPaidThenStops)
{
    PayPalLoop loop;
    const QString id = loop.checkout();
    PayPalWait wait(loop.payment, loop.timers, id);
    QSignalSpy done(&wait, &PayPalWait::finished);
    wait.start();
    // One millisecond short of the interval nothing may be sent, and nothing goes out at the start
    // either; the next millisecond triggers the first poll.
    loop.timers.advance(2999);
    EXPECT_EQ(loop.paypal.actions.count("status"), 0);
    loop.timers.advance(1);
    PayPalLoop::settle(wait);
    EXPECT_EQ(loop.paypal.actions.count("status"), 1);
    EXPECT_EQ(done.count(), 0);
    loop.paypal.approve(id);
    loop.timers.advance(3000);
    PayPalLoop::settle(wait);
    ASSERT_EQ(done.count(), 1);
    EXPECT_TRUE(done.at(0).at(0).toBool());
    // Ten more intervals pass without another poll, so the timer has stopped together with the
    // wait.
    loop.timers.advance(30000);
    EXPECT_EQ(loop.paypal.actions.count("status"), 2);
    EXPECT_EQ(loop.paypal.captures, 1);
}

TEST(PayPalWait, AtMostOneRequestInFlightAndTicksMeanwhileAreSkipped)
{
    PayPalLoop loop;
    const QString id = loop.checkout();
    PayPalWait wait(loop.payment, loop.timers, id);
    wait.start();
    // Passing true sends a capture, passing false a status poll. From here until the answer
    // arrives, ticks and further calls are dropped rather than queued, which is why the sum below
    // is 1.
    wait.check(true);
    ASSERT_TRUE(wait.isChecking());
    loop.timers.advance(9000);  // three ticks while the capture is out
    wait.check(true);
    PayPalLoop::settle(wait);
    EXPECT_EQ(loop.paypal.actions.count("capture") + loop.paypal.actions.count("status"), 1);
}

TEST(PayPalWait, CaptureNotDoneOrFailedSaysSoAndKeepsWaiting)
{
    PayPalLoop loop;
    const QString id = loop.checkout();
    PayPalWait wait(loop.payment, loop.timers, id);
    QSignalSpy notDone(&wait, &PayPalWait::captureNotCompleted);
    QSignalSpy failed(&wait, &PayPalWait::captureFailed);
    QSignalSpy done(&wait, &PayPalWait::finished);
    wait.start();
    // The buyer hasn't approved yet, so the capture is answered but not completed. That is
    // reported apart from a failed request, and the wait stays open in both cases.
    wait.check(true);
    PayPalLoop::settle(wait);
    ASSERT_EQ(notDone.count(), 1);
    EXPECT_EQ(notDone.at(0).at(0).toString(), "PAYER_ACTION_REQUIRED");
    loop.paypal.failAction("capture", 503);
    wait.check(true);
    PayPalLoop::settle(wait);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().startsWith("Bezahlung fehlgeschlagen (HTTP 503)"));
    // A failing poll is silent, and the next one still closes the wait.
    loop.paypal.failAction("status", 500);
    loop.timers.advance(3000);
    PayPalLoop::settle(wait);
    // Still the one failure from the capture: a failed poll needs no message because the next tick
    // tries again.
    EXPECT_EQ(failed.count(), 1);
    loop.paypal.approve(id);
    loop.timers.advance(3000);
    PayPalLoop::settle(wait);
    EXPECT_EQ(done.count(), 1);
}

TEST(PayPalWait, CloseActsOnceAndALateAnswerChangesNothing)
{
    PayPalLoop loop;
    const QString id = loop.checkout();
    loop.paypal.approve(id);
    PayPalWait wait(loop.payment, loop.timers, id);
    QSignalSpy done(&wait, &PayPalWait::finished);
    wait.start();
    // The order is approved already, so this poll's answer would end the wait as paid if
    // close(false) hadn't come first.
    wait.check(false);
    wait.close(false);  // "Abbrechen" while the poll is out
    PayPalLoop::settle(wait);
    // A second close with the opposite result must not emit again; the first decision stands.
    wait.close(true);
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done.at(0).at(0).toBool());
    loop.timers.advance(10000);
    EXPECT_EQ(loop.paypal.actions.count("status"), 1);
}

TEST(LoopbackPayPalMachine, AReservationEndsAfterTwentyFourHours)
{
    PayPalLoop loop;
    const QString id = loop.checkout();
    loop.paypal.approve(id);
    EXPECT_TRUE(pumpUntilFinished(loop.payment.capture(id)).result().ok);
    EXPECT_TRUE(pumpUntilFinished(loop.payment.findOpen(false, "q-1")).result());
    // The same id under the other value of the flag is not found, so a reservation belongs to the
    // pair of both.
    EXPECT_FALSE(pumpUntilFinished(loop.payment.findOpen(true, "q-1")).result());
    EXPECT_EQ(pumpUntilFinished(loop.payment.openPayments()).result().size(), 1);
    // Moves the PayPal side's own clock, in seconds. After 23 hours the reservation holds; one
    // more hour makes exactly 24, and at that point it is already gone.
    loop.paypal.advance(23 * 3600);
    EXPECT_TRUE(pumpUntilFinished(loop.payment.findOpen(false, "q-1")).result());
    loop.paypal.advance(3600);
    EXPECT_FALSE(pumpUntilFinished(loop.payment.findOpen(false, "q-1")).result());
    EXPECT_TRUE(pumpUntilFinished(loop.payment.openPayments()).result().isEmpty());
}

TEST(PayPalWait, AHungPollNeitherSwallowsIHavePaidNorHoldsTheWaitForever)
{
    PayPalLoop loop;
    const QString id = loop.checkout();
    loop.holdStatusPolls(-1);
    PayPalWait wait(loop.payment, loop.timers, id);
    QSignalSpy done(&wait, &PayPalWait::finished);
    wait.start();
    loop.timers.advance(3000);
    // The request has to reach the server and be held before the test goes on, otherwise the
    // capture wouldn't meet a poll in flight.
    ASSERT_TRUE(pumpUntil([&] { return loop.backend.heldCount() == 1; }));
    // The buyer has paid and says so while the poll hangs: the capture goes out at once.
    loop.paypal.approve(id);
    // A capture may overtake a pending poll, while a pending capture blocks everything else.
    // Otherwise a hung poll would swallow the buyer's click.
    wait.check(true);
    ASSERT_TRUE(pumpUntil([&] { return done.count() == 1; }));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_EQ(loop.paypal.captures, 1);
    // The hung poll's late answer changes nothing.
    loop.backend.releaseHeld();
    pumpUntil([&] { return !wait.isChecking(); });
    EXPECT_EQ(done.count(), 1);
}

TEST(PayPalWait, AHungPollTimesOutAndTheNextPollGoesOut)
{
    PayPalLoop loop;
    const QString id = loop.checkout();
    // Only the first poll hangs, so the one after the timeout gets a normal answer.
    loop.holdStatusPolls(1);
    PayPalWait wait(loop.payment, loop.timers, id);
    QSignalSpy done(&wait, &PayPalWait::finished);
    wait.start();
    loop.timers.advance(3000);
    ASSERT_TRUE(pumpUntil([&] { return loop.backend.heldCount() == 1; }));
    // The timeout runs on the same manual clock and started with the poll. One millisecond before
    // it the wait still counts as checking; the next one ends the request and frees the wait for
    // the following tick.
    loop.timers.advance(HttpBackendClient::defaultFunctionTimeout.count() - 1);
    EXPECT_TRUE(wait.isChecking());
    loop.timers.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return !wait.isChecking(); }));
    loop.paypal.approve(id);
    loop.timers.advance(3000);
    ASSERT_TRUE(pumpUntil([&] { return done.count() == 1; }));
    EXPECT_TRUE(done.at(0).at(0).toBool());
}
