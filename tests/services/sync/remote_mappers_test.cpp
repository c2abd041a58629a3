/*
 * Checks the conversion between backend JSON rows and local row types, first column by column and
 * then through the table mappers that sync uses. Maps generated from the table schema cover every
 * column of all synced types, while hand-written cases fix the fallbacks, number handling and time
 * formats. The later tests cover clocks, row keys and file lists, and finally write converted rows
 * to an in-memory database. Those show which details, such as fractions of a second, do not
 * survive storage.
 */
#include "services/sync/remote_mappers.h"

#include "data/app_database.h"
#include "data/sync_row_access.h"
#include "data/schema/record_ops.h"
#include "data/schema/tables.h"
#include "services/sync/remote_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

/// A backend map of the table with a distinct value in every column, so a
/// column read from the wrong key or of the wrong kind shows up.
template <class R>
Json distinctRemoteMap()
{
    Json m = Json::object();
    // The column's position, counted from 1, makes the numbers and times differ from column to
    // column.
    int i = 0;
    for (const ColumnDef& c : tableSchemaOf<R>().columns) {
        ++i;
        switch (c.kind) {
        case ColumnKind::Text:
            m[c.sqlName] = std::string("v_") + c.sqlName;
            break;
        case ColumnKind::Integer:
            m[c.sqlName] = 100 + i;
            break;
        case ColumnKind::Real:
            // A quarter is exact in binary, so the value survives the round trip unchanged, while
            // reading it as an integer would lose the fraction.
            m[c.sqlName] = 0.25 + i;
            break;
        case ColumnKind::Bool:
            // Only two values exist, so columns alternate by position.
            m[c.sqlName] = (i % 2 == 0);
            break;
        case ColumnKind::Time: {
            char text[40];
            // Column 75 would get 13:01:15.123456Z. Six fraction digits and a Z match what the
            // mapper writes when microseconds are set, so the text can be compared as it is.
            std::snprintf(text, sizeof text, "2024-03-05T13:%02d:%02d.123456Z", i / 60 % 60, i % 60);
            m[c.sqlName] = text;
            break;
        }
        }
    }
    return m;
}

/// The map with every nullable column null.
template <class R>
Json nullRemoteMap()
{
    Json m = distinctRemoteMap<R>();
    // Columns that are not nullable keep their value. For them a null either fails or turns into a
    // fallback, so it would not come back as null.
    for (const ColumnDef& c : tableSchemaOf<R>().columns)
        if (c.nullable)
            m[c.sqlName] = nullptr;
    return m;
}

// Each test below runs once for every type in SyncedRows. A new synced table has to be added to
// that list to be covered.
template <class R>
class RemoteColumnsRoundTrip : public ::testing::Test {};

using SyncedRows = ::testing::Types<Project, Scene, Character, StoryEntity, ReferenceImage, BookAsset, SceneRef,
                                    ImageSet, ImageVersion, AssetImageVersion, StoryVersion, SceneTextVersion, Author,
                                    IsbnPoolData, Imprint>;
TYPED_TEST_SUITE(RemoteColumnsRoundTrip, SyncedRows);

TYPED_TEST(RemoteColumnsRoundTrip, EveryColumnTravelsUnderItsOwnName)
{
    for (const Json& map : {distinctRemoteMap<TypeParam>(), nullRemoteMap<TypeParam>()}) {
        const TypeParam row = fromRemote<TypeParam>(map);
        const Json back = toRemote(row);
        // The size check catches extra columns, and the loop below catches missing, renamed or
        // changed ones.
        EXPECT_EQ(back.size(), tableSchemaOf<TypeParam>().columns.size());
        for (const auto& [key, value] : map.items())
            EXPECT_EQ(back.at(key), value) << key;
        // A second pass through the local type must give an equal row, so nothing is lost that the
        // JSON comparison could not show.
        EXPECT_EQ(fromRemote<TypeParam>(back), row);
    }
}

TYPED_TEST(RemoteColumnsRoundTrip, UnknownKeysAreIgnored)
{
    Json map = distinctRemoteMap<TypeParam>();
    const TypeParam plain = fromRemote<TypeParam>(map);
    map["user_id"] = "someone-else";
    map["deleted"] = 17;
    EXPECT_EQ(fromRemote<TypeParam>(map), plain);
    // The user id is part of the conflict columns but is not written by the row conversion.
    EXPECT_FALSE(toRemote(plain).contains("user_id"));
}

