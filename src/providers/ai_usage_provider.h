#pragma once

#include "models/admin_records.h"
#include "models/ai_records.h"
#include "services/settings/layout_prefs.h"

#include <QObject>
#include <QString>

/// The backend's usage log of AI text requests.
class AiUsageLog {
public:
    virtual ~AiUsageLog() = default;
    /// True while requests go through the backend's own AI route (which logs usage itself).
    virtual bool managedRouteActive() const = 0;
    /// Reports a request's total tokens; best effort, a failure is dropped.
    virtual void logTokens(qint64 tokens) = 0;
};

/// Counts the tokens of every AI text request, estimates their cost in US
/// dollars (per session and over the program's lifetime) and formats costs
/// in the display pricing. Requests that belong to one user action can be
/// collected in a cost batch, which reports one summary. UI thread only.
class AiUsageProvider : public QObject {
    Q_OBJECT
public:
    /// US dollars per million prompt / completion tokens, for every model.
    static constexpr double inputUsdPerMillion = 0.15;
    static constexpr double outputUsdPerMillion = 0.60;

    explicit AiUsageProvider(LayoutPrefs& prefs, QObject* parent = nullptr);

    /// Adds one answer's tokens and cost; see the class comment.
    void record(const TokenUsage& usage);
    void beginCostBatch();
    /// Closing the outermost batch shows one summary when it saw tokens.
    void endCostBatch();

    QString formatPrice(double usd) const { return m_pricing.format(usd); }
    const AiPricing& pricing() const { return m_pricing; }
    void setPricing(const AiPricing& pricing);

    /// Reports each request's total tokens to `log` unless the backend's own
    /// route logs them (none: not logged). It outlives the holder.
    void setUsageLog(AiUsageLog* log) { m_usageLog = log; }

    qint64 sessionInputTokens() const { return m_sessionInputTokens; }
    qint64 sessionOutputTokens() const { return m_sessionOutputTokens; }
    double sessionCostUsd() const { return m_sessionCostUsd; }
    qint64 lifetimeTokens() const { return m_lifetimeTokens; }
    double lifetimeCostUsd() const { return m_lifetimeCostUsd; }

signals:
    void changed();
    /// A request's tokens and cost outside a batch, or a closed batch's summary.
    void costHint(qint64 tokens, double costUsd, bool summary);

private:
    LayoutPrefs& m_prefs;
    AiPricing m_pricing;
    qint64 m_sessionInputTokens = 0;
    qint64 m_sessionOutputTokens = 0;
    double m_sessionCostUsd = 0;
    qint64 m_lifetimeTokens = 0;
    double m_lifetimeCostUsd = 0;
    AiUsageLog* m_usageLog = nullptr;
    int m_costBatchDepth = 0;
    qint64 m_batchTokens = 0;
    double m_batchCostUsd = 0;
};

/// The holder's formatPrice; without a holder the amount with two decimals,
/// a decimal comma and " $" ("0,50 $").
QString formatAiPrice(const AiUsageProvider* holder, double usd);
