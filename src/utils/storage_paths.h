#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

/// One suggested folder for the images root.
struct StoragePathOption {
    QString label;
    QString path;
};

/// Suggested folders for images and the move away from the earlier program name.
namespace StoragePaths {
/// "Dokumente", "Downloads" (when known) and "App-Ordner".
QList<StoragePathOption> suggestions();
/// The images root to use from now on; moves a "Fablora" folder to "Bilvaro" once.
QString migratedImagesRootPath(const QString& path);
} // namespace StoragePaths

/// "12,3 MB", "150 MB", "0,98 GB", "20,0 GB".
QString formatMegabytes(qint64 bytes);
/// "heute", "gestern" or "05.03.2024", by calendar days in local time.
QString formatRelativeDate(const QDateTime& date, const QDate& today = QDate::currentDate());