const RemoteTableMapper& mapperOf(const char* table)
{
    for (const RemoteTableMapper* m : buildRemoteTableMappers())
        if (m->table == QLatin1String(table))
            return *m;
    // A mistyped table name ends the test with that name in the message.
    throw std::logic_error(table);
}

TEST(RemoteTableMappers, FifteenTablesInSyncOrderBuiltOnce)
{
    const auto& mappers = buildRemoteTableMappers();
    QStringList names;
    for (const RemoteTableMapper* m : mappers) {
        names << m->table;
        // scene_refs is the one table without an update time, which is why its rows have no clock.
        EXPECT_EQ(m->hasUpdatedAt, m->table != QLatin1String("scene_refs")) << m->table.toStdString();
    }
    // The order is part of the contract: projects come before scenes, and a scene cannot be stored
    // before its project exists.
    EXPECT_EQ(names, (QStringList{"projects", "scenes", "characters", "story_entities", "reference_images",
                                  "book_assets", "scene_refs", "image_sets", "image_versions", "asset_image_versions",
                                  "story_versions", "scene_text_versions", "authors", "isbn_pool", "imprint"}));
    // Both calls must return the same list object. mapperOf depends on this, as it hands out
    // references to the mappers.
    EXPECT_EQ(&buildRemoteTableMappers(), &mappers);
    EXPECT_EQ(buildRemoteTableMappers().front(), mappers.front());
    EXPECT_EQ(mapperOf("imprint").conflictColumns, QStringLiteral("user_id,id"));
    EXPECT_EQ(mapperOf("projects").conflictColumns, QStringLiteral("user_id,id"));
    // A scene reference has no id of its own, so the scene, kind and target together identify it
    // for a user.
    EXPECT_EQ(mapperOf("scene_refs").conflictColumns, QStringLiteral("user_id,scene_id,ref_kind,ref_id"));
    int columns = 0;
    for (const RemoteTableMapper* m : mappers) {
        // One map holds the required keys of all the tables; each mapper ignores those it does not
        // know.
        const SyncRow row = m->fromRemote(Json{{"id", "k"}, {"project_id", "p"}, {"scene_id", "s"},
                                              {"owner_id", "o"}, {"ref_kind", "character"}, {"ref_id", "c"},
                                              {"created_at", "2024-01-01T00:00:00Z"},
                                              {"updated_at", "2024-01-01T00:00:00Z"}});
        columns += int(m->toRemote(row).size());
    }
    // toRemote writes every column, also those absent from the map, so the sum is the total number
    // of synced columns. Adding or removing a column changes this number.
    EXPECT_EQ(columns, 321);
}

// SyncRow can hold a row of any table, so the compiler cannot catch a row given to the wrong
// mapper. Each function has to check the type itself and throws on a mismatch.
TEST(RemoteTableMappers, RowOfAnotherTableIsATypeError)
{
    const SyncRow scene = Scene::withDefaults();
    const RemoteTableMapper& books = mapperOf("projects");
    EXPECT_THROW(books.keyOf(scene), std::invalid_argument);
    EXPECT_THROW(books.toRemote(scene), std::invalid_argument);
    EXPECT_THROW(books.localClock(scene), std::invalid_argument);
    EXPECT_THROW(books.filesOf(scene), std::invalid_argument);
}

