#pragma once

#include "providers/ai_usage_provider.h"

#include <QPointer>
#include <QString>

/// The cost batches and prices of a screen host whose AI runs the usage
/// provider meters; without a provider the batches are no-ops and prices
/// format as the provider's absence does. `Host` declares the three as
/// virtual functions.
template <class Host>
class MeteredHost : public Host {
public:
    void beginCostBatch() override
    {
        if (m_usage)
            m_usage->beginCostBatch();
    }
    void endCostBatch() override
    {
        if (m_usage)
            m_usage->endCostBatch();
    }
    QString formatPrice(double usd) const override { return formatAiPrice(m_usage.data(), usd); }

protected:
    explicit MeteredHost(AiUsageProvider* usage) : m_usage(usage) {}

private:
    QPointer<AiUsageProvider> m_usage;
};
