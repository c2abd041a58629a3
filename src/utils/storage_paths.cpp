#include "utils/storage_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

QString StoragePaths::migratedImagesRootPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return path;
    const QString clean = QDir::fromNativeSeparators(path);
    QStringList parts = clean.split(QLatin1Char('/'));
    const qsizetype at = parts.indexOf(QStringLiteral("Fablora"));
    if (at < 0)
        return path;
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
    return path;
}

QString formatMegabytes(qint64 bytes)
{
    const double mb = double(bytes) / 1048576.0;
    QString text;
    if (mb >= 1000) {
        const double gb = mb / 1024;
        text = QString::number(gb, 'f', gb >= 10 ? 1 : 2) + QStringLiteral(" GB");
    } else {
        text = QString::number(mb, 'f', mb >= 100 ? 0 : 1) + QStringLiteral(" MB");
    }
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString formatRelativeDate(const QDateTime& date, const QDate& today)
{
    // Calendar days, not 24-hour periods: a day with a clock change is still one day.
    const QDate day = date.toLocalTime().date();
    const qint64 days = day.daysTo(today);
    if (days < 1)
        return QStringLiteral("heute");
    if (days == 1)
        return QStringLiteral("gestern");
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}
