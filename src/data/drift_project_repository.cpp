#include "data/drift_project_repository.h"

#include "data/imprint_rows.h"
#include "data/sync_row_access.h"
#include "data/repository_files.h"

#include "data/repository_exception.h"
#include "data/repository_texts.h"
#include "data/safe_paths.h"
#include "data/schema/record_ops.h"
#include "data/schema/table_info.h"
#include "data/sql/sqlite_connection.h"
#include "l10n/app_localizations_de.h"

#include <QSet>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>

namespace {

const QString kProjects = QStringLiteral("projects");
const QString kScenes = QStringLiteral("scenes");
const QString kTombstones = QStringLiteral("sync_tombstones");

QString randomUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::optional<QString> nonBlank(std::optional<QString> path)
{
    if (path && path->trimmed().isEmpty())
        return std::nullopt;
    return path;
}

qint64 directorySize(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        total += std::max<qint64>(0, info.size());
    }
    return total;
}

/// Copies a folder tree; links and special files are skipped.
void copyDirectory(const QString& source, const QString& destination)
{
    if (!QDir().mkpath(destination))
        throw RepositoryException(repositoryTexts().repositoryFolderNotCreated(QDir::toNativeSeparators(destination)),
                                  destination);
    const QFileInfoList children =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& child : children) {
        if (child.isSymLink())
            continue;
        const QString target = destination + QLatin1Char('/') + child.fileName();
        if (child.isDir()) {
            copyDirectory(child.filePath(), target);
        } else if (child.isFile()) {
            if (QFileInfo::exists(target))
                QFile::remove(target);
            if (!QFile::copy(child.filePath(), target))
                throw RepositoryException(
                    repositoryTexts().repositoryFileNotCopied(QDir::toNativeSeparators(child.filePath())),
                    child.filePath() + QStringLiteral(" -> ") + target);
        }
    }
}

bool isEmptyFolder(const QFileInfo& info)
{
    return info.isDir() && !info.isSymLink()
        && QDir(info.filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// ---------------------------------------------------------------- BookVersion

Json BookVersion::toJson() const
{
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["label"] = label.toStdString();
    j["createdAt"] = createdAt.toLocal().toIso8601().toStdString();
    j["sceneCount"] = sceneCount;
    return j;
}

std::optional<BookVersion> BookVersion::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto field = [&](const char* key) -> const Json* {
        const auto it = value.find(key);
        return it == value.end() || it->is_null() ? nullptr : &*it;
    };
    BookVersion v;
    const Json* id = field("id");
    if (!id || !id->is_string())
        return std::nullopt;
    v.id = QString::fromStdString(id->get<std::string>());
    if (const Json* label = field("label")) {
        if (!label->is_string())
            return std::nullopt;
        v.label = QString::fromStdString(label->get<std::string>());
    }
    v.createdAt = DateTime::fromMicrosecondsSinceEpoch(0, true);
    if (const Json* created = field("createdAt")) {
        if (!created->is_string())
            return std::nullopt;
        if (const auto parsed = DateTime::parseIso8601(QString::fromStdString(created->get<std::string>())))
            v.createdAt = *parsed;
    }
    if (const Json* count = field("sceneCount")) {
        if (count->is_number_integer()) {
            v.sceneCount = count->get<qint64>();
        } else if (count->is_number_float()) {
            const double d = count->get<double>();
            if (!(d > -9.2e18 && d < 9.2e18))
                return std::nullopt;
            v.sceneCount = static_cast<qint64>(d);
        } else {
            return std::nullopt;
        }
    }
    return v;
}

// ---------------------------------------------------------------- frame

DriftProjectRepository::DriftProjectRepository(AppDatabase& db, std::optional<QString> imagesRootOverride,
                                               UuidGenerator newUuid, Clock clock)
    : m_db(db),
      m_rootOverride(nonBlank(std::move(imagesRootOverride))),
      m_newUuid(newUuid ? std::move(newUuid) : UuidGenerator(randomUuid)),
      m_clock(clock ? std::move(clock) : Clock(&DateTime::now)),
      m_notifier(std::make_unique<TableChangeNotifier>())
{
}

DriftProjectRepository::~DriftProjectRepository() = default;

DateTime DriftProjectRepository::now() const
{
    return DateTime::fromSecondsSinceEpoch(m_clock().secondsSinceEpoch());
}

QString DriftProjectRepository::newId() const { return m_newUuid(); }

QString DriftProjectRepository::rootPath() const
{
    {
        QMutexLocker lock(&m_rootMutex);
        if (m_rootOverride)
            return *m_rootOverride;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw RepositoryException(repositoryTexts().repositoryNoDocumentsFolder(),
                                  QStringLiteral("QStandardPaths::DocumentsLocation is empty"));
    return documents + QStringLiteral("/Nuvik/images");
}

QString DriftProjectRepository::imagesDir(const QString& bookId)
{
    const QString folder = safepaths::child(rootPath(), bookId);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw RepositoryException(repositoryTexts().repositoryFolderNotCreated(QDir::toNativeSeparators(folder)),
                                  folder);
    return folder;
}

QString DriftProjectRepository::imagesDirectory(const QString& bookId) { return imagesDir(bookId); }

QString DriftProjectRepository::currentImagesRootPath() const { return rootPath(); }

void DriftProjectRepository::deleteFiles(const QString& bookId, const std::vector<std::optional<QString>>& names)
{
    repofiles::removeStoredFiles(imagesDir(bookId), names);
}

void DriftProjectRepository::recordTombstone(SqliteConnection& c, const QString& table, const QString& rowId,
                                             const std::optional<QString>& projectId)
{
    records::insert(c, SyncTombstone{newId(), table, rowId, projectId, now()});
}

void DriftProjectRepository::touchProject(SqliteConnection& c, const QString& bookId)
{
    ProjectsCompanion stamp;
    stamp.updatedAt = now();
    records::update(c, stamp, QStringLiteral("id = ?"), {bookId});
}

void DriftProjectRepository::writeTransaction(const QSet<QString>& tables,
                                              const std::function<void(SqliteConnection&)>& body)
{
    try {
        m_db.run([&](SqliteConnection& c) {
            const bool outer = m_writeDepth == 0;
            ++m_writeDepth;
            try {
                c.transaction([&] { body(c); });
            } catch (...) {
                --m_writeDepth;
                if (outer)
                    m_pendingTables.clear();
                throw;
            }
            --m_writeDepth;
            m_pendingTables += tables;
            // Live queries and the sync hear of a change only once it is on disk.
            if (outer && !m_pendingTables.isEmpty())
                m_notifier->announce(std::exchange(m_pendingTables, {}));
        });
    } catch (...) {
        rethrowForUser(true);
    }
}

void DriftProjectRepository::rethrowForUser(bool writing)
{
    const AppLocalizations& texts = repositoryTexts();
    try {
        throw;
    } catch (const UserError&) {
        throw;
    } catch (const SqliteException& e) {
        throw RepositoryException(writing ? texts.repositoryWriteFailed() : texts.repositoryReadFailed(),
                                  e.message());
    } catch (const InvalidDataException& e) {
        throw RepositoryException(texts.repositoryInvalidData(), e.message());
    } catch (const RowMappingException& e) {
        throw RepositoryException(texts.repositoryDamagedRow(), QString::fromUtf8(e.what()));
    }
}

const AppLocalizations& repositoryTexts()
{
    static const AppLocalizationsDe german;
    return german;
}

std::vector<SyncTombstone> DriftProjectRepository::loadTombstones()
{
    return read([&](SqliteConnection& c) {
        return records::select(c, m_db.syncTombstones(), QStringLiteral("ORDER BY deleted_at ASC, rowid ASC"));
    });
}

void DriftProjectRepository::clearTombstones(const std::vector<QString>& ids)
{
    if (ids.empty())
        return;
    write({kTombstones}, [&](SqliteConnection& c) {
        for (const QString& id : ids)
            c.execute(QStringLiteral("DELETE FROM sync_tombstones WHERE id = ?"), {id});
    });
}

std::optional<QString> DriftProjectRepository::getSyncState(const QString& key)
{
    const auto rows = read([&](SqliteConnection& c) {
        return records::select(c, m_db.syncState(), QStringLiteral("WHERE key = ?"), {key});
    });
    if (rows.empty())
        return std::nullopt;
    return rows.front().value;
}

void DriftProjectRepository::setSyncState(const QString& key, const QString& value)
{
    write({QStringLiteral("sync_state")}, [&](SqliteConnection& c) { records::upsert(c, SyncStateData{key, value}); });
}

// ---------------------------------------------------------------- books

std::vector<ProjectSummary> DriftProjectRepository::loadProjectSummaries()
{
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
            const auto count = [&](int i) { return row.type(i) == SqlRow::Type::Integer ? row.integer(i) : 0; };
            summaries.push_back({projects(row), count(n - 2), count(n - 1)});
        });
    });
    return summaries;
}

