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

/// The folder in the application's cache that holds the kept-aside copies of
/// deleted scenes' pictures (for undo), one sub-folder per running program.
QString undoCopiesRoot();
/// Points undoCopiesRoot elsewhere (tests); an empty path restores the default.
void setUndoCopiesRoot(const QString& path);
/// A QTemporaryDir template below undoCopiesRoot (created, owner only) that
/// names this process, so that a later start can tell the folder is stale.
QString undoCopiesFolderTemplate();
/// Removes the undo-copy folders of programs that are no longer running
/// (left by a crash or a kill); returns how many were removed.
int removeStaleUndoCopies();
} // namespace StoragePaths

/// "12,3 MB", "150 MB", "0,98 GB", "20,0 GB".
QString formatMegabytes(qint64 bytes);
/// "heute", "gestern" or "05.03.2024", by calendar days in local time.
QString formatRelativeDate(const QDateTime& date, const QDate& today = QDate::currentDate());
