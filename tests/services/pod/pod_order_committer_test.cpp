/*
 * Checks that placing a paid print order survives refusals, lost answers, an unwritable journal
 * and a killed process without a second order. The first group of tests runs PodOrderCommitter
 * against a scripted print layer, then compares the outcome, the journal's stage for the book and
 * the layer's counters. The crash tests run payment and placement in a child process against
 * loopback servers, kill it at one point, and let the parent reopen the same journal file and
 * carry on. That file is all the restarted side knows of the earlier attempt, so a step has to be
 * committed before the request that depends on it leaves.
 */
#include "services/pod/pod_order_committer.h"

#include "services/payment/supabase_payment_service.h"
#include "support/event_wait.h"
#include "support/loopback_paypal.h"
#include "support/temp_dir.h"
#include "utils/timer_source.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPromise>
#include <QThread>
#include <csignal>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// Puts the error into an already finished future, so a scripted failure reaches the committer
// through the future, as a network failure would, and not as a throw out of the call itself.
template <class T>
QFuture<T> failedFuture(std::exception_ptr e)
{
    return QtFuture::makeExceptionalFuture<T>(std::move(e));
}

/// The print layer as the committer sees it: scripted order answers, the
/// records written and the orders placed per reference.
struct ScriptedPrintLayer : PodCommitLayer {
    /// One answer per call; the last one repeats.
    QList<std::function<QFuture<PodOrder>(const PodOrderRequest&)>> answers;
    // Orders that really came to exist, not requests: a scripted failure leaves this untouched, so
    // a test can tell "asked twice" from "ordered twice".
    QMap<QString, int> ordersByRef;
    QList<PodOrderRecord> recorded;
    // How many of the next recordOrder calls fail; each failure uses one up, so with 1 the first
    // write fails and a later one succeeds.
    int recordFailures = 0;
    // Currency first, amount second. The committer's outcome and makeRecord use the reverse order,
    // amount first.
    std::optional<std::pair<QString, double>> jobCost;
    int remembered = 0;

    QFuture<PodOrder> createOrder(PodOrderRequest r) override
    {
        // With two answers, calls 0, 1 and 2 pick answers 0, 1 and 1. The list needs at least one
        // answer before a request arrives, since an empty one would give index -1.
        const int n = std::min<int>(calls++, answers.size() - 1);
        return answers[n](r);
    }
    QFuture<void> recordOrder(PodOrderRecord record, QString) override
    {
        // The failure comes before the append, so `recorded` lists only the writes that succeeded.
        if (recordFailures > 0) {
            --recordFailures;
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error("Datenbank gesperrt")));
        }
        recorded.append(record);
        return QtFuture::makeReadyFuture();
    }
    QFuture<std::optional<std::pair<QString, double>>> jobCosts(QString) override
    {
        return QtFuture::makeReadyFuture(jobCost);
    }
    QFuture<void> rememberAddress(QMap<QString, QString>) override
    {
        ++remembered;
        return QtFuture::makeReadyFuture();
    }
    // The order is counted when the returned function runs, not when place() is called, so
    // scripting an answer that is never used leaves ordersByRef at 0. The function holds `this`
    // and must not outlive the layer.
    std::function<QFuture<PodOrder>(const PodOrderRequest&)> place(const QString& id)
    {
        return [this, id](const PodOrderRequest& r) {
            ++ordersByRef[r.externalId.value_or(QString())];
            PodOrder o;
            o.id = id;
            o.status = PodOrderStatus::created;
            return QtFuture::makeReadyFuture(o);
        };
    }
    // Static because it touches no counter: the request shows up in `calls` but never in
    // ordersByRef.
    static std::function<QFuture<PodOrder>(const PodOrderRequest&)> fail(std::exception_ptr e)
    {
        return [e](const PodOrderRequest&) { return failedFuture<PodOrder>(e); };
    }
    // Counts each createOrder request, failed ones included, and doubles as the index into the
    // answers.
    int calls = 0;
};

