// The repository's row mapping against the plain SQLite C API, with the same
// SQL on the same kind of database in one run: the book summaries of 1,000
// books with 30 scenes each, 10,000 scene inserts in one transaction, and the
// read-back of those scenes book by book. The C API side reads every column
// by its stored type and binds values that are already UTF-8, which is the
// least any caller of SQLite pays; reads keep each row's values, texts as
// QStrings, the same data the records hold. At the end the ratios are printed.

#include "data/drift_project_repository.h"
#include "data/schema/record_ops.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVarLengthArray>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Runs three jobs twice, once through the repository's records and once through bare SQLite calls,
// and prints how many times longer the first takes. The same helpers build books and scenes for
// both sides, and the insert statements come from the repository's own SQL builder, so rows and
// SQL agree. Setup stays outside the timed parts. RatioReporter collects the fastest repetition of
// each benchmark while they run, and main prints the ratios once all have finished. The pairs are
// found by name, BM_<work>_Repository against BM_<work>_SqliteApi.
constexpr int kSummaryBooks = 1000;
constexpr int kScenesPerSummaryBook = 30;
// 100 books of 100 scenes make the 10,000 rows that the insert and read-back benchmarks share.
constexpr int kInsertBooks = 100;
constexpr int kScenesPerInsertBook = 100;
// Each side runs this often; the ratios compare the fastest repetitions, the
// figure least disturbed by other work on the machine.
constexpr int kRepetitions = 5;

// The text DriftProjectRepository::loadProjectSummaries() runs.
const char* const kSummariesSql =
    "SELECT projects.*, COUNT(scenes.id) AS scene_count, "
    "COUNT(scenes.id) FILTER (WHERE scenes.image_file IS NOT NULL) AS illustrated_scene_count "
    "FROM projects LEFT OUTER JOIN scenes ON scenes.project_id = projects.id "
    "GROUP BY projects.id ORDER BY projects.updated_at DESC";
// The text DriftProjectRepository::loadScenes() runs.
const char* const kScenesOfBookSql = "SELECT * FROM \"scenes\" WHERE project_id = ? ORDER BY sort_index ASC";

// Scenes refer to their book by this id and the read-back asks for it, so all of them must build
// it here. Padding to four digits gives "book-0007" for 7.
QString bookId(int b) { return QStringLiteral("book-%1").arg(b, 4, 10, QLatin1Char('0')); }

