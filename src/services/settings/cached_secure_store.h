#pragma once

#include "services/settings/secure_store.h"
#include "utils/timer_source.h"

#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

class QThread;

/// The in-memory copy of a slow credential storage. The storage is opened
/// and read once on the store's own thread (which has its own event loop, as
/// the desktop keychain's jobs need one); afterwards reads answer from memory
/// and writes change the memory at once and go back to the storage on that
/// thread, one after the other in the order they were made. No call ever
/// waits for the storage or runs an event loop on the calling thread, except
/// flush() and the destructor, which wait a bounded time for queued writes.
///
/// A write that fails in the background is logged (key only, never the value)
/// and reported through writeFailed().
class CachedSecureStore final : public QObject, public SecureStore {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<SecureStore>()>;

    /// How long start-up waits for the first load: the keychain probe plus
    /// one keychain call that runs into its time-out.
    static constexpr std::chrono::milliseconds defaultLoadBound{8000};
    /// How long the end of the program waits for queued writes.
    static constexpr std::chrono::milliseconds shutdownBound{8000};

    /// `factory` runs on the store's thread, where it may wait for the
    /// platform storage to answer; when it fails or gives nothing, values are
    /// kept in memory for this session.
    explicit CachedSecureStore(Factory factory, QObject* parent = nullptr);
    /// Waits up to shutdownBound for queued writes, then stops the thread.
    ~CachedSecureStore() override;

    /// Reads `keys` once on the store's thread. ready() follows exactly once:
    /// when the values are in, or after `bound` with the defaults for what
    /// has not answered. Values that answer later still arrive (loaded()),
    /// except for keys written in the meantime: there the newer value stays.
    void startLoad(QStringList keys, TimerSource& timers, std::chrono::milliseconds bound = defaultLoadBound);
    bool isReady() const { return m_ready; }
    /// The load has answered (in time or late).
    bool isLoaded() const;

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    bool isPlatformStorage() const override;
    bool persistsSecrets() const override;
    bool isKnown(const QString& key) const override;

    /// Waits at most `timeout` until every queued write has reached the
    /// storage; true when none is left.
    bool flush(std::chrono::milliseconds timeout);
    /// Writes queued or running.
    int pendingWrites() const;

signals:
    /// The values are there to be read (or the load bound has passed).
    void ready();
    /// The load has answered; emitted once, also when it came after ready().
    void loaded();
    /// A queued write or removal did not reach the storage.
    void writeFailed(const QString& key, const QString& message);

private:
    struct Shared;
    struct LoadResult;
    void enqueueChange(const QString& key, std::optional<QString> value);
    void applyLoad(const LoadResult& result);
    void becomeReady();

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
    QObject* m_worker = nullptr;
    std::unique_ptr<Timer> m_loadBound;
    bool m_loadStarted = false;
    bool m_ready = false;
};
