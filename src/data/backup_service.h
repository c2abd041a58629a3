#pragma once

#include "data/app_database.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

/// Once per local calendar day writes a consistent copy of the live database
/// ("nuvik-YYYYMMDD-HHMMSS.sqlite") into the backup folder and keeps the
/// seven newest copies. A copy is written as "….sqlite.part" and takes its
/// name only when complete, so a failed or cut-off copy never counts as the
/// day's backup. Other files in the folder are never touched.
class BackupService {
public:
    static constexpr int defaultKeepCount = 7;

    /// `backupFolder` empty: `backups` in the application data folder.
    /// `clock` empty: the local system time.
    explicit BackupService(std::shared_ptr<AppDatabase> database, QString backupFolder = {},
                           std::function<QDateTime()> clock = {});

    int keepCount() const { return m_keep; }

    /// Writes today's copy unless one exists, then prunes. Never throws.
    void maybeRunDailyBackup();
    /// Runs maybeRunDailyBackup on a pool thread; start-up does not wait for it.
    QFuture<void> startDailyBackup();

    /// The backup folder, created with its parents when missing; empty when unknown.
    QString backupDir() const;
    /// "YYYYMMDD" of a local time.
    static QString dayStamp(const QDateTime& local);
    /// "nuvik-YYYYMMDD-HHMMSS.sqlite" of a local time.
    static QString fileNameFor(const QDateTime& local);
    /// The backups of `folder` (regular files named "nuvik-….sqlite"), newest first.
    static QStringList backups(const QString& folder);
    /// Deletes every backup after the first `keep`; one that cannot be deleted is skipped.
    static void prune(const QString& folder, int keep);

private:
    std::shared_ptr<AppDatabase> m_database;
    QString m_folder;
    std::function<QDateTime()> m_clock;
    int m_keep = defaultKeepCount;
};
