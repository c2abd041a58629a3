/*
 * Lets a test stop a secure store in the middle of a call and look at its state. gatedFactory()
 * builds stores that forward to one shared GatedStorage, where a gated call releases `entered` and
 * then blocks on `permits`. The test acquires `entered` to know the call has arrived, checks what
 * it wants, and releases a permit to let it go on. put() and the getters pass no gate.
 */
#pragma once

#include "services/settings/secure_store.h"

#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

/// A storage whose gated calls wait until the test lets them through, and
/// which notes every call with the thread it ran on.
class GatedStorage {
public:
    // Read once as a call begins: clearing a gate does not wake a call already waiting, which
    // still needs its permit.
    std::atomic<bool> gateReads{false};
    std::atomic<bool> gateWrites{false};
    /// Released once each time a gated call starts waiting.
    QSemaphore entered;
    /// One permit lets one gated call through.
    QSemaphore permits;
    // Checked by write() alone; reading and removing this key still work. Set it before calls
    // start on another thread, as the test assigns it without the mutex.
    QString failingKey;

    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QHash<QString, QString> values() const
    {
        QMutexLocker lock(&m_mutex);
        return m_values;
    }
    void put(const QString& key, const QString& value)
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
    }
    QThread* lastThread() const
    {
        QMutexLocker lock(&m_mutex);
        return m_thread;
    }

    std::optional<QString> read(const QString& key)
    {
        // The gate comes before the lock. Waiting with the mutex held would block calls() and
        // values() in the test until the permit came.
        pass(gateReads);
        QMutexLocker lock(&m_mutex);
        m_thread = QThread::currentThread();
        m_calls << QStringLiteral("read ") + key;
        const auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void write(const QString& key, const QString& value)
    {
        pass(gateWrites);
        QMutexLocker lock(&m_mutex);
        m_thread = QThread::currentThread();
        // A failing write leaves its thread behind but neither a log entry nor a value.
        if (key == failingKey)
            throw SecureStoreException(QStringLiteral("Schlüsselbund-Fehler: gesperrt"));
        // Both texts go into one arg() call, so a key containing %2 is not expanded by the value.
        m_calls << QStringLiteral("write %1=%2").arg(key, value);
        m_values.insert(key, value);
    }
    void remove(const QString& key)
    {
        pass(gateWrites);
        QMutexLocker lock(&m_mutex);
        m_thread = QThread::currentThread();
        m_calls << QStringLiteral("remove ") + key;
        m_values.remove(key);
    }

private:
    void pass(bool gated)
    {
        if (!gated)
            return;
        entered.release();
        // Permits add up: one released early lets a later gated call through without a wait,
        // though `entered` is still released.
        permits.acquire();
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
    QHash<QString, QString> m_values;
    QThread* m_thread = nullptr;
};

/// What the cached store owns; the storage itself outlives it for the checks.
class GatedStore final : public SecureStore {
public:
    explicit GatedStore(std::shared_ptr<GatedStorage> storage) : m_storage(std::move(storage)) {}
    std::optional<QString> read(const QString& key) override { return m_storage->read(key); }
    void write(const QString& key, const QString& value) override { m_storage->write(key, value); }
    void remove(const QString& key) override { m_storage->remove(key); }
    bool isPlatformStorage() const override { return true; }
    bool persistsSecrets() const override { return true; }

private:
    std::shared_ptr<GatedStorage> m_storage;
};

// The lambda holds its own share of the storage, and each call makes a new store over the same
// values and log.
inline std::function<std::unique_ptr<SecureStore>()> gatedFactory(const std::shared_ptr<GatedStorage>& storage)
{
    return [storage] { return std::make_unique<GatedStore>(storage); };
}
