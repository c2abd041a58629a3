#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

/// The desktop's file choosers and file manager behind replaceable calls, so
/// screens that save, pick or reveal files can be driven by tests without a
/// native dialog. `standard()` uses QFileDialog and QDesktopServices.
struct FileDialogs {
    /// A file to open; none when cancelled. `filter` is a QFileDialog filter.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& filter)> openFile;
    /// A file to write; `suggested` is a file name or path; none when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& suggested,
                                         const QString& filter)>
        saveFile;
    /// A folder; none when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title)> chooseFolder;
    /// Shows a file or folder with the desktop's default application.
    std::function<bool(const QString& path)> openPath;

    static FileDialogs standard();
};

/// Where a file chooser opens: `suggested` itself when it is an absolute
/// path; otherwise the folder last chosen in this run (else the documents
/// folder), with a suggested file name put into it. Never the working
/// folder, which is wherever the program happened to be started.
QString fileDialogStart(const QString& suggested = {});
/// Remembers the folder of a chosen file (or the chosen folder) as the
/// start of the next chooser; an empty path (cancelled) changes nothing.
void rememberFileDialogChoice(const QString& path, bool isFolder = false);

/// QFileDialog's choosers, opened at fileDialogStart() and remembering the
/// choice; an empty result means cancelled.
QString askOpenFileName(QWidget* parent, const QString& title, const QString& filter);
QStringList askOpenFileNames(QWidget* parent, const QString& title, const QString& filter);
QString askSaveFileName(QWidget* parent, const QString& title, const QString& suggested, const QString& filter);
QString askExistingDirectory(QWidget* parent, const QString& title, const QString& start = {});

/// Writes `bytes` to `path` through QSaveFile, so a failed write never leaves
/// a half-written file behind. Returns the reason on failure, none on success.
std::optional<QString> writeFileSafely(const QString& path, const QByteArray& bytes);
