/*
 * Checks the table descriptions and the record operations against real SQLite databases, in memory
 * or in a temporary folder. The first tests compare generated SQL, column counts, indexes and the
 * version number; the later ones write rows through the records functions and read them back, then
 * look at text, JSON and copy forms, cascades and constraints. Tests that need a database open
 * their own, so no rows carry over between them. Foreign keys are enforced, so a project has to be
 * inserted before its scenes. The order of allTableSchemas() is part of what is checked: the
 * golden file, the case table and the creation order are matched to it by position.
 */
#include "data/app_database.h"
#include "data/schema/record_ops.h"
#include "support/temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Reads one statement per line and skips empty lines, so a final newline adds no entry. If the
// file can't be opened, the failure is recorded and an empty list comes back, which the size check
// in the caller then stops on.
QStringList goldenCreateStatements()
{
    QFile file(QStringLiteral(BILVARO_TEST_FIXTURES "/schema/create_tables.sql"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Starts from withDefaults() and fills in the fields the integrity check demands on insert. The
// times are fixed so that runs are repeatable. Two projects in one database need different ids,
// because a repeated id is refused as a duplicate key.
Project minimalProject(const QString& id)
{
    Project p = Project::withDefaults();
    p.id = id;
    p.title = QStringLiteral("Der kleine Drache");
    p.stylePrompt = QString();
    p.createdAt = DateTime::local(2024, 5, 1, 8, 30, 0);
    p.updatedAt = p.createdAt;
    return p;
}

// The scene can be inserted only if projectId names a stored project; otherwise the foreign key
// refuses it.
Scene minimalScene(const QString& id, const QString& projectId, qint64 sortIndex)
{
    Scene s = Scene::withDefaults();
    s.id = id;
    s.projectId = projectId;
    s.sortIndex = sortIndex;
    s.updatedAt = DateTime::local(2024, 5, 1, 9, 0, 0);
    return s;
}

// The table name is pasted into the SQL because an identifier can't be bound as a parameter, so
// pass fixed names without double quotes. COUNT(*) yields a row even for an empty table, so the
// result is then 0.
qint64 count(SqliteConnection& c, const QString& table)
{
    return std::get<qint64>(c.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)));
}

} // namespace

TEST(Schema, CreateStatementsMatchTheGoldenFile)
{
    const QStringList golden = goldenCreateStatements();
    // Has to be an ASSERT: the loop below reads golden by schema position and must not run on a
    // short list. A new table needs its line in the fixture at the same position as in
    // allTableSchemas().
    ASSERT_EQ(golden.size(), 17);
    const auto& schemas = allTableSchemas();
    for (size_t i = 0; i < schemas.size(); ++i)
        EXPECT_EQ(schemas[i]->createTableSql(), golden[static_cast<int>(i)]) << schemas[i]->sqlName;
}

// Two short statements are spelled out here, so this check still holds its ground if the fixture
// is regenerated along with a changed generator. Nullable columns are written with an explicit
// NULL, as project_id shows.
TEST(Schema, StatementsQuotedVerbatim)
{
    const QStringList expected{
        QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "sync_state" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, PRIMARY KEY ("key"));)"),
        QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "sync_tombstones" ("id" TEXT NOT NULL, "entity_table" TEXT NOT NULL, "row_id" TEXT NOT NULL, "project_id" TEXT NULL, "deleted_at" INTEGER NOT NULL, PRIMARY KEY ("id"));)"),
    };
    auto db = AppDatabase::inMemory();
    EXPECT_EQ(db->syncState().createTableSql(), expected[0]);
    EXPECT_EQ(db->syncTombstones().createTableSql(), expected[1]);
}

