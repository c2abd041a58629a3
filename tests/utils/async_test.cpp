/*
 * Tests the helpers that carry a result, a failure or a cancel from a future to its receiver: a
 * callback bound to a guard object, work run on a thread pool, and coroutines that await futures.
 * The rule checked most is where the receiver continues: from the event loop, except when
 * awaitSettled meets a future that has already ended. Tests therefore check that nothing has
 * happened yet, pump the loop, and then look at the outcome. Destroying the guard or context
 * object is how a waiting receiver is dropped.
 */
#include "utils/async.h"

#include "support/event_wait.h"

#include <QPromise>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

TEST(OnFinished, RunsFromTheEventLoopAlsoForAFinishedFuture)
{
    QObject guard;
    std::vector<int> seen;
    // The future is already finished, yet the callback has to wait for the loop. Callers may thus
    // rely on the code after onFinished running before the answer.
    onFinished(QtFuture::makeReadyFuture(7), &guard, [&seen](QFuture<int> done) { seen.push_back(done.result()); });
    EXPECT_TRUE(seen.empty()) << "never inside the caller";
    ASSERT_TRUE(pumpUntil([&seen] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<int>{7});
}

TEST(OnFinished, AGoneGuardDropsTheAnswerAndLeavesNothingWaiting)
{
    QPromise<int> promise;
    promise.start();
    auto guard = std::make_unique<QObject>();
    bool called = false;
    // Captures a local by reference, which is fine as the local outlives the promise's last event
    // below.
    onFinished(promise.future(), guard.get(), [&called](QFuture<int>) { called = true; });
    // The watcher belongs to the guard and goes with it.
    EXPECT_EQ(guard->findChildren<QFutureWatcherBase*>().size(), 1);
    // Destroyed while the future is still pending; the result arrives only afterwards.
    guard.reset();
    promise.addResult(1);
    promise.finish();
    QCoreApplication::processEvents();
    // A second round also delivers what the first round may have posted, so a late call would be
    // noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(OnFinished, HandsOnAFailureAndACancelAsTheyEnded)
{
    QObject guard;
    QStringList seen;
    // The wait comes first because it rethrows a stored failure. Qt marks a failed future as
    // cancelled too, so asking isCanceled() first would report the failure as a cancel.
    auto record = [&seen](QFuture<void> done) {
        try {
            done.waitForFinished();
            seen << (done.isCanceled() ? QStringLiteral("cancelled") : QStringLiteral("done"));
        } catch (const std::runtime_error& error) {
            seen << QString::fromUtf8(error.what());
        }
    };
    onFinished(QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("kaputt"))), &guard, record);
    QPromise<void> cancelled;
    cancelled.start();
    // Without a guard the answer still arrives; nothing can then drop it early.
    onFinished(cancelled.future(), nullptr, record);
    cancelled.future().cancel();
    // Cancelling does not finish a future. Only finish() ends it and lets the callback run.
    cancelled.finish();
    ASSERT_TRUE(pumpUntil([&seen] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("kaputt"), QStringLiteral("cancelled")}));
}

namespace {

// Derives straight from std::exception, so it stands for errors the helpers cannot know by type.
struct PaperJam : std::exception {
    const char* what() const noexcept override { return "Papierstau"; }
};

/// Whether `future` failed with an exception of exactly the type and text of `expected`.
template <class T>
::testing::AssertionResult failedWith(QFuture<T> future, const std::exception& expected)
{
    try {
        pumpUntilFinished(future).waitForFinished();
    } catch (const std::exception& e) {
        // typeid of a reference gives the real type of the object, so an exception that was cut
        // down to a base class on its way is caught here.
        if (typeid(e) != typeid(expected))
            return ::testing::AssertionFailure() << "arrived as " << typeid(e).name();
        if (std::string(e.what()) != expected.what())
            return ::testing::AssertionFailure() << "arrived with the text " << e.what();
        return ::testing::AssertionSuccess();
    } catch (...) {
        // Reached by a thrown value that is no std::exception, such as one wrapped in a foreign
        // type.
        return ::testing::AssertionFailure() << "arrived as something else";
    }
    return ::testing::AssertionFailure() << "did not fail";
}

} // namespace

