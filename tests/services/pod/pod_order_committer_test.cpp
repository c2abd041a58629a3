#include "services/pod/pod_order_committer.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPromise>
#include <csignal>
#include <unistd.h>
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

// --- a crash at every stage ----------------------------------------------------
//
// The order runs in a child process (this binary, one test) that kills itself
// with SIGKILL right after the journal has written the chosen stage. The
// print service and PayPal keep their state in a file, as a server outlives
// the app. A second run then recovers from the journal.

namespace {

/// The servers' side, kept in a JSON file: payments (captured or not),
/// refunds, the orders per reference and the records the app stored.
struct CrashServer {
    QString path;
    /// Expresta looks an order's reference up before it places it again.
    bool looksUpReference = false;
    Json state = Json{{"payments", Json::object()}, {"refunds", 0}, {"captures", 0}, {"orders", Json::object()},
                      {"records", Json::array()}};

    void load()
    {
        const QByteArray bytes = readFileBytes(path);
        if (!bytes.isEmpty())
            state = Json::parse(bytes.toStdString());
    }
    void save() const
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QByteArray::fromStdString(state.dump()));
        f.flush();
    }
    QString checkout()
    {
        const QString id = QStringLiteral("PP-%1").arg(state["payments"].size() + 1);
        state["payments"][id.toStdString()] = false;
        save();
        return id;
    }
    void capture(const QString& id)
    {
        if (!state["payments"][id.toStdString()].get<bool>()) {
            state["payments"][id.toStdString()] = true;
            state["captures"] = state["captures"].get<int>() + 1;
            save();
        }
    }
    int orders(const QString& ref) const { return state["orders"].value(ref.toStdString(), 0); }

    PodCommitSeams seams()
    {
        PodCommitSeams s;
        s.createOrder = [this](PodOrderRequest r) {
            const std::string ref = r.externalId.value_or(QString()).toStdString();
            if (!looksUpReference || state["orders"].value(ref, 0) == 0)
                state["orders"][ref] = state["orders"].value(ref, 0) + 1;
            save();
            PodOrder o;
            o.id = QStringLiteral("4711");
            return QtFuture::makeReadyFuture(o);
        };
        s.recordOrder = [this](PodOrderRecord record, QString) {
            state["records"].push_back(record.id.toStdString());
            save();
            return QtFuture::makeReadyFuture();
        };
        return s;
    }
};

/// One order attempt as the app makes it, from the confirmation on.
void runOrder(PodOrderJournal& journal, CrashServer& server, PodProviderKind service)
{
    PodJournalEntry e = job().entry;
    e.service = service;
    e.paymentId.reset();
    e.stage = PodJournalStage::confirmed;
    // A retry takes the reference and the payment of what the journal holds.
    if (const auto kept = journal.entry(e.bookId))
        e = *kept;
    journal.commit(e);
    if (!e.paymentId) {
        e.paymentId = server.checkout();
        e.stage = PodJournalStage::checkout;
        journal.commit(e);
    }
    server.capture(*e.paymentId);
    e.stage = PodJournalStage::paid;
    journal.commit(e);
    PodOrderCommitter committer(journal, server.seams());
    PodCommitJob j = job(e.ref);
    j.entry = e;
    resultOf(committer.submit(j));
}

} // namespace

TEST(PodOrderCrash, ChildRun)
{
    const QByteArray stage = qgetenv("BILVARO_POD_CRASH_STAGE");
    if (stage.isEmpty())
        GTEST_SKIP() << "runs as the child of CrashAtEveryStageLeavesNoDoubleChargeAndNoLostOrder";
    PodOrderJournal journal(QString::fromUtf8(qgetenv("BILVARO_POD_CRASH_JOURNAL")));
    CrashServer server{QString::fromUtf8(qgetenv("BILVARO_POD_CRASH_SERVER"))};
    server.load();
    const PodProviderKind service = enumFromName<PodProviderKind>(QString::fromUtf8(qgetenv("BILVARO_POD_CRASH_SERVICE")));
    server.looksUpReference = service == PodProviderKind::expresta;
    journal.afterCommit = [stage](const PodJournalEntry& e) {
        if (enumName(e.stage).toUtf8() == stage)
            ::kill(::getpid(), SIGKILL);
    };
    runOrder(journal, server, service);
}

TEST(PodOrderCrash, CrashAtEveryStageLeavesNoDoubleChargeAndNoLostOrder)
{
    for (PodProviderKind service : {PodProviderKind::lulu, PodProviderKind::expresta}) {
        for (PodJournalStage stage : enumValues<PodJournalStage>()) {
            SCOPED_TRACE(enumName(service).toStdString() + " / " + enumName(stage).toStdString());
            TestTempDir dir;
            const QString journalPath = dir.filePath("journal.json");
            CrashServer server{dir.filePath("server.json")};
            server.looksUpReference = service == PodProviderKind::expresta;
            server.save();
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("BILVARO_POD_CRASH_STAGE", enumName(stage));
            env.insert("BILVARO_POD_CRASH_JOURNAL", journalPath);
            env.insert("BILVARO_POD_CRASH_SERVER", server.path);
            env.insert("BILVARO_POD_CRASH_SERVICE", enumName(service));
            env.remove("GTEST_SHARD_INDEX");
            env.remove("GTEST_TOTAL_SHARDS");
            env.remove("GTEST_SHARD_STATUS_FILE");
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PodOrderCrash.ChildRun"});
            ASSERT_TRUE(child.waitForFinished(120'000));
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

            // The next start: recovery, then (where the app allows it) the retry.
            server.load();
            PodOrderJournal journal(journalPath);
            const auto left = journal.entry("b-1");
            ASSERT_TRUE(left);
            EXPECT_EQ(left->stage, stage);
            {
                PodOrderCommitter committer(journal, server.seams());
                resultOf(committer.recover());
            }
            const auto after = journal.entry("b-1");
            // Lulu and Peecho cannot tell whether the order arrived: the user checks first.
            const bool pendingVisible =
                after && after->stage == PodJournalStage::submitting && service != PodProviderKind::expresta;
            if (!pendingVisible && after)
                runOrder(journal, server, service);
            server.load();
            const int records = int(server.state["records"].size());
            EXPECT_LE(server.state["captures"].get<int>(), 1);
            EXPECT_LE(server.orders(left->ref), 1);
            EXPECT_EQ(server.state["refunds"].get<int>(), 0);
            EXPECT_TRUE(records == 1 || pendingVisible) << "records " << records;
            if (records == 1)
                EXPECT_FALSE(journal.entry("b-1"));
        }
    }
}
