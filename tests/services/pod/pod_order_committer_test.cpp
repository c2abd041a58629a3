#include "services/pod/pod_order_committer.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"

#include <QPromise>
#include <gtest/gtest.h>

namespace {

template <class T>
QFuture<T> failedFuture(std::exception_ptr e)
{
    return QtFuture::makeExceptionalFuture<T>(std::move(e));
}

/// The print layer as the committer sees it: scripted order answers, the
/// records written and the orders placed per reference.
struct ScriptedPrintLayer {
    /// One answer per call; the last one repeats.
    QList<std::function<QFuture<PodOrder>(const PodOrderRequest&)>> answers;
    QMap<QString, int> ordersByRef;
    QList<PodOrderRecord> recorded;
    int recordFailures = 0;
    std::optional<std::pair<QString, double>> jobCost;
    int remembered = 0;

    PodCommitSeams seams()
    {
        PodCommitSeams s;
        s.createOrder = [this](PodOrderRequest r) {
            const int n = std::min<int>(calls++, answers.size() - 1);
            return answers[n](r);
        };
        s.recordOrder = [this](PodOrderRecord record, QString) {
            if (recordFailures > 0) {
                --recordFailures;
                return failedFuture<void>(std::make_exception_ptr(std::runtime_error("Datenbank gesperrt")));
            }
            recorded.append(record);
            return QtFuture::makeReadyFuture();
        };
        s.jobCosts = [this](QString) { return QtFuture::makeReadyFuture(jobCost); };
        s.rememberAddress = [this](QMap<QString, QString>) {
            ++remembered;
            return QtFuture::makeReadyFuture();
        };
        return s;
    }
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
    static std::function<QFuture<PodOrder>(const PodOrderRequest&)> fail(std::exception_ptr e)
    {
        return [e](const PodOrderRequest&) { return failedFuture<PodOrder>(e); };
    }
    int calls = 0;
};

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

template <class T>
T resultOf(QFuture<T> f)
{
    pumpUntilFinished(f);
    return f.result();
}

} // namespace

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
        TestTempDir dir;
        PodOrderJournal journal(dir.filePath("j.json"));
        ScriptedPrintLayer layer;
        layer.answers = {ScriptedPrintLayer::fail(c.error)};
        PodOrderCommitter committer(journal, layer.seams());
        const PodCommitOutcome o = resultOf(committer.submit(job()));
        EXPECT_EQ(o.result, c.result) << c.name;
        ASSERT_TRUE(journal.entry("b-1")) << c.name;
        EXPECT_EQ(journal.entry("b-1")->stage, c.stageAfter) << c.name;
        EXPECT_EQ(journal.entry("b-1")->paymentId, "PP-1") << c.name;
        EXPECT_TRUE(layer.recorded.isEmpty()) << c.name;
    }
}

TEST(PodOrderCommitter, APlacedOrderIsRecordedWithTheFinalCostAndLeavesTheJournal)
{
    TestTempDir dir;
    PodOrderJournal journal(dir.filePath("j.json"));
    QList<PodJournalStage> stages;
    journal.afterCommit = [&](const PodJournalEntry& e) { stages.append(e.stage); };
    ScriptedPrintLayer layer;
    layer.answers = {layer.place("4711")};
    layer.jobCost = std::make_pair(QStringLiteral("EUR"), 12.36);
    PodOrderCommitter committer(journal, layer.seams());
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

TEST(PodOrderCommitter, AFailedRecordKeepsThePlacedEntryAndRecoveryWritesItOnce)
{
    TestTempDir dir;
    PodOrderJournal journal(dir.filePath("j.json"));
    ScriptedPrintLayer layer;
    layer.answers = {layer.place("4711")};
    layer.recordFailures = 1;
    {
        PodOrderCommitter committer(journal, layer.seams());
        const PodCommitOutcome o = resultOf(committer.submit(job()));
        EXPECT_EQ(o.result, PodCommitResult::placed);
        EXPECT_EQ(o.order->id, "4711");
        EXPECT_EQ(o.recordError, "Datenbank gesperrt");
    }
    // The next start.
    PodOrderJournal reread(dir.filePath("j.json"));
    ASSERT_EQ(reread.entry("b-1")->stage, PodJournalStage::placed);
    PodOrderCommitter committer(reread, layer.seams());
    const QList<PodRecovered> recovered = resultOf(committer.recover());
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_TRUE(recovered[0].recorded);
    EXPECT_EQ(recovered[0].entry.orderId, "4711");
    EXPECT_EQ(layer.recorded.size(), 1);
    EXPECT_EQ(layer.ordersByRef.value("b-1-100"), 1);
    EXPECT_FALSE(reread.entry("b-1"));
}

TEST(PodOrderCommitter, NothingIsSentWhenTheJournalCannotBeWritten)
{
    TestTempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("j.json")));
    PodOrderJournal journal(dir.filePath("j.json"));
    ScriptedPrintLayer layer;
    layer.answers = {layer.place("1")};
    PodOrderCommitter committer(journal, layer.seams());
    EXPECT_EQ(resultOf(committer.submit(job())).result, PodCommitResult::notSent);
    EXPECT_EQ(layer.calls, 0);
}

TEST(PodOrderCommitter, ALostExprestaAnswerIsSentAgainWithTheSameReference)
{
    TestTempDir dir;
    PodOrderJournal journal(dir.filePath("j.json"));
    ScriptedPrintLayer layer;
    layer.answers = {ScriptedPrintLayer::fail(std::make_exception_ptr(PodException("Zeitüberschreitung"))),
                     layer.place("E-5")};
    PodOrderCommitter committer(journal, layer.seams());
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

TEST(PodOrderCommitter, ALostLuluAnswerWaitsForTheUser)
{
    TestTempDir dir;
    PodOrderJournal journal(dir.filePath("j.json"));
    ScriptedPrintLayer layer;
    layer.answers = {ScriptedPrintLayer::fail(std::make_exception_ptr(PodException("Zeitüberschreitung")))};
    PodOrderCommitter committer(journal, layer.seams());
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