// A job at the point where the money is in and nothing has been sent. The journal entry and the
// request carry the same reference, which is what lets a repeated request be matched to the first
// one. Tests for another service change entry.service afterwards.
PodCommitJob job(const QString& ref = QStringLiteral("b-1-100"))
{
    PodCommitJob j;
    j.entry.bookId = QStringLiteral("b-1");
    j.entry.ref = ref;
    j.entry.service = PodProviderKind::lulu;
    j.entry.quoteId = QStringLiteral("q-1");
    j.entry.paymentId = QStringLiteral("PP-1");
    j.entry.amount = 20;
    j.entry.stage = PodJournalStage::paid;
    j.request.externalId = ref;
    // The cost arrives as amount and currency and may be absent; the record then keeps its default
    // cost fields, so an unknown price does not prevent the record from being built.
    j.makeRecord = [](const PodOrder& order, const std::optional<std::pair<double, QString>>& cost) {
        PodOrderRecord r;
        r.id = order.id;
        r.provider = PodProviderKind::lulu;
        if (cost) {
            r.totalCost = cost->first;
            r.currency = cost->second;
        }
        return r;
    };
    return j;
}

// Pumps before asking for the result, because result() on an unfinished future blocks this thread,
// and continuations or loopback servers that need its event loop would never get their turn. A
// failed future rethrows its exception here.
template <class T>
T resultOf(QFuture<T> f)
{
    pumpUntilFinished(f);
    return f.result();
}

} // namespace

// The stage left behind decides what may happen to the money. A refusal with 400 or 422 proves
// there is no order, so the entry falls back to paid. A 502, a time-out or a broken connection
// leaves open whether the order arrived, so the entry has to stay at submitting.
TEST(PodOrderCommitter, OnlyARefusalFreesTheOrderForARefund)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        PodCommitResult result;
        PodJournalStage stageAfter;
    };
    const std::vector<Case> cases = {
        {"400 refusal", std::make_exception_ptr(PodException("Adresse ungültig", 400)), PodCommitResult::refused,
         PodJournalStage::paid},
        {"422 refusal", std::make_exception_ptr(PodException("Produkt unbekannt", 422)), PodCommitResult::refused,
         PodJournalStage::paid},
        {"502", std::make_exception_ptr(PodException("Gateway", 502)), PodCommitResult::unknown,
         PodJournalStage::submitting},
        {"time-out without status", std::make_exception_ptr(PodException("Zeitüberschreitung")),
         PodCommitResult::unknown, PodJournalStage::submitting},
        {"transport failure", std::make_exception_ptr(std::runtime_error("connection reset")),
         PodCommitResult::unknown, PodJournalStage::submitting},
    };
    for (const Case& c : cases) {
        // A new directory for each case: the cases share the book id b-1, and an entry left at
        // submitting would otherwise influence the next submit.
        TestTempDir dir;
        PodOrderJournal journal(dir.filePath("j.json"));
        ScriptedPrintLayer layer;
        layer.answers = {ScriptedPrintLayer::fail(c.error)};
        PodOrderCommitter committer(journal, layer);
        const PodCommitOutcome o = resultOf(committer.submit(job()));
        EXPECT_EQ(o.result, c.result) << c.name;
        ASSERT_TRUE(journal.entry("b-1")) << c.name;
        EXPECT_EQ(journal.entry("b-1")->stage, c.stageAfter) << c.name;
        // The payment id has to survive both outcomes, since a refund as well as a later placement
        // needs to know which payment it belongs to.
        EXPECT_EQ(journal.entry("b-1")->paymentId, "PP-1") << c.name;
        EXPECT_TRUE(layer.recorded.isEmpty()) << c.name;
    }
}

