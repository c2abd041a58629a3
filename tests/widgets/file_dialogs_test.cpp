/*
 * These tests cover writing a file with an error text as the result, and the folder in which the
 * file choosers open. The chooser test steers real modal dialogs through a timer and follows one
 * remembered folder, which the dialogs and fileDialogStart share: Documents at first, then the
 * folder of the last chosen file.
 */
#include "widgets/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

TEST(WriteFileSafely, WritesTheBytesAndReportsAnUnwritablePlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    // An empty result means success; a failure returns a text for the user.
    EXPECT_FALSE(writeFileSafely(path, QByteArrayLiteral("%PDF-1.7")).has_value());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArrayLiteral("%PDF-1.7"));

    // The parent folder does not exist. It must not be created silently, and no partial file may
    // remain.
    const auto failed = writeFileSafely(dir.filePath(QStringLiteral("missing/b.pdf")), QByteArrayLiteral("x"));
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/b.pdf"))));
}

namespace {

/// Opens the program's file chooser, notes the folder it shows and either
/// picks `pick` or cancels.
QString folderShownBy(const std::function<void()>& open, const QString& pick = {})
{
    QString shown;
    // The timer has to be set before open(), which blocks in the dialog's own event loop. It fires
    // inside that loop, and ending the dialog there is what lets open() return. Capturing by
    // reference works because this function is still waiting at that moment.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->directory().absolutePath();
        if (pick.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(pick);
            // accept() is protected in QFileDialog, so it is called by name through the meta
            // object.
            QMetaObject::invokeMethod(dialog, "accept"); // as the "Öffnen" button does
        }
    });
    open();
    return shown;
}

} // namespace

TEST(FileChoosers, OpenInTheDocumentsFolderThenWhereTheLastChoiceWasNeverInTheWorkingFolder)
{
    const QString startedIn = QDir::currentPath();
    QTemporaryDir elsewhere;
    // The working folder is moved to a place of its own, so a chooser that fell back to it would
    // be noticed.
    QDir::setCurrent(elsewhere.path()); // where the program happened to be started
    QTemporaryDir picked;
    const QString file = picked.filePath(QStringLiteral("geschichte.txt"));
    // Creates an empty file, since the chooser for opening needs an existing one to accept.
    QFile(file).open(QIODevice::WriteOnly);

    const FileDialogs dialogs = FileDialogs::standard();
    // This expects that no choice has been remembered yet. The dialog is cancelled, and a
    // cancelled dialog leaves the start folder alone, as the suggestion below still goes to
    // Documents.
    const QString first = folderShownBy([&] { dialogs.openFile(nullptr, QStringLiteral("Öffnen"), QString()); });
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(documents).isDir())
        documents = QDir::homePath();
    EXPECT_EQ(first, QDir(documents).absolutePath());
    EXPECT_NE(first, QDir(elsewhere.path()).absolutePath());
    // A suggested file name goes into that folder, not into the working one.
    EXPECT_EQ(fileDialogStart(QStringLiteral("buch.epub")), QDir(documents).filePath(QStringLiteral("buch.epub")));

    std::optional<QString> opened;
    folderShownBy([&] { opened = dialogs.openFile(nullptr, QStringLiteral("Öffnen"), QString()); }, file);
    ASSERT_EQ(opened, file);
    const QString next = folderShownBy([&] { dialogs.openFile(nullptr, QStringLiteral("Öffnen"), QString()); });
    EXPECT_EQ(next, QDir(picked.path()).absolutePath());
    EXPECT_EQ(fileDialogStart(QStringLiteral("buch.epub")), QDir(picked.path()).filePath(QStringLiteral("buch.epub")));
    // An absolute suggestion is kept as it is.
    EXPECT_EQ(fileDialogStart(file), file);
    // The working folder belongs to the whole process, so it is put back for later tests and
    // before its temporary folder is removed.
    QDir::setCurrent(startedIn);
}