std::unique_ptr<ProjectSummariesQuery> DriftProjectRepository::watchProjectSummaries()
{
    return std::make_unique<ProjectSummariesQuery>(*m_notifier, QSet<QString>{kProjects, kScenes},
                                                   [this] { return loadProjectSummaries(); });
}

Project DriftProjectRepository::createProject(const NewProject& args)
{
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
    p.bookFormat = enumIndex(args.bookFormat.value_or(BookFormat::frei));
    p.pageFormat = QStringLiteral("a5Landscape");
    p.imageResolution = QStringLiteral("draft");
    p.createdAt = time;
    p.updatedAt = time;

    write({kProjects, kScenes, QStringLiteral("characters")}, [&](SqliteConnection& c) {
            records::insert(c, p);
            for (size_t i = 0; i < args.drafts.size(); ++i) {
                Scene s = Scene::withDefaults();
                s.id = newId();
                s.projectId = p.id;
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
                ch.sortIndex = qint64(i);
                ch.isProtagonist = protagonistOnInsert(d.isProtagonist, qint64(i));
                records::insert(c, ch);
            }
    });
    return p;
}

std::optional<Project> DriftProjectRepository::loadProject(const QString& id)
{
    auto rows = read(
        [&](SqliteConnection& c) { return records::select(c, m_db.projects(), QStringLiteral("WHERE id = ?"), {id}); });
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

Project DriftProjectRepository::updateProject(const Project& project)
{
    Project copy = project;
    copy.updatedAt = now();
    write({kProjects}, [&](SqliteConnection& c) {
        if (!records::replace(c, copy))
            throw VanishedRowException(kProjects, project.id, repositoryTexts().repositoryBookVanished(project.title));
    });
    return copy;
}

void DriftProjectRepository::deleteProject(const QString& id)
{
    if (!safepaths::isPlainSegment(id))
        throw RepositoryException(repositoryTexts().repositoryInvalidBookId(id));
    write({kProjects, kScenes, kTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM projects WHERE id = ?"), {id});
        recordTombstone(c, kProjects, id, id);
    });
    // The folder goes only once the deletion is committed.
    const QString folder = imagesDir(id);
    safepaths::removeFolderBelow(rootPath(), folder);
}

// ---------------------------------------------------------------- scenes

std::vector<Scene> DriftProjectRepository::loadScenes(const QString& bookId)
{
    return read([&](SqliteConnection& c) {
        return records::select(c, m_db.scenes(), QStringLiteral("WHERE project_id = ? ORDER BY sort_index ASC"),
                               {bookId});
    });
}

Scene DriftProjectRepository::insertNewScene(const Scene& scene)
{
    Scene placed = scene;
    // The shift and the insert stand or fall together: a failed insert leaves no gap.
    write({kScenes, kProjects}, [&](SqliteConnection& c) {
        // The index is a position in the book's order. Stored sort indices can
        // have gaps (a deleted scene leaves one), so the new scene goes right
        // after the scene now in front of that position (or the last one).
        qint64 sortIndex = 0;
        if (scene.sortIndex > 0) {
            std::optional<qint64> before;
            c.query(QStringLiteral("SELECT sort_index FROM scenes WHERE project_id = ? ORDER BY sort_index "
                                   "LIMIT 1 OFFSET ?"),
                    {scene.projectId, scene.sortIndex - 1}, [&](const SqlRow& row) { before = row.integer(0); });
            if (!before)
                c.query(QStringLiteral("SELECT MAX(sort_index) FROM scenes WHERE project_id = ?"), {scene.projectId},
                        [&](const SqlRow& row) {
                            if (!row.isNull(0))
                                before = row.integer(0);
                        });
            sortIndex = before ? *before + 1 : 0;
        }
        placed.sortIndex = sortIndex;
        c.execute(QStringLiteral("UPDATE scenes SET sort_index = sort_index + 1 WHERE project_id = ? AND sort_index >= ?"),
                  {placed.projectId, placed.sortIndex});
        records::insert(c, placed);
        touchProject(c, placed.projectId);
    });
    return placed;
}

Scene DriftProjectRepository::insertSceneAt(const QString& bookId, qint64 index, const QString& illustrationIdea,
                                            const QString& sceneText, const SceneInsertOptions& options)
{
    const DateTime time = now();
    Scene s = Scene::withDefaults();
    s.id = newId();
    s.projectId = bookId;
    s.sortIndex = index;
    s.title = options.title;
    s.sceneText = sceneText;
    s.illustrationIdea = illustrationIdea;
    s.imageFile = options.imageFile;
    s.lastImagePrompt = options.lastImagePrompt;
    s.layout = options.layout;
    s.pageMode = options.pageMode;
    s.pageType = QStringLiteral("normal");
    s.textAlign = options.textAlign;
    s.containsText = options.containsText;
    s.textContent = options.textContent;
    s.createdAt = time;
    s.updatedAt = time;
    return insertNewScene(s);
}

Scene DriftProjectRepository::insertScene(const QString& bookId, qint64 index, const SceneDraft& draft)
{
    // The draft's title is kept: a titled scene from the wizard or the story
    // analysis must not lose its title on the way into the book.
    SceneInsertOptions options;
    options.title = draft.title;
    return insertSceneAt(bookId, index, draft.illustrationIdea, draft.text, options);
}

Scene DriftProjectRepository::updateScene(const Scene& scene)
{
    Scene copy = scene;
    copy.updatedAt = now();
    write({kScenes, kProjects}, [&](SqliteConnection& c) {
        if (!records::replace(c, copy))
            throw VanishedRowException(kScenes, scene.id, repositoryTexts().repositorySceneVanished());
        touchProject(c, scene.projectId);
    });
    return copy;
}

void DriftProjectRepository::deleteScene(const Scene& scene)
{
    const auto versions = write({kScenes, QStringLiteral("image_versions"), QStringLiteral("scene_refs"),
                                 QStringLiteral("scene_text_versions"), kTombstones, kProjects},
                                [&](SqliteConnection& c) {
                                    auto found = records::select(c, m_db.imageVersions(),
                                                                 QStringLiteral("WHERE scene_id = ? ORDER BY created_at ASC"),
                                                                 {scene.id});
                                    c.execute(QStringLiteral("DELETE FROM scenes WHERE id = ?"), {scene.id});
                                    recordTombstone(c, kScenes, scene.id, scene.projectId);
                                    touchProject(c, scene.projectId);
                                    return found;
                                });
    std::vector<std::optional<QString>> files{scene.imageFile};
    for (const ImageVersion& v : versions)
        files.emplace_back(v.fileName);
    deleteFiles(scene.projectId, files);
}

void DriftProjectRepository::reorderScenes(const QString& bookId, const std::vector<QString>& ids)
{
    write({kScenes, kProjects}, [&](SqliteConnection& c) {
        for (size_t i = 0; i < ids.size(); ++i) {
            ScenesCompanion change;
            change.sortIndex = qint64(i);
            change.updatedAt = now();
            records::update(c, change, QStringLiteral("id = ?"), {ids[i]});
        }
        touchProject(c, bookId);
    });
}

// ---------------------------------------------------------------- text versions

StoryVersion DriftProjectRepository::addStoryVersion(const QString& bookId, const QString& text)
{
    const DateTime time = now();
    const StoryVersion v{newId(), bookId, text, QString(), time, time};
    write({QStringLiteral("story_versions")}, [&](SqliteConnection& c) { records::insert(c, v); });
    return v;
}

std::vector<StoryVersion> DriftProjectRepository::loadStoryVersions(const QString& bookId)
{
    return read([&](SqliteConnection& c) {
        return records::select(c, m_db.storyVersions(),
                               QStringLiteral("WHERE project_id = ? ORDER BY created_at DESC, rowid DESC"), {bookId});
    });
}

void DriftProjectRepository::deleteStoryVersion(const QString& bookId, const QString& versionId)
{
    write({QStringLiteral("story_versions"), kTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM story_versions WHERE id = ?"), {versionId});
        recordTombstone(c, QStringLiteral("story_versions"), versionId, bookId);
    });
}

SceneTextVersion DriftProjectRepository::addSceneTextVersion(const QString& sceneId, const QString& bookId,
                                                             const QString& field, const QString& content,
                                                             const QString& note)
{
    requireSceneOfBook(sceneId, bookId);
    const DateTime time = now();
    const SceneTextVersion v{newId(), sceneId, bookId, field, content, note, time, time};
    write({QStringLiteral("scene_text_versions"), kTombstones}, [&](SqliteConnection& c) {
        records::insert(c, v);
        // Versions of one second share their time; the insertion order decides
        // among them, so the version just written is never the one dropped.
        const auto all = loadSceneTextVersions(sceneId, field);
        for (size_t i = sceneTextVersionCap; i < all.size(); ++i)
            deleteSceneTextVersion(bookId, all[i].id);
    });
    return v;
}

std::vector<SceneTextVersion> DriftProjectRepository::loadSceneTextVersions(const QString& sceneId,
                                                                            const QString& field)
{
    return read([&](SqliteConnection& c) {
        return records::select(c, m_db.sceneTextVersions(),
                               QStringLiteral("WHERE scene_id = ? AND field = ? ORDER BY created_at DESC, rowid DESC"),
                               {sceneId, field});
    });
}

void DriftProjectRepository::deleteSceneTextVersion(const QString& bookId, const QString& versionId)
{
    write({QStringLiteral("scene_text_versions"), kTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM scene_text_versions WHERE id = ?"), {versionId});
        recordTombstone(c, QStringLiteral("scene_text_versions"), versionId, bookId);
    });
}

// ---------------------------------------------------------------- saved book versions

QString DriftProjectRepository::versionsDir(const QString& bookId)
{
    const QString folder = imagesDir(bookId) + QStringLiteral("/versions");
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw RepositoryException(repositoryTexts().repositoryFolderNotCreated(QDir::toNativeSeparators(folder)),
                                  folder);
    return folder;
}

Json DriftProjectRepository::readVersionIndex(const QString& bookId, bool reportBroken)
{
    const QString path = versionsDir(bookId) + QStringLiteral("/index.json");
    QFile file(path);
    if (!file.exists())
        return Json::array();
    if (!file.open(QIODevice::ReadOnly))
        throw RepositoryException(repositoryTexts().repositoryVersionListUnreadable(),
                                  path + QStringLiteral(": ") + file.errorString());
    auto parsed = json::tryParse(std::string_view(file.readAll().toStdString()));
    file.close();
    if (parsed && parsed->is_array())
        return std::move(*parsed);
    // Kept aside rather than overwritten: the next save starts a fresh list and
    // the old one can still be read by hand.
    // A copy set aside earlier in the same millisecond is never overwritten.
    qint64 stamp = m_clock().millisecondsSinceEpoch();
    QString aside = path + QStringLiteral(".broken-") + QString::number(stamp);
    while (QFileInfo::exists(aside))
        aside = path + QStringLiteral(".broken-") + QString::number(++stamp);
    if (!QFile::rename(path, aside))
        throw RepositoryException(repositoryTexts().repositoryVersionListNotSetAside(),
                                  QStringLiteral("rename %1 -> %2 failed").arg(path, aside));
    if (reportBroken)
        throw RepositoryException(repositoryTexts().repositoryVersionListSetAside(QFileInfo(aside).fileName()),
                                  QStringLiteral("unparsable version index moved to ") + aside);
    return Json::array();
}

std::vector<BookVersion> DriftProjectRepository::loadBookVersions(const QString& bookId)
{
    const Json index = readVersionIndex(bookId, true);
    std::vector<BookVersion> versions;
    for (const Json& element : index) {
        // One unreadable entry must not hide the others.
        if (auto v = BookVersion::fromJson(element))
            versions.push_back(std::move(*v));
    }
    // Saves append to the index, so among versions of the same time (older
    // entries were kept in whole seconds) the later entry is the newer one.
    std::reverse(versions.begin(), versions.end());
    std::stable_sort(versions.begin(), versions.end(), [](const BookVersion& a, const BookVersion& b) {
        return a.createdAt.isAfter(b.createdAt);
    });
    return versions;
}

void DriftProjectRepository::writeVersionIndex(const QString& bookId, const Json& list)
{
    repofiles::writeFile(versionsDir(bookId) + QStringLiteral("/index.json"), QByteArray::fromStdString(json::dumpUtf8(list)));
}

BookVersion DriftProjectRepository::saveBookVersion(const QString& bookId, const ArchiveFileWriter& writeArchive,
                                                    const QString& label, qint64 sceneCount)
{
    // Milliseconds, unlike the database's times: two saves within one second
    // must still list in the order they were made.
    const DateTime time = DateTime::fromMillisecondsSinceEpoch(m_clock().millisecondsSinceEpoch());
    const BookVersion version{newId(), label, time, sceneCount};
    // Read first: an index that cannot be read must not be replaced by one
    // holding only the new entry. Entries this release cannot read stay as they are.
    Json index = readVersionIndex(bookId, false);
    const QString path = safepaths::child(versionsDir(bookId), version.fileName());
    writeArchive(path);
    repofiles::discardOnFailure(path, [&] {
        index.push_back(version.toJson());
        writeVersionIndex(bookId, index);
    });
    return version;
}

QString DriftProjectRepository::bookVersionFile(const QString& bookId, const QString& versionId)
{
    const QString path = safepaths::child(versionsDir(bookId), BookVersion::fileNameFor(versionId));
    if (!QFileInfo(path).isFile())
        throw RepositoryException(repositoryTexts().repositoryVersionUnreadable(), path + QStringLiteral(": missing"));
    return path;
}

void DriftProjectRepository::deleteBookVersion(const QString& bookId, const QString& versionId)
{
    const QString path = safepaths::child(versionsDir(bookId), BookVersion::fileNameFor(versionId));
    if (QFileInfo(path).isFile())
        QFile::remove(path);
    Json index = readVersionIndex(bookId, true);
    Json kept = Json::array();
    for (const Json& element : index) {
        const auto v = BookVersion::fromJson(element);
        if (!v || v->id != versionId)
            kept.push_back(element);
    }
    writeVersionIndex(bookId, kept);
}

// ---------------------------------------------------------------- archive import

Project DriftProjectRepository::importProjectArchive(const QByteArray& archive)
{
    bookarchive::ArchiveReader reader(archive, m_archiveLimits);
    return importFromArchive(reader, nullptr);
}

Project DriftProjectRepository::importProjectArchiveFile(const QString& path, ArchiveProgress* progress)
{
    bookarchive::ArchiveReader reader(path, m_archiveLimits);
    return importFromArchive(reader, progress);
}

Project DriftProjectRepository::importFromArchive(bookarchive::ArchiveReader& reader, ArchiveProgress* progress)
{
    // Entries are inflated one at a time: book.json into a bounded buffer,
    // the pictures straight into their files.
    if (!reader.contains(QStringLiteral("book.json")))
        throw RepositoryException(repositoryTexts().repositoryArchiveWithoutBook(),
                                  QStringLiteral("archive has no entry book.json"));
    bookarchive::ImportedBook book = bookarchive::readBookJson(reader.read(
        QStringLiteral("book.json"), m_archiveLimits.maxBookJsonBytes,
        repositoryTexts().repositoryArchiveBookTooLarge(m_archiveLimits.maxBookJsonBytes / (1024 * 1024))));

    // File name for an image entry, or none when the name matches no entry.
    // Checked for every image before anything is written; a name that book.json
    // refers to and that could climb out of the folder fails the import.
    const auto fileFor = [&](const std::optional<QString>& entry, const QString& base) -> std::optional<QString> {
        if (!reader.usable(entry))
            return std::nullopt;
        return base + bookarchive::imageExtension(*entry);
    };
    struct PlannedFile {
        QString entry;
        QString fileName;
    };
    std::vector<PlannedFile> files;
    const auto plan = [&](const std::optional<QString>& entry, const QString& base) {
        auto name = fileFor(entry, base);
        if (name)
            files.push_back({*entry, *name});
        return name;
    };

    const DateTime time = now();
    Project& p = book.project;
    p.id = newId();
    p.coverImageFile = plan(book.cover, QStringLiteral("cover"));
    p.backCoverImageFile = plan(book.backCover, QStringLiteral("backcover"));
    p.authorPhotoFile = plan(book.authorPhoto, QStringLiteral("authorphoto"));
    p.createdAt = time;
    p.updatedAt = time;

    std::vector<ImageVersion> imageVersions;
    for (size_t i = 0; i < book.scenes.size(); ++i) {
        Scene& s = book.scenes[i].scene;
        s.id = newId();
        s.projectId = p.id;
        s.sortIndex = qint64(i);
        s.createdAt = time;
        s.updatedAt = time;
        s.imageFile = plan(book.scenes[i].image, s.id + QStringLiteral("__import"));
        if (s.imageFile) {
            const ImageVersion v{newId(), s.id, *s.imageFile, QString(), QString(), QStringLiteral("import"),
                                 time, time, std::nullopt};
            s.activeImageVersionId = v.id;
            imageVersions.push_back(v);
        }
    }

    std::vector<Character> characters;
    std::vector<StoryEntity> entities;
    std::vector<ReferenceImage> references;
    const auto addReference = [&](const QString& kind, const QString& ownerId, const std::optional<QString>& file) {
        if (file)
            references.push_back({newId(), p.id, kind, ownerId, *file, true, 0, QString(), QString(), time,
                                  std::nullopt, QString(), time});
    };
    for (size_t i = 0; i < book.characters.size(); ++i) {
        const auto& d = book.characters[i];
        const QString id = newId();
        const auto file = plan(d.image, QStringLiteral("ref__") + id + QStringLiteral("__import"));
        characters.push_back({id, p.id, qint64(i), d.name, d.description, d.isProtagonist, d.aliases, d.note,
                              d.category, file, time, time});
        addReference(QStringLiteral("character"), id, file);
    }
    const auto addEntities = [&](const std::vector<bookarchive::ImportedSubject>& list, const QString& kind) {
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& d = list[i];
            const QString id = newId();
            const auto file = plan(d.image, QStringLiteral("ref__") + id + QStringLiteral("__import"));
            entities.push_back({id, p.id, kind, qint64(i), d.name, d.description, d.aliases, d.note, d.category,
                                d.containsText, d.textContent, file, time, time});
            addReference(kind, id, file);
        }
    };
    addEntities(book.places, QStringLiteral("place"));
    addEntities(book.elements, QStringLiteral("element"));

    // The cover links name subjects by their ids in the source book.
    QHash<QString, QString> newSubjectIds;
    const auto mapIds = [&](const QString& kind, const std::vector<bookarchive::ImportedSubject>& list,
                            const auto& newIdAt) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].sourceId)
                newSubjectIds.insert(kind + QLatin1Char(':') + *list[i].sourceId, kind + QLatin1Char(':') + newIdAt(i));
        }
    };
    mapIds(QStringLiteral("character"), book.characters, [&](size_t i) { return characters[i].id; });
    mapIds(QStringLiteral("place"), book.places, [&](size_t i) { return entities[i].id; });
    mapIds(QStringLiteral("element"), book.elements,
           [&](size_t i) { return entities[book.places.size() + i].id; });
    p.coverRefs = bookarchive::remapSubjectLinks(p.coverRefs, newSubjectIds);
    p.backRefs = bookarchive::remapSubjectLinks(p.backRefs, newSubjectIds);
    // Scene links name subjects the same way; a link to an unknown subject is dropped.
    std::vector<SceneRef> sceneRefs;
    for (const auto& s : book.scenes) {
        QSet<QString> seen;
        for (const QString& link : s.links) {
            const QString mapped = newSubjectIds.value(link);
            const qsizetype colon = mapped.indexOf(QLatin1Char(':'));
            if (colon <= 0 || seen.contains(mapped))
                continue;
            seen.insert(mapped);
            sceneRefs.push_back({p.id, s.scene.id, mapped.left(colon), mapped.mid(colon + 1)});
        }
    }

    // Refused on the declared sizes before the first file is written.
    qint64 plannedBytes = 0;
    for (const PlannedFile& f : files)
        plannedBytes += std::min(reader.declaredSize(f.entry), m_archiveLimits.maxTotalBytes + 1);
    if (plannedBytes > m_archiveLimits.maxTotalBytes)
        throw RepositoryException(reader.tooLargeMessage());
    if (progress) {
        progress->total = plannedBytes;
        progress->checkCancelled();
    }

    // The pictures go into a staging folder beside the books and move to the
    // book's own folder in one rename once all are there; a failure or a
    // cancel removes whichever of the two exists, so a broken import leaves
    // neither rows nor files behind, and a crash leaves at most the staging
    // folder, never a book folder with half its pictures.
    const QString root = rootPath();
    const QString folder = safepaths::child(root, p.id);
    const QString staging = safepaths::child(root, QStringLiteral(".") + p.id + QStringLiteral(".import"));
    const auto notWritten = [](const QString& path, const QString& why) {
        return RepositoryException(repositoryTexts().repositoryFileNotWritten(QDir::toNativeSeparators(path)),
                                   path + QStringLiteral(": ") + why);
    };
    try {
        if (!QDir().mkpath(staging))
            throw RepositoryException(
                repositoryTexts().repositoryFolderNotCreated(QDir::toNativeSeparators(staging)), staging);
        // Plain writes: a flush to disk per picture cost more than the
        // unpacking itself; the whole folder is flushed once below.
        for (const PlannedFile& f : files) {
            const QString path = safepaths::child(staging, f.fileName);
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
                throw notWritten(path, out.errorString());
            reader.copyTo(f.entry, out, progress);
            out.close();
            if (out.error() != QFileDevice::NoError)
                throw notWritten(path, out.errorString());
        }
        // On disk before the rows name them, so a power loss cannot leave a
        // book whose pictures are empty.
        repofiles::syncFolderToDisk(staging);
        if (!QDir().rename(staging, folder))
            throw notWritten(folder, QStringLiteral("rename from ") + staging + QStringLiteral(" failed"));
        // The last moment a cancel still leaves nothing behind.
        if (progress)
            progress->checkCancelled();
        write({kProjects, kScenes, QStringLiteral("image_versions"), QStringLiteral("characters"),
               QStringLiteral("story_entities"), QStringLiteral("reference_images"), QStringLiteral("scene_refs")},
              [&](SqliteConnection& c) {
                  records::insert(c, p);
                  for (const auto& s : book.scenes)
                      records::insert(c, s.scene);
                  for (const ImageVersion& v : imageVersions)
                      records::insert(c, v);
                  for (const Character& ch : characters)
                      records::insert(c, ch);
                  for (const StoryEntity& e : entities)
                      records::insert(c, e);
                  for (const ReferenceImage& r : references)
                      records::insert(c, r);
                  for (const SceneRef& r : sceneRefs)
                      records::insert(c, r);
              });
    } catch (...) {
        for (const QString& leftover : {staging, folder}) {
            try {
                safepaths::removeFolderBelow(root, leftover);
            } catch (const RepositoryException&) {
                // The original failure matters more than the clean-up.
            }
        }
        throw;
    }
    return p;
}