Project benchBook(int b)
{
    Project p = Project::withDefaults();
    p.id = bookId(b);
    p.title = QStringLiteral("Buch %1").arg(b);
    p.createdAt = p.updatedAt = DateTime::fromSecondsSinceEpoch(1'700'000'000 + b);
    return p;
}

// The result depends on b and s alone, so both sides get equal rows. Ids are unique per pair:
// benchScene(3, 4) is "scene-3-4" in "book-0003", with an image name because 4 is even.
Scene benchScene(int b, int s)
{
    Scene scene = Scene::withDefaults();
    scene.id = QStringLiteral("scene-%1-%2").arg(b).arg(s);
    scene.projectId = bookId(b);
    scene.sortIndex = s;
    scene.sceneText = QStringLiteral("Es war einmal ein kleiner Drache, der nicht fliegen konnte. Seite %1.").arg(s);
    if (s % 2 == 0)
        scene.imageFile = scene.id + QStringLiteral(".png");
    scene.createdAt = scene.updatedAt = DateTime::fromSecondsSinceEpoch(1'700'000'000 + b);
    return scene;
}

// With scenesPerBook 0 only the books are written, which is what the insert benchmarks start from:
// their scenes then find the books they refer to.
std::unique_ptr<AppDatabase> databaseWithBooks(int books, int scenesPerBook)
{
    auto db = AppDatabase::inMemory();
    auto& c = db->connection();
    c.transaction([&] {
        for (int b = 0; b < books; ++b) {
            records::insert(c, benchBook(b));
            for (int s = 0; s < scenesPerBook; ++s)
                records::insert(c, benchScene(b, s));
        }
    });
    return db;
}

std::vector<Scene> insertScenes()
{
    std::vector<Scene> scenes;
    scenes.reserve(kInsertBooks * kScenesPerInsertBook);
    for (int b = 0; b < kInsertBooks; ++b)
        for (int s = 0; s < kScenesPerInsertBook; ++s)
            scenes.push_back(benchScene(b, s));
    return scenes;
}

// ------------------------------------------------------------ the plain C API

void check(sqlite3* db, int rc, int expected, const char* what)
{
    // A failed C call ends the whole program, so no ratio is printed from a run that did only part
    // of its work.
    if (rc != expected) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

sqlite3_stmt* prepareC(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    // The length -1 makes SQLite read up to the terminating zero, and the persistent flag tells it
    // that the statement will be kept and reused. The SQL text doubles as the label of an error
    // message.
    check(db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr), SQLITE_OK, sql);
    return stmt;
}

/// One result row as a C API caller who needs the records keeps it: every
/// value in the type the record holds it in, texts as QStrings like the
/// record's fields, so that both sides hand over the same data.
struct CRow {
    // Up to 48 texts, 48 integers and 8 reals fit inside the row itself, so the arrays need no
    // heap block of their own until a row has more; the QStrings still allocate their characters.
    QVarLengthArray<QString, 48> texts;
    QVarLengthArray<qint64, 48> integers;
    QVarLengthArray<double, 8> reals;
};

// Reads every column of the current row by its stored type into a row.
CRow readRowC(sqlite3_stmt* stmt)
{
    CRow row;
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
        // The type is asked before the value is fetched, because fetching may convert the value
        // and the type is undefined after that.
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            row.integers.push_back(sqlite3_column_int64(stmt, i));
            break;
        case SQLITE_FLOAT:
            row.reals.push_back(sqlite3_column_double(stmt, i));
            break;
        case SQLITE_TEXT: {
            // The text is fetched first, so that sqlite3_column_bytes then gives its length in
            // UTF-8. The pointer is valid only until the next step or reset, hence the copy into a
            // QString.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row.texts.push_back(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
            break;
        }
        // NULLs and blobs leave no entry, so a position in the three arrays does not tell the
        // column number.
        default:
            break;
        }
    }
    return row;
}

/// One bound value as a C program would hold it: text already in UTF-8.
struct CValue {
    // NULL is the default, so a value that is neither integer, double nor text is later bound as
    // NULL.
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    std::string text;
};

// One insert ready to run: values[i] belongs to parameter i + 1 of the SQL.
struct CInsert {
    std::string sql;
    std::vector<CValue> values;
};

// Turns records into plain SQL and UTF-8 values before any timing starts, so the C side is not
// charged for the conversion. SQL and values are derived from the same column map, which keeps
// placeholders and values in step.
std::vector<CInsert> cInserts(const std::vector<Scene>& scenes)
{
    std::vector<CInsert> out;
    for (const Scene& s : scenes) {
        const ColumnMap columns = toColumns(s, true);
        CInsert insert{records::insertSql(tableSchemaOf<Scene>(), columns, records::InsertMode::Plain).toStdString(), {}};
        for (const SqlValue& v : records::valuesOf(columns)) {
            CValue c;
            if (const auto* n = std::get_if<qint64>(&v)) {
                c.type = SQLITE_INTEGER;
                c.integer = *n;
            } else if (const auto* d = std::get_if<double>(&v)) {
                c.type = SQLITE_FLOAT;
                c.real = *d;
            } else if (const auto* t = std::get_if<QString>(&v)) {
                c.type = SQLITE_TEXT;
                c.text = t->toStdString();
            }
            insert.values.push_back(std::move(c));
        }
        out.push_back(std::move(insert));
    }
    return out;
}

// ------------------------------------------------------------ summaries

