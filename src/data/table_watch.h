#pragma once

#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "data/repository_executor.h"

class Timer;
class TimerSource;

/// What one committed batch of a sync run changed: its tables and the books
/// whose rows it touched. `anyBook` when the books are not known (rows
/// deleted by the backend's tombstones), so every open book takes it.
struct PulledChange {
    QSet<QString> tables;
    QSet<QString> books;
    bool anyBook = false;
    /// Bare names of files the run wrote into the folder of the one book named.
    QStringList files;

    bool concerns(const QString& bookId) const { return anyBook || books.contains(bookId); }
};

/// Announces which tables a write changed, so that live queries can run again.
///
/// Writers call announce() after their statement or transaction has finished;
/// any thread may call it. The notifier gathers the names and emits one
/// tablesChanged() on its own thread from the event loop, so a batch of writes
/// in one call stack gives one notification.
///
/// The live queries of a notifier run on its executor when one is set, and on
/// the notifier's own thread otherwise (tools and tests without a worker).
class TableChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit TableChangeNotifier(QObject* parent = nullptr);

    void announce(const QSet<QString>& tables);
    void announce(const QString& table) { announce(QSet<QString>{table}); }
    /// A sync run's committed batch, for the holders that keep rows in memory
    /// (an open book); any thread, delivered on the notifier's thread.
    void announcePulled(const PulledChange& change);

    /// Set once by the composition root, before the first live query runs.
    void setExecutor(RepositoryExecutor* executor) { m_executor = executor; }
    RepositoryExecutor* executor() const { return m_executor; }

signals:
    void tablesChanged(const QSet<QString>& tables);
    /// Rows arrived from the backend (see announcePulled); the tables are
    /// announced by tablesChanged() as well.
    void pulled(const PulledChange& change);

private:
    void flush();

    QMutex m_mutex;
    QSet<QString> m_pending;
    bool m_flushQueued = false;
    RepositoryExecutor* m_executor = nullptr;
};

/// A query that runs again whenever one of its tables changes.
///
/// The first run is asked for from the event loop after construction, so
/// callers can connect (and set the debounce) first. With a debounce set, the
/// first run and every change wait for it; changes restart the wait and only
/// its end starts a run, so a burst of writes costs one query. The query runs
/// on the notifier's executor and its result is delivered on the watch's own
/// thread; every run takes the next number when it starts, and a run that
/// ends after a newer one was started is dropped unseen. Each delivered run
/// stores its result and emits updated(); a failing run emits failed() with
/// the error text and keeps the previous result. Deleting the object ends
/// the watch; a run still on the worker is then dropped.
class TableWatch : public QObject {
    Q_OBJECT
public:
    TableWatch(TableChangeNotifier& notifier, QSet<QString> tables, QObject* parent = nullptr);
    ~TableWatch() override;

    const QSet<QString>& tables() const { return m_tables; }
    /// Changes wait `delay` (on `timers`) before one run; zero runs at once.
    void setDebounce(std::chrono::milliseconds delay, TimerSource& timers);
    /// Asks for a run as a change does: after the debounce when one is set.
    void refresh();
    /// Starts a run now, bypassing the debounce.
    void runNow();
    /// Where the query runs; none runs it at once on this thread.
    RepositoryExecutor* executor() const { return m_notifier ? m_notifier->executor() : nullptr; }
    /// The number of runs started so far.
    quint64 startedRuns() const { return m_started; }

signals:
    /// A run was started (before its query runs).
    void runStarted();
    void updated();
    void failed(const QString& message);

protected:
    /// Starts the query of run `generation` on `executor` (none: right here)
    /// and ends it with finishRun() on this thread.
    virtual void startQuery(quint64 generation, RepositoryExecutor* executor) = 0;
    /// True while no newer run has been started.
    bool isCurrent(quint64 generation) const { return generation == m_started; }
    /// Announces the end of a current run; `failure` none means success.
    void finishRun(std::exception_ptr failure);

private:
    QPointer<TableChangeNotifier> m_notifier;
    QSet<QString> m_tables;
    TimerSource* m_timers = nullptr;
    std::chrono::milliseconds m_debounce{0};
    std::unique_ptr<Timer> m_debounceTimer;
    quint64 m_started = 0;
};

/// A TableWatch whose result is a value of type T.
template <class T>
class LiveQuery : public TableWatch {
public:
    LiveQuery(TableChangeNotifier& notifier, QSet<QString> tables, std::function<T()> query,
              QObject* parent = nullptr)
        : TableWatch(notifier, std::move(tables), parent), m_query(std::move(query))
    {
    }

    /// The latest result, none before the first successful run.
    const std::optional<T>& latest() const { return m_latest; }

protected:
    void startQuery(quint64 generation, RepositoryExecutor* executor) override
    {
        if (!executor) {
            try {
                m_latest = m_query();
            } catch (...) {
                finishRun(std::current_exception());
                return;
            }
            finishRun(nullptr);
            return;
        }
        // The watcher is a child: when the watch goes, the late answer goes with it.
        auto* watcher = new QFutureWatcher<T>(this);
        QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (!isCurrent(generation))
                return;
            try {
                m_latest = watcher->future().result();
            } catch (...) {
                finishRun(std::current_exception());
                return;
            }
            finishRun(nullptr);
        });
        // The task holds its own copy of the query, never the watch.
        watcher->setFuture(executor->run(std::function<T()>(m_query)));
    }

private:
    std::function<T()> m_query;
    std::optional<T> m_latest;
};
