/*
 * Runs the ISBN pool and the author list against an in-memory database. Both lists are filled by
 * live queries and not by the operations themselves, so the tests wait in two steps: done() pumps
 * the event loop until an operation has finished, then settle() lets the query's new answer
 * arrive. One test follows the pool through adding, assigning and freeing entries. The other
 * breaks the authors table under a running query and checks what remains of the list and what
 * error the caller sees.
 */
#include "providers/author_list_provider.h"
#include "providers/isbn_pool_provider.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "utils/user_error.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// processEvents() handles what is pending and does not wait for more. Handling one event can queue
// another, hence several passes.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

/// Runs the event loop until the operation has settled, then lets the live
/// query answer the change it announced.
template <class T>
QFuture<T> done(QFuture<T> operation)
{
    pumpUntilFinished(operation);
    // A finished future does not mean the list is up to date. Without this step a test could still
    // read the entries from before the change.
    settle();
    return operation;
}

// The repository is built from the database and the directory, so it is declared after both;
// members are destroyed in reverse order, so it also goes first.
class PoolAndAuthorsTest : public ::testing::Test {
protected:
    TestTempDir dir;
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    DriftProjectRepository repository{*db, dir.path()};
};

QStringList isbns(const std::vector<IsbnPoolData>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out.append(e.isbn);
    return out;
}

TEST_F(PoolAndAuthorsTest, PoolFollowsTheLiveQueryAndFreeKeepsEmptyAssignments)
{
    IsbnPoolProvider pool(repository);
    EXPECT_TRUE(pool.loading());
    QFuture<IsbnPoolData> added = pool.add(QStringLiteral("978-3-00-000002-2"));
    EXPECT_TRUE(pool.entries().empty());  // only the live query fills the list
    done(added);
    EXPECT_EQ(done(pool.addMany({QStringLiteral("978-3-00-000001-5"), QStringLiteral("978-3-00-000003-9")})).result(),
              2);
    EXPECT_FALSE(pool.loading());
    // The list is in ISBN order, not in the order of adding: number 2 was added first but stands
    // second. The indexes used below rely on this.
    ASSERT_EQ(isbns(pool.entries()),
              (QStringList{"978-3-00-000001-5", "978-3-00-000002-2", "978-3-00-000003-9"}));

    const Project book = repository.createProject(NewProject{QStringLiteral("Buch"), QStringLiteral("A")});
    done(pool.assign(pool.entries()[0], book.id, QStringLiteral("Buch")));
    // Entry 1 gets an empty project id, while entry 2 below is assigned to no project at all.
    // free() must return both.
    IsbnPoolData emptyId = pool.entries()[1];
    emptyId.assignedProjectId = QString();
    done(pool.update(emptyId));
    // Without a project the given title is dropped, which the last check of this test confirms.
    done(pool.assign(pool.entries()[2], std::nullopt, QStringLiteral("bleibt nicht")));
    EXPECT_EQ(isbns(pool.free()), (QStringList{"978-3-00-000002-2", "978-3-00-000003-9"}));
    EXPECT_EQ(pool.entries()[0].assignedTitle, QStringLiteral("Buch"));
    EXPECT_TRUE(pool.entries()[2].assignedTitle.isEmpty());
}

TEST_F(PoolAndAuthorsTest, AfterALiveQueryErrorTheListStaysAndLoadingEnds)
{
    AuthorListProvider authors(repository);
    AuthorFields fields;
    fields.name = QStringLiteral("Berg");
    // create() does not take the pseudonym over, so the stored author must come back without one.
    fields.pseudonym = QStringLiteral("wird nicht gesetzt");
    done(authors.create(fields));
    ASSERT_EQ(authors.entries().size(), 1u);
    EXPECT_TRUE(authors.entries()[0].pseudonym.isEmpty());

    int changes = 0;
    QObject::connect(&authors, &AuthorListProvider::changed, [&] { ++changes; });
    // The rename goes past the repository, so the change has to be announced by hand. That makes
    // the live query run again and fail, because its table is gone.
    db->run([](SqliteConnection& c) { c.execute(QStringLiteral("ALTER TABLE authors RENAME TO authors_gone")); });
    repository.changeNotifier().announce(QStringLiteral("authors"));
    settle();
    // The failed query still notifies once, so listeners learn that loading has ended, while the
    // author read earlier stays in the list.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(authors.loading());
    EXPECT_EQ(authors.entries().size(), 1u);

    // An operation that fails reaches the caller as a German message, the
    // technical text only as detail.
    QFuture<Author> failed = done(authors.create(fields));
    QString message;
    try {
        // Waiting on a failed future throws its exception here. If no UserError came, the message
        // would stay empty and the check below would fail.
        failed.waitForFinished();
    } catch (const UserError& e) {
        message = e.userMessage();
    }
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.contains(QStringLiteral("authors"))) << message.toStdString();
}

} // namespace