TEST(Schema, TablesColumnsAndOrder)
{
    // A null companion means that the schema carries no companion class name.
    struct Case {
        const char* table;
        const char* accessor;
        size_t columns;
        const char* companion;
    };
    const Case cases[] = {
        {"projects", "projects", 155, "ProjectsCompanion"},
        {"scenes", "scenes", 39, "ScenesCompanion"},
        {"characters", "characters", 12, "CharactersCompanion"},
        {"image_versions", "imageVersions", 9, "ImageVersionsCompanion"},
        {"image_sets", "imageSets", 10, nullptr},
        {"asset_image_versions", "assetImageVersions", 10, "AssetImageVersionsCompanion"},
        {"story_versions", "storyVersions", 6, nullptr},
        {"story_entities", "storyEntities", 14, nullptr},
        {"book_assets", "bookAssets", 12, nullptr},
        {"reference_images", "referenceImages", 13, "ReferenceImagesCompanion"},
        {"scene_refs", "sceneRefs", 4, nullptr},
        {"authors", "authors", 12, nullptr},
        {"isbn_pool", "isbnPool", 7, nullptr},
        {"scene_text_versions", "sceneTextVersions", 8, nullptr},
        {"imprints", "imprints", 10, "ImprintsCompanion"},
        {"sync_tombstones", "syncTombstones", 5, nullptr},
        {"sync_state", "syncState", 2, nullptr},
    };
    const auto& schemas = allTableSchemas();
    // Guards the indexing of cases in the loop, which pairs both lists by position.
    ASSERT_EQ(schemas.size(), std::size(cases));
    size_t total = 0;
    for (size_t i = 0; i < schemas.size(); ++i) {
        SCOPED_TRACE(cases[i].table);
        EXPECT_STREQ(schemas[i]->sqlName, cases[i].table);
        EXPECT_STREQ(schemas[i]->accessor, cases[i].accessor);
        EXPECT_EQ(schemas[i]->columns.size(), cases[i].columns);
        // The absent name is expected as a null pointer, not as an empty text.
        if (cases[i].companion)
            EXPECT_STREQ(schemas[i]->companionClass, cases[i].companion);
        else
            EXPECT_EQ(schemas[i]->companionClass, nullptr);
        total += schemas[i]->columns.size();
    }
    // The 155 columns of projects plus 173 in the other sixteen tables. A new column changes both
    // its table's row above and this sum.
    EXPECT_EQ(total, 328u);
}

TEST(Schema, FreshFileHasVersionTablesAndIndexes)
{
    TestTempDir dir;
    const QString path = dir.filePath(QStringLiteral("nuvik.sqlite"));
    {
        // The inner scope closes this database before the same file is opened again, so the checks
        // that follow see what was really written to disk.
        auto db = AppDatabase::openFile(path);
        EXPECT_EQ(db->connection().userVersion(), 99);
    }
    SqliteConnection c(path);
    EXPECT_EQ(c.userVersion(), 99);
    // Ordering by rowid gives the order in which the tables were created, which has to equal
    // allTableSchemas(). Names starting with sqlite_ belong to SQLite itself and are left out.
    const auto tables = c.select(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
    QStringList names;
    for (const RowMap& row : tables)
        names << std::get<QString>(row.value(QStringLiteral("name")));
    QStringList expected;
    for (const TableSchema* s : allTableSchemas())
        expected << QString::fromLatin1(s->sqlName);
    EXPECT_EQ(names, expected);

    // SQLite's automatic key indexes also have sqlite_ names, so the 12 counts only indexes
    // created by explicit statements.
    const auto indexes = c.select(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    EXPECT_EQ(indexes.size(), 12u);
    // The pattern has no wildcard at its end, so the stored statement must finish with the WHERE
    // clause. That clause makes the index partial: it covers primary references only, and other
    // rows may repeat.
    EXPECT_EQ(std::get<qint64>(c.scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM sqlite_master WHERE name = 'uq_reference_images_primary' "
                  "AND sql LIKE '%WHERE is_primary = 1'"))),
              1);
    // SQLite keeps this setting per connection and not in the file, so the 1 comes from opening
    // through SqliteConnection and not from the AppDatabase closed above.
    EXPECT_EQ(std::get<qint64>(c.scalar(QStringLiteral("PRAGMA foreign_keys"))), 1);
}

