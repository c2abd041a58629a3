/*
 * Checks how the publisher's programme is ordered, labelled and laid out, and how changes to it
 * are stored. The first tests call pure functions on books built in memory. The later ones send
 * the resulting writes through an executor into a repository on an in-memory database, wait for
 * the futures and load the books again. Ordering comes first in that chain, since the positions
 * given to reorderWrites refer to the sorted list.
 */
#include "screens/publisher_programme/programme_rules.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "support/event_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

// Named, so that the helpers of test files compiled as one unit do not clash.
namespace programmerulestest {

// Starts from the defaults and sets just the fields that the sorting looks at, plus the id by
// which the tests recognise a book.
Project titled(const QString& id, const QString& title, qint64 order)
{
    Project p = Project::withDefaults();
    p.id = id;
    p.title = title;
    p.publisherOrder = order;
    return p;
}

QStringList ids(const std::vector<Project>& books)
{
    QStringList out;
    for (const Project& p : books)
        out << p.id;
    return out;
}

TEST(ProgrammeRules, OrderIsByPositionThenByTitleIgnoringCase)
{
    // "b" has position 1 and goes last despite its title. The others share position 0 and sort by
    // title; a comparison by case would put "Bär" before "affe klein".
    const auto ordered = programme::programmeOrder({titled("a", "zebra", 0), titled("b", "Affe", 1),
                                                    titled("c", "affe klein", 0), titled("d", "Bär", 0)});
    EXPECT_EQ(ids(ordered), (QStringList{"c", "d", "a", "b"}));
}

TEST(ProgrammeRules, ReorderWritesOnlyTheBooksWhoseOrderChanges)
{
    std::vector<Project> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(titled(QString::number(i), QStringLiteral("T%1").arg(i), 0));
    // Moves the book at index 4 to index 0, giving 4, 0, 1, 2, 3. Each book's new index is
    // compared with its stored order, and the writes come in the new sequence.
    const auto writes = programme::reorderWrites(five, 4, 0);
    ASSERT_EQ(writes.size(), 4u);  // the new first one keeps its stored 0
    EXPECT_EQ(writes[0].id, QStringLiteral("0"));
    EXPECT_EQ(writes[0].order, 1);
    EXPECT_EQ(writes[3].id, QStringLiteral("3"));
    EXPECT_EQ(writes[3].order, 4);

    std::vector<Project> settled;
    for (int i = 0; i < 5; ++i)
        settled.push_back(titled(QString::number(i), QStringLiteral("T%1").arg(i), i));
    EXPECT_TRUE(programme::reorderWrites(settled, 2, 2).empty());
    // The target is the final index after the move. Moving 0 to 1 thus swaps the first two books,
    // and the other three need no write.
    const auto swap = programme::reorderWrites(settled, 0, 1);
    ASSERT_EQ(swap.size(), 2u);
    EXPECT_EQ(swap[0].id, QStringLiteral("1"));
    EXPECT_EQ(swap[1].id, QStringLiteral("0"));
}

TEST(ProgrammeRules, KnownLabelsPageWidthAndPreviewHeight)
{
    Project sach = titled("s", "S", 0);
    sach.publisherFormatLabel = QStringLiteral("  Sachbuch ");
    Project dup = titled("d", "D", 0);
    dup.publisherFormatLabel = QStringLiteral("Bilderbuch");
    // Labels are trimmed, listed once and sorted. "Hörspiel" and "Pappbuch" are offered although
    // neither book uses them.
    EXPECT_EQ(programme::knownFormatLabels({sach, dup}),
              (QStringList{"Bilderbuch", "Hörspiel", "Pappbuch", "Sachbuch"}));

    // Without a book the width falls back to 595 points.
    EXPECT_DOUBLE_EQ(programme::pageWidthPoints(nullptr), 595);
    Project custom = titled("c", "C", 0);
    custom.pageFormat = QStringLiteral("custom");
    custom.customWidthMm = 254;
    custom.customHeightMm = 100;
    // 254 mm are 10 inches, at 72 points each.
    EXPECT_NEAR(programme::pageWidthPoints(&custom), 720, 1e-9);

    EXPECT_DOUBLE_EQ(programme::clampPreviewHeight(320, 1000), 320);
    // The upper limit is 60 percent of the available height, here 600 of 1000.
    EXPECT_DOUBLE_EQ(programme::clampPreviewHeight(900, 1000), 600);
    EXPECT_DOUBLE_EQ(programme::clampPreviewHeight(50, 1000), 120);
    // 60 percent of 100 would be 60, below the minimum; the minimum of 120 wins.
    EXPECT_DOUBLE_EQ(programme::clampPreviewHeight(500, 100), 120);
    // 60 percent of 5000 would allow 3000, but 2000 is the absolute limit.
    EXPECT_DOUBLE_EQ(programme::clampPreviewHeight(3000, 5000), 2000);
}

TEST(ProgrammeRules, PreviewColumnsScaleAndBox)
{
    const struct {
        int listed;
        int columns;
        double scale;
        int left;
    } cases[] = {{5, 1, 1.6, 5}, {6, 2, 1.0, 3}, {7, 2, 1.0, 4}};
    // Up to five books fit in one column; from six on there are two, and the left one takes the
    // odd book, 4 of 7. The box loses 20 on each side, so 440 x 840 leaves 400 x 800, which an
    // aspect of 0.5 fills exactly. The page is 595 / 0.5 = 1190 high.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        const auto layout = programme::previewLayout(c.listed, 0.5, 595, QSizeF(440, 840));
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_DOUBLE_EQ(layout.scale, c.scale);
        EXPECT_EQ(layout.leftCount, c.left);
        EXPECT_DOUBLE_EQ(layout.box.width(), 400);
        EXPECT_DOUBLE_EQ(layout.box.height(), 800);
        EXPECT_DOUBLE_EQ(layout.page.height(), 1190);
    }
    // A page aspect of 0 draws a square page, centred in the wider space.
    const auto square = programme::previewLayout(2, 0, 595, QSizeF(840, 440));
    EXPECT_DOUBLE_EQ(square.box.width(), 400);
    EXPECT_DOUBLE_EQ(square.box.height(), 400);
    // The box is 400 wide in a space of 840, so (840 - 400) / 2 = 220 remains on each side.
    EXPECT_DOUBLE_EQ(square.box.left(), 220);
    EXPECT_DOUBLE_EQ(square.page.height(), 595);
    EXPECT_DOUBLE_EQ(square.pageScale, 400.0 / 595);
}

