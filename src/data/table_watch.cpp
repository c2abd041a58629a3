/*
 * Turns the table names writers report into query runs. Names gather in m_pending under the mutex
 * until a queued flush() emits them as one set. A watch whose tables intersect that set calls
 * refresh(), which waits on the debounce timer or goes straight to runNow(); finishRun() then
 * reports the outcome.
 */
#include "data/table_watch.h"

#include "utils/timer_source.h"

#include <QMetaObject>
#include <QMutexLocker>

TableChangeNotifier::TableChangeNotifier(QObject* parent) : QObject(parent) {}

void TableChangeNotifier::announce(const QSet<QString>& tables)
{
    if (tables.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_pending.unite(tables);
    // The flush already queued takes these names too, because it empties the set only when it
    // runs.
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(this, &TableChangeNotifier::flush, Qt::QueuedConnection);
}

void TableChangeNotifier::announcePulled(const PulledChange& change)
{
    if ((change.tables.isEmpty() && change.files.isEmpty()) || (!change.anyBook && change.books.isEmpty()))
        return;
    QMetaObject::invokeMethod(this, [this, change] { emit pulled(change); }, Qt::QueuedConnection);
}

void TableChangeNotifier::flush()
{
    QSet<QString> tables;
    {
        // The lock ends before the emit, so a slot may call announce() without deadlocking on the
        // non-recursive mutex; its names then queue another flush.
        QMutexLocker lock(&m_mutex);
        tables.swap(m_pending);
        m_flushQueued = false;
    }
    if (!tables.isEmpty())
        emit tablesChanged(tables);
}

TableWatch::TableWatch(TableChangeNotifier& notifier, QSet<QString> tables, QObject* parent)
    : QObject(parent), m_notifier(&notifier), m_tables(std::move(tables))
{
    connect(&notifier, &TableChangeNotifier::tablesChanged, this, [this](const QSet<QString>& changed) {
        if (changed.intersects(m_tables))
            refresh();
    });
    // Queued because startQuery() is pure virtual and the subclass is not yet constructed here.
    QMetaObject::invokeMethod(this, &TableWatch::refresh, Qt::QueuedConnection);
}

TableWatch::~TableWatch() = default;

void TableWatch::setDebounce(std::chrono::milliseconds delay, TimerSource& timers)
{
    m_debounce = delay;
    m_timers = &timers;
}

void TableWatch::refresh()
{
    if (m_debounce.count() <= 0 || !m_timers) {
        runNow();
        return;
    }
    if (m_debounceTimer)
        m_debounceTimer->cancel();
    m_debounceTimer = m_timers->start(m_debounce, false, [this] { runNow(); });
}

void TableWatch::runNow()
{
    // A direct call can arrive while a wait is pending; without the cancel that timer would start
    // a second run.
    if (m_debounceTimer)
        m_debounceTimer->cancel();
    const quint64 generation = ++m_started;
    emit runStarted();
    startQuery(generation, executor());
}

void TableWatch::finishRun(std::exception_ptr failure)
{
    if (!failure) {
        emit updated();
        return;
    }
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unbekannter Fehler");
    }
    emit failed(message);
}

#include "moc_table_watch.cpp"