TEST(Schema, InsertWithRequiredColumnsOnlyReadsBackDefaults)
{
    auto db = AppDatabase::inMemory();
    auto& c = db->connection();
    // Fields that are not assigned stay absent from the insert, which leaves their columns to the
    // SQL defaults.
    ProjectsCompanion insert;
    insert.id = QStringLiteral("p1");
    insert.title = QStringLiteral("T");
    insert.stylePrompt = QString();
    insert.createdAt = DateTime::local(2024, 5, 1, 8, 30, 0);
    insert.updatedAt = DateTime::local(2024, 5, 1, 8, 30, 0);
    records::insertCompanion(c, insert);

    const auto rows = records::select(c, db->projects());
    ASSERT_EQ(rows.size(), 1u);
    // Comparing with withDefaults() ties the defaults in the CREATE statement to those in the C++
    // record. Change one without the other and the equality below fails.
    Project expected = Project::withDefaults();
    expected.id = QStringLiteral("p1");
    expected.title = QStringLiteral("T");
    expected.createdAt = insert.createdAt.value();
    expected.updatedAt = insert.updatedAt.value();
    EXPECT_EQ(rows[0], expected);
    // Some defaults are pinned as literals too, because the comparison above would still pass if
    // the SQL and the C++ side changed together.
    EXPECT_EQ(rows[0].colorMode, QStringLiteral("color"));
    EXPECT_EQ(rows[0].specialPageFontFamily, QStringLiteral("ptSerif"));
    EXPECT_DOUBLE_EQ(rows[0].bleedMarginMm, 7.0);
    EXPECT_EQ(rows[0].bookFormat, 4);
    EXPECT_TRUE(rows[0].dropCap);
    EXPECT_FALSE(rows[0].coverImageFile.has_value());
}

// On insert, each absent column without a default is reported, in column order and by field name
// (createdAt, not created_at). On update, an absent column means that it stays unchanged, so the
// same map passes.
TEST(Schema, IntegrityCheckOnInsertAndPartialUpdate)
{
    const ProjectsTable table;
    ProjectsCompanion onlyId;
    onlyId.id = QStringLiteral("p1");

    const auto onInsert = table.validateIntegrity(toColumns(onlyId), true);
    const std::vector<IntegrityFailure> expected{
        {QStringLiteral("title"), QString::fromLatin1(TableInfo::reasonRequired)},
        {QStringLiteral("stylePrompt"), QString::fromLatin1(TableInfo::reasonRequired)},
        {QStringLiteral("createdAt"), QString::fromLatin1(TableInfo::reasonRequired)},
        {QStringLiteral("updatedAt"), QString::fromLatin1(TableInfo::reasonRequired)},
    };
    EXPECT_EQ(onInsert, expected);
    EXPECT_TRUE(table.validateIntegrity(toColumns(onlyId), false).empty());

    // A null QString is still a present text value and not SQL NULL, so the NOT NULL column
    // accepts it.
    ScenesCompanion emptyText;
    emptyText.sceneText = QString();
    EXPECT_TRUE(ScenesTable().validateIntegrity(toColumns(emptyText), false).empty());
}

TEST(Schema, PresentNullInNotNullColumnIsRefused)
{
    // A null reaching a NOT NULL column through a column map fails on insert and update alike.
    const ScenesTable table;
    ColumnMap values;
    // std::monostate is the column value that stands for SQL NULL.
    values.insert(QStringLiteral("scene_text"), std::monostate{});
    for (bool inserting : {true, false}) {
        const auto failures = table.validateIntegrity(values, inserting);
        // The map is keyed by column name, the failure by field name. On insert the other required
        // columns are reported as well, so the entry is searched for instead of comparing the
        // whole list.
        const auto it = std::find_if(failures.begin(), failures.end(),
                                     [](const IntegrityFailure& f) { return f.field == QStringLiteral("sceneText"); });
        ASSERT_NE(it, failures.end()) << "inserting: " << inserting;
        EXPECT_EQ(it->reason, QString::fromLatin1(TableInfo::reasonNotNullable));
    }
}

