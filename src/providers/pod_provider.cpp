#include "providers/pod_provider.h"

#include <algorithm>

PodProvider::PodProvider(QObject* parent)
    : QObject(parent)
{
}

void PodProvider::setState(bool enabled, int unseenOrderChanges)
{
    const int unseen = std::max(0, unseenOrderChanges);
    if (enabled == m_enabled && unseen == m_unseen)
        return;
    m_enabled = enabled;
    m_unseen = unseen;
    emit changed();
}