// The undisturbed path: submitting is committed, the order is placed, placed is committed, the
// record is written with the final cost, and the entry disappears.
TEST(PodOrderCommitter, APlacedOrderIsRecordedWithTheFinalCostAndLeavesTheJournal)
{
    TestTempDir dir;
    PodOrderJournal journal(dir.filePath("j.json"));
    QList<PodJournalStage> stages;
    // Collects the stage of each committed entry. The expected list has exactly two elements, so
    // removing the entry at the end must not show up as a further commit.
    journal.afterCommit = [&](const PodJournalEntry& e) { stages.append(e.stage); };
    ScriptedPrintLayer layer;
    layer.answers = {layer.place("4711")};
    // Scripted as ("EUR", 12.36) and expected in the outcome as (12.36, "EUR"), which also covers
    // the swap of the pair on its way through the committer.
    layer.jobCost = std::make_pair(QStringLiteral("EUR"), 12.36);
    PodOrderCommitter committer(journal, layer);
    const PodCommitOutcome o = resultOf(committer.submit(job()));
    EXPECT_EQ(o.result, PodCommitResult::placed);
    EXPECT_EQ(o.finalCost, std::make_pair(12.36, QStringLiteral("EUR")));
    EXPECT_FALSE(o.recordError);
    ASSERT_EQ(layer.recorded.size(), 1);
    EXPECT_EQ(layer.recorded[0].totalCost, 12.36);
    EXPECT_EQ(stages, (QList<PodJournalStage>{PodJournalStage::submitting, PodJournalStage::placed}));
    EXPECT_FALSE(journal.entry("b-1"));
    EXPECT_EQ(layer.remembered, 1);
}

// The order exists at the print service but the database write fails. The submit still counts as
// placed and carries the error text beside it, and the journal keeps the order id so that recovery
// can repeat the write alone.
TEST(PodOrderCommitter, AFailedRecordKeepsThePlacedEntryAndRecoveryWritesItOnce)
{
    TestTempDir dir;
    PodOrderJournal journal(dir.filePath("j.json"));
    ScriptedPrintLayer layer;
    layer.answers = {layer.place("4711")};
    layer.recordFailures = 1;
    {
        // The block ends this committer before the journal file is read again, as the end of the
        // program would.
        PodOrderCommitter committer(journal, layer);
        const PodCommitOutcome o = resultOf(committer.submit(job()));
        EXPECT_EQ(o.result, PodCommitResult::placed);
        EXPECT_EQ(o.order->id, "4711");
        EXPECT_EQ(o.recordError, "Datenbank gesperrt");
    }
    // The next start.
    PodOrderJournal reread(dir.filePath("j.json"));
    ASSERT_EQ(reread.entry("b-1")->stage, PodJournalStage::placed);
    PodOrderCommitter committer(reread, layer);
    const QList<PodRecovered> recovered = resultOf(committer.recover());
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_TRUE(recovered[0].recorded);
    EXPECT_EQ(recovered[0].entry.orderId, "4711");
    EXPECT_EQ(layer.recorded.size(), 1);
    // Still 1 after recovery: the entry was at placed, so only the record was repeated and no
    // second order went out.
    EXPECT_EQ(layer.ordersByRef.value("b-1-100"), 1);
    EXPECT_FALSE(reread.entry("b-1"));
}

TEST(PodOrderCommitter, NothingIsSentWhenTheJournalCannotBeWritten)
{
    TestTempDir dir;
    // A directory at the journal's own path keeps the journal from being written as a file there.
    // The submit has to stop before the request, because an order sent without a journal entry
    // could not be found again after a crash.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("j.json")));
    PodOrderJournal journal(dir.filePath("j.json"));
    ScriptedPrintLayer layer;
    layer.answers = {layer.place("1")};
    PodOrderCommitter committer(journal, layer);
    EXPECT_EQ(resultOf(committer.submit(job())).result, PodCommitResult::notSent);
    EXPECT_EQ(layer.calls, 0);
}

// Expresta is asked again after a lost answer, under the unchanged reference. The scripted failure
// counts as a call but not as an order, hence two calls and one order at the end.
TEST(PodOrderCommitter, ALostExprestaAnswerIsSentAgainWithTheSameReference)
{
    TestTempDir dir;
    PodOrderJournal journal(dir.filePath("j.json"));
    ScriptedPrintLayer layer;
    layer.answers = {ScriptedPrintLayer::fail(std::make_exception_ptr(PodException("Zeitüberschreitung"))),
                     layer.place("E-5")};
    PodOrderCommitter committer(journal, layer);
    PodCommitJob j = job();
    j.entry.service = PodProviderKind::expresta;
    EXPECT_EQ(resultOf(committer.submit(j)).result, PodCommitResult::unknown);
    const QList<PodRecovered> recovered = resultOf(committer.recover("b-1"));
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_TRUE(recovered[0].recorded);
    EXPECT_EQ(layer.ordersByRef.value("b-1-100"), 1);
    EXPECT_EQ(layer.calls, 2);
    EXPECT_FALSE(journal.entry("b-1"));
}

