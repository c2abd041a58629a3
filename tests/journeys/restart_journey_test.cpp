// Starts after a program that ended badly: one killed while it opened the
// book file keeps every book and says nothing; a book file that is damaged
// is set aside, and the author is told where it went.

#include "journeys/journey_fixture.h"

#include "screens/home/home_screen.h"

#include <QDirIterator>
#include <QMessageBox>

using namespace journey;

namespace {

QString bookFileIn(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("nuvik.sqlite")}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

/// Leaves the opening mark a program killed while opening the file leaves.
void leaveOpeningMark(const QString& bookFile)
{
    QFile mark(QFileInfo(bookFile).dir().filePath(QStringLiteral("nuvik.opening")));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write("1");
}

} // namespace

TEST_F(JourneyFixture, AStartAfterACrashWhileOpeningKeepsTheBooksAndADamagedFileIsNamed)
{
    App* run = &startApp();
    ASSERT_NE(demoBookAtFirstStart(*run), nullptr) << "the demo book did not open";
    const QString title = QStringLiteral("Rasko und die freche Ente");
    run->stop();
    const QString bookFile = bookFileIn(documents.path());
    ASSERT_FALSE(bookFile.isEmpty()) << "no book file in the documents folder";

    // Killed while opening: the next start checks the file, keeps it and is quiet.
    leaveOpeningMark(bookFile);
    run = &startApp();
    ASSERT_TRUE(waitUntil([&] { return run->root()->home()->titles().contains(title); }))
        << "the book is gone after the crash: " << run->root()->home()->titles().join(u',').toStdString();
    settle(500);
    for (QWidget* layer : openModals(&run->window()))
        ADD_FAILURE() << "a start after a crash while opening says: " << textsIn(layer).toStdString();
    run->expectCalmPage("the shelf after a crash while opening");

    // The file damaged as well: set aside, and the author learns where.
    run->stop();
    {
        QFile file(bookFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(0);
        file.write(QByteArray(4096, '\x5a'));
    }
    leaveOpeningMark(bookFile);
    bool told = false;
    auto notice = whenLayer(
        nullptr, [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
        [&](QWidget* box) {
            told = showsText(box, QStringLiteral("beiseitegelegt"));
            EXPECT_TRUE(told) << textsIn(box).toStdString();
            if (app)
                app->shot(QStringLiteral("90_book_file_set_aside"));
            click(buttonContaining(box, QStringLiteral("OK")));
        },
        60000);
    run = &startApp();
    ASSERT_TRUE(waitUntil([notice] { return *notice; }, 30000)) << "no word of the file set aside";
    EXPECT_TRUE(told);
    QStringList aside;
    for (QDirIterator it(QFileInfo(bookFile).dir().path(), QDir::Files); it.hasNext();)
        if (const QString f = it.next(); f.contains(QStringLiteral("nuvik")) && f != bookFile)
            aside << QFileInfo(f).fileName();
    EXPECT_FALSE(aside.isEmpty()) << "the damaged file was not kept beside the new one";
    waitUntil([&] { return openModals(&run->window()).isEmpty(); }, 5000);
    run->expectCalmPage("the shelf after a damaged book file");
    expectCleanRun(support.path());
}
