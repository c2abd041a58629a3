#include "data/table_watch.h"

#include <QMetaObject>
#include <QMutexLocker>

TableChangeNotifier::TableChangeNotifier(QObject* parent) : QObject(parent) {}

void TableChangeNotifier::announce(const QSet<QString>& tables)
{
    if (tables.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_pending.unite(tables);
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(this, &TableChangeNotifier::flush, Qt::QueuedConnection);
}

void TableChangeNotifier::flush()
{
    QSet<QString> tables;
    {
        QMutexLocker lock(&m_mutex);
        tables.swap(m_pending);
        m_flushQueued = false;
    }
    if (!tables.isEmpty())
        emit tablesChanged(tables);
}

TableWatch::TableWatch(TableChangeNotifier& notifier, QSet<QString> tables, QObject* parent)
    : QObject(parent), m_tables(std::move(tables))
{
    connect(&notifier, &TableChangeNotifier::tablesChanged, this, [this](const QSet<QString>& changed) {
        if (changed.intersects(m_tables))
            refresh();
    });
    QMetaObject::invokeMethod(this, &TableWatch::refresh, Qt::QueuedConnection);
}

void TableWatch::refresh()
{
    try {
        runQuery();
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
        return;
    }
    emit updated();
}