TEST(Schema, FailedCheckStoresNothingAndExplains)
{
    auto db = AppDatabase::inMemory();
    auto& c = db->connection();
    ScenesCompanion partial;
    partial.id = QStringLiteral("s1");
    // No project p1 is stored, so this row would also break the foreign key. Getting an
    // InvalidDataException and not a SqliteException shows that the check runs before the
    // statement reaches the database.
    partial.projectId = QStringLiteral("p1");
    try {
        records::insertCompanion(c, partial);
        // The message checks sit in the catch block and would be skipped silently if nothing were
        // thrown.
        FAIL() << "insert without required columns succeeded";
    } catch (const InvalidDataException& e) {
        const QString message = e.message();
        // The message quotes the companion's text form first, then lists one line per failed field
        // in column order, from sortIndex to updatedAt here.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Sorry, ScenesCompanion(id: Value(s1), ")));
        EXPECT_TRUE(message.contains(QStringLiteral(" cannot be used for that because: \n• sortIndex: "
                                                    "This value was required, but isn't present\n")));
        EXPECT_TRUE(message.endsWith(QStringLiteral("• updatedAt: This value was required, but isn't present\n")));
    }
    EXPECT_EQ(count(c, QStringLiteral("scenes")), 0);
}

// With true, null fields are left out of the map; with false, they are kept as nulls. This
// character has two null fields, reference_image_file and created_at, so its 12 columns shrink to
// 10.
TEST(Schema, ColumnMapWithAndWithoutNullToAbsent)
{
    Character ch = Character::withDefaults();
    ch.id = QStringLiteral("c1");
    ch.projectId = QStringLiteral("p1");
    ch.name = QStringLiteral("Mila");
    ch.updatedAt = DateTime::local(2024, 1, 2, 3, 4, 5);
    ASSERT_FALSE(ch.referenceImageFile.has_value());

    const ColumnMap absent = toColumns(ch, true);
    const ColumnMap withNulls = toColumns(ch, false);
    EXPECT_FALSE(absent.contains(QStringLiteral("reference_image_file")));
    EXPECT_FALSE(absent.contains(QStringLiteral("created_at")));
    EXPECT_EQ(absent.size(), 10u);
    ASSERT_EQ(withNulls.size(), 12u);
    EXPECT_TRUE(isNull(*withNulls.find(QStringLiteral("reference_image_file"))));
    // Entries keep the column order of the table, so the first and last can be checked by
    // position.
    EXPECT_EQ(withNulls.entries().front().first, QStringLiteral("id"));
    EXPECT_EQ(withNulls.entries().back().first, QStringLiteral("updated_at"));
    // Booleans are stored as the integers 0 and 1.
    EXPECT_EQ(std::get<qint64>(*withNulls.find(QStringLiteral("is_protagonist"))), 0);
}

// The two writes treat a null field differently: upsert takes it as not supplied and keeps the
// stored value, while replace writes the null.
TEST(Schema, UpsertKeepsStoredValueForNullFieldAndReplaceWritesNull)
{
    auto db = AppDatabase::inMemory();
    auto& c = db->connection();
    records::insert(c, minimalProject(QStringLiteral("p1")));

    Character ch = Character::withDefaults();
    ch.id = QStringLiteral("c1");
    ch.projectId = QStringLiteral("p1");
    ch.name = QStringLiteral("Mila");
    ch.referenceImageFile = QStringLiteral("ref.png");
    ch.updatedAt = DateTime::local(2024, 1, 2, 3, 4, 5);
    records::insert(c, ch);

    Character incoming = ch;
    incoming.name = QStringLiteral("Mila Maus");
    incoming.referenceImageFile = std::nullopt;
    records::upsert(c, incoming);
    auto rows = records::select(c, db->characters());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Mila Maus"));
    EXPECT_EQ(rows[0].referenceImageFile, QStringLiteral("ref.png"));

    EXPECT_TRUE(records::replace(c, incoming));
    rows = records::select(c, db->characters());
    EXPECT_FALSE(rows[0].referenceImageFile.has_value());

    // replace only updates an existing row; its return value tells whether the id was found.
    Character missing = incoming;
    missing.id = QStringLiteral("nobody");
    EXPECT_FALSE(records::replace(c, missing));
}

TEST(Schema, WholeRowReplacementOfBookKeepsItsChildren)
{
    auto db = AppDatabase::inMemory();
    auto& c = db->connection();
    Project p = minimalProject(QStringLiteral("p1"));
    records::insert(c, p);
    records::insert(c, minimalScene(QStringLiteral("s1"), QStringLiteral("p1"), 0));

    // Replacing must update the row in place. A delete followed by an insert, which is how
    // SQLite's INSERT OR REPLACE works, would set off the cascade and take scene s1 with it.
    p.title = QStringLiteral("Neu");
    EXPECT_TRUE(records::replace(c, p));
    EXPECT_EQ(count(c, QStringLiteral("scenes")), 1);
    EXPECT_EQ(records::select(c, db->projects())[0].title, QStringLiteral("Neu"));
}