class ProgrammeWritesTest : public ::testing::Test {
protected:
    TestTempDir dir;
    // The order of these members matters: the repository refers to the database and must be built
    // after it. The executor comes last and is destroyed first, before the repository its jobs
    // work on.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    DriftProjectRepository repository{*db, dir.path()};
    RepositoryExecutor executor;
};

TEST_F(ProgrammeWritesTest, QuickEditsOfOneBookKeepEachOther)
{
    // Both edits are started before either is waited for. Each passes an id and a change to one
    // field, not a whole book; writing back this old copy would erase the other edit.
    const Project stale = repository.createProject(NewProject{QStringLiteral("Buch"), QStringLiteral("A")});
    // Both edits start from the same old copy of the book, as the list shows it.
    QFuture<void> format = programme::writeField(executor, repository, stale.id,
                                                 [](Project& p) { p.publisherFormatLabel = QStringLiteral("Sachbuch"); });
    QFuture<void> listed =
        programme::writeField(executor, repository, stale.id, [](Project& p) { p.listedInPublisher = true; });
    pumpUntilFinished(format);
    pumpUntilFinished(listed);
    const Project stored = *repository.loadProject(stale.id);
    EXPECT_EQ(stored.publisherFormatLabel, QStringLiteral("Sachbuch"));
    EXPECT_TRUE(stored.listedInPublisher);
    EXPECT_EQ(stored.title, QStringLiteral("Buch"));
}

TEST_F(ProgrammeWritesTest, DraggingTheLastOfFiveToTheTopStoresZeroToFour)
{
    std::vector<Project> books;
    for (int i = 0; i < 5; ++i)
        books.push_back(repository.createProject(NewProject{QStringLiteral("T%1").arg(i), QStringLiteral("A")}));
    const auto ordered = programme::programmeOrder(books);
    // Taken from the sorted list, because index 4 in the call below means the fifth book in
    // programme order, not the fifth one created.
    const QString last = ordered.back().id;
    pumpUntilFinished(programme::writeOrders(executor, repository, programme::reorderWrites(ordered, 4, 0)));
    std::vector<Project> after;
    // The copies in books still hold the old positions, so the stored ones have to be loaded
    // again.
    for (const Project& p : books)
        after.push_back(*repository.loadProject(p.id));
    const auto reordered = programme::programmeOrder(after);
    EXPECT_EQ(reordered.front().id, last);
    for (size_t i = 0; i < reordered.size(); ++i)
        EXPECT_EQ(reordered[i].publisherOrder, qint64(i));
    EXPECT_TRUE(programme::reorderWrites(reordered, 1, 1).empty());
}

} // namespace programmerulestest
