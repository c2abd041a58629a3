#include "data/backup_service.h"

#include "data/sql/sqlite_connection.h"
#include "utils/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>

namespace {

const QString kPrefix = QStringLiteral("nuvik-");
const QString kSuffix = QStringLiteral(".sqlite");
const QString kPartSuffix = QStringLiteral(".part");

QString two(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// How long a statement waits for the other connection's file lock instead of
// failing at once: the copy reads for as long as the file takes.
constexpr int kBackupLockWaitMs = 60 * 1000;

bool backupSourceIsAFile(const QString& path)
{
    return !path.isEmpty() && path != QLatin1String(":memory:") && !path.startsWith(QLatin1String("file:"))
        && QFileInfo(path).isFile();
}

} // namespace

void BackupService::copyDatabase(AppDatabase& database, const QString& target)
{
    const QString source = database.path();
    if (!backupSourceIsAFile(source)) {
        // A database without a file of its own can only be copied through its connection.
        database.backupInto(target);
        return;
    }
    // A short turn on the main connection: any pending opening steps finish
    // first, so the copy sees the upgraded file; and its writes now wait for
    // the copy's read lock instead of failing while the copy runs.
    database.run([](SqliteConnection& c) { sqlite3_busy_timeout(c.handle(), kBackupLockWaitMs); });
    // The copy reads through a connection of its own, opened on this worker:
    // the main connection and the repository's executor stay free meanwhile.
    SqliteConnection reader(source, SqliteConnection::Mode::ReadOnly);
    sqlite3_busy_timeout(reader.handle(), kBackupLockWaitMs);
    reader.execute(QStringLiteral("VACUUM INTO ?"), {target});
}

BackupService::BackupService(std::shared_ptr<AppDatabase> database, QString backupFolder,
                             std::function<QDateTime()> clock)
    : m_database(std::move(database)), m_folder(std::move(backupFolder)), m_clock(std::move(clock))
{
}

QString BackupService::dayStamp(const QDateTime& local)
{
    const QDate date = local.date();
    return QString::number(date.year()) + two(date.month()) + two(date.day());
}

QString BackupService::fileNameFor(const QDateTime& local)
{
    const QTime time = local.time();
    return kPrefix + dayStamp(local) + QLatin1Char('-') + two(time.hour()) + two(time.minute()) + two(time.second())
        + kSuffix;
}

QString BackupService::backupDir() const
{
    QString folder = m_folder;
    if (folder.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (base.isEmpty())
            return {};
        folder = QDir(base).filePath(QStringLiteral("backups"));
    }
    if (!QDir().mkpath(folder))
        return {};
    return folder;
}

QStringList BackupService::backups(const QString& folder)
{
    QStringList paths;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isFile() && entry.fileName().startsWith(kPrefix)
            && entry.filePath().endsWith(kSuffix))
            paths.append(entry.filePath());
    }
    // With the fixed-width name pattern the plain text order is the time order.
    std::sort(paths.begin(), paths.end(), std::greater<QString>());
    return paths;
}

void BackupService::prune(const QString& folder, int keep)
{
    const QStringList all = backups(folder);
    for (qsizetype i = keep; i < all.size(); ++i)
        QFile::remove(all[i]);
}

void BackupService::maybeRunDailyBackup()
{
    try {
        const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
        const QString folder = backupDir();
        if (folder.isEmpty() || !m_database)
            return;
        const QString today = kPrefix + dayStamp(now);
        for (const QString& path : backups(folder)) {
            if (QFileInfo(path).fileName().startsWith(today))
                return;
        }
        // Leftovers of a run that was cut off are ours and never a usable copy.
        const QFileInfoList parts = QDir(folder).entryInfoList(
            {kPrefix + QStringLiteral("*") + kSuffix + kPartSuffix}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& part : parts)
            QFile::remove(part.filePath());
        // The copy is written under a name that never counts as a backup and
        // only takes its real name once SQLite has finished it.
        const QString target = QDir(folder).filePath(fileNameFor(now));
        const QString partial = target + kPartSuffix;
        try {
            copyDatabase(*m_database, partial);
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
        if (!QFile::rename(partial, target)) {
            QFile::remove(partial);
            return;
        }
        prune(folder, m_keep);
    } catch (...) {
        // A failed copy is retried on the next start; nothing is shown.
    }
}

QFuture<void> BackupService::startDailyBackup()
{
    // The copy holds the database object, so it may outlive the caller's handle.
    return runWorkerTask([database = m_database, folder = m_folder, clock = m_clock] {
        BackupService(database, folder, clock).maybeRunDailyBackup();
    });
}
