// Row mapping by column position must give the same records as the mapping
// by name, whatever order and extra columns a result has, and typed record
// writes must store the same text as writes through column maps.
#include "data/app_database.h"
#include "data/schema/record_ops.h"

#include <gtest/gtest.h>

namespace {

// An in-memory database with one book and three scenes. The connection is a reference into db, so
// db must stay declared before it.
struct MappingFixture {
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    SqliteConnection& c = db->connection();

    MappingFixture()
    {
        Project p = Project::withDefaults();
        p.id = QStringLiteral("p1");
        p.title = QStringLiteral("Buch");
        p.createdAt = p.updatedAt = DateTime::local(2024, 5, 1, 8, 30, 0);
        records::insert(c, p);
        // The sort index equals the loop counter, so results ordered by sort_index can be
        // addressed as s0, s1 and s2.
        for (int i = 0; i < 3; ++i) {
            Scene s = Scene::withDefaults();
            s.id = QStringLiteral("s%1").arg(i);
            s.projectId = QStringLiteral("p1");
            s.sortIndex = i;
            s.sceneText = QStringLiteral("Seite %1").arg(i);
            // The middle scene has no picture, which gives the tests a NULL in an optional column.
            if (i != 1)
                s.imageFile = QStringLiteral("bild%1.png").arg(i);
            s.findX = 0.5;
            // A different second per scene, so rows that got mixed up would not compare equal.
            s.updatedAt = DateTime::local(2024, 5, 1, 8, 30, i);
            records::insert(c, s);
        }
    }