void BM_Summaries_Repository(benchmark::State& state)
{
    QTemporaryDir dir;
    auto db = databaseWithBooks(kSummaryBooks, kScenesPerSummaryBook);
    DriftProjectRepository repo(*db, dir.path());
    for (auto _ : state) {
        auto summaries = repo.loadProjectSummaries();
        benchmark::DoNotOptimize(summaries);
        // Guards against timing a query over wrong data; the scene count is checked on the first
        // book only.
        if (summaries.size() != kSummaryBooks || summaries.front().sceneCount != kScenesPerSummaryBook)
            state.SkipWithError("unexpected summaries");
    }
}
BENCHMARK(BM_Summaries_Repository)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_Summaries_SqliteApi(benchmark::State& state)
{
    auto db = databaseWithBooks(kSummaryBooks, kScenesPerSummaryBook);
    sqlite3* h = db->connection().handle();
    // Prepared once and reused, so the loop pays for stepping and reading but not for parsing the
    // SQL.
    sqlite3_stmt* stmt = prepareC(h, kSummariesSql);
    for (auto _ : state) {
        std::vector<CRow> rows;
        int rc;
        // The loop stops at whatever is not a row, be it the end or an error; the check after it
        // lets only SQLITE_DONE through.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            rows.push_back(readRowC(stmt));
        check(h, rc, SQLITE_DONE, "summaries");
        // Puts the statement back to its start, so the next iteration runs the query again from
        // the first row.
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != kSummaryBooks)
            state.SkipWithError("unexpected summaries");
    }
    // Statements must be finalized before their connection closes, which happens when db goes out
    // of scope.
    sqlite3_finalize(stmt);
}
BENCHMARK(BM_Summaries_SqliteApi)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// ------------------------------------------------------------ inserts

