/*
 * Puts a memory copy in front of a slow SecureStore that lives on its own thread. Loads and
 * changes become operations in Shared's queue, pushed under the mutex and followed by a drain
 * request posted to the worker object, which runs them in order. Load results and write failures
 * travel back as queued calls to the receiver, so signals are emitted on the thread of the
 * CachedSecureStore object. Posted requests hold the Shared state by shared_ptr, so it can outlive
 * the object. Reads find stored values only after startLoad() has been called and has answered.
 */
#include "services/settings/cached_secure_store.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <deque>

// A key in answered but not in values was read and found absent. A key in neither set was not
// reached or threw, so applyLoad() leaves it unknown.
struct CachedSecureStore::LoadResult {
    /// Keys that answered with a value.
    QHash<QString, QString> values;
    /// Keys that answered at all (with a value or as absent).
    QSet<QString> answered;
};

/// What the caller's side and the store's thread share. The queue and the
/// memory copy are guarded by `mutex`; `backend` and `draining` belong to the
/// store's thread alone.
struct CachedSecureStore::Shared {
    // Only operations with isWrite set count in pendingWrites. The load and the shutdown step
    // leave it false, so flush() does not count them.
    struct Op {
        bool isWrite = false;
        std::function<void(Shared&)> run;
    };

    mutable QMutex mutex;
    // Woken when pendingWrites falls to zero; flush() sleeps on it.
    QWaitCondition idle;
    QHash<QString, QString> values;
    // Keys whose state in memory is settled, including those settled as absent. This is how
    // isKnown() tells a missing value from one not yet loaded.
    QSet<QString> known;
    // Keys written or removed in this session. Entries stay after the write is done, so a late
    // load cannot bring an old value back.
    QSet<QString> written;
    bool loaded = false;
    std::deque<Op> queue;
    // Counts a change from the moment it is queued until its run has ended, so an operation
    // already taken off the queue still holds flush() back.
    int pendingWrites = 0;
    /// Where results and failures are posted; null once the store is going.
    CachedSecureStore* receiver = nullptr;

    Factory factory;
    std::unique_ptr<SecureStore> backend;
    bool draining = false;
    // Atomic because storage() sets them on the store's thread while the getters read them
    // elsewhere without the mutex. Both stay false until the storage has been opened.
    std::atomic<bool> platformStorage{false};
    std::atomic<bool> secretsPersisted{false};

    // Opens the storage on first use, by whichever operation comes first, and returns the same
    // object afterwards. If the factory throws or yields null, an InMemorySecureStore takes its
    // place, so callers always get a usable reference.
    SecureStore& storage()
    {
        if (backend)
            return *backend;
        try {
            if (factory)
                backend = factory();
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("Einstellungen: Der Schlüsselspeicher konnte nicht geöffnet werden: %1")
                                        .arg(QString::fromUtf8(e.what()));
        } catch (...) {
            qWarning().noquote() << QStringLiteral("Einstellungen: Der Schlüsselspeicher konnte nicht geöffnet werden.");
        }
        // The factory is used at most once; clearing it also releases whatever it captured.
        factory = {};
        if (!backend) {
            qWarning().noquote() << QStringLiteral("Einstellungen: Werte gelten nur für diese Sitzung.");
            backend = std::make_unique<InMemorySecureStore>();
        }
        platformStorage = backend->isPlatformStorage();
        secretsPersisted = backend->persistsSecrets();
        return *backend;
    }

    /// Runs queued operations one after the other. A keychain call waits in
    /// a local event loop of this thread, which may deliver the next drain
    /// request: that one returns at once, so the order stays as queued.
    void drain()
    {
        if (draining)
            return;
        draining = true;
        for (;;) {
            Op op;
            {
                // The lock covers only the pop. Operations run without it because they take the
                // same mutex themselves, and because readers must not wait for a slow storage
                // call.
                QMutexLocker lock(&mutex);
                if (queue.empty())
                    break;
                op = std::move(queue.front());
                queue.pop_front();
            }
            op.run(*this);
            if (op.isWrite) {
                QMutexLocker lock(&mutex);
                if (--pendingWrites == 0)
                    idle.wakeAll();
            }
        }
        draining = false;
    }

