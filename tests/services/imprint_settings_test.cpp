/*
 * Checks how the settings service stores and reads the imprint and the LanguageTool account. The
 * imprint lives in one database row; an older JSON value in the secure store is moved there or
 * dropped. The raw read returns what is stored, while the normal read fills gaps with deployment
 * defaults, partly from environment variables. Once a repository is bound, saving happens on its
 * worker thread and listeners are told which table changed.
 */
#include "services/settings/settings_service.h"

#include "data/app_database.h"
#include "data/schema/record_ops.h"
#include "models/ai_records.h"
#include "models/imprint_info.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh in-memory database and secure store. The members are built before
// SetUp() runs, so the service exists before the environment variables are set and has to pick
// them up later than in its constructor.
class ImprintSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("BILVARO_DEFAULT_AUTHOR", "Standard-Autorin");
        qputenv("BILVARO_MAKER_WEBSITE", "https://hersteller.example");
    }
    // The environment belongs to the whole process, so values left behind would reach tests that
    // run later.
    void TearDown() override
    {
        qunsetenv("BILVARO_DEFAULT_AUTHOR");
        qunsetenv("BILVARO_MAKER_WEBSITE");
    }
    // Asks the database directly, past the service, so that a test can tell a stored row from
    // defaults filled in on reading. std::get throws if the count does not come back as a qint64.
    qint64 rowCount()
    {
        return std::get<qint64>(
            db->run([](SqliteConnection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM imprints")); }));
    }

    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    // Takes the database and the store by reference, so it has to stay declared after both.
    SettingsService settings{*db, store};
};

// A legacy value is worth moving only if it yields an author. Broken JSON, an array, a number as
// author or a heading on its own create no row, yet the old entry is removed in each case, so it
// is not tried again.
TEST_F(ImprintSettingsTest, LegacyValueIsMovedOnceOrDiscardedWhenUnusable)
{
    struct Case {
        std::optional<QString> legacy;
        bool movesRow;
        QString authorAfter;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false, QString()},
        {QStringLiteral(R"({"authorName":" Ada ","publisherHeading":""})"), true, QStringLiteral("Ada")},
        {QStringLiteral("{kaputt"), false, QString()},
        {QStringLiteral(R"({"publisherHeading":"Nur eine Überschrift","publisherShowCovers":true})"), false, QString()},
        {QStringLiteral(R"({"authorName":7})"), false, QString()},
        {QStringLiteral(R"([1,2])"), false, QString()},
    };
    for (const auto& c : cases) {
        // Each case needs its own database and store, as a row moved by one case would be found by
        // the next.
        auto caseDb = AppDatabase::inMemory();
        InMemorySecureStore caseStore;
        if (c.legacy)
            caseStore.write(QStringLiteral("imprint_info"), *c.legacy);
        SettingsService s(*caseDb, caseStore);
        const ImprintInfo first = s.getImprintRaw();
        const qint64 rows = std::get<qint64>(caseDb->run(
            [](SqliteConnection& conn) { return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM imprints")); }));
        const std::string label = c.legacy.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(rows, c.movesRow ? 1 : 0) << label;
        EXPECT_FALSE(caseStore.values().contains(QStringLiteral("imprint_info"))) << label;
        // The author stays empty for unusable values although the fixture sets a default author,
        // because the raw read leaves the environment out.
        EXPECT_EQ(first.authorName, c.authorAfter) << label;
        EXPECT_EQ(first.publisherHeading, ImprintInfo::defaultPublisherHeading()) << label;
        EXPECT_EQ(s.getImprintRaw(), first) << label;  // the second read comes from the row
    }
}

TEST_F(ImprintSettingsTest, DeploymentDefaultsFillOnlyEmptyAuthorPublisherAndWebsite)
{
    const ImprintInfo defaulted = settings.getImprint();
    EXPECT_EQ(defaulted.authorName, QStringLiteral("Standard-Autorin"));
    EXPECT_EQ(defaulted.publisherName, QStringLiteral("Brimbel"));
    EXPECT_EQ(defaulted.website, QStringLiteral("https://hersteller.example"));
    EXPECT_TRUE(defaulted.publisherIsbn.isEmpty() && defaulted.email.isEmpty() && defaulted.phone.isEmpty());
    // Reading with defaults must not store them, or a later change of the deployment values would
    // no longer show.
    EXPECT_EQ(rowCount(), 0);

    ImprintInfo own;
    own.authorName = QStringLiteral("Ben");
    own.website = QStringLiteral("ben.example");
    own.publisherHeading = QString();  // stored empty, read as the default heading
    settings.setImprint(own);
    const ImprintInfo raw = settings.getImprintRaw();
    // The publisher was never filled in, so the stored value is empty, even though getImprint()
    // shows a default for it both before and after the save.
    EXPECT_EQ(raw.publisherName, QString());
    EXPECT_EQ(raw.publisherHeading, ImprintInfo::defaultPublisherHeading());
    const ImprintInfo shown = settings.getImprint();
    EXPECT_EQ(shown.authorName, QStringLiteral("Ben"));
    EXPECT_EQ(shown.website, QStringLiteral("ben.example"));
    EXPECT_EQ(shown.publisherName, QStringLiteral("Brimbel"));

    own.publisherHeading = QStringLiteral("Mehr von Ben");
    settings.setImprint(own);  // a second save updates the one row
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(settings.getImprintRaw().publisherHeading, QStringLiteral("Mehr von Ben"));
}

TEST_F(ImprintSettingsTest, LanguageToolAccountIsTrimmedBothWays)
{
    LanguageToolConfig config;
    config.url = QStringLiteral(" https://lt.example ");
    config.username = QStringLiteral(" ada ");
    config.apiKey = QStringLiteral(" key ");
    settings.setLanguageToolConfig(config);
    EXPECT_EQ(store.values().value(QStringLiteral("languagetool_username")), QStringLiteral("ada"));
    // Writes past the service to get untrimmed text into the store, so the read below has to trim
    // by itself.
    store.write(QStringLiteral("languagetool_url"), QStringLiteral("  https://other.example\n"));
    const LanguageToolConfig back = settings.getLanguageToolConfig();
    EXPECT_EQ(back.url, QStringLiteral("https://other.example"));
    EXPECT_EQ(back.apiKey, QStringLiteral("key"));
}

} // namespace

#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "support/event_wait.h"
#include "support/temp_dir.h"

#include <QSignalSpy>
#include <latch>

// Blocks the worker first, so that the save can be observed while it is still waiting. A save
// written on the calling thread would already show one row before the latch opens.
TEST_F(ImprintSettingsTest, BoundToTheRepositoryTheImprintIsWrittenOnItsWorkerAndAnnounced)
{
    TestTempDir dir;
    DriftProjectRepository repository(*db, dir.path());
    RepositoryExecutor worker;
    settings.bindRepository(repository, worker);
    // A spy records only signals sent after it was created, so it has to exist before the save.
    QSignalSpy announced(&repository.changeNotifier(), &TableChangeNotifier::tablesChanged);

    // The worker is busy with earlier work: the save waits its turn there.
    std::latch release(1);
    worker.run([&release] { release.wait(); });
    ImprintInfo own;
    own.authorName = QStringLiteral("Ida Igel");
    QFuture<void> saved = settings.setImprint(own);
    // Up to count_down() the checks must be EXPECT: an ASSERT would return early and leave the
    // worker waiting on a latch that is gone.
    EXPECT_FALSE(saved.isFinished());
    EXPECT_EQ(rowCount(), 0);
    release.count_down();
    pumpUntilFinished(saved);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(settings.getImprintRaw().authorName, QStringLiteral("Ida Igel"));
    // Waits separately, since the signal may arrive later than the end of the future. ASSERT is
    // needed here because front() on an empty list is undefined.
    ASSERT_TRUE(pumpUntil([&] { return !announced.isEmpty(); }));
    // The first front() is the first recorded signal, the second its first argument, the set of
    // changed table names.
    EXPECT_TRUE(announced.front().front().value<QSet<QString>>().contains(QStringLiteral("imprints")));
}
