/*
 * Feeds made-up token counts to an AI usage provider and checks the costs, hints and log entries
 * that come out. The fixture is both the usage log and the listener of the cost hint signal, so
 * whatever record() reports ends up in the vectors logged and hints. The tests compare these
 * vectors and the preference store with numbers worked out by hand.
 */
#include "providers/ai_usage_provider.h"

#include "support/manual_timers.h"

#include <gtest/gtest.h>

namespace {

struct Hint {
    qint64 tokens;
    double cost;
    bool summary;
};

/// The fixture is the backend's usage log: it records and then fails.
class AiUsageProviderTest : public ::testing::Test, public AiUsageLog {
protected:
    void SetUp() override
    {
        QObject::connect(&usage, &AiUsageProvider::costHint,
                         [this](qint64 t, double c, bool s) { hints.push_back({t, c, s}); });
        usage.setUsageLog(this);
    }
    bool managedRouteActive() const override { return managedRoute; }
    void logTokens(qint64 t) override
    {
        // The count is stored before the throw, so a test can see the call although it fails.
        logged.push_back(t);
        throw std::runtime_error("Backend nicht erreichbar");  // must never reach the caller
    }
    static TokenUsage tokens(qint64 prompt, qint64 completion, std::optional<qint64> total = std::nullopt)
    {
        return TokenUsage{prompt, completion, total.value_or(prompt + completion)};
    }

    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    AiUsageProvider usage{prefs};
    std::vector<Hint> hints;
    std::vector<qint64> logged;
    bool managedRoute = false;
};

TEST_F(AiUsageProviderTest, CostFormulaAndLifetimeNumbers)
{
    // Prompt tokens cost 0.15 and completion tokens 0.60 dollars per million, so a million of each
    // gives 0.75.
    usage.record(tokens(1'000'000, 1'000'000));
    EXPECT_DOUBLE_EQ(usage.sessionCostUsd(), 0.75);
    EXPECT_DOUBLE_EQ(usage.lifetimeCostUsd(), 0.75);
    EXPECT_EQ(usage.lifetimeTokens(), 2'000'000);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_FALSE(hints[0].summary);
    EXPECT_EQ(logged, std::vector<qint64>{2'000'000});

    // A usage with total 0 updates the stored numbers but shows and logs nothing.
    prefs.setFraction(QStringLiteral("ai.tokensLifetime"), 0);
    usage.record(tokens(0, 0));
    // The 0 written from outside is replaced by the count the provider still holds in memory.
    EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("ai.tokensLifetime"), -1), 2'000'000.0);
    EXPECT_EQ(hints.size(), 1u);
    EXPECT_EQ(logged.size(), 1u);

    // The backend's own route logs usage itself.
    managedRoute = true;
    usage.record(tokens(10, 10));
    EXPECT_EQ(logged.size(), 1u);

    prefs.setFraction(QStringLiteral("ai.tokensLifetime"), 41.6);
    AiUsageProvider restarted(prefs);
    // A new provider reads the stored total and rounds it to a whole number, 41.6 to 42, while its
    // session counts start at 0.
    EXPECT_EQ(restarted.lifetimeTokens(), 42);
    EXPECT_EQ(restarted.sessionInputTokens(), 0);
}

TEST_F(AiUsageProviderTest, NestedBatchesReportOnceWhenTheOutermostCloses)
{
    usage.beginCostBatch();
    usage.record(tokens(50, 50));
    usage.beginCostBatch();
    usage.record(tokens(100, 100));
    usage.endCostBatch();
    EXPECT_TRUE(hints.empty());
    usage.record(tokens(150, 150));
    usage.endCostBatch();
    ASSERT_EQ(hints.size(), 1u);
    // 100 + 200 + 300 tokens: the inner batch adds to the outer one, and its close reports
    // nothing.
    EXPECT_EQ(hints[0].tokens, 600);
    EXPECT_TRUE(hints[0].summary);
    EXPECT_DOUBLE_EQ(hints[0].cost, 300 / 1e6 * 0.15 + 300 / 1e6 * 0.60);

    // An empty batch shows nothing, an unmatched close is ignored, and the next batch starts from 0.
    usage.beginCostBatch();
    usage.endCostBatch();
    usage.endCostBatch();
    usage.beginCostBatch();
    usage.record(tokens(1, 1));
    usage.endCostBatch();
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[1].tokens, 2);
}

TEST_F(AiUsageProviderTest, PriceWithoutAHolderUsesDollarsWithADecimalComma)
{
    EXPECT_EQ(formatAiPrice(nullptr, 0.5), QStringLiteral("0,50 $"));
    EXPECT_EQ(formatAiPrice(&usage, 0.5), usage.pricing().format(0.5));
}

} // namespace
