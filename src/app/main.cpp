#include "data/app_database.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QStandardPaths>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bilvaro"));
    QApplication::setApplicationVersion(QStringLiteral(BILVARO_VERSION));

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    const QString dbPath = QDir(documents).filePath(QStringLiteral("nuvik.sqlite"));

    std::unique_ptr<AppDatabase> db;
    try {
        db = AppDatabase::openFile(dbPath);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Bilvaro"),
                              QStringLiteral("Die Datenbank konnte nicht geöffnet werden:\n%1")
                                  .arg(QString::fromUtf8(e.what())));
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bilvaro"));
    window.setMinimumSize(640, 480);
    window.resize(1200, 800);
    window.setCentralWidget(new QLabel(QStringLiteral("Bilvaro"), &window));
    window.show();
    return app.exec();
}