    void reportFailure(const QString& key, const QString& message)
    {
        // The key names the setting; the value (maybe a secret) is never logged.
        qWarning().noquote() << QStringLiteral("Einstellungen: „%1“ konnte nicht gespeichert werden: %2").arg(key, message);
        // Holding the mutex while posting keeps the target alive for that moment, since the
        // destructor clears receiver under the same mutex. Qt discards calls still queued for an
        // object once it is destroyed.
        QMutexLocker lock(&mutex);
        if (CachedSecureStore* target = receiver) {
            QMetaObject::invokeMethod(
                target, [target, key, message] { emit target->writeFailed(key, message); }, Qt::QueuedConnection);
        }
    }
};

namespace {

QString cachedStoreErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace

CachedSecureStore::CachedSecureStore(Factory factory, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_thread(std::make_unique<QThread>())
{
    m_shared->factory = std::move(factory);
    m_shared->receiver = this;
    m_thread->setObjectName(QStringLiteral("Einstellungsspeicher"));
    // Created without a parent, as Qt does not move an object that has one to another thread. It
    // has no logic of its own and only gives drain requests a place on the store's thread.
    m_worker = new QObject;
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

CachedSecureStore::~CachedSecureStore()
{
    m_loadBound.reset();
    if (!flush(shutdownBound)) {
        qWarning().noquote() << QStringLiteral("Einstellungen: %1 Änderungen haben den Schlüsselspeicher nicht erreicht.")
                                    .arg(pendingWrites());
    }
    {
        QMutexLocker lock(&m_shared->mutex);
        // From here on operations post nothing more to this object, even if the store's thread
        // outlives it.
        m_shared->receiver = nullptr;
        // Last in the queue: the storage goes on its own thread, then the thread ends.
        m_shared->queue.push_back(Shared::Op{false, [](Shared& s) {
                                                 s.backend.reset();
                                                 QThread::currentThread()->quit();
                                             }});
    }
    QMetaObject::invokeMethod(m_worker, [shared = m_shared] { shared->drain(); }, Qt::QueuedConnection);
    // This wait has its own bound. With flush() using up its 8000 ms first, the destructor can
    // block for up to 16 seconds.
    if (m_thread->wait(QDeadlineTimer(shutdownBound))) {
        // Deleted from this thread only after the store's thread has ended, when no event can be
        // running on the worker any more.
        delete m_worker;
        return;
    }
    // A storage call that never returns: the thread keeps only the shared
    // state alive, so it is left behind rather than torn down under it.
    qWarning().noquote() << QStringLiteral("Einstellungen: Der Schlüsselspeicher antwortet beim Beenden nicht.");
    (void)m_thread.release();
}

void CachedSecureStore::startLoad(QStringList keys, TimerSource& timers, std::chrono::milliseconds bound)
{
    // Only the first call counts; the keys and bound of a later one are ignored.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    m_loadBound = timers.start(bound, false, [this] {
        if (m_ready)
            return;
        qWarning().noquote() << QStringLiteral(
            "Einstellungen: Der Schlüsselspeicher hat nicht rechtzeitig geantwortet; bis dahin gelten die Standardwerte.");
        becomeReady();
    });
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->queue.push_back(Shared::Op{false, [keys = std::move(keys)](Shared& s) {
            SecureStore& storage = s.storage();
            LoadResult result;
            for (const QString& key : keys) {
                try {
                    if (const auto value = storage.read(key))
                        result.values.insert(key, *value);
                    // Reached only when the read did not throw. With keys a, b, c and a failure at
                    // b, answered holds just a, while b and c keep whatever state memory has for
                    // them.
                    result.answered.insert(key);
                } catch (const std::exception& e) {
                    // The next reads would most likely wait just as long.
                    qWarning().noquote() << QStringLiteral("Einstellungen: Lesen bei „%1“ abgebrochen: %2")
                                                .arg(key, cachedStoreErrorText(e));
                    break;
                }
            }
            QMutexLocker lock(&s.mutex);
            if (CachedSecureStore* target = s.receiver) {
                QMetaObject::invokeMethod(
                    target, [target, result = std::move(result)] { target->applyLoad(result); },
                    Qt::QueuedConnection);
            }
        }});
    }
    QMetaObject::invokeMethod(m_worker, [shared = m_shared] { shared->drain(); }, Qt::QueuedConnection);
}

