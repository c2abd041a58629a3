#pragma once

#include "utils/user_error.h"

#include <QHash>
#include <QStringList>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

/// A failure of the credential storage itself (not an absent key).
class SecureStoreException : public UserError {
public:
    explicit SecureStoreException(const QString& message) : UserError(message) {}
};

/// A per-user key/value store of strings for the durable settings.
/// Calls answer synchronously; failures throw SecureStoreException. The
/// program reaches the platform storage only through CachedSecureStore, so
/// that no call waits on the UI thread.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    /// The stored value, or none when the key is absent.
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    /// Removing an absent key is not an error.
    virtual void remove(const QString& key) = 0;
    /// Values are kept by the platform's encrypted credential storage.
    virtual bool isPlatformStorage() const = 0;
    /// Secret values (API keys, passwords) survive a restart.
    virtual bool persistsSecrets() const = 0;
    /// Whether read(key) gives what is stored; false while a slow storage
    /// has not answered for the key. A value worked out from an unknown one
    /// must not be written back, or the stored one would be lost.
    virtual bool isKnown(const QString& key) const
    {
        (void)key;
        return true;
    }
};

/// Keys whose values must never be written in the clear: the API keys and
/// any key naming a token, password or secret.
bool isSecretSettingKey(const QString& key);

/// Keeps everything in memory: tests, and the fallback for secrets.
class InMemorySecureStore final : public SecureStore {
public:
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    bool isPlatformStorage() const override { return false; }
    bool persistsSecrets() const override { return false; }

    /// The raw content, for tests.
    const QHash<QString, QString>& values() const { return m_values; }
    /// Makes every following call throw (for tests of failure paths).
    void setFailing(bool failing) { m_failing = failing; }

private:
    void check() const;
    QHash<QString, QString> m_values;
    bool m_failing = false;
};

/// Used where no platform credential storage answers: ordinary values go to
/// a per-user file readable only by its owner, secrets stay in memory for
/// the running session. Credentials inside the print configuration are
/// blanked in the file copy.
class SessionFallbackStore final : public SecureStore {
public:
    /// `filePath` empty: everything in memory.
    explicit SessionFallbackStore(QString filePath);

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    bool isPlatformStorage() const override { return false; }
    bool persistsSecrets() const override { return false; }

    const QString& filePath() const { return m_filePath; }

private:
    void loadFile();
    void saveFile();

    QString m_filePath;
    QHash<QString, QString> m_fileValues;
    QStringList m_fileOrder;
    QHash<QString, QString> m_sessionValues;
};

/// The desktop's credential storage (Secret Service) through QtKeychain.
/// Each call waits for its job at most `timeoutMs` in a local event loop of
/// the calling thread; a job that does not answer in time counts as a
/// failure. Meant for CachedSecureStore's own thread, never the UI thread.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Bilvaro"), int timeoutMs = 5000);

    /// Whether the platform storage answers at all (a read of an absent key
    /// succeeds) within `timeoutMs`.
    static bool probe(const QString& service = QStringLiteral("Bilvaro"), int timeoutMs = 2500);

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    bool isPlatformStorage() const override { return true; }
    bool persistsSecrets() const override { return true; }

private:
    QString m_service;
    int m_timeoutMs;
};

/// The store the program uses: the platform storage when it answers, else
/// the session fallback with its file in `supportFolder` (memory only when
/// the folder is empty).
std::unique_ptr<SecureStore> createPlatformSecureStore(const QString& supportFolder);