// For Lulu the same lost answer must not lead to a new request: recover() reports the entry
// unrecorded and still at submitting, and the call count stays at 1. Only releaseSubmission moves
// it back to paid, keeping the reference so that the next attempt is still the same order.
TEST(PodOrderCommitter, ALostLuluAnswerWaitsForTheUser)
{
    TestTempDir dir;
    PodOrderJournal journal(dir.filePath("j.json"));
    ScriptedPrintLayer layer;
    layer.answers = {ScriptedPrintLayer::fail(std::make_exception_ptr(PodException("Zeitüberschreitung")))};
    PodOrderCommitter committer(journal, layer);
    resultOf(committer.submit(job()));
    const QList<PodRecovered> recovered = resultOf(committer.recover("b-1"));
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_FALSE(recovered[0].recorded);
    EXPECT_EQ(recovered[0].entry.stage, PodJournalStage::submitting);
    EXPECT_EQ(layer.calls, 1);
    committer.releaseSubmission("b-1");
    EXPECT_EQ(journal.entry("b-1")->stage, PodJournalStage::paid);
    EXPECT_EQ(journal.entry("b-1")->ref, "b-1-100");
}

TEST(PodOrderCommitter, ASecondPlacementIsRefusedWhileOneRunsAndOnceOneIsPlaced)
{
    TestTempDir dir;
    PodOrderJournal journal(dir.filePath("j.json"));
    ScriptedPrintLayer layer;
    // Keeps the first order unanswered until the test adds a result, which holds the committer in
    // the middle of a submit for as long as needed.
    QPromise<PodOrder> held;
    layer.answers = {[&](const PodOrderRequest& r) {
                         ++layer.ordersByRef[r.externalId.value_or(QString())];
                         held.start();
                         return held.future();
                     },
                     layer.place("4712")};
    PodOrderCommitter committer(journal, layer);
    const QFuture<PodCommitOutcome> first = committer.submit(job());
    // Asserted before the event loop is pumped, so the book must count as running as soon as
    // submit() returns. Otherwise a second click in that gap could send another order.
    ASSERT_TRUE(committer.running("b-1"));
    // The screen opened again, or a second click: refused, nothing sent.
    const PodCommitOutcome second = resultOf(committer.submit(job()));
    EXPECT_EQ(second.result, PodCommitResult::inFlight);
    EXPECT_FALSE(second.message.isEmpty());
    EXPECT_EQ(layer.calls, 1);
    PodOrder placed;
    placed.id = QStringLiteral("4711");
    held.addResult(placed);
    held.finish();
    EXPECT_EQ(resultOf(first).result, PodCommitResult::placed);
    EXPECT_FALSE(committer.running("b-1"));

    // A placed entry whose record failed holds the book, in this run and the next.
    layer.recordFailures = 1;
    // The first order was recorded and has left the journal, so the book is free and a new
    // reference may be placed. This time the record fails, the entry stays at placed, and the next
    // submit is refused both from memory and from the reread file.
    PodCommitJob again = job(QStringLiteral("b-1-200"));
    EXPECT_EQ(resultOf(committer.submit(again)).result, PodCommitResult::placed);
    ASSERT_EQ(journal.entry("b-1")->stage, PodJournalStage::placed);
    PodOrderJournal reread(dir.filePath("j.json"));
    PodOrderCommitter restarted(reread, layer);
    EXPECT_EQ(resultOf(restarted.submit(again)).result, PodCommitResult::inFlight);
    EXPECT_EQ(layer.calls, 2);
    EXPECT_EQ(layer.ordersByRef.value("b-1-200"), 1);
}

