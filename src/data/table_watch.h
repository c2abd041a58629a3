#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

/// Announces which tables a write changed, so that live queries can run again.
///
/// Writers call announce() after their statement or transaction has finished;
/// any thread may call it. The notifier gathers the names and emits one
/// tablesChanged() on its own thread from the event loop, so a batch of writes
/// in one call stack gives one notification.
class TableChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit TableChangeNotifier(QObject* parent = nullptr);

    void announce(const QSet<QString>& tables);
    void announce(const QString& table) { announce(QSet<QString>{table}); }

signals:
    void tablesChanged(const QSet<QString>& tables);

private:
    void flush();

    QMutex m_mutex;
    QSet<QString> m_pending;
    bool m_flushQueued = false;
};

/// A query that runs again whenever one of its tables changes.
///
/// The first run happens from the event loop after construction, so callers
/// can connect first. Each successful run stores its result and emits
/// updated(); a failing run emits failed() with the error text and keeps the
/// previous result. Deleting the object ends the watch.
class TableWatch : public QObject {
    Q_OBJECT
public:
    TableWatch(TableChangeNotifier& notifier, QSet<QString> tables, QObject* parent = nullptr);

    const QSet<QString>& tables() const { return m_tables; }
    /// Runs the query now (also used for the first run).
    void refresh();

signals:
    void updated();
    void failed(const QString& message);

protected:
    /// Runs the query and keeps its result; may throw.
    virtual void runQuery() = 0;

private:
    QSet<QString> m_tables;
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
    void runQuery() override { m_latest = m_query(); }

private:
    std::function<T()> m_query;
    std::optional<T> m_latest;
};