// The map has only an id and the two times, so every other value below comes from the conversion.
// These fallbacks can differ from the local defaults, so changing one set does not change the
// other.
TEST(RemoteBookColumns, MinimalRowTakesTheBookFallbacks)
{
    const Project b = fromRemote<Project>(
        Json{{"id", "b1"}, {"created_at", "2024-03-05T13:07:09Z"}, {"updated_at", "2024-03-05T13:07:09Z"}});
    EXPECT_EQ(b.bookFormat, 4);
    EXPECT_EQ(b.textStatus, 0);
    EXPECT_EQ(b.pageFormat, "square");
    EXPECT_EQ(b.imageAspect, "square");
    EXPECT_EQ(b.imageResolution, "standard");
    EXPECT_EQ(b.status, "draft");
    EXPECT_EQ(b.language, "de");
    EXPECT_EQ(b.fontFamily, "nunito");
    EXPECT_EQ(b.specialPageFontFamily, "ptSerif");
    EXPECT_EQ(b.title, "");
    EXPECT_EQ(b.stylePrompt, "");
    EXPECT_EQ(b.coverTitleCell, 2);
    EXPECT_EQ(b.coverAuthorCell, 22);
    EXPECT_EQ(b.backCoverBlurbCell, 12);
    EXPECT_EQ(b.backCoverIsbnCell, 24);
    EXPECT_EQ(b.backCoverUrlCell, 20);
    for (qint64 cell : {b.coverPublisherCell, b.coverIsbnCell, b.coverSubtitleCell, b.backCoverAuthorCell,
                        b.backCoverPublisherCell, b.backCoverBarcodeCell, b.backCoverTitleCell, b.backCoverAgeCell,
                        b.backCoverQrCell, b.backCoverLogoCell, b.backCoverSeriesCell, b.backCoverQuoteCell})
        EXPECT_EQ(cell, -1);
    EXPECT_EQ(b.lineHeight, 1.5);
    EXPECT_EQ(b.bleedMarginMm, 7.0);
    EXPECT_EQ(b.coverBleedMarginMm, 11.0);
    EXPECT_EQ(b.coverScrim, 0.35);
    EXPECT_EQ(b.backCoverScrim, 0.35);
    for (bool on : {b.dropCap, b.showPageNumbers, b.coverShowTitle, b.coverShowAuthor, b.backCoverUseCover,
                    b.backCoverShowMeta, b.showDedication, b.spineShowTitle})
        EXPECT_TRUE(on);
    // Their local default is true; a backend row without them reads false.
    EXPECT_FALSE(b.coverTextInImage);
    EXPECT_FALSE(b.backCoverTextInImage);
    EXPECT_FALSE(b.coverShowPublisher);
    EXPECT_FALSE(b.bleedMarginActive);
    // Nullable columns stay unset and take no fallback.
    EXPECT_EQ(b.coverImageFile, std::nullopt);
    EXPECT_EQ(b.customWidthMm, std::nullopt);
    EXPECT_EQ(b.publishedAt, std::nullopt);
    EXPECT_EQ(b.colorMode, "color");
    EXPECT_EQ(b.coverTemplate, "custom");
    EXPECT_EQ(b.authorBioAlign, "justify");
    EXPECT_EQ(b.spinePublisherAlign, "right");
}

// One key of a valid row is replaced by value, or removed when value is null. If fails is set,
// field and expected are not used.
struct KindCase {
    const char* table;
    const char* key;
    Json value;
    bool fails;
    const char* field; // remote key read back after a successful conversion
    Json expected;
};

// Has the required keys of all tables used in the cases, so a failure comes from the one key that
// a case changes.
Json baseMap()
{
    return Json{{"id", "k"},           {"project_id", "p"},
                {"scene_id", "s"},     {"owner_id", "o"},
                {"ref_kind", "char"},  {"ref_id", "c"},
                {"created_at", "2024-03-05T13:07:09.000Z"}, {"updated_at", "2024-03-05T13:07:09.000Z"}};
}

