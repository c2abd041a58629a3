/*
 * Wraps Qt's file dialogs so that they open where the user last chose something, and writes files
 * as a whole or not at all. The ask functions get their start from fileDialogStart() and report
 * the result to rememberFileDialogChoice(); both share one folder kept in memory while the program
 * runs. FileDialogs::standard() offers them as replaceable functions that return none for a
 * cancelled dialog.
 */
#include "widgets/file_dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

QString& lastChosenFolder()
{
    static QString folder;
    return folder;
}

std::optional<QString> chosen(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

QString fileDialogStart(const QString& suggested)
{
    // An absolute suggestion is used as it stands, without checking that it exists.
    if (!suggested.isEmpty() && QDir::isAbsolutePath(suggested))
        return suggested;
    QString folder = lastChosenFolder();
    // The remembered folder may have been deleted or unmounted since, so Documents and then the
    // home folder take its place.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // A bare name is placed in the folder: "book.pdf" with "/data/out" gives "/data/out/book.pdf".
    return suggested.isEmpty() ? folder : QDir(folder).filePath(suggested);
}

void rememberFileDialogChoice(const QString& path, bool isFolder)
{
    // A cancelled dialog keeps the folder remembered earlier.
    if (path.isEmpty())
        return;
    lastChosenFolder() = isFolder ? QDir::cleanPath(path) : QFileInfo(path).absolutePath();
}

QString askOpenFileName(QWidget* parent, const QString& title, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, title, fileDialogStart(), filter);
    rememberFileDialogChoice(path);
    return path;
}

QStringList askOpenFileNames(QWidget* parent, const QString& title, const QString& filter)
{
    const QStringList paths = QFileDialog::getOpenFileNames(parent, title, fileDialogStart(), filter);
    if (!paths.isEmpty())
        rememberFileDialogChoice(paths.first());
    return paths;
}

QString askSaveFileName(QWidget* parent, const QString& title, const QString& suggested, const QString& filter)
{
    const QString path = QFileDialog::getSaveFileName(parent, title, fileDialogStart(suggested), filter);
    rememberFileDialogChoice(path);
    return path;
}

QString askExistingDirectory(QWidget* parent, const QString& title, const QString& start)
{
    const QString path = QFileDialog::getExistingDirectory(parent, title, fileDialogStart(start));
    rememberFileDialogChoice(path, true);
    return path;
}

FileDialogs FileDialogs::standard()
{
    FileDialogs d;
    d.openFile = [](QWidget* parent, const QString& title, const QString& filter) {
        return chosen(askOpenFileName(parent, title, filter));
    };
    d.saveFile = [](QWidget* parent, const QString& title, const QString& suggested, const QString& filter) {
        return chosen(askSaveFileName(parent, title, suggested, filter));
    };
    d.chooseFolder = [](QWidget* parent, const QString& title) { return chosen(askExistingDirectory(parent, title)); };
    d.openPath = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return d;
}

// Returns none on success and the error text otherwise. QSaveFile writes to a temporary file and
// replaces the target only in commit(), so a failed write leaves the old file intact.
std::optional<QString> writeFileSafely(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting(), which sets an error text of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}
