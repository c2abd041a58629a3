#include "screens/publisher_programme/publisher_page_preview.h"
#include "screens/publisher_programme/publisher_programme_screen.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/project_list_provider.h"
#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

// Named, so that the helpers of test files compiled as one unit do not clash.
namespace programmescreentest {

class PublisherProgrammeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelf = std::make_unique<ProjectListProvider>(repository);
        ASSERT_TRUE(pumpUntil([&] { return !shelf->loading(); }));
    }
    void TearDown() override { shelf->dispose(); }
    PublisherProgrammeDeps deps()
    {
        PublisherProgrammeDeps d;
        d.shelf = shelf.get();
        d.repository = &repository;
        d.executor = &executor;
        return d;
    }
    Project book(const QString& title, const QString& author, bool listed = false)
    {
        Project p = repository.createProject(NewProject{title, author});
        p.listedInPublisher = listed;
        p.publisherYear = QStringLiteral("2024");
        return repository.updateProject(p);
    }
    void reload(size_t count)
    {
        pumpUntilFinished(shelf->refresh());
        ASSERT_TRUE(pumpUntil([&] { return shelf->projects().size() == count; }));
    }

    TestTempDir dir;
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    DriftProjectRepository repository{*db, dir.path()};
    RepositoryExecutor executor;
    std::unique_ptr<ProjectListProvider> shelf;
};

TEST_F(PublisherProgrammeTest, AFormatThenCheckboxEditKeepsBothFields)
{
    const Project b = book(QString(), QString(), true);
    reload(1);
    PublisherProgrammeScreen screen(deps(), {});
    EXPECT_FALSE(screen.showSwitch());
    EXPECT_DOUBLE_EQ(screen.preview()->layoutFor(QSizeF(635, 882)).page.width(), 595);
    QWidget* tile = screen.tileOf(b.id);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("—"));
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("author"))->text(), QStringLiteral("Ohne Autor"));

    // Both writes leave before the shelf list has caught up with either.
    QFuture<void> format = screen.setFormat(b.id, QStringLiteral("Sachbuch"));
    QFuture<void> listed = screen.setListed(b.id, false);
    pumpUntilFinished(format);
    pumpUntilFinished(listed);
    const Project stored = *repository.loadProject(b.id);
    EXPECT_EQ(stored.publisherFormatLabel, QStringLiteral("Sachbuch"));
    EXPECT_FALSE(stored.listedInPublisher);
    EXPECT_EQ(stored.publisherYear, QStringLiteral("2024"));
    EXPECT_TRUE(tile->findChild<QWidget*>(QStringLiteral("details"))->isHidden());

    reload(1);
    ASSERT_TRUE(pumpUntil([&] { return screen.formatEntries().contains(QStringLiteral("Sachbuch")); }));
}

TEST_F(PublisherProgrammeTest, MovingABookWritesTheOrdersAndTheSwitchCallsBack)
{
    for (int i = 0; i < 5; ++i)
        book(QStringLiteral("T%1").arg(i), QStringLiteral("A"), true);
    reload(5);
    std::optional<bool> switched;
    ScreenHooks::PublisherProgrammeArgs args;
    args.bookTitle = QStringLiteral("  Mein Buch ");
    args.onShowOnThisBook = [&](bool on) { switched = on; };
    PublisherProgrammeScreen screen(deps(), args);
    ASSERT_TRUE(screen.showSwitch());
    EXPECT_EQ(screen.showSwitch()->text(), QStringLiteral("In Mein Buch anzeigen"));
    screen.showSwitch()->click();
    EXPECT_EQ(switched, true);

    const QString last = screen.books().back().id;
    pumpUntilFinished(screen.moveBook(4, 0));
    EXPECT_EQ(screen.books().front().id, last);
    for (size_t i = 0; i < screen.books().size(); ++i)
        EXPECT_EQ(repository.loadProject(screen.books()[i].id)->publisherOrder, qint64(i));
}

TEST_F(PublisherProgrammeTest, PreviewListsOnlyListedBooksAndPaintsThePage)
{
    for (int i = 0; i < 7; ++i)
        book(QStringLiteral("Buch %1").arg(i), i == 0 ? QString() : QStringLiteral("Autorin"), i != 3);
    reload(7);
    PublisherPagePreview preview;
    std::vector<Project> books;
    for (const ProjectSummary& s : shelf->projects())
        books.push_back(s.project);
    preview.setBooks(books);
    preview.setPage(210.0 / 297.0, 595);
    EXPECT_EQ(preview.entries().size(), 6);
    EXPECT_EQ(preview.heading(), QStringLiteral("Weitere Bilderbücher und Geschichten aus der Brimbel"));
    const auto layout = preview.layoutFor(QSizeF(500, 600));
    EXPECT_EQ(layout.columns, 2);
    EXPECT_EQ(layout.leftCount, 3);
    QImage image(500, 600, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        preview.paintPage(painter, QSizeF(500, 600));
    }
    // The page is white in the middle of the box.
    EXPECT_EQ(image.pixelColor(250, int(layout.box.bottom()) - 5), QColor(Qt::white));
    preview.resize(500, 600);
    saveWidgetShot(preview, "publisher_programme_preview");
}

} // namespace programmescreentest