// ---------------------------------------------------------------- storage

ImageStorageUsage DriftProjectRepository::imageStorageUsage()
{
    ImageStorageUsage usage;
    const QString root = rootPath();
    if (!QFileInfo(root).isDir())
        return usage;
    QHash<QString, QString> titles;
    read([&](SqliteConnection& c) {
        c.query(QStringLiteral("SELECT id, title FROM projects"), {},
                [&](const SqlRow& row) { titles.insert(row.text(0), row.text(1)); });
    });
    const QFileInfoList children =
        QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& child : children) {
        if (child.isSymLink())
            continue;
        const qint64 bytes = directorySize(child.filePath());
        if (bytes == 0)
            continue;
        const QString name = child.fileName();
        // The author photos belong to no book but are not orphaned either.
        const QString title = name == QLatin1String(authorsFolderName)
                                  ? repositoryTexts().settingsCardsAuthorPhotos()
                                  : titles.value(name, QStringLiteral("(verwaister Ordner)"));
        usage.projects.push_back({name, title, bytes});
        usage.totalBytes += bytes;
    }
    std::stable_sort(usage.projects.begin(), usage.projects.end(),
                     [](const ProjectStorageEntry& a, const ProjectStorageEntry& b) { return a.bytes > b.bytes; });
    return usage;
}

