#pragma once

#include "services/backend/cloud_exceptions.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

/// The outcome of one sync run. `pushed`: rows and tombstones sent;
/// `pulled`: rows written locally and remote tombstones processed;
/// `conflicts`: local rows replaced by a newer remote one (also in `pulled`).
/// File transfers are not counted.
struct SyncResult {
    qint64 pushed = 0;
    qint64 pulled = 0;
    qint64 conflicts = 0;

    SyncResult operator+(const SyncResult& other) const
    {
        return {pushed + other.pushed, pulled + other.pulled, conflicts + other.conflicts};
    }
    bool operator==(const SyncResult&) const = default;
};

/// Another device of the account holds the backend's sync lock.
class SyncLockedException : public CloudTextException {
public:
    SyncLockedException()
        : CloudTextException(
              QStringLiteral("Ein anderes Gerät synchronisiert gerade. Bitte kurz warten und erneut versuchen."))
    {
    }
};

/// Synchronisation of the local books with the backend.
class SyncService {
public:
    /// Called with a fraction between 0 and 1 and a German step label.
    using Progress = std::function<void(double fraction, const QString& label)>;

    virtual ~SyncService() = default;
    /// Whether a sync can be run now.
    virtual bool isAvailable() const = 0;
    /// Runs one sync.
    virtual QFuture<SyncResult> syncAll(Progress onProgress) = 0;
    /// Removes named files of one book from the backend storage.
    virtual QFuture<void> removeStorageObjects(const QStringList& names, const QString& projectId) = 0;
};

/// The stand-by while no backend is there: never available, removes
/// nothing, and a sync fails at once with the "not set up" message.
class UnavailableSyncService final : public SyncService {
public:
    bool isAvailable() const override { return false; }
    QFuture<SyncResult> syncAll(Progress) override
    {
        return QtFuture::makeExceptionalFuture<SyncResult>(std::make_exception_ptr(CloudUnavailableException()));
    }
    QFuture<void> removeStorageObjects(const QStringList&, const QString&) override
    {
        return QtFuture::makeReadyFuture();
    }
};