TEST(RunWorkerTask, WhatTheWorkThrowsArrivesAsItself)
{
    const UserError missing(QStringLiteral("Die Datei fehlt."), QStringLiteral("/tmp/weg.png"));
    const Cancelled stopped;
    const PaperJam jam;
    struct Case {
        const char* name;
        // Refers to the locals above, which must live as long as the cases.
        const std::exception& thrown;
        // One function per type is needed: throwing through `thrown` would copy only the
        // std::exception part and lose the real type.
        std::function<void()> raise;
    };
    const std::vector<Case> cases = {
        {"a UserError", missing, [missing] { throw missing; }},
        {"a Cancelled", stopped, [stopped] { throw stopped; }},
        {"an exception of its own", jam, [jam] { throw jam; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs each exception through work that returns a value and through void work, since the
        // two give different future types.
        EXPECT_TRUE(failedWith(runWorkerTask([raise = c.raise]() -> int {
                                   raise();
                                   return 0;
                               }),
                               c.thrown))
            << "work with a result";
        EXPECT_TRUE(failedWith(runWorkerTask(c.raise), c.thrown)) << "void work";
    }
}

TEST(RunWorkerTask, TakesItsTypeFromTheWorkAndRunsOnTheGivenPool)
{
    static_assert(std::is_same_v<decltype(runWorkerTask([] { return 1; })), QFuture<int>>);
    static_assert(std::is_same_v<decltype(runWorkerTask([] {})), QFuture<void>>);
    // A type named by the caller wins over the deduced one: work returning int fills a future of
    // optional<int>.
    static_assert(std::is_same_v<decltype(runWorkerTask<std::optional<int>>([] { return 1; })),
                                 QFuture<std::optional<int>>>);

    bool ran = false;
    QFuture<void> done = runWorkerTask([&ran] { ran = true; });
    pumpUntilFinished(done).waitForFinished();
    EXPECT_TRUE(ran);

    // The work counts the threads busy in `own` while it runs: none when it
    // runs elsewhere (before `own` has ever started one), one (itself) there.
    QThreadPool own;
    const auto busyInOwn = [&own] { return own.activeThreadCount(); };
    // This order matters: the default pool is asked first, while `own` has no thread that could be
    // counted.
    EXPECT_EQ(pumpUntilFinished(runWorkerTask(busyInOwn)).result(), 0);
    EXPECT_EQ(pumpUntilFinished(runWorkerTask(&own, busyInOwn)).result(), 1);
}

namespace {

// Adds two awaited results and notes its progress: 1 before the first wait, 2 after it. The
// futures are moved into the coroutine, but `order` is only pointed at and must outlive it.
FutureTask<int> addSteps(QObject* context, QFuture<int> first, QFuture<int> second, std::vector<int>* order)
{
    order->push_back(1);
    const int a = co_await awaitFuture(context, std::move(first));
    order->push_back(2);
    const int b = co_await awaitFuture(context, std::move(second));
    co_return a + b;
}

} // namespace

TEST(FutureTaskSteps, AwaitsEachStepFromTheEventLoopAndRethrowsAFailure)
{
    QObject context;
    std::vector<int> order;
    QFuture<int> sum = addSteps(&context, QtFuture::makeReadyFuture(2), QtFuture::makeReadyFuture(3), &order);
    // Only 1 is noted although the first step was ready: the coroutine starts inside the call and
    // then waits for the loop.
    EXPECT_EQ(order, std::vector<int>{1}) << "a finished step still resumes from the loop";
    EXPECT_EQ(pumpUntilFinished(sum).result(), 5);

    // The first step succeeds and the second fails, so the error is thrown at the second co_await
    // and must end up in the returned future.
    QFuture<int> failed = addSteps(
        &context, QtFuture::makeReadyFuture(2),
        QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(UserError(QStringLiteral("Netz weg")))), &order);
    pumpUntilFinished(failed);
    EXPECT_THROW(failed.waitForFinished(), UserError);
}

TEST(FutureTaskSteps, AGoneContextDropsTheCoroutineAndCancelsItsFuture)
{
    auto context = std::make_unique<QObject>();
    QPromise<int> held;
    held.start();
    std::vector<int> order;
    QFuture<int> sum = addSteps(context.get(), held.future(), QtFuture::makeReadyFuture(3), &order);
    // The coroutine is now waiting for `held`. Its context goes before the result comes, so the
    // result must find nobody to resume.
    context.reset();
    held.addResult(2);
    held.finish();
    // Must end although the coroutine never reaches co_return; a future left pending would keep
    // its own waiters stuck.
    pumpUntilFinished(sum);
    EXPECT_TRUE(sum.isCanceled());
    EXPECT_EQ(order, std::vector<int>{1}) << "not resumed after its context went";
}

namespace {

// Takes no context object, unlike addSteps, so nothing can drop it while it waits.
FutureTask<int> plusOne(QFuture<int> step)
{
    const int value = co_await awaitSettled(std::move(step));
    co_return value + 1;
}

// Turns the three endings into one text to compare: the number, "Cancelled" or the user message.
// Other exceptions pass through and fail the test.
QString outcomeOf(QFuture<int> done)
{
    try {
        return QString::number(done.result());
    } catch (const Cancelled&) {
        return QStringLiteral("Cancelled");
    } catch (const UserError& error) {
        return error.userMessage();
    }
}

struct SettledCase {
    const char* name;
    bool endedBeforeTheAwait;
    // Sets the ending but does not call finish(); the test does that, as the moment is what it
    // examines.
    void (*end)(QPromise<int>&);
    QString outcome;
};

} // namespace

TEST(AwaitSettled, ResumesAtOnceForAnEndedFutureAndFromTheLoopForAPendingOne)
{
    const SettledCase cases[] = {
        {"ended with a result", true, [](QPromise<int>& p) { p.addResult(7); }, QStringLiteral("8")},
        {"ended with a failure", true,
         [](QPromise<int>& p) { p.setException(std::make_exception_ptr(UserError(QStringLiteral("Netz weg")))); },
         QStringLiteral("Netz weg")},
        {"ended cancelled", true, [](QPromise<int>& p) { p.future().cancel(); }, QStringLiteral("Cancelled")},
        {"pending, then a result", false, [](QPromise<int>& p) { p.addResult(7); }, QStringLiteral("8")},
        {"pending, then cancelled", false, [](QPromise<int>& p) { p.future().cancel(); }, QStringLiteral("Cancelled")},
    };
    for (const SettledCase& c : cases) {
        SCOPED_TRACE(c.name);
        QPromise<int> promise;
        promise.start();
        if (c.endedBeforeTheAwait) {
            c.end(promise);
            promise.finish();
        }
        // Everything up to the first real wait runs inside this call. For an ended future that is
        // the whole coroutine: 7 comes in and 8 is ready on return.
        QFuture<int> task = plusOne(promise.future());
        if (c.endedBeforeTheAwait) {
            ASSERT_TRUE(task.isFinished()) << "no event loop needed";
        } else {
            EXPECT_FALSE(task.isFinished());
            c.end(promise);
            promise.finish();
            // finish() only queues the resumption. Running it here would execute the rest of the
            // coroutine inside whoever finishes the promise.
            EXPECT_FALSE(task.isFinished()) << "resumed from the loop, not inside finish()";
            pumpUntilFinished(task);
        }
        EXPECT_EQ(outcomeOf(task), c.outcome);
    }
}

// Asks for the difference that isCanceled() alone cannot tell, since a future that holds a failure
// counts as cancelled as well.
TEST(CancelledWithoutFailure, OnlyACancelWithoutAFailureLeavesNoAnswer)
{
    const auto cancelled = [] {
        QPromise<int> promise;
        promise.start();
        promise.future().cancel();
        promise.finish();
        return promise.future();
    };
    const struct {
        const char* name;
        QFuture<int> ended;
        bool unanswered;
    } cases[] = {
        {"a result", QtFuture::makeReadyFuture(1), false},
        {"a failure", QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(UserError(QStringLiteral("Netz weg")))),
         false},
        {"a cancel", cancelled(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cancelledWithoutFailure(c.ended), c.unanswered);
    }
}
