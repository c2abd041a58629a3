/*
 * Hands stale records to the repository's update methods and checks the exception, the row count
 * and the book's stamp. Four table rows drive one loop, and the project itself follows separately.
 * Within a case the order is fixed: get the record, call drop, then update. The drop callback also
 * prepares the values that the loop compares afterwards, so a case that skipped it would fail.
 */
#include "data/repository_exception.h"
#include "data/repository_fixture.h"

#include <functional>

namespace {

using DropRow = std::function<void(const QString& rowId)>;

/// One kind of row: loads or makes a row of the book, lets `drop` delete it
/// behind the repository's back, then updates the stale copy.
struct VanishedCase {
    // Used in the DELETE statement and compared with the table the exception reports, so it must
    // be the exact SQL name.
    const char* table;
    std::function<void(DriftProjectRepository&, const QString& bookId, const DropRow& drop)> run;
};

class VanishedRows : public RepositoryFixture {};

} // namespace

// Every update of a row that was deleted elsewhere reports the one exception,
// writes nothing and leaves the book's change stamp where it was.
TEST_F(VanishedRows, EveryUpdateReportsTheVanishedRow)
{
    NewProject args;
    args.title = QStringLiteral("Buch");
    args.drafts = {{QString(), QStringLiteral("a"), QString()}};
    // One draft and one character, so that the first two cases find a row at index 0.
    args.characters = {CharacterDraft{}};
    const VanishedCase cases[] = {
        {"scenes",
         [](DriftProjectRepository& r, const QString& b, const DropRow& drop) {
             const Scene stale = r.loadScenes(b)[0];
             drop(stale.id);
             r.updateScene(stale);
         }},
        {"characters",
         [](DriftProjectRepository& r, const QString& b, const DropRow& drop) {
             const Character stale = r.loadCharacters(b)[0];
             drop(stale.id);
             r.updateCharacter(stale);
         }},
        {"story_entities",
         [](DriftProjectRepository& r, const QString& b, const DropRow& drop) {
             const StoryEntity stale =
                 r.insertEntity(b, EntityKind::place, QStringLiteral("dunkel"), QStringLiteral("Wald"));
             drop(stale.id);
             r.updateEntity(stale);
         }},
        {"book_assets",
         [](DriftProjectRepository& r, const QString& b, const DropRow& drop) {
             const BookAsset stale = r.addNoteAsset(b, QStringLiteral("Notiz"), QStringLiteral("Titel"));
             drop(stale.id);
             r.updateAsset(stale);
         }},
    };
    for (const VanishedCase& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QLatin1String(c.table);
        const Project book = repo.createProject(args);
        // No table can have -1 rows, so the comparison below fails if a case never called drop.
        qint64 rowsBefore = -1;
        const DropRow drop = [&](const QString& rowId) {
            // Plain SQL leaves neither a tombstone nor a new stamp. The table name has to be
            // pasted in, since SQL cannot bind it, while the id is bound.
            db->connection().execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {rowId});
            // Sets a stamp that is easy to recognise: any write by the repository would replace
            // the 5 with the current clock.
            db->connection().execute(QStringLiteral("UPDATE projects SET updated_at = 5 WHERE id = ?"), {book.id});
            rowsBefore = count(table);
            advance();
        };
        try {
            c.run(repo, book.id, drop);
            ADD_FAILURE() << "no exception";
        } catch (const VanishedRowException& e) {
            EXPECT_EQ(e.table(), table);
            EXPECT_FALSE(e.message().isEmpty());
        }
        // Catches an update that falls back to inserting the row.
        EXPECT_EQ(count(table), rowsBefore) << "the vanished row came back";
        EXPECT_EQ(std::get<qint64>(db->connection().scalar(
                      QStringLiteral("SELECT updated_at FROM projects WHERE id = ?"), {book.id})),
                  5)
            << "a vanished row moved the stamp";
    }

    // Kept out of the loop because no book row is left whose stamp could be checked.
    const Project book = repo.createProject(args);
    repo.deleteProject(book.id);
    try {
        repo.updateProject(book);
        ADD_FAILURE() << "no exception";
    } catch (const VanishedRowException& e) {
        EXPECT_EQ(e.table(), QStringLiteral("projects"));
        EXPECT_EQ(e.rowId(), book.id);
    }
    EXPECT_FALSE(repo.loadProject(book.id));
}