// Runs on the object's own thread through a queued call and merges the answers into memory. Keys
// that answered as absent are removed but still marked known.
void CachedSecureStore::applyLoad(const LoadResult& result)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        for (const QString& key : result.answered) {
            // A value set in this session is newer than what was stored.
            if (m_shared->written.contains(key))
                continue;
            if (const auto it = result.values.constFind(key); it != result.values.constEnd())
                m_shared->values.insert(key, *it);
            else
                m_shared->values.remove(key);
            m_shared->known.insert(key);
        }
        m_shared->loaded = true;
    }
    // Emitted after the lock is released: the mutex is not recursive, so a directly connected slot
    // calling read() would otherwise deadlock.
    emit loaded();
    becomeReady();
}

// Reached from both the time bound and applyLoad(). Whichever comes first emits ready(), and the
// other finds m_ready set and does nothing.
void CachedSecureStore::becomeReady()
{
    if (m_ready)
        return;
    m_ready = true;
    m_loadBound.reset();
    emit ready();
}

bool CachedSecureStore::isLoaded() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->loaded;
}

// Answers from memory alone. An empty result can mean absent or not loaded yet; isKnown() tells
// the two apart.
std::optional<QString> CachedSecureStore::read(const QString& key)
{
    QMutexLocker lock(&m_shared->mutex);
    const auto it = m_shared->values.constFind(key);
    if (it == m_shared->values.constEnd())
        return std::nullopt;
    return *it;
}

void CachedSecureStore::write(const QString& key, const QString& value)
{
    enqueueChange(key, value);
}

void CachedSecureStore::remove(const QString& key)
{
    enqueueChange(key, std::nullopt);
}

// Changes the memory copy and queues the matching storage operation under one lock, so both see
// changes in the same order. An empty optional means removal.
void CachedSecureStore::enqueueChange(const QString& key, std::optional<QString> value)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        if (value)
            m_shared->values.insert(key, *value);
        else
            m_shared->values.remove(key);
        m_shared->known.insert(key);
        m_shared->written.insert(key);
        ++m_shared->pendingWrites;
        // Exceptions are caught inside the operation because drain() lowers pendingWrites only
        // after run returns normally.
        m_shared->queue.push_back(Shared::Op{true, [key, value = std::move(value)](Shared& s) {
            try {
                if (value)
                    s.storage().write(key, *value);
                else
                    s.storage().remove(key);
            } catch (const std::exception& e) {
                s.reportFailure(key, cachedStoreErrorText(e));
            } catch (...) {
                s.reportFailure(key, QStringLiteral("unbekannter Fehler"));
            }
        }});
    }
    QMetaObject::invokeMethod(m_worker, [shared = m_shared] { shared->drain(); }, Qt::QueuedConnection);
}

bool CachedSecureStore::isPlatformStorage() const
{
    return m_shared->platformStorage;
}

bool CachedSecureStore::persistsSecrets() const
{
    return m_shared->secretsPersisted;
}

bool CachedSecureStore::isKnown(const QString& key) const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->known.contains(key);
}

// The loop checks the count again after a wake-up, since a wait can end early or new writes may
// have been queued. The result comes from the count rather than from the wait, so writes that
// finish right at the deadline still give true.
bool CachedSecureStore::flush(std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    QMutexLocker lock(&m_shared->mutex);
    while (m_shared->pendingWrites > 0) {
        if (!m_shared->idle.wait(&m_shared->mutex, deadline))
            break;
    }
    return m_shared->pendingWrites == 0;
}

int CachedSecureStore::pendingWrites() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->pendingWrites;
}

#include "moc_cached_secure_store.cpp"