// Times are stored in whole seconds and come back as local time. The fraction is cut off, not
// rounded: 1.999 seconds reads back as 1.
TEST(Schema, TimeRoundTripDropsTheFractionAndReadsLocal)
{
    auto db = AppDatabase::inMemory();
    auto& c = db->connection();
    records::insert(c, minimalProject(QStringLiteral("p1")));

    // On this date the clocks in Berlin go forward during the night, so 8:30 is already summer
    // time, and the hour has to survive the round trip through the stored number.
    SyncTombstone local{QStringLiteral("t1"), QStringLiteral("scenes"), QStringLiteral("s1"), std::nullopt,
                        DateTime::local(2024, 3, 31, 8, 30, 15, 750)};
    // 22:00 UTC on 1 July is 00:00 on 2 July at UTC+2, so the hour check below holds only when the
    // tests run in the Berlin time zone.
    SyncTombstone utc{QStringLiteral("t2"), QStringLiteral("scenes"), QStringLiteral("s2"), std::nullopt,
                      DateTime::utc(2024, 7, 1, 22, 0, 1, 999, 5)};
    records::insert(c, local);
    records::insert(c, utc);
    // Without an ORDER BY, SQLite promises no row order, and the checks below address the rows by
    // index.
    const auto rows = records::select(c, db->syncTombstones(), QStringLiteral("ORDER BY \"id\""));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].deletedAt, DateTime::local(2024, 3, 31, 8, 30, 15));
    EXPECT_FALSE(rows[0].deletedAt.isUtc());
    EXPECT_EQ(rows[0].deletedAt.hour(), 8);
    EXPECT_EQ(rows[1].deletedAt, DateTime::utc(2024, 7, 1, 22, 0, 1).toLocal());
    EXPECT_EQ(rows[1].deletedAt.hour(), 0); // midnight in Berlin summer time
}

// The JSON object has one key per column of scenes, 39 in all, and null fields keep their key with
// a null value.
TEST(Schema, JsonFormHoldsEveryFieldWithMillisecondTimes)
{
    Scene s = minimalScene(QStringLiteral("s1"), QStringLiteral("p1"), 3);
    // Written with microseconds to show the cut: 1714552200123456 loses its last three digits and
    // becomes 1714552200123.
    s.createdAt = DateTime::fromMicrosecondsSinceEpoch(1714552200123456);
    s.findX = 0.25;
    const Json j = s.toJson();
    ASSERT_EQ(j.size(), 39u);
    // In sorted order createdAt would come before id, so this shows that the object keeps the
    // field order.
    EXPECT_EQ(j.begin().key(), "id");
    EXPECT_EQ(j["createdAt"], Json(1714552200123));
    EXPECT_TRUE(j["createdAt"].is_number_integer());
    EXPECT_TRUE(j["findX"].is_number_float());
    EXPECT_TRUE(j["findY"].is_null());
    EXPECT_TRUE(j["sortIndex"].is_number_integer());
    EXPECT_EQ(j["projectId"], "p1");
}

TEST(Schema, TextFormEqualityAndHash)
{
    const SyncStateData a{QStringLiteral("sync.localWatermark"), QStringLiteral("2024-05-01T08:30:00.000Z")};
    EXPECT_EQ(a.toString(), QStringLiteral("SyncStateData(key: sync.localWatermark, value: 2024-05-01T08:30:00.000Z)"));

    ImageSet set = ImageSet::withDefaults();
    set.id = QStringLiteral("set1");
    set.projectId = QStringLiteral("p1");
    set.createdAt = DateTime::local(2024, 5, 1, 8, 30, 0);
    // The seven microseconds bring out both time formats: three decimals when there are no
    // microseconds (.000), six when there are (.000007).
    set.updatedAt = DateTime::local(2024, 5, 1, 8, 30, 0).addMicroseconds(7);
    EXPECT_EQ(set.toString(), QStringLiteral("ImageSet(id: set1, projectId: p1, name: , styleLabel: , stylePrompt: , "
                                             "colorMode: color, styleRefFiles: , sortIndex: 0, createdAt: "
                                             "2024-05-01 08:30:00.000, updatedAt: 2024-05-01 08:30:00.000007)"));
    ImageSet same = set;
    EXPECT_EQ(set, same);
    EXPECT_EQ(qHash(set), qHash(same));
    // Equality looks at the UTC flag as well as the instant. The hashes are not compared here,
    // since unequal values may share one.
    same.updatedAt = set.updatedAt->toUtc(); // same instant, but UTC against local
    EXPECT_NE(set, same);
}

