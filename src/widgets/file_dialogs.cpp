#include "widgets/file_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QSaveFile>
#include <QUrl>

FileDialogs FileDialogs::standard()
{
    FileDialogs d;
    d.openFile = [](QWidget* parent, const QString& title, const QString& filter) -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    d.saveFile = [](QWidget* parent, const QString& title, const QString& suggested,
                    const QString& filter) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(parent, title, suggested, filter);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    d.chooseFolder = [](QWidget* parent, const QString& title) -> std::optional<QString> {
        const QString path = QFileDialog::getExistingDirectory(parent, title);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    d.openPath = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return d;
}

std::optional<QString> writeFileSafely(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}
