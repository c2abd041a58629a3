#include "utils/async.h"

#include "support/event_wait.h"

#include <QPromise>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

TEST(OnFinished, RunsFromTheEventLoopAlsoForAFinishedFuture)
{
    QObject guard;
    std::vector<int> seen;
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
    onFinished(promise.future(), guard.get(), [&called](QFuture<int>) { called = true; });
    // The watcher belongs to the guard and goes with it.
    EXPECT_EQ(guard->findChildren<QFutureWatcherBase*>().size(), 1);
    guard.reset();
    promise.addResult(1);
    promise.finish();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(OnFinished, HandsOnAFailureAndACancelAsTheyEnded)
{
    QObject guard;
    QStringList seen;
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
    onFinished(cancelled.future(), nullptr, record);
    cancelled.future().cancel();
    cancelled.finish();
    ASSERT_TRUE(pumpUntil([&seen] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("kaputt"), QStringLiteral("cancelled")}));
}

namespace {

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
    EXPECT_EQ(order, std::vector<int>{1}) << "a finished step still resumes from the loop";
    EXPECT_EQ(pumpUntilFinished(sum).result(), 5);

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
    context.reset();
    held.addResult(2);
    held.finish();
    pumpUntilFinished(sum);
    EXPECT_TRUE(sum.isCanceled());
    EXPECT_EQ(order, std::vector<int>{1}) << "not resumed after its context went";
}
