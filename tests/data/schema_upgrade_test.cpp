/*
 * Builds databases as earlier versions left them, runs the opening hooks and compares the result
 * with a fresh database or with expected values. The order matters: first the old schema, then the
 * old rows, then runOpeningHooks(), which carries out the upgrade to 99. Rows go in as raw SQL
 * because the record types describe the current columns, which an old schema doesn't have yet.
 * Besides the successful upgrades, one test makes a step fail and checks that nothing has changed.
 */
#include "data/app_database.h"
#include "data/lifecycle_support.h"
#include "data/migrations.h"

#include <gtest/gtest.h>

#include <map>

using namespace lifecycle;

namespace {

// Wraps a bare in-memory connection, which the returned database owns and which vanishes with it.
// The hooks have not run at this point, so the caller can still add old rows. writeOldSchema also
// leaves the version number behind, on which the later tests rely.
std::unique_ptr<AppDatabase> oldDatabase(int version)
{
    auto db = std::make_unique<AppDatabase>(std::make_unique<SqliteConnection>(QStringLiteral(":memory:")));
    writeOldSchema(db->connection(), version);
    return db;
}

// Names only columns that exist from version 7 on, the oldest schema it is used with. The plain
// texts let a test check that the upgrade leaves existing content alone.
void insertProject(SqliteConnection& c, const QString& id)
{
    c.execute(QStringLiteral("INSERT INTO projects (id, title, author, style_prompt, created_at, updated_at) "
                             "VALUES (?, 'Der Mond', 'Ada', 'aquarell', 100, 200)"),
              {id});
}

} // namespace

// Every earlier version (and one from a newer release) ends at 99 with the
// columns of a fresh file; before step 21 the indexes come with the upgrade,
// without the set index for files that had image_versions without set_id.
TEST(SchemaUpgrade, EveryVersionEndsWithTheCurrentColumns)
{
    auto fresh = AppDatabase::inMemory();
    const QStringList allIndexes = namesOf(fresh->connection(), QStringLiteral("index"));
    // Each version where the history changes course: before and after a
    // table is created, the index list, the cell columns and the remap.
    for (int version : {1, 2, 3, 7, 8, 20, 21, 22, 74, 75, 76, 78, 79, 85, 86, 92, 98, 120}) {
        SCOPED_TRACE(version);
        // Version 120 has no schema of its own: it is built as 99 and only its version number is
        // raised.
        auto db = oldDatabase(std::min(version, 99));
        db->connection().setUserVersion(version);
        // Without a gap there would be nothing to repair in the newer file, and the column
        // comparison would pass even if the hooks did nothing.
        if (version == 120)
            db->connection().executeScript(QStringLiteral("DROP TABLE sync_state"));
        db->runOpeningHooks();
        EXPECT_EQ(db->connection().userVersion(), 99);
        for (const TableSchema* table : allTableSchemas()) {
            const QString name = QString::fromLatin1(table->sqlName);
            // columnsOf returns a set, so the order is not compared: SQLite appends an added
            // column at the end, wherever a fresh table has it.
            EXPECT_EQ(columnsOf(db->connection(), name), columnsOf(fresh->connection(), name)) << name.toStdString();
        }
        if (version < 21) {
            QStringList expected = allIndexes;
            // Versions 1 and 2 have no image_versions yet and get the table in its current form,
            // including set_id, so the set index is expected there.
            if (version >= 3)
                expected.removeAll(QStringLiteral("idx_image_versions_set"));
            EXPECT_EQ(namesOf(db->connection(), QStringLiteral("index")), expected);
        }
    }
}