void DriftProjectRepository::setImagesRoot(const QString& newPath, bool moveExisting)
{
    if (newPath.trimmed().isEmpty())
        throw RepositoryException(repositoryTexts().repositoryImagesRootMissing(), QStringLiteral("blank images root"));
    const QString oldRoot = rootPath();
    const auto refuseInside = [&] {
        // Refused when the new folder lies inside by its name or by where its links lead.
        const QString realNew = QFileInfo(newPath).canonicalFilePath();
        const QString realOld = QFileInfo(oldRoot).canonicalFilePath();
        if (safepaths::isStrictlyInside(newPath, oldRoot)
            || (!realNew.isEmpty() && !realOld.isEmpty() && safepaths::isStrictlyInside(realNew, realOld)))
            throw RepositoryException(repositoryTexts().repositoryImagesRootInside(),
                                      newPath + QStringLiteral(" lies inside ") + oldRoot);
    };
    refuseInside();
    if (!QDir().mkpath(newPath))
        throw RepositoryException(repositoryTexts().repositoryFolderNotCreated(QDir::toNativeSeparators(newPath)),
                                  newPath);
    refuseInside(); // again now that links in the new path can be resolved

    if (moveExisting && QFileInfo(oldRoot).isDir() && !safepaths::isSameFolder(oldRoot, newPath)) {
        const QFileInfoList children =
            QDir(oldRoot).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // Check every destination first: a book folder that cannot move would
        // be left behind in the old root and vanish from the program's view.
        QStringList clashes;
        for (const QFileInfo& child : children) {
            const QFileInfo destination(newPath + QLatin1Char('/') + child.fileName());
            if ((destination.exists() || destination.isSymLink()) && !isEmptyFolder(destination))
                clashes << child.fileName();
        }
        if (!clashes.isEmpty())
            throw RepositoryException(repositoryTexts().repositoryImagesRootClashes(clashes.join(QStringLiteral(", "))),
                                      newPath);
        // Copied folders keep their originals until every folder has arrived, and
        // a failure undoes the moves made so far (newest first): the root only
        // switches once all books are in the new folder, and no book is lost.
        struct MovedFolder {
            QString from;
            QString to;
            bool renamed;
        };
        std::vector<MovedFolder> moved;
        try {
            for (const QFileInfo& child : children) {
                const QString destination = newPath + QLatin1Char('/') + child.fileName();
                if (QFileInfo(destination).isDir())
                    QDir().rmdir(destination);
                if (QDir().rename(child.filePath(), destination)) {
                    moved.push_back({child.filePath(), destination, true});
                    continue;
                }
                if (child.isSymLink())
                    throw RepositoryException(
                        repositoryTexts().repositoryFolderNotMoved(QDir::toNativeSeparators(child.filePath())),
                        child.filePath() + QStringLiteral(" is a link and cannot be renamed"));
                try {
                    copyDirectory(child.filePath(), destination);
                } catch (const RepositoryException&) {
                    safepaths::removeFolderBelow(newPath, destination);
                    throw;
                }
                moved.push_back({child.filePath(), destination, false});
            }
        } catch (const RepositoryException& failure) {
            QStringList stranded;
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
                if (!it->renamed) {
                    try {
                        safepaths::removeFolderBelow(newPath, it->to); // the original is still in place
                    } catch (const RepositoryException&) {
                    }
                } else if (!QDir().rename(it->to, it->from)) {
                    stranded << QDir::toNativeSeparators(it->to);
                }
            }
            if (stranded.isEmpty())
                throw RepositoryException(repositoryTexts().repositoryMoveUndone(failure.message()), failure.detail());
            throw RepositoryException(
                repositoryTexts().repositoryMoveStranded(failure.message(), stranded.join(QStringLiteral(", "))),
                failure.detail());
        }
        for (const MovedFolder& folder : moved) {
            if (folder.renamed)
                continue;
            try {
                safepaths::removeFolderBelow(oldRoot, folder.from);
            } catch (const RepositoryException&) {
                // Every book is complete in the new folder; a leftover copy in the old one harms nothing.
            }
        }
    }
    QMutexLocker lock(&m_rootMutex);
    m_rootOverride = newPath;
}