void BM_InsertScenes_Repository(benchmark::State& state)
{
    const std::vector<Scene> scenes = insertScenes();
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration inserts the same scene ids, so each needs a new database that holds only
        // the books. Building it is not timed.
        auto db = databaseWithBooks(kInsertBooks, 0);
        state.ResumeTiming();
        // All 10,000 inserts share one transaction, as on the C side, so both pay for one commit.
        db->run([&](SqliteConnection& c) {
            c.transaction([&] {
                for (const Scene& s : scenes)
                    records::insert(c, s);
            });
        });
        // The clock stops before the database is torn down, leaving only the inserts and their
        // commit in the figure.
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertScenes_Repository)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_InsertScenes_SqliteApi(benchmark::State& state)
{
    // Must outlive the loop: the text parameters bound below point straight into these strings.
    const std::vector<CInsert> inserts = cInserts(insertScenes());
    for (auto _ : state) {
        state.PauseTiming();
        auto db = databaseWithBooks(kInsertBooks, 0);
        sqlite3* h = db->connection().handle();
        state.ResumeTiming();
        // Keeps one prepared statement per distinct SQL text. It is made anew in each iteration
        // because its statements belong to that iteration's connection, so preparing them counts
        // towards the time.
        std::map<std::string, sqlite3_stmt*> statements;
        check(h, sqlite3_exec(h, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK, "begin");
        for (const CInsert& insert : inserts) {
            // A reference into the map: a new SQL text yields a null pointer, and assigning the
            // prepared statement to it stores it for the following rows.
            sqlite3_stmt*& stmt = statements[insert.sql];
            if (!stmt)
                stmt = prepareC(h, insert.sql.c_str());
            for (size_t i = 0; i < insert.values.size(); ++i) {
                const CValue& v = insert.values[i];
                // SQLite numbers its parameters from 1, the vector from 0.
                const int index = static_cast<int>(i) + 1;
                switch (v.type) {
                case SQLITE_INTEGER:
                    sqlite3_bind_int64(stmt, index, v.integer);
                    break;
                case SQLITE_FLOAT:
                    sqlite3_bind_double(stmt, index, v.real);
                    break;
                case SQLITE_TEXT:
                    // SQLITE_STATIC makes SQLite use the bytes in place instead of copying them,
                    // so they must stay unchanged while they are bound.
                    sqlite3_bind_text(stmt, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC);
                    break;
                default:
                    sqlite3_bind_null(stmt, index);
                }
            }
            check(h, sqlite3_step(stmt), SQLITE_DONE, "insert");
            // Makes the statement ready for new bindings. A reset keeps the old values, but the
            // loop above binds every parameter again, NULLs included, so nothing carries over from
            // the previous row.
            sqlite3_reset(stmt);
        }
        check(h, sqlite3_exec(h, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK, "commit");
        // Done before db.reset() below, as the connection must not close with statements still
        // open.
        for (auto& [sql, stmt] : statements)
            sqlite3_finalize(stmt);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertScenes_SqliteApi)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// ------------------------------------------------------------ read-back

void BM_ReadScenes_Repository(benchmark::State& state)
{
    QTemporaryDir dir;
    auto db = databaseWithBooks(kInsertBooks, kScenesPerInsertBook);
    DriftProjectRepository repo(*db, dir.path());
    // The ids are built ahead, so the loop times loading alone.
    std::vector<QString> books;
    for (int b = 0; b < kInsertBooks; ++b)
        books.push_back(bookId(b));
    for (auto _ : state) {
        size_t total = 0;
        for (const QString& id : books) {
            const std::vector<Scene> scenes = repo.loadScenes(id);
            total += scenes.size();
            benchmark::DoNotOptimize(scenes.data());
        }
        // The sum over all books must be 100 * 100 = 10,000, otherwise the run is marked as
        // failed.
        if (total != kInsertBooks * kScenesPerInsertBook)
            state.SkipWithError("unexpected scene count");
    }
}
BENCHMARK(BM_ReadScenes_Repository)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_ReadScenes_SqliteApi(benchmark::State& state)
{
    auto db = databaseWithBooks(kInsertBooks, kScenesPerInsertBook);
    sqlite3* h = db->connection().handle();
    // Held in UTF-8 from the start, since the loop binds them without copying; the vector must
    // therefore live as long as the statement uses them.
    std::vector<std::string> books;
    for (int b = 0; b < kInsertBooks; ++b)
        books.push_back(bookId(b).toStdString());
    sqlite3_stmt* stmt = prepareC(h, kScenesOfBookSql);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& id : books) {
            // Binding works only on a statement that is not in the middle of a run, so the reset
            // after each book has to come before the next id.
            sqlite3_bind_text(stmt, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
            std::vector<CRow> scenes;
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                scenes.push_back(readRowC(stmt));
            check(h, rc, SQLITE_DONE, "scenes");
            sqlite3_reset(stmt);
            total += scenes.size();
            benchmark::DoNotOptimize(scenes.data());
        }
        if (total != kInsertBooks * kScenesPerInsertBook)
            state.SkipWithError("unexpected scene count");
    }
    sqlite3_finalize(stmt);
}
BENCHMARK(BM_ReadScenes_SqliteApi)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

/// Console output as usual, plus each repository figure divided by the C API
/// figure of the same work: the fastest repetition of each, in CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the smallest CPU time per benchmark. The function name is the key because all
    // repetitions share it, so five runs of 31, 29, 30, 33 and 32 ms leave 29. Failed runs are
    // passed over, and so are the aggregate rows such as mean and median, which are not
    // measurements of their own.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            auto [it, fresh] = m_fastest.try_emplace(run.run_name.function_name, run.GetAdjustedCPUTime());
            if (!fresh)
                it->second = std::min(it->second, run.GetAdjustedCPUTime());
        }
    }

    // Call it after the benchmarks have run, when the map is filled. The times are labelled ms
    // without conversion, which holds because every benchmark here is registered with
    // kMillisecond.
    void printRatios() const
    {
        std::printf("\nRepository / plain C API (fastest of %d repetitions, CPU time):\n", kRepetitions);
        for (const char* work : {"Summaries", "InsertScenes", "ReadScenes"}) {
            const auto repo = m_fastest.find(std::string("BM_") + work + "_Repository");
            const auto api = m_fastest.find(std::string("BM_") + work + "_SqliteApi");
            // A pair is left out silently when one side has no figure, for example when a filter
            // on the command line excluded it or its name does not follow the pattern; a zero time
            // is left out to avoid dividing by it.
            if (repo == m_fastest.end() || api == m_fastest.end() || api->second <= 0)
                continue;
            // The quotient is repository over C API: 30 ms against 20 ms prints 1.50, meaning half
            // as much time again.
            std::printf("  %-13s %9.2f ms / %9.2f ms = %.2f\n", work, repo->second, api->second,
                        repo->second / api->second);
        }
    }

private:
    // Function name to fastest adjusted CPU time, in the unit the benchmark was registered with.
    std::map<std::string, double> m_fastest;
};

} // namespace

// Supplies its own entry point because the ratios need the custom reporter: Initialize reads the
// benchmark options first, then the run fills the reporter, and only after that can the ratios be
// printed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
