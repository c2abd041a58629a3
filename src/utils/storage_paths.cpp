/*
 * Works out the folders for pictures and undo copies, and formats sizes and dates for German
 * readers. Undo folders start with the id of the process that made them, which lets the cleanup
 * tell leftovers from folders still in use. Creation and cleanup both ask the same function for
 * the root, so an override set under the mutex applies to both.
 */
#include "utils/storage_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <limits>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Guards undoRootOverride, where an empty string means that the cache folder is used.
QMutex undoRootMutex;
QString undoRootOverride;

/// True unless no process `pid` exists any more.
bool processRuns(qint64 pid)
{
    // kill treats zero and negative ids as process groups, and an id too large for pid_t would be
    // narrowed to a different process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 sends nothing and only tests for existence; EPERM means the process exists but
    // belongs to another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QList<StoragePathOption> StoragePaths::suggestions()
{
    QList<StoragePathOption> out;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    out.append({QStringLiteral("Dokumente"), QDir(docs).filePath(QStringLiteral("Bilvaro/Bilder"))});
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        out.append({QStringLiteral("Downloads"), QDir(downloads).filePath(QStringLiteral("Bilvaro/Bilder"))});
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    out.append({QStringLiteral("App-Ordner"), QDir(support).filePath(QStringLiteral("Bilder"))});
    return out;
}

// Carries a stored path over to the renamed folder, moving that folder on disk if needed. The
// returned path changes only when the new folder exists or the rename succeeds.
QString StoragePaths::migratedImagesRootPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return path;
    const QString clean = QDir::fromNativeSeparators(path);
    QStringList parts = clean.split(QLatin1Char('/'));
    // Matches a whole path component, so a folder whose name merely contains the word is left
    // alone.
    const qsizetype at = parts.indexOf(QStringLiteral("Fablora"));
    if (at < 0)
        return path;
    // Cut after the matched component: for "/x/Fablora/Bilder" the folder "/x/Fablora" is renamed,
    // and everything inside moves with it.
    const QString oldFolder = parts.mid(0, at + 1).join(QLatin1Char('/'));
    parts[at] = QStringLiteral("Bilvaro");
    const QString newFolder = parts.mid(0, at + 1).join(QLatin1Char('/'));
    const QString newPath = parts.join(QLatin1Char('/'));
    const bool oldExists = QFileInfo::exists(oldFolder);
    const bool newExists = QFileInfo::exists(newFolder);
    if (oldExists && !newExists)
        return QDir().rename(oldFolder, newFolder) ? newPath : path;
    if (!oldExists && newExists)
        return newPath;
    // With both folders present nothing is merged, and with neither there is nothing to move; the
    // stored path stays.
    return path;
}

QString StoragePaths::undoCopiesRoot()
{
    {
        QMutexLocker lock(&undoRootMutex);
        if (!undoRootOverride.isEmpty())
            return undoRootOverride;
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".cache/bilvaro"));
    return QDir(base).filePath(QStringLiteral("undo-copies"));
}

void StoragePaths::setUndoCopiesRoot(const QString& path)
{
    QMutexLocker lock(&undoRootMutex);
    undoRootOverride = path;
}

QString StoragePaths::undoCopiesFolderTemplate()
{
    const QString root = undoCopiesRoot();
    QDir().mkpath(root);
    // The pictures belong to the author's books: nobody else may read them.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QTemporaryDir replaces the six X with random characters, while the process id in front is
    // what removeStaleUndoCopies reads back.
    return QDir(root).filePath(QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX"));
}

int StoragePaths::removeStaleUndoCopies()
{
    const QDir root(undoCopiesRoot());
    if (!root.exists())
        return 0;
    int removed = 0;
    for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Links are skipped so that the cleanup does not reach through them to folders elsewhere.
        if (entry.isSymLink())
            continue;
        bool ok = false;
        // "4711-aB3xYz" yields 4711; a name that does not start with a number clears ok.
        const qint64 pid = entry.fileName().section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // A folder of a running program stays, and so does one whose name is not ours.
        if (!ok || processRuns(pid))
            continue;
        if (QDir(entry.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

QString formatMegabytes(qint64 bytes)
{
    const double mb = double(bytes) / 1048576.0;
    QString text;
    // Larger values get fewer decimals: 1.5 gives "1,5 MB" and 250.4 gives "250 MB". Gigabytes
    // start at 1000 MB but are divided by 1024, so exactly 1000 MB reads "0,98 GB".
    if (mb >= 1000) {
        const double gb = mb / 1024;
        text = QString::number(gb, 'f', gb >= 10 ? 1 : 2) + QStringLiteral(" GB");
    } else {
        text = QString::number(mb, 'f', mb >= 100 ? 0 : 1) + QStringLiteral(" MB");
    }
    // QString::number writes a point whatever the locale, so it is swapped for the German comma
    // here.
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString formatRelativeDate(const QDateTime& date, const QDate& today)
{
    // Calendar days, not 24-hour periods: a day with a clock change is still one day.
    const QDate day = date.toLocalTime().date();
    const qint64 days = day.daysTo(today);
    // Dates after today also read "heute", and so does an invalid date, for which daysTo returns
    // 0.
    if (days < 1)
        return QStringLiteral("heute");
    if (days == 1)
        return QStringLiteral("gestern");
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}