// ------------------------------------------------------------------ sync run
// The repository's side of a sync run: the pulled rows and deletions, each
// batch one transaction announced once it is on disk, and the bookkeeping of
// an account change.

namespace {

/// "scene|kind|ref" split, or none.
std::optional<QStringList> repoSyncSceneRefParts(const QString& rowId)
{
    const QStringList parts = rowId.split(QLatin1Char('|'));
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty())
        return std::nullopt;
    return parts;
}

} // namespace

const QSet<QString>& SyncRowAccess::deletableTables()
{
    static const QSet<QString> tables{QStringLiteral("projects"),       QStringLiteral("scenes"),
                                      QStringLiteral("characters"),     QStringLiteral("story_entities"),
                                      QStringLiteral("reference_images"), QStringLiteral("book_assets"),
                                      QStringLiteral("image_sets"),     QStringLiteral("image_versions"),
                                      QStringLiteral("asset_image_versions"), QStringLiteral("story_versions"),
                                      QStringLiteral("scene_text_versions"), QStringLiteral("authors"),
                                      QStringLiteral("isbn_pool")};
    return tables;
}

const QSet<QString>& SyncRowAccess::tables()
{
    static const QSet<QString> all = [] {
        QSet<QString> t = deletableTables();
        t << QStringLiteral("scene_refs") << QStringLiteral("imprints");
        return t;
    }();
    return all;
}