TEST(RemoteColumnKinds, CheckedNotConverted)
{
    // The rule depends on the table and column, not just on the kind. Sort index 2.5 fails for
    // characters but becomes 2 for image_sets, which cuts toward zero, so -2.7 gives -2. Real
    // columns accept whole numbers, and booleans accept neither 1 nor "true". A null fails in
    // required columns, stays null in nullable ones and otherwise gives a fallback, such as place
    // for the kind of a story entity.
    const std::vector<KindCase> cases = {
        {"characters", "sort_index", 2.5, true, nullptr, {}},
        {"characters", "sort_index", 3.0, true, nullptr, {}},
        {"characters", "sort_index", "3", true, nullptr, {}},
        {"image_sets", "sort_index", 2.5, false, "sort_index", 2},
        {"image_sets", "sort_index", -2.7, false, "sort_index", -2},
        {"projects", "book_format", 3.0, true, nullptr, {}},
        {"projects", "cover_title_cell", 3.0, false, "cover_title_cell", 3},
        {"projects", "spine_width_mm", 4.9, false, "spine_width_mm", 4},
        {"projects", "spine_width_mm", nullptr, false, "spine_width_mm", nullptr},
        {"projects", "drop_cap", 1, true, nullptr, {}},
        {"projects", "drop_cap", "true", true, nullptr, {}},
        {"projects", "show_dedication", nullptr, false, "show_dedication", true},
        {"projects", "cover_show_publisher", nullptr, false, "cover_show_publisher", false},
        {"projects", "line_height", 2, false, "line_height", 2.0},
        {"projects", "line_height", "1.5", true, nullptr, {}},
        {"projects", "title", 5, true, nullptr, {}},
        {"projects", "id", nullptr, true, nullptr, {}},
        {"projects", "created_at", nullptr, true, nullptr, {}},
        {"projects", "created_at", 1709644029, true, nullptr, {}},
        {"projects", "updated_at", "gestern", true, nullptr, {}},
        {"projects", "published_at", nullptr, false, "published_at", nullptr},
        {"scenes", "project_id", nullptr, true, nullptr, {}},
        {"scenes", "created_at", nullptr, false, "created_at", nullptr},
        {"scenes", "layout", nullptr, false, "layout", "imageTopTextBottom"},
        {"scenes", "find_x", 3, false, "find_x", 3.0},
        {"story_entities", "kind", nullptr, false, "kind", "place"},
        {"reference_images", "owner_kind", nullptr, false, "owner_kind", "character"},
        {"reference_images", "owner_id", nullptr, true, nullptr, {}},
        {"reference_images", "created_at", nullptr, true, nullptr, {}},
        {"book_assets", "kind", nullptr, false, "kind", "note"},
        {"asset_image_versions", "slot", nullptr, false, "slot", "cover"},
        {"scene_text_versions", "field", nullptr, false, "field", "text"},
        {"authors", "birth_year", 1950.9, false, "birth_year", 1950},
        {"imprint", "id", nullptr, false, "id", "default"},
        {"scene_refs", "ref_id", nullptr, true, nullptr, {}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.key);
        Json map = baseMap();
        // A null case first tests the missing key; the explicit null follows further down.
        if (c.value.is_null())
            map.erase(c.key);
        else
            map[c.key] = c.value;
        const RemoteTableMapper& m = mapperOf(c.table);
        if (c.fails) {
            EXPECT_THROW(m.fromRemote(map), RemoteValueError);
            // Leaves before the check for an explicit null, so a failing null case covers only the
            // missing key.
            continue;
        }
        const Json back = m.toRemote(m.fromRemote(map));
        EXPECT_EQ(back.at(c.field), c.expected);
        // A null value reads as a missing one.
        map[c.key] = nullptr;
        // The earlier result came from a map without the key, so both forms must agree, fallbacks
        // included.
        if (c.value.is_null()) {
            EXPECT_EQ(m.toRemote(m.fromRemote(map)), back);
        }
    }
    // A row that is not a JSON object gives the same error type as a bad value.
    EXPECT_THROW(mapperOf("projects").fromRemote(Json::array()), RemoteValueError);
}

TEST(RemoteTimestamps, UtcTextWithMillisecondsAndMicrosecondsWhenSet)
{
    // Tests run at Europe/Berlin: 5 March is UTC+1.
    EXPECT_EQ(remoteTimestamp(DateTime::local(2024, 3, 5, 14, 7, 9)), "2024-03-05T13:07:09.000Z");
    // 120 milliseconds and 7 microseconds give .120007. With no microseconds set, only three
    // digits are written, as in .005 below.
    EXPECT_EQ(remoteTimestamp(DateTime::local(2024, 3, 5, 14, 7, 9, 120, 7)), "2024-03-05T13:07:09.120007Z");
    EXPECT_EQ(remoteTimestamp(DateTime::utc(2024, 7, 1, 0, 0, 0, 5)), "2024-07-01T00:00:00.005Z");
    EXPECT_EQ(remoteTimestamp(std::nullopt), nullptr);

    const DateTime read = remoteDateTime("2024-03-05T13:07:09.123456+00:00");
    // The result is in local time even though the text carries a UTC offset, so it compares equal
    // to locally created times.
    EXPECT_FALSE(read.isUtc());
    EXPECT_EQ(read, DateTime::local(2024, 3, 5, 14, 7, 9, 123, 456));
    // 15:07 at +02:00 is 13:07 UTC, which is 14:07 in Berlin in March.
    EXPECT_EQ(remoteDateTime("2024-03-05T15:07:09+02:00"), DateTime::local(2024, 3, 5, 14, 7, 9));
    // Digits past the milliseconds are truncated into microseconds, never rounded up.
    EXPECT_EQ(remoteDateTime("2024-03-05T13:07:09.999600Z"), DateTime::local(2024, 3, 5, 14, 7, 9, 999, 600));
    // .1237569 splits into 123 milliseconds and 756 microseconds; rounding the seventh digit would
    // have given 757.
    EXPECT_EQ(remoteDateTime("2024-03-05T13:07:09.1237569Z"), DateTime::local(2024, 3, 5, 14, 7, 9, 123, 756));
    // Without a zone the text is local time.
    EXPECT_EQ(remoteDateTime("2024-03-05T14:07:09"), DateTime::local(2024, 3, 5, 14, 7, 9));
    EXPECT_THROW(remoteDateTime("2024-13-45T99:00:00Z"), RemoteValueError);
    // Null is an error here, while the OrNull variant turns it into an unset value. Which one a
    // column uses decides whether its time is required.
    EXPECT_THROW(remoteDateTime(nullptr), RemoteValueError);
    EXPECT_EQ(remoteDateTimeOrNull(nullptr), std::nullopt);
}