TEST(SchemaUpgrade, StepEightToTwentyTwoFillTheNewColumns)
{
    auto db = oldDatabase(7);
    SqliteConnection& c = db->connection();
    insertProject(c, QStringLiteral("P1"));
    // The rows come in pairs, with and without an image, to show where a value is derived and
    // where it stays empty. S3 names a file for which no image version exists.
    c.executeScript(QStringLiteral(
        "INSERT INTO scenes (id, project_id, sort_index, scene_text, image_file, updated_at) VALUES "
        "('S1', 'P1', 0, 'Es war einmal', 'a.png', 300), ('S2', 'P1', 1, '', NULL, 400), "
        "('S3', 'P1', 2, '', 'z.png', 450);"
        "INSERT INTO characters (id, project_id, sort_index, name, reference_image_file, updated_at) VALUES "
        "('C1', 'P1', 0, 'Fuchs', 'c1.png', 500), ('C2', 'P1', 1, 'Igel', NULL, 600);"
        "INSERT INTO story_entities (id, project_id, kind, sort_index, name, reference_image_file, updated_at) "
        "VALUES ('E1', 'P1', 'place', 0, 'Wald', 'e1.png', 700), ('E2', 'P1', 'element', 1, 'Ball', NULL, 750);"
        "INSERT INTO image_versions (id, scene_id, file_name, created_at) VALUES "
        "('V1', 'S1', 'b.png', 800), ('V2', 'S1', 'a.png', 900), ('V3', 'S1', 'a.png', 950);"
        "INSERT INTO book_assets (id, project_id, kind, sort_index, created_at) VALUES ('B1', 'P1', 'note', 0, 1000);"));

    db->runOpeningHooks();

    // Scenes, characters and entities had no created_at, so each takes over its own updated_at.
    EXPECT_EQ(integer(c, QStringLiteral("SELECT created_at FROM scenes WHERE id = 'S1'")), 300);
    EXPECT_EQ(integer(c, QStringLiteral("SELECT created_at FROM scenes WHERE id = 'S2'")), 400);
    EXPECT_EQ(integer(c, QStringLiteral("SELECT created_at FROM characters WHERE id = 'C2'")), 600);
    EXPECT_EQ(integer(c, QStringLiteral("SELECT created_at FROM story_entities WHERE id = 'E2'")), 750);
    // Only C1 and E1 have an image, so only they get a reference row. Its id is the owner's id
    // plus __ref, it is primary with sort index 0, and both times come from the owner's
    // updated_at, 500 and 700.
    QStringList references;
    c.query(QStringLiteral("SELECT id, project_id, owner_kind, owner_id, file_name, is_primary, sort_index, "
                           "created_at, updated_at FROM reference_images ORDER BY id"),
            {}, [&](const SqlRow& row) {
                QStringList fields;
                for (int i = 0; i < row.columnCount(); ++i)
                    fields.append(row.text(i));
                references.append(fields.join(QLatin1Char(' ')));
            });
    EXPECT_EQ(references, (QStringList{QStringLiteral("C1__ref P1 character C1 c1.png 1 0 500 500"),
                                       QStringLiteral("E1__ref P1 place E1 e1.png 1 0 700 700")}));
    EXPECT_EQ(integer(c, QStringLiteral("SELECT updated_at FROM image_versions WHERE id = 'V1'")), 800);
    EXPECT_EQ(integer(c, QStringLiteral("SELECT updated_at FROM book_assets WHERE id = 'B1'")), 1000);
    // S1 shows a.png, which V2 and V3 both carry; V2, the earlier of the two, is chosen. S2 has no
    // image and S3 no matching version, so both stay null.
    EXPECT_EQ(text(c, QStringLiteral("SELECT active_image_version_id FROM scenes WHERE id = 'S1'")), "V2");
    EXPECT_EQ(text(c, QStringLiteral("SELECT active_image_version_id FROM scenes WHERE id = 'S2'")), "<null>");
    EXPECT_EQ(text(c, QStringLiteral("SELECT active_image_version_id FROM scenes WHERE id = 'S3'")), "<null>");
    EXPECT_EQ(text(c, QStringLiteral("SELECT title || '/' || author || '/' || style_prompt FROM projects")),
              "Der Mond/Ada/aquarell");
    EXPECT_EQ(text(c, QStringLiteral("SELECT scene_text FROM scenes WHERE id = 'S1'")), "Es war einmal");
    // The book's cells: new defaults, the back cover from its show flags.
    EXPECT_EQ(text(c, QStringLiteral("SELECT cover_title_cell || ',' || cover_author_cell || ',' || "
                                     "cover_publisher_cell || ',' || cover_isbn_cell || ',' || back_cover_blurb_cell "
                                     "|| ',' || back_cover_author_cell || ',' || back_cover_publisher_cell || ',' || "
                                     "back_cover_isbn_cell || ',' || back_cover_url_cell || ',' || "
                                     "back_cover_barcode_cell FROM projects")),
              "2,22,-1,-1,12,-1,-1,24,20,-1");
}