    // The mapping by name, as reference.
    std::vector<Scene> byName(const QString& sql, const QString& prefix = {})
    {
        // The prefix goes both into the row's keys and into the lookup, so the two have to match.
        std::vector<Scene> rows;
        for (const RowMap& row : c.select(sql, {}, prefix))
            rows.push_back(db->scenes().map(row, prefix));
        return rows;
    }
};

QString reversedSceneColumns()
{
    // Prepending turns the schema order round, so hardly any column keeps its position.
    QStringList names;
    for (const ColumnDef& col : tableSchemaOf<Scene>().columns)
        names.prepend(QLatin1Char('"') + QString::fromLatin1(col.sqlName) + QLatin1Char('"'));
    return names.join(QStringLiteral(", "));
}

TEST(RowMapping, PositionalMatchesNameBasedForAnyColumnOrder)
{
    MappingFixture f;
    const QString order = QStringLiteral(" FROM scenes ORDER BY sort_index");
    // The variants move columns, add unknown ones, repeat a name and return values of another
    // stored type, such as the text '3' for a number.
    const QStringList selects{
        QStringLiteral("SELECT *") + order,
        QStringLiteral("SELECT ") + reversedSceneColumns() + order,
        QStringLiteral("SELECT 7 AS extra, scenes.*, 'x' AS more") + order,
        // Of two columns with one name the later counts, as in a row map.
        QStringLiteral("SELECT scenes.*, 'Neu' AS title") + order,
        // Stored types other than the column kind convert as before.
        QStringLiteral("SELECT scenes.*, 12 AS scene_text, '3' AS sort_index, 2 AS find_x") + order,
    };
    for (const QString& sql : selects) {
        SCOPED_TRACE(sql.toStdString());
        const auto rows = records::query(f.c, f.db->scenes(), sql);
        // Guards the comparisons: two empty results would be equal as well.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows, f.byName(sql));
        // A prefix changes only the keys of the row map, so the records must stay the same.
        EXPECT_EQ(rows, f.byName(sql, QStringLiteral("t")));
    }
    EXPECT_EQ(records::query(f.c, f.db->scenes(), selects[3])[0].title, QStringLiteral("Neu"));
    // mid(12) cuts off " FROM scenes", because select supplies that part itself and expects only
    // what follows it.
    EXPECT_FALSE(records::select(f.c, f.db->scenes(), order.mid(12))[1].imageFile.has_value());
}

TEST(RowMapping, MissingColumnsReadAsNullAndNotNullOnesFail)
{
    MappingFixture f;
    const auto rows = records::query(f.c, f.db->scenes(),
                                     QStringLiteral("SELECT id, project_id, sort_index, title, scene_text, illustration_idea, "
                                                    "layout, page_mode, page_type, text_align, contains_text, text_content, "
                                                    "blank_before, blank_after, presenter_note, find_label, reviewed, hidden, updated_at "
                                                    "FROM scenes ORDER BY sort_index"));
    ASSERT_EQ(rows.size(), 3u);
    // image_file is not in the column list, and scene 0 does have a picture, so the empty value
    // comes from the missing column.
    EXPECT_FALSE(rows[0].imageFile.has_value());
    EXPECT_EQ(rows[2].sceneText, QStringLiteral("Seite 2"));

    const QString withoutTitle = QStringLiteral("SELECT id, project_id, sort_index FROM scenes");
    try {
        // The prefix has no influence on the query here; it shows up in the error text as t.title.
        records::query(f.c, f.db->scenes(), withoutTitle, {}, QStringLiteral("t"));
        FAIL() << "a missing NOT NULL column was mapped";
    } catch (const RowMappingException& e) {
        EXPECT_STREQ(e.what(), "Row of scenes has NULL in the NOT NULL column t.title");
    }
    // The second id column is NULL and counts instead of the real one, so the mapping must fail
    // although scenes.* holds a valid id.
    EXPECT_THROW(records::query(f.c, f.db->scenes(), QStringLiteral("SELECT scenes.*, NULL AS id FROM scenes")),
                 RowMappingException);
}

TEST(RowMapping, TypedWritesStoreTheTextsOfColumnMapWrites)
{
    MappingFixture f;
    // Half of a surrogate pair has no UTF-8 form, so this text cannot come back as it was.
    const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    const QStringList texts{QStringLiteral("Über die Brücke, süß"), QStringLiteral("Drache 🐉 fliegt"), loneSurrogate,
                            QString(), QString(300, QChar(u'ä'))};
    for (int i = 0; i < texts.size(); ++i) {
        Scene s = Scene::withDefaults();
        s.id = QStringLiteral("t%1").arg(i);
        s.projectId = QStringLiteral("p1");
        // Starts at 10 to stay clear of the fixture's scenes at 0 to 2.
        s.sortIndex = 10 + i;
        s.sceneText = texts[i];
        s.title = texts[i];
        s.updatedAt = DateTime::local(2024, 5, 1, 9, 0, 0);
        records::insert(f.c, s);
        // The same record through the column map path, with parameters as SqlValues.
        f.c.execute(QStringLiteral("UPDATE scenes SET title = ? WHERE id = ?"), {texts[i], s.id});
        const auto back = records::select(f.c, f.db->scenes(), QStringLiteral("WHERE id = ?"), {s.id});
        ASSERT_EQ(back.size(), 1u);
        // The expected value takes the same way through UTF-8, which covers the lone surrogate.
        // The null string must come back as empty text.
        EXPECT_EQ(back[0].sceneText, QString::fromUtf8(texts[i].toUtf8())) << i;
        EXPECT_EQ(back[0].title, back[0].sceneText) << i;
        // Compares the bytes inside the database, where decoding cannot hide a difference. The
        // result is 1 only if both columns hold the same bytes; a NULL on either side would give
        // NULL.
        const SqlValue bytes = f.c.scalar(QStringLiteral("SELECT CAST(scene_text AS BLOB) = CAST(title AS BLOB) FROM "
                                                         "scenes WHERE id = ?"),
                                          {s.id});
        EXPECT_EQ(std::get<qint64>(bytes), 1) << i;
    }
}

TEST(RowMapping, ReplaceAndUpsertReuseTheirStatementsWithFreshValues)
{
    MappingFixture f;
    Scene s = records::select(f.c, f.db->scenes(), QStringLiteral("WHERE id = 's0'"))[0];
    for (int i = 0; i < 3; ++i) {
        s.sceneText = QStringLiteral("Fassung %1").arg(i);
        // The picture goes from set to NULL and back to set, so a value left over from the
        // previous round would show up in the comparison.
        s.imageFile = i == 1 ? std::optional<QString>() : QStringLiteral("b%1.png").arg(i);
        ASSERT_TRUE(records::replace(f.c, s));
        EXPECT_EQ(records::select(f.c, f.db->scenes(), QStringLiteral("WHERE id = 's0'"))[0], s);
    }
    // The first upsert inserts key k and the second finds it there, so one row with the newer
    // value must remain.
    SyncStateData state{QStringLiteral("k"), QStringLiteral("1")};
    records::upsert(f.c, state);
    state.value = QStringLiteral("2");
    records::upsert(f.c, state);
    const auto states = records::select(f.c, f.db->syncState());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].value, QStringLiteral("2"));
}

} // namespace