TEST(RemoteClocks, UpdatedThenCreatedThenNone)
{
    // A null update time counts as missing, so the creation time is used: 13:00 UTC is 14:00
    // local.
    EXPECT_EQ(RemoteTableMapper::remoteClock(Json{{"updated_at", nullptr}, {"created_at", "2024-03-05T13:00:00Z"}}),
              DateTime::local(2024, 3, 5, 14, 0, 0));
    EXPECT_EQ(RemoteTableMapper::remoteClock(Json{{"updated_at", "2024-03-05T13:30:00Z"},
                                                  {"created_at", "2024-03-05T13:00:00Z"}}),
              DateTime::local(2024, 3, 5, 14, 30, 0));
    EXPECT_EQ(RemoteTableMapper::remoteClock(Json{{"scene_id", "s1"}}), std::nullopt);
    // A value of the wrong type is an error and is not treated like a missing one.
    EXPECT_THROW(RemoteTableMapper::remoteClock(Json{{"updated_at", 5}}), RemoteValueError);

    SceneRef ref{"p1", "s1", "character", "c1"};
    const RemoteTableMapper& refs = mapperOf("scene_refs");
    // The key joins scene, kind and target and leaves out the project. It has to match the key
    // built from the remote map, since both name the same row.
    EXPECT_EQ(refs.keyOf(ref), "s1|character|c1");
    EXPECT_EQ(RemoteTableMapper::remoteKeyOf(refs.toRemote(ref)), "s1|character|c1");
    EXPECT_EQ(refs.localClock(ref), std::nullopt);

    ImageVersion v = ImageVersion::withDefaults();
    v.updatedAt = std::nullopt;
    EXPECT_EQ(mapperOf("image_versions").localClock(v), std::nullopt);
}

TEST(BookFiles, StyleReferenceListOrSingleFile)
{
    struct Case {
        std::optional<QString> list;
        std::optional<QString> single;
        QStringList expected;
    };
    // A list that parses as a JSON array wins even when it is empty, and entries that are not
    // strings are dropped. With anything else, such as plain text, blanks or an object, the single
    // file counts, unless it is unset or empty.
    const std::vector<Case> cases = {
        {R"(["a.png", 3, "b.png"])", "s.png", {"a.png", "b.png"}},
        {"[]", "s.png", {}},
        {"kein json", "s.png", {"s.png"}},
        {"   ", "s.png", {"s.png"}},
        {R"({"a": 1})", "s.png", {"s.png"}},
        {std::nullopt, "", {}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        Project b = Project::withDefaults();
        b.styleReferenceFiles = c.list;
        b.styleReferenceFile = c.single;
        EXPECT_EQ(styleRefFiles(b), c.expected) << c.list.value_or("null").toStdString();
    }
}

TEST(BookFiles, ListedInOrderAndOnlyWhenSet)
{
    const RemoteTableMapper& books = mapperOf("projects");
    Project b = Project::withDefaults();
    EXPECT_TRUE(books.filesOf(b).isEmpty());
    // The fields are set in a different order from the expected list, so the order must come from
    // the mapper.
    b.dedicationImageFile = "z.png";
    b.coverImageFile = "cover.png";
    b.styleReferenceFiles = R"(["s1.png","s2.png"])";
    b.backCoverImageFile = "back.png";
    b.coverAudioFile = "c.mp3";
    EXPECT_EQ(books.filesOf(b), (QStringList{"cover.png", "s1.png", "s2.png", "back.png", "c.mp3", "z.png"}));

    ImageVersion v = ImageVersion::withDefaults();
    v.fileName = "";
    // This mapper lists the file name even when it is empty, so callers have to expect empty
    // entries. The comparison holds because a null QString equals an empty one.
    EXPECT_EQ(mapperOf("image_versions").filesOf(v), QStringList{QString()});
    // For a table without files the function itself is unset, so test it before calling.
    EXPECT_FALSE(mapperOf("image_sets").filesOf);
}

// Starts each test with an in-memory database that holds book b1, which the rows written later
// need as their parent.
class RemoteLocalWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        Project b = Project::withDefaults();
        b.id = "b1";
        b.title = "Buch";
        b.createdAt = DateTime::local(2024, 3, 5, 14, 0, 0);
        b.updatedAt = b.createdAt;
        db->run([&](SqliteConnection& c) { records::insert(c, b); });
    }

    // All images share one project and owner, so they compete for the same primary mark.
    ReferenceImage image(const char* id, bool primary)
    {
        ReferenceImage r = ReferenceImage::withDefaults();
        r.id = id;
        r.projectId = "b1";
        r.ownerKind = "character";
        r.ownerId = "c1";
        r.fileName = QString(id) + ".png";
        r.isPrimary = primary;
        r.createdAt = DateTime::local(2024, 3, 5, 14, 0, 0);
        return r;
    }

    std::vector<ReferenceImage> images()
    {
        std::vector<ReferenceImage> out;
        for (const SyncRow& row : mapperOf("reference_images").loadLocal(access).result())
            out.push_back(std::get<ReferenceImage>(row));
        // Sorting by id fixes the positions: index 0 is r1 and index 1 is r2, whatever order the
        // load returns.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return out;
    }

    // Must stay above access, which is built from the dereferenced pointer.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    SyncRowAccess access{*db};
};