// An omitted field keeps its value, while an explicit nullopt clears it. The argument type
// therefore has to tell "not given" apart from "given as null", which a plain optional can't do.
TEST(Schema, CopyWithKeepsClearsAndSets)
{
    Scene s = minimalScene(QStringLiteral("s1"), QStringLiteral("p1"), 0);
    s.imageFile = QStringLiteral("a.png");
    s.title = QStringLiteral("Anfang");

    const Scene kept = s.copyWith({.sceneText = QStringLiteral("Es war einmal")});
    EXPECT_EQ(kept.imageFile, QStringLiteral("a.png"));
    EXPECT_EQ(kept.sceneText, QStringLiteral("Es war einmal"));
    EXPECT_EQ(kept.id, s.id);

    const Scene cleared = s.copyWith({.imageFile = std::nullopt});
    EXPECT_FALSE(cleared.imageFile.has_value());
    EXPECT_EQ(cleared.title, QStringLiteral("Anfang"));
}

TEST(Schema, RowMappingWithTablePrefix)
{
    auto db = AppDatabase::inMemory();
    auto& c = db->connection();
    records::insert(c, minimalProject(QStringLiteral("p1")));
    records::insert(c, minimalScene(QStringLiteral("s1"), QStringLiteral("p1"), 4));

    // The statement returns bare column names, and query() still maps them under the prefix t.
    // map() called directly does not: it needs keys that already carry the prefix, and throws
    // otherwise.
    const auto rows = records::query(c, db->scenes(), QStringLiteral("SELECT * FROM scenes"), {}, QStringLiteral("t"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sortIndex, 4);

    RowMap unprefixed = c.select(QStringLiteral("SELECT * FROM scenes")).front();
    EXPECT_THROW(db->scenes().map(unprefixed, QStringLiteral("t")), RowMappingException);
    RowMap prefixed;
    // Turns a key such as sort_index into t.sort_index, the form map() looks up when given the
    // prefix t.
    for (auto it = unprefixed.cbegin(); it != unprefixed.cend(); ++it)
        prefixed.insert(QStringLiteral("t.") + it.key(), it.value());
    EXPECT_EQ(db->scenes().map(prefixed, QStringLiteral("t")), db->scenes().map(unprefixed));
}

TEST(Schema, CascadesFromBooksAndScenes)
{
    auto db = AppDatabase::inMemory();
    auto& c = db->connection();
    records::insert(c, minimalProject(QStringLiteral("p1")));
    records::insert(c, minimalProject(QStringLiteral("p2")));
    // Two scenes in p1 and one in p2, so that deleting s1 and then p1 shows both what goes and
    // what has to stay.
    records::insert(c, minimalScene(QStringLiteral("s1"), QStringLiteral("p1"), 0));
    records::insert(c, minimalScene(QStringLiteral("s2"), QStringLiteral("p1"), 1));
    records::insert(c, minimalScene(QStringLiteral("s3"), QStringLiteral("p2"), 0));
    const DateTime t = DateTime::local(2024, 5, 1, 8, 0, 0);
    records::insert(c, ImageVersion{QStringLiteral("v1"), QStringLiteral("s1"), QStringLiteral("s1__v1.png"), {}, {},
                                    QStringLiteral("generate"), t, t, std::nullopt});
    records::insert(c, SceneRef{QStringLiteral("p1"), QStringLiteral("s1"), QStringLiteral("character"),
                                QStringLiteral("c1")});
    // Hangs on s2, so it outlives the deletion of s1 and goes only with the project.
    records::insert(c, SceneTextVersion{QStringLiteral("tv1"), QStringLiteral("s2"), QStringLiteral("p1"),
                                        QStringLiteral("text"), QStringLiteral("alt"), QString(), t, std::nullopt});
    // s9 is never stored: a tombstone names its row without a foreign key, since it has to outlast
    // that row.
    records::insert(c, SyncTombstone{QStringLiteral("x"), QStringLiteral("scenes"), QStringLiteral("s9"),
                                     QStringLiteral("p1"), t});
    IsbnPoolData isbn = IsbnPoolData::withDefaults();
    isbn.id = QStringLiteral("i1");
    isbn.assignedProjectId = QStringLiteral("p1");
    isbn.createdAt = isbn.updatedAt = t;
    records::insert(c, isbn);

    c.execute(QStringLiteral("DELETE FROM scenes WHERE id = ?"), {QStringLiteral("s1")});
    EXPECT_EQ(count(c, QStringLiteral("image_versions")), 0);
    EXPECT_EQ(count(c, QStringLiteral("scene_refs")), 0);
    EXPECT_EQ(count(c, QStringLiteral("scene_text_versions")), 1);

    c.execute(QStringLiteral("DELETE FROM projects WHERE id = ?"), {QStringLiteral("p1")});
    EXPECT_EQ(count(c, QStringLiteral("scenes")), 1); // p2's scene stays
    EXPECT_EQ(count(c, QStringLiteral("scene_text_versions")), 0);
    // The tombstone and the ISBN both name p1, yet their rows remain after the project is gone.
    EXPECT_EQ(count(c, QStringLiteral("sync_tombstones")), 1);
    EXPECT_EQ(count(c, QStringLiteral("isbn_pool")), 1);
}

TEST(Schema, DatabaseConstraintsRefuseBadRows)
{
    auto db = AppDatabase::inMemory();
    auto& c = db->connection();
    records::insert(c, minimalProject(QStringLiteral("p1")));

    struct Case {
        const char* name;
        // Held as a function so that the write runs inside EXPECT_THROW and not while the table is
        // being built.
        std::function<void()> write;
    };
    const Case cases[] = {
        {"flag outside 0 and 1",
         [&] {
             // Raw SQL is needed because dropCap is a bool in the record and can't carry a 2.
             c.execute(QStringLiteral("UPDATE projects SET drop_cap = 2 WHERE id = 'p1'"));
         }},
        {"scene of an unknown book", [&] { records::insert(c, minimalScene(QStringLiteral("s1"), QStringLiteral("nope"), 0)); }},
        {"duplicate key", [&] { records::insert(c, minimalProject(QStringLiteral("p1"))); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_THROW(test.write(), SqliteException);
    }
    // The refused writes must leave nothing behind: no scene was added, and drop_cap still has its
    // default of true.
    EXPECT_EQ(count(c, QStringLiteral("scenes")), 0);
    EXPECT_TRUE(records::select(c, db->projects())[0].dropCap);
}

TEST(Schema, ImprintsInsertFormAndExcludedAlias)
{
    auto db = AppDatabase::inMemory();
    auto& c = db->connection();
    // The insert form takes only the time as an argument; the id is left out and reads back as
    // "default".
    ImprintsCompanion row = ImprintsCompanion::insert(DateTime::local(2024, 1, 1));
    row.publisherName = QStringLiteral("Verlag");
    records::insertCompanion(c, row);
    const auto rows = records::select(c, db->imprints());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, QStringLiteral("default"));
    EXPECT_EQ(rows[0].publisherName, QStringLiteral("Verlag"));

    // excluded is the name SQLite gives to the incoming row in an ON CONFLICT clause. The alias
    // changes the name in qualified columns, while actualTableName() still gives the real table.
    const ProjectsTable excluded = db->projects().createAlias(QStringLiteral("excluded"));
    EXPECT_EQ(excluded.aliasedName(), QStringLiteral("excluded"));
    EXPECT_EQ(excluded.actualTableName(), QStringLiteral("projects"));
    EXPECT_EQ(excluded.qualifiedColumn(excluded.columns()[1]), QStringLiteral("\"excluded\".\"title\""));
}
