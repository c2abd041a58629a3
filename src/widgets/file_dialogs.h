#pragma once

#include <QByteArray>
#include <QString>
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

/// Writes `bytes` to `path` through QSaveFile, so a failed write never leaves
/// a half-written file behind. Returns the reason on failure, none on success.
std::optional<QString> writeFileSafely(const QString& path, const QByteArray& bytes);