TEST_F(RemoteLocalWrites, ArrivingPrimaryImageDemotesTheOthers)
{
    const RemoteTableMapper& m = mapperOf("reference_images");
    m.upsertLocal(access, image("r1", true)).waitForFinished();
    m.upsertLocal(access, image("r2", false)).waitForFinished();
    ASSERT_EQ(images().size(), 2u);
    EXPECT_TRUE(images()[0].isPrimary);

    // Making r2 primary must also clear the mark on the stored r1, although only r2 is passed in.
    m.upsertLocal(access, image("r2", true)).waitForFinished();
    EXPECT_FALSE(images()[0].isPrimary);
    EXPECT_TRUE(images()[1].isPrimary);

    // An image that is not primary must leave the current mark alone.
    m.upsertLocal(access, image("r3", false)).waitForFinished();
    EXPECT_TRUE(images()[1].isPrimary);
}

TEST_F(RemoteLocalWrites, UpsertOverwritesEveryColumnAndLoadKeepsWholeSeconds)
{
    const RemoteTableMapper& m = mapperOf("scenes");
    Json map = distinctRemoteMap<Scene>();
    // The generated value v_project_id names no stored book, so the insert would fail without
    // this.
    map["project_id"] = "b1";
    const SyncRow remoteRow = m.fromRemote(map);
    m.upsertLocal(access, remoteRow).waitForFinished();
    // The second write changes a filled column to null. An upsert that skipped unset values would
    // keep the old file name.
    map["audio_file"] = nullptr;
    m.upsertLocal(access, m.fromRemote(map)).waitForFinished();

    const auto rows = m.loadLocal(access).result();
    // Both writes carry the same id, so the second one replaces the row and adds none.
    ASSERT_EQ(rows.size(), 1u);
    const Scene& stored = std::get<Scene>(rows[0]);
    EXPECT_EQ(stored.audioFile, std::nullopt);
    EXPECT_EQ(stored.sceneText, "v_scene_text");
    // The fraction of the remote clock is gone once stored.
    ASSERT_TRUE(m.localClock(rows[0]));
    // The remote clock ends in .123456 and the stored one in .000, so the local time is slightly
    // earlier for the same row. Code that compares the two clocks has to expect this gap.
    EXPECT_TRUE(m.localClock(rows[0])->isBefore(*RemoteTableMapper::remoteClock(map)));
    EXPECT_EQ(m.localClock(rows[0])->microsecondsSinceEpoch() % 1000000, 0);
    EXPECT_EQ(QString::fromStdString(m.toRemote(rows[0]).at("updated_at").get<std::string>()).right(5), ".000Z");
}

TEST_F(RemoteLocalWrites, ChildWithoutParentFails)
{
    Json map = distinctRemoteMap<Scene>();
    // Names a project that is not in the database, so the row has no parent.
    map["project_id"] = "missing";
    const RemoteTableMapper& m = mapperOf("scenes");
    // The call itself must not throw; the failure is stored in the future and appears on waiting.
    QFuture<void> f = m.upsertLocal(access, m.fromRemote(map));
    EXPECT_ANY_THROW(f.waitForFinished());
    // The failed write leaves no row behind.
    EXPECT_TRUE(m.loadLocal(access).result().empty());
}

} // namespace