// --- a kill at every step -------------------------------------------------------
//
// The app runs in a child process (this binary, one test) and is killed with
// SIGKILL at one step boundary of the order journal. The servers outlive it:
// the PayPal stand-in and the print service run here, on loopback, and count
// what reached them. The child pays through the real payment service and
// places through the real committer over a real backend client. The next
// start is this process: recovery, then a new attempt where the journal
// allows one.

namespace {

// Must equal the book id and default reference in job(), because attempt() takes its first entry
// from there.
const QString kBook = QStringLiteral("b-1");
const QString kRef = QStringLiteral("b-1-100");

/// The print service and the order records behind the backend: counts orders
/// per reference; Expresta looks a reference up before it places again.
struct PrintStandIn {
    explicit PrintStandIn(LoopbackBackend& backend)
    {
        backend.setFunction(QStringLiteral("print"), [this](const QString&, const Json& body, const RecordedHttpRequest&) {
            const QString ref = json::stringOr(body, "external_id");
            // With the lookup, a second request for a known reference leaves the count at 1;
            // without it the count goes to 2, which is how a duplicate order becomes visible.
            if (!(looksUpReference && orders.value(ref) > 0))
                ++orders[ref];
            // Runs after the order is counted and before the reply exists. A kill from here leaves
            // an order the app never heard of.
            if (onOrder)
                onOrder();
            return LoopbackReply::json(Json{{"id", "4711"}});
        });
        backend.setFunction(QStringLiteral("record"), [this](const QString&, const Json& body, const RecordedHttpRequest&) {
            records.append(json::stringOr(body, "id"));
            return LoopbackReply::json(Json{{"ok", true}});
        });
    }
    bool looksUpReference = false;
    QMap<QString, int> orders;
    QStringList records;
    std::function<void()> onOrder;
};

/// The print layer as backend functions: "print" places, "record" records.
class BackendPrintLayer : public PodCommitLayer {
public:
    explicit BackendPrintLayer(BackendClient& client) : m_client(client) {}
    QFuture<PodOrder> createOrder(PodOrderRequest r) override
    {
        return m_client.invokeFunction(QStringLiteral("print"), Json{{"external_id", r.externalId.value_or(QString()).toStdString()}})
            .then([](FunctionResponse response) {
                PodOrder o;
                o.id = json::stringOr(response.body, "id");
                return o;
            });
    }
    QFuture<void> recordOrder(PodOrderRecord record, QString) override
    {
        return m_client.invokeFunction(QStringLiteral("record"), Json{{"id", record.id.toStdString()}}).then([](FunctionResponse) {});
    }

private:
    BackendClient& m_client;
};

/// One order attempt as the screen makes it from the confirmation on: the
/// journal's reference and payment are taken over, the buyer pays on
/// PayPal's page (approved by the stand-in's owner), the wait asks for the
/// capture, then the committer places the order.
PodCommitResult attempt(PodOrderJournal& journal, PaymentService& pay, PodOrderCommitter& committer,
                        PodProviderKind service, const std::function<void(const QString&)>& buyerPays = {})
{
    // Takes the paid entry from job() and strips it back to confirmed, without payment id and
    // amount, as it is before any checkout.
    PodJournalEntry e = job(kRef).entry;
    e.service = service;
    e.paymentId.reset();
    e.amount.reset();
    e.stage = PodJournalStage::confirmed;
    // An entry left by an earlier run wins over the new one. With it come its stage and payment
    // id, and these decide which of the steps below are skipped.
    if (const auto kept = journal.entry(kBook))
        e = *kept;
    else
        journal.commit(e);
    if (e.stage == PodJournalStage::confirmed || e.stage == PodJournalStage::checkout) {
        // A kept payment id means the checkout was already created. Making another would give the
        // buyer a second payment for the same book.
        if (!e.paymentId) {
            const PaymentCheckout checkout = resultOf(pay.createCheckout(QStringLiteral("Buchdruck"), false, e.quoteId, kBook));
            e.paymentId = checkout.orderId;
            e.stage = PodJournalStage::checkout;
            // Committed before the buyer can pay. A run killed from here on finds the payment id
            // again and captures that payment instead of opening a new one.
            journal.commit(e);
        }
        if (buyerPays)
            buyerPays(*e.paymentId);
        bool paid = false;
        // Up to 200 tries with 10 ms between them, so about 2 seconds of waiting plus the time of
        // the requests. If no capture succeeds the entry stays at checkout and nothing is ordered.
        for (int i = 0; i < 200 && !paid; ++i) {
            paid = resultOf(pay.capture(*e.paymentId)).ok;
            if (!paid)
                QThread::msleep(10);
        }
        if (!paid)
            return PodCommitResult::notSent;
        e.stage = PodJournalStage::paid;
        journal.commit(e);
    }
    // The whole journal entry replaces the one from job(), so service, payment id and stage are
    // the real ones, while the request keeps the reference of that entry.
    PodCommitJob j = job(e.ref);
    j.entry = e;
    return resultOf(committer.submit(j)).result;
}

/// The kill points: after each journal stage, and at the print service once
/// it has the order but before its answer reaches the app.
QStringList killPoints()
{
    // Built from the enum, so a new journal stage becomes a kill point by itself. The child must
    // then commit that stage during attempt(), or it ends without being killed and the parent's
    // check fails.
    QStringList out;
    for (PodJournalStage stage : enumValues<PodJournalStage>())
        out << enumName(stage);
    out << QStringLiteral("order-received");
    return out;
}

} // namespace

