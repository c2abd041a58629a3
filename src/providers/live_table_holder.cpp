/*
 * Turns the watch's two signals into one changed() signal, ending the loading state on either.
 */
#include "providers/live_table_holder.h"

#include <QDebug>

void LiveTableHolder::follow(TableWatch* watch, const QString& failurePrefix, std::function<void()> apply)
{
    if (!watch)
        return;
    connect(watch, &TableWatch::updated, this, [this, apply = std::move(apply)] {
        apply();
        // Cleared after apply but before the signal, so listeners see the new list and loading()
        // false.
        m_loading = false;
        emit changed();
    });
    connect(watch, &TableWatch::failed, this, [this, failurePrefix](const QString& message) {
        qDebug().noquote() << failurePrefix + message;
        m_loading = false;
        emit changed();
    });
}

#include "moc_live_table_holder.cpp"