void SyncRowAccess::beforePut(SqliteConnection& c, const ReferenceImage& r)
{
    if (r.isPrimary)
        c.execute(QStringLiteral("UPDATE reference_images SET is_primary = 0 WHERE owner_kind = ? AND "
                                 "owner_id = ? AND id <> ? AND is_primary = 1"),
                  {SqlValue(r.ownerKind), SqlValue(r.ownerId), SqlValue(r.id)});
}

void SyncRowAccess::noteBookOf(SqliteConnection& c, const ImageVersion& version)
{
    c.query(QStringLiteral("SELECT project_id FROM scenes WHERE id = ?"), {SqlValue(version.sceneId)},
            [&](const SqlRow& row) { m_books.insert(row.text(0)); });
}

void DriftProjectRepository::readSyncRows(const std::function<void(SyncRowAccess&)>& body)
{
    read([&](SqliteConnection&) {
        SyncRowAccess access(m_db);
        body(access);
    });
}

void DriftProjectRepository::writeSyncRows(const QSet<QString>& tables, const std::function<void(SyncRowAccess&)>& body)
{
    QSet<QString> books;
    write(tables, [&](SqliteConnection&) {
        SyncRowAccess access(m_db);
        body(access);
        books = access.touchedBooks();
    });
    // After the commit: an open book reads its rows again.
    m_notifier->announcePulled(PulledChange{tables, books, false});
}