// Old cells count through a 3x3 grid row by row, new ones through a 5x5 grid, and each row and
// column number is doubled. Cell 7 is row 2, column 1, which becomes row 4, column 2: 4 * 5 + 2 =
// 22. In the same way 4 becomes 12 and 8 becomes 24, while -1 stays as it is.
TEST(SchemaUpgrade, CoverCellsMoveToTheFineGridOnce)
{
    struct Case {
        int from;
        // Columns to set before the upgrade; they have to exist in the schema of version from. The
        // others keep that schema's defaults.
        std::map<QString, int> stored;
        QString expected; // the ten cells of coverCellColumns()
    };
    // The values 1 and 7 are valid on both grids, so only the version number can tell whether a
    // cell was already moved. That is why the case from 79 expects them unchanged.
    const std::vector<Case> cases{
        // Show flags become back-cover cells (76a), then move to the 5x5 grid.
        {74,
         {{"back_cover_show_author", 1}, {"back_cover_show_meta", 1}, {"back_cover_show_isbn_barcode", 1}},
         "2,22,-1,-1,12,22,-1,24,20,20"},
        {74, {{"back_cover_show_meta", 0}}, "2,22,-1,-1,12,-1,-1,-1,-1,-1"},
        // The blurb cell arrives with this upgrade and keeps its default.
        {75,
         {{"cover_title_cell", 1},
          {"cover_author_cell", 7},
          {"cover_publisher_cell", 4},
          {"back_cover_show_publisher", 1},
          {"back_cover_show_meta", 0}},
         "2,22,12,-1,12,-1,22,-1,-1,-1"},
        {76,
         {{"cover_title_cell", 0},
          {"cover_author_cell", 8},
          {"cover_publisher_cell", 6},
          {"cover_isbn_cell", 3},
          {"back_cover_blurb_cell", 0},
          {"back_cover_author_cell", 8},
          {"back_cover_publisher_cell", 6},
          {"back_cover_isbn_cell", -1},
          {"back_cover_url_cell", 7},
          {"back_cover_barcode_cell", 1}},
         "0,24,20,10,0,24,20,-1,22,2"},
        {78,
         {{"cover_title_cell", 1},
          {"cover_author_cell", 7},
          {"back_cover_blurb_cell", 4},
          {"back_cover_author_cell", 6},
          {"back_cover_publisher_cell", 7},
          {"back_cover_isbn_cell", 8},
          {"back_cover_url_cell", -1},
          {"back_cover_barcode_cell", 0}},
         "2,22,-1,-1,12,20,22,24,-1,0"},
        // Already on the 5x5 grid.
        {79, {{"cover_title_cell", 1}, {"cover_author_cell", 7}}, "1,7,-1,-1,12,-1,-1,24,20,-1"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.from);
        auto db = oldDatabase(test.from);
        SqliteConnection& c = db->connection();
        insertProject(c, QStringLiteral("P1"));
        // A column name can't be bound, so it is put into the text, while the value is bound.
        for (const auto& [column, value] : test.stored)
            c.execute(QStringLiteral("UPDATE projects SET %1 = ?").arg(column), {qint64(value)});
        db->runOpeningHooks();
        // Joins the ten cells into one text. In SQL a single NULL would make the whole result
        // NULL, so an unfilled cell can't go unnoticed.
        EXPECT_EQ(text(c, QStringLiteral("SELECT ") + coverCellColumns().join(QStringLiteral(" || ',' || "))
                              + QStringLiteral(" FROM projects")),
                  test.expected);
    }
}

