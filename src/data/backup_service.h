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
/// day's backup. Other files in the folder are never touched. The copy reads
/// through a connection of its own, so the program's statements go on meanwhile.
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
    /// Writes a consistent copy of the database's file to `target` (VACUUM INTO)
    /// through a read-only connection of its own, so the database object is held
    /// only for a moment; an in-memory database is copied through its own
    /// connection. Throws on failure, also when `target` exists.
    static void copyDatabase(AppDatabase& database, const QString& target);

private:
    std::shared_ptr<AppDatabase> m_database;
    QString m_folder;
    std::function<QDateTime()> m_clock;
    int m_keep = defaultKeepCount;
};
