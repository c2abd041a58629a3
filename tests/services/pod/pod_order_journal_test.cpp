/*
 * Checks a journal of print orders that lives in one JSON file, keyed by book. Entries are
 * committed through one journal object and often read back through a second one on the same path,
 * so the expectations cover the file as well as memory. A commit counts only if the write
 * succeeds; otherwise neither entries() nor the afterCommit hook may show it. Every test works in
 * its own temporary folder and shares no state with the others.
 */
#include "services/pod/pod_order_journal.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The values are fixed, so two calls with the same book give equal entries and a test can compare
// a whole entry at once. The ref is built from the book: "b-1" yields "b-1-1700000000000000".
PodJournalEntry paidEntry(const QString& book = QStringLiteral("b-1"))
{
    PodJournalEntry e;
    e.bookId = book;
    e.ref = book + QStringLiteral("-1700000000000000");
    e.service = PodProviderKind::lulu;
    e.proof = true;
    e.quoteId = QStringLiteral("q-9");
    e.paymentId = QStringLiteral("PP-1");
    e.amount = 24.5;
    e.currency = QStringLiteral("EUR");
    e.stage = PodJournalStage::paid;
    return e;
}

} // namespace

TEST(PodOrderJournal, EntriesSurviveANewProcessAndHoldNoAddress)
{
    TestTempDir dir;
    const QString path = dir.filePath("journal.json");
    {
        // The inner scope destroys this journal before the second one opens the path, so whatever
        // the second one holds must have come from the file.
        PodOrderJournal journal(path);
        journal.commit(paidEntry());
        PodJournalEntry placed = paidEntry(QStringLiteral("b-2"));
        placed.stage = PodJournalStage::placed;
        placed.orderId = QStringLiteral("4711");
        PodOrderRecord record;
        record.id = QStringLiteral("4711");
        record.provider = PodProviderKind::lulu;
        record.title = QStringLiteral("Rasko");
        placed.record = record;
        journal.commit(placed);
    }
    PodOrderJournal again(path);
    ASSERT_EQ(again.entries().size(), 2);
    EXPECT_EQ(again.entry("b-1"), paidEntry());
    EXPECT_EQ(again.entry("b-2")->record->id, "4711");
    EXPECT_EQ(again.entry("b-2")->stage, PodJournalStage::placed);
    const QByteArray bytes = readFileBytes(path);
    // The closing quote after name limits that match to JSON text ending in name, such as a key,
    // and leaves the word alone elsewhere.
    for (const char* word : {"street", "postcode", "phone", "email", "name\""})
        EXPECT_FALSE(bytes.contains(word)) << word;
}

TEST(PodOrderJournal, OneEntryPerBookAndRemoveDropsIt)
{
    TestTempDir dir;
    PodOrderJournal journal(dir.filePath("j.json"));
    journal.commit(paidEntry());
    // Same bookId as the first entry, so this commit has to replace it; a second entry would make
    // the size 2.
    PodJournalEntry next = paidEntry();
    next.stage = PodJournalStage::submitting;
    journal.commit(next);
    ASSERT_EQ(journal.entries().size(), 1);
    EXPECT_EQ(journal.entry("b-1")->stage, PodJournalStage::submitting);
    journal.remove("b-1");
    EXPECT_FALSE(journal.entry("b-1"));
    // A fresh journal on the same path shows that the removal reached the file, not just the
    // object in memory.
    EXPECT_TRUE(PodOrderJournal(dir.filePath("j.json")).entries().isEmpty());
}

TEST(PodOrderJournal, AFailedWriteThrowsAndKeepsTheOldState)
{
    TestTempDir dir;
    // A folder where the file should be: the write cannot succeed.
    const QString path = dir.filePath("blocked");
    ASSERT_TRUE(QDir().mkpath(path + "/journal.json"));
    PodOrderJournal journal(path + "/journal.json");
    bool hooked = false;
    journal.afterCommit = [&](const PodJournalEntry&) { hooked = true; };
    EXPECT_THROW(journal.commit(paidEntry()), PodJournalWriteError);
    EXPECT_TRUE(journal.entries().isEmpty());
    EXPECT_FALSE(hooked);
}

TEST(PodOrderJournal, AnUnreadableFileIsKeptAside)
{
    TestTempDir dir;
    const QString path = dir.filePath("j.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"entries\": [ kaputt");
    f.close();
    PodOrderJournal journal(path);
    EXPECT_TRUE(journal.entries().isEmpty());
    // The copy must hold the broken bytes unchanged, although the journal itself starts empty.
    EXPECT_EQ(readFileBytes(path + ".unreadable"), QByteArray("{\"entries\": [ kaputt"));
}
