// The book rows and the imprint rows.

#include "data/drift_project_repository.h"

#include "data/imprint_rows.h"
#include "data/repository_exception.h"
#include "data/repository_texts.h"
#include "data/safe_paths.h"
#include "data/schema/record_ops.h"
#include "data/sql/sqlite_connection.h"

#include <QSet>

namespace {

// Reads and writes the book rows, including the first scenes and characters of a new book, and
// passes imprints on to free functions that need only the database. A new book is stored in one
// write, so it cannot appear with half of its scenes. Updating insists that the row still exists,
// while saving an imprint inserts or overwrites. Deleting a book spans database and disk, and the
// order there matters.
const QString kBookRows = QStringLiteral("projects");
const QString kBookScenes = QStringLiteral("scenes");
const QString kBookTombstones = QStringLiteral("sync_tombstones");

} // namespace

// ---------------------------------------------------------------- books

std::vector<ProjectSummary> DriftBookStore::loadProjectSummaries()
{
    // The outer join keeps books without scenes. Their single joined row has a NULL scene id,
    // which COUNT skips, so they show 0. A book with three scenes, two of them with an image,
    // gives 3 and 2.
    static const QString sql = QStringLiteral(
        "SELECT projects.*, COUNT(scenes.id) AS scene_count, "
        "COUNT(scenes.id) FILTER (WHERE scenes.image_file IS NOT NULL) AS illustrated_scene_count "
        "FROM projects LEFT OUTER JOIN scenes ON scenes.project_id = projects.id "
        "GROUP BY projects.id ORDER BY projects.updated_at DESC");
    std::vector<ProjectSummary> summaries;
    read([&](SqliteConnection& c) {
        records::RowMapper projects(m_db.projects());
        c.query(sql, {}, [&](const SqlRow& row) {
            // The two counts are the last columns, after those of projects.*.
            const int n = row.columnCount();
            // Takes the columns from the end, so new columns in projects do not shift them: with
            // 30 columns in all, the counts are at 28 and 29.
            const auto count = [&](int i) { return row.type(i) == SqlRow::Type::Integer ? row.integer(i) : 0; };
            summaries.push_back({projects(row), count(n - 2), count(n - 1)});
        });
    });
    return summaries;
}

std::unique_ptr<ProjectSummariesQuery> DriftBookStore::watchProjectSummaries()
{
    // Scenes are watched too, because adding a scene or giving it an image changes the counts even
    // if the book row stays the same.
    return std::make_unique<ProjectSummariesQuery>(*m_notifier, QSet<QString>{kBookRows, kBookScenes},
                                                   [this] { return loadProjectSummaries(); });
}

Project DriftBookStore::createProject(const NewProject& args)
{
    // One time for the book, its scenes and its characters, so that everything created together
    // carries the same stamp.
    const DateTime time = now();
    Project p = Project::withDefaults();
    p.id = newId();
    p.title = args.title;
    p.author = args.author;
    p.stylePrompt = args.stylePrompt;
    p.summary = args.summary;
    p.setting = args.setting;
    p.sourceStory = args.sourceStory;
    p.maxPages = args.maxPages;
    p.minWords = args.minWords;
    p.maxWords = args.maxWords;
    p.colorMode = enumName(args.colorMode);
    p.fontFamily = enumName(args.font);
    p.imageAspect = enumName(args.imageAspect.value_or(ImageAspect::landscape));
    p.language = enumName(args.language);
    // Stored as a number, unlike the enums above, which are stored by name. Reordering BookFormat
    // would therefore change the meaning of existing rows, while for the others a renamed value
    // would.
    p.bookFormat = enumIndex(args.bookFormat.value_or(BookFormat::frei));
    p.pageFormat = QStringLiteral("a5Landscape");
    p.imageResolution = QStringLiteral("draft");
    p.createdAt = time;
    p.updatedAt = time;

    write({kBookRows, kBookScenes, QStringLiteral("characters")}, [&](SqliteConnection& c) {
            // The book goes in first, as the scenes and characters that follow refer to its id.
            records::insert(c, p);
            for (size_t i = 0; i < args.drafts.size(); ++i) {
                Scene s = Scene::withDefaults();
                s.id = newId();
                s.projectId = p.id;
                // Positions start at 0 and follow the order of the drafts.
                s.sortIndex = qint64(i);
                s.title = args.drafts[i].title;
                s.sceneText = args.drafts[i].text;
                s.illustrationIdea = args.drafts[i].illustrationIdea;
                s.createdAt = time;
                s.updatedAt = time;
                records::insert(c, s);
            }
            for (size_t i = 0; i < args.characters.size(); ++i) {
                const CharacterDraft& d = args.characters[i];
                Character ch = characterFromDraft(d, p.id, time);
                // Set after characterFromDraft, which is not given the position. The protagonist
                // flag likewise depends on both the draft and the position.
                ch.sortIndex = qint64(i);
                ch.isProtagonist = protagonistOnInsert(d.isProtagonist, qint64(i));
                records::insert(c, ch);
            }
    });
    return p;
}

std::optional<Project> DriftBookStore::loadProject(const QString& id)
{
    auto rows = read(
        [&](SqliteConnection& c) { return records::select(c, m_db.projects(), QStringLiteral("WHERE id = ?"), {id}); });
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// Writes the whole row and returns the copy with the new stamp; the passed project keeps its old
// one. If the row is gone, the exception leaves the write and nothing is inserted.
Project DriftBookStore::updateProject(const Project& project)
{
    Project copy = project;
    copy.updatedAt = now();
    write({kBookRows}, [&](SqliteConnection& c) {
        if (!records::replace(c, copy))
            throw VanishedRowException(kBookRows, project.id, repositoryTexts().repositoryBookVanished(project.title));
    });
    return copy;
}

void DriftBookStore::deleteProject(const QString& id)
{
    // The id also names the folder that is removed below, so one that is not a plain path segment
    // is refused before the database is touched.
    if (!safepaths::isPlainSegment(id))
        throw RepositoryException(repositoryTexts().repositoryInvalidBookId(id));
    write({kBookRows, kBookScenes, kBookTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM projects WHERE id = ?"), {id});
        recordTombstone(c, kBookRows, id, id);
    });
    // The folder goes only once the deletion is committed.
    const QString folder = imagesDir(id);
    // The root is passed along so that the removal stays limited to folders beneath it.
    safepaths::removeFolderBelow(rootPath(), folder);
}

// ------------------------------------------------------------------ imprint

std::optional<Imprint> DriftBookStore::loadImprint(const QString& id)
{
    // The connection is unused because load gets its own through db.run; the surrounding read only
    // places the call within the store's usual access.
    return read([&](SqliteConnection&) { return imprintrows::load(m_db, id); });
}

void DriftBookStore::saveImprint(const Imprint& row)
{
    // The row is stored as passed, with no change stamp set here and no book touched.
    write({QStringLiteral("imprints")}, [&](SqliteConnection&) { imprintrows::save(m_db, row); });
}

namespace imprintrows {

std::optional<Imprint> load(AppDatabase& db, const QString& id)
{
    const auto rows = db.run([&](SqliteConnection& c) {
        return records::select(c, db.imprints(), QStringLiteral("WHERE \"id\" = ?"), {SqlValue(id)});
    });
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

void save(AppDatabase& db, const Imprint& row)
{
    // Creates the imprint on the first save and overwrites it afterwards, so callers need not know
    // whether one exists.
    db.run([&](SqliteConnection& c) { records::upsert(c, row); });
}

} // namespace imprintrows