TEST(SchemaUpgrade, StepTwentyOneLeavesOnePrimaryReferencePerOwner)
{
    auto db = oldDatabase(20);
    SqliteConnection& c = db->connection();
    insertProject(c, QStringLiteral("P1"));
    // Version 20 has no unique index yet, so R1 and R2 can both be primary for the same owner. R4
    // shares the owner_id but has another owner_kind, and so counts as a separate owner.
    c.executeScript(QStringLiteral(
        "INSERT INTO reference_images (id, project_id, owner_kind, owner_id, file_name, is_primary, created_at) "
        "VALUES ('R1', 'P1', 'character', 'C1', '1.png', 1, 1), ('R2', 'P1', 'character', 'C1', '2.png', 1, 2), "
        "('R3', 'P1', 'character', 'C1', '3.png', 0, 3), ('R4', 'P1', 'place', 'C1', '4.png', 1, 4);"));

    db->runOpeningHooks();

    // The surplus primary is demoted and not deleted, so all four rows remain. Which of R1 and R2
    // keeps the flag is left open.
    EXPECT_EQ(integer(c, QStringLiteral("SELECT COUNT(*) FROM reference_images")), 4);
    EXPECT_EQ(integer(c, QStringLiteral("SELECT COUNT(*) FROM reference_images WHERE is_primary = 1 AND "
                                        "owner_kind = 'character' AND owner_id = 'C1'")),
              1);
    EXPECT_EQ(integer(c, QStringLiteral("SELECT is_primary FROM reference_images WHERE id = 'R4'")), 1);
    EXPECT_TRUE(namesOf(c, QStringLiteral("index")).contains(QStringLiteral("uq_reference_images_primary")));
    // The character already has its primary, so a second one must now fail on the unique index.
    EXPECT_THROW(c.execute(QStringLiteral("UPDATE reference_images SET is_primary = 1 WHERE id = 'R3'")),
                 SqliteException);
}

// A failing step leaves the file exactly as it was, so that a later opening
// (or the recovery from a set-aside copy) can run the upgrade again.
TEST(SchemaUpgrade, FailedUpgradeLeavesTheFileUnchanged)
{
    auto db = oldDatabase(7);
    SqliteConnection& c = db->connection();
    insertProject(c, QStringLiteral("P1"));
    c.executeScript(QStringLiteral(
        "INSERT INTO characters (id, project_id, sort_index, name, reference_image_file, updated_at) "
        "VALUES ('C1', 'P1', 0, 'Fuchs', 'c1.png', 500);"
        // A row in the way of the reference image that step 8 derives.
        "CREATE TABLE reference_images (id TEXT PRIMARY KEY, project_id TEXT, owner_kind TEXT, owner_id TEXT, "
        "file_name TEXT, is_primary INTEGER, sort_index INTEGER, created_at INTEGER);"
        "INSERT INTO reference_images (id) VALUES ('C1__ref');"));
    // Taken before the upgrade, to show later that no added column is left in scenes.
    const QSet<QString> scenesBefore = columnsOf(c, QStringLiteral("scenes"));

    EXPECT_THROW(db->runOpeningHooks(), SqliteException);

    // The version has to stay at 7 as well, or the next opening would skip steps that were undone.
    EXPECT_EQ(c.userVersion(), 7);
    EXPECT_EQ(columnsOf(c, QStringLiteral("scenes")), scenesBefore);
    EXPECT_FALSE(namesOf(c, QStringLiteral("table")).contains(QStringLiteral("authors")));
    // This setting belongs to the connection and not to the transaction, so a rollback alone would
    // not switch it back on if the upgrade had turned it off.
    EXPECT_EQ(integer(c, QStringLiteral("PRAGMA foreign_keys")), 1);
}