// Skipped in an ordinary run, where the variable is not set. The parent passes the kill point, the
// journal path, the backend and an existing session through the environment, as the child shares
// no memory with it.
TEST(PodOrderCrash, ChildRun)
{
    const QByteArray point = qgetenv("BILVARO_POD_CRASH_POINT");
    if (point.isEmpty())
        GTEST_SKIP() << "runs as the child of AKillAtEveryStepLeavesOneOrderAndAtMostOneCapture";
    auto session = std::make_shared<BackendSession>();
    session->set(BackendSessionInfo{QString::fromUtf8(qgetenv("BILVARO_POD_CRASH_USER")),
                                    QString::fromUtf8(qgetenv("BILVARO_POD_CRASH_TOKEN"))});
    HttpBackendClient client(CloudConfig{QString::fromUtf8(qgetenv("BILVARO_POD_CRASH_URL")),
                                         QString::fromUtf8(qgetenv("BILVARO_POD_CRASH_KEY"))},
                             session, nullptr, &TimerSource::system());
    SupabasePaymentService pay(client);
    PodOrderJournal journal(QString::fromUtf8(qgetenv("BILVARO_POD_CRASH_JOURNAL")));
    journal.afterCommit = [point](const PodJournalEntry& e) {
        if (enumName(e.stage).toUtf8() == point)
            ::kill(::getpid(), SIGKILL);
    };
    BackendPrintLayer layer(client);
    PodOrderCommitter committer(journal, layer);
    attempt(journal, pay, committer,
            enumFromName<PodProviderKind>(QString::fromUtf8(qgetenv("BILVARO_POD_CRASH_SERVICE"))));
    // Reached only when no kill happened. The child then exits normally, which the parent's
    // CrashExit assertion reports as well.
    ADD_FAILURE() << "the child was not killed at " << point.constData();
}

