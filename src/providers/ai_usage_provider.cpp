/*
 * Adds up tokens and estimated cost for each recorded answer, saves the lifetime totals at once
 * and announces the change. A depth counter lets cost batches nest: while one is open, record
 * collects amounts instead of sending a hint, and closing the outermost one sends the sum. Every
 * beginCostBatch therefore needs its endCostBatch.
 */
#include "providers/ai_usage_provider.h"

#include <cmath>

namespace {

const QString kTokensLifetime = QStringLiteral("ai.tokensLifetime");
const QString kCostLifetime = QStringLiteral("ai.costLifetimeUsd");

} // namespace

// The settings keep the token total as a fraction, so it is rounded back to a whole number.
// Session counters start at 0.
AiUsageProvider::AiUsageProvider(LayoutPrefs& prefs, QObject* parent)
    : QObject(parent),
      m_prefs(prefs),
      m_lifetimeTokens(std::llround(prefs.fraction(kTokensLifetime, 0))),
      m_lifetimeCostUsd(prefs.fraction(kCostLifetime, 0))
{
}

void AiUsageProvider::record(const TokenUsage& usage)
{
    const qint64 prompt = usage.promptTokens;
    const qint64 completion = usage.completionTokens;
    const qint64 total = usage.totalTokens;
    // Converting before the division keeps the fraction. With 2000 prompt and 500 completion
    // tokens this is 0.0003 + 0.0003 = 0.0006 dollars.
    const double cost = static_cast<double>(prompt) / 1'000'000 * inputUsdPerMillion
                        + static_cast<double>(completion) / 1'000'000 * outputUsdPerMillion;

    m_sessionInputTokens += prompt;
    m_sessionOutputTokens += completion;
    m_sessionCostUsd += cost;
    // Uses the reported total, not prompt plus completion, so it can differ from the sum of the
    // session counters.
    m_lifetimeTokens += total;
    m_lifetimeCostUsd += cost;
    m_prefs.setFraction(kTokensLifetime, static_cast<double>(m_lifetimeTokens));
    m_prefs.setFraction(kCostLifetime, m_lifetimeCostUsd);

    // An answer with a total of 0 is neither logged nor hinted at, but `changed` still follows.
    if (total > 0) {
        if (m_usageLog && !m_usageLog->managedRouteActive()) {
            try {
                m_usageLog->logTokens(total);
            } catch (...) {
                // The usage log is best effort; it never fails the request.
            }
        }
        if (m_costBatchDepth < 1) {
            emit costHint(total, cost, false);
        } else {
            m_batchTokens += total;
            m_batchCostUsd += cost;
        }
    }
    emit changed();
}

void AiUsageProvider::beginCostBatch()
{
    // Only the outermost batch clears the sums; an inner one adds to those already collected.
    if (m_costBatchDepth == 0) {
        m_batchTokens = 0;
        m_batchCostUsd = 0;
    }
    ++m_costBatchDepth;
}

void AiUsageProvider::endCostBatch()
{
    // A surplus call is ignored, which keeps the depth from going below 0.
    if (m_costBatchDepth == 0)
        return;
    --m_costBatchDepth;
    if (m_costBatchDepth > 0 || m_batchTokens <= 0)
        return;
    emit costHint(m_batchTokens, m_batchCostUsd, true);
    m_batchTokens = 0;
    m_batchCostUsd = 0;
}

void AiUsageProvider::setPricing(const AiPricing& pricing)
{
    m_pricing = pricing;
    // Recorded costs stay in US dollars; only their display changes, so listeners must format them
    // again.
    emit changed();
}

QString formatAiPrice(const AiUsageProvider* holder, double usd)
{
    if (holder)
        return holder->formatPrice(usd);
    return QString::number(usd, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" $");
}

#include "moc_ai_usage_provider.cpp"