int DriftProjectRepository::applySyncDeletes(const std::vector<SyncDelete>& deletes)
{
    QSet<QString> touched;
    for (const SyncDelete& d : deletes)
        if (SyncRowAccess::tables().contains(d.table))
            touched.insert(d.table);
    if (touched.isEmpty())
        return 0;
    // A book's rows go with it: every table may have changed.
    if (touched.contains(QStringLiteral("projects")))
        touched = SyncRowAccess::tables();
    const int deleted = write(touched, [&](SqliteConnection& c) {
        int deleted = 0;
        for (const SyncDelete& d : deletes) {
            if (d.table == QLatin1String("scene_refs")) {
                if (const auto parts = repoSyncSceneRefParts(d.rowId))
                    deleted += int(c.execute(
                        QStringLiteral("DELETE FROM scene_refs WHERE scene_id = ? AND ref_kind = ? AND ref_id = ?"),
                        {SqlValue(parts->at(0)), SqlValue(parts->at(1)), SqlValue(parts->at(2))}));
                continue;
            }
            // The name comes from the backend: only a table of the list reaches SQL.
            if (!SyncRowAccess::deletableTables().contains(d.table))
                continue;
            deleted += int(c.execute(QStringLiteral("DELETE FROM \"%1\" WHERE id = ?").arg(d.table), {SqlValue(d.rowId)}));
        }
        return deleted;
    });
    // The deleted rows are gone, and with them the books they belonged to.
    if (deleted > 0)
        m_notifier->announcePulled(PulledChange{touched, {}, true});
    return deleted;
}