// Runs each service against each kill point with fresh servers and a fresh journal. After the
// child's death this process plays the next start, and the counters of the servers, which saw both
// runs, must show one order and no more than one checkout and capture.
TEST(PodOrderCrash, AKillAtEveryStepLeavesOneOrderAndAtMostOneCapture)
{
    for (PodProviderKind service : {PodProviderKind::lulu, PodProviderKind::expresta}) {
        for (const QString& point : killPoints()) {
            SCOPED_TRACE(enumName(service).toStdString() + " / " + point.toStdString());
            TestTempDir dir;
            const QString journalPath = dir.filePath("journal.json");
            LoopbackBackend backend;
            LoopbackPayPal paypal(backend);
            PrintStandIn print(backend);
            print.looksUpReference = service == PodProviderKind::expresta;
            const QString user = backend.addUser(QStringLiteral("ida@example.org"), QStringLiteral("geheim"));
            const BackendSessionInfo childSession = backend.signIn(user);

            QProcess child;
            // Kills the child from inside the print handler, when the order is counted but the
            // reply has not been sent.
            if (point == QLatin1String("order-received"))
                print.onOrder = [&child] { ::kill(pid_t(child.processId()), SIGKILL); };
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("BILVARO_POD_CRASH_POINT", point);
            env.insert("BILVARO_POD_CRASH_JOURNAL", journalPath);
            env.insert("BILVARO_POD_CRASH_URL", backend.config().url);
            env.insert("BILVARO_POD_CRASH_KEY", backend.anonKey());
            env.insert("BILVARO_POD_CRASH_USER", childSession.userId);
            env.insert("BILVARO_POD_CRASH_TOKEN", childSession.accessToken);
            env.insert("BILVARO_POD_CRASH_SERVICE", enumName(service));
            // With the sharding variables inherited, googletest in the child could assign its
            // single test to another shard, run nothing and exit normally. The status file belongs
            // to the parent's run too.
            env.remove("GTEST_SHARD_INDEX");
            env.remove("GTEST_TOTAL_SHARDS");
            env.remove("GTEST_SHARD_STATUS_FILE");
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PodOrderCrash.ChildRun"});
            ASSERT_TRUE(child.waitForStarted());
            // The buyer approves each payment on PayPal's page while the child waits.
            QDeadlineTimer guard(120'000);
            while (child.state() != QProcess::NotRunning && !guard.hasExpired()) {
                // The id is empty until the child has created its checkout. Approving it again on
                // later rounds keeps this loop free of any state of its own.
                if (!paypal.lastId().isEmpty())
                    paypal.approve(paypal.lastId());
                // The servers the child talks to live in this thread's event loop; without this
                // call its requests would stay unanswered until the guard expires.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            ASSERT_EQ(child.state(), QProcess::NotRunning);
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
            // Recovery and the new attempt reach the same handler. By then processId() is 0, and
            // kill() with 0 would signal this test's own process group.
            print.onOrder = nullptr;

            // The next start: recovery, then the attempt the screen allows.
            auto client = backend.signedInClient(user, TimerSource::system());
            SupabasePaymentService pay(*client);
            PodOrderJournal journal(journalPath);
            ASSERT_TRUE(journal.entry(kBook));
            BackendPrintLayer layer(*client);
            PodOrderCommitter committer(journal, layer);
            // Picks up whatever the journal holds. An entry at placed only lacks its record, and
            // an Expresta entry at submitting is sent again, which the lookup by reference keeps
            // at one order.
            resultOf(committer.recover());
            const auto buyerPays = [&paypal](const QString& id) { paypal.approve(id); };
            // No entry means recovery finished the order; a new attempt would then start from
            // confirmed and order again. For Lulu after "order-received" the entry is still at
            // submitting, and the count of 1 below holds only if this submit sends nothing.
            if (journal.entry(kBook))
                attempt(journal, pay, committer, service, buyerPays);
            // A lost answer: the user looks at the print service and releases
            // the submission only when no order arrived there.
            if (const auto left = journal.entry(kBook);
                left && left->stage == PodJournalStage::submitting && print.orders.value(kRef) == 0) {
                // Needed for Lulu killed right after the submitting commit: nothing reached the
                // print service, yet the journal alone cannot tell that from a lost answer.
                committer.releaseSubmission(kBook);
                attempt(journal, pay, committer, service, buyerPays);
            }

            EXPECT_EQ(print.orders.value(kRef), 1);
            EXPECT_EQ(print.orders.size(), 1);
            EXPECT_LE(paypal.captures, 1);
            EXPECT_LE(paypal.checkouts, 1);
            EXPECT_EQ(paypal.refunds, 0);
            // Money taken has its order; a record missing only where the
            // journal still shows the submission for the user to check.
            if (paypal.captures == 1)
                EXPECT_EQ(print.orders.value(kRef), 1);
            const auto left = journal.entry(kBook);
            // Lulu with "order-received" ends in the second half of this condition: one order, no
            // record, and an entry still at submitting.
            EXPECT_TRUE(print.records.size() == 1 || (left && left->stage == PodJournalStage::submitting))
                << "records " << print.records.size();
            EXPECT_LE(print.records.size(), 1);
        }
    }
}