SyncTableStats DriftProjectRepository::syncTableStats(const QString& table)
{
    SyncTableStats stats;
    if (!SyncRowAccess::tables().contains(table))
        return stats;
    read([&](SqliteConnection& c) {
        c.query(QStringLiteral("SELECT count(*), max(updated_at), total(updated_at) FROM \"%1\"").arg(table), {},
                [&](const SqlRow& row) {
                    stats.count = row.integer(0);
                    if (!row.isNull(1))
                        stats.newest = row.integer(1);
                    stats.sum = row.real(2);
                });
    });
    return stats;
}

QStringList DriftProjectRepository::syncBookIds()
{
    QStringList ids;
    read([&](SqliteConnection& c) {
        c.query(QStringLiteral("SELECT id FROM projects ORDER BY id"), {},
                [&](const SqlRow& row) { ids.append(row.text(0)); });
    });
    return ids;
}

void DriftProjectRepository::wipeSyncedData(const QStringList& stateKeys, const QString& stateKeyPrefix)
{
    write(SyncRowAccess::tables() + QSet<QString>{QStringLiteral("sync_tombstones"), QStringLiteral("sync_state")},
          [&](SqliteConnection& c) {
              c.execute(QStringLiteral("DELETE FROM projects"));
              c.execute(QStringLiteral("DELETE FROM sync_tombstones"));
              for (const QString& key : stateKeys)
                  c.execute(QStringLiteral("DELETE FROM sync_state WHERE key = ?"), {SqlValue(key)});
              if (!stateKeyPrefix.isEmpty()) {
                  // The prefix is the caller's constant; LIKE's wildcards in it are escaped all the same.
                  QString pattern = stateKeyPrefix;
                  pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                      .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                      .replace(QLatin1Char('_'), QStringLiteral("\\_"));
                  c.execute(QStringLiteral("DELETE FROM sync_state WHERE key LIKE ? ESCAPE '\\'"),
                            {SqlValue(pattern + QLatin1Char('%'))});
              }
          });
}

// ------------------------------------------------------------------ imprint

std::optional<Imprint> DriftProjectRepository::loadImprint(const QString& id)
{
    return read([&](SqliteConnection&) { return imprintrows::load(m_db, id); });
}

void DriftProjectRepository::saveImprint(const Imprint& row)
{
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
    db.run([&](SqliteConnection& c) { records::upsert(c, row); });
}

} // namespace imprintrows
