// Whole books as files: the saved versions, the import of book archives and
// the disk use and place of the images root.

#include "data/drift_project_repository.h"

#include "data/repository_exception.h"
#include "data/repository_files.h"
#include "data/repository_texts.h"
#include "data/safe_paths.h"
#include "data/schema/record_ops.h"
#include "data/schema/table_info.h"
#include "data/sql/sqlite_connection.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>

namespace {

const QString kArchiveBooks = QStringLiteral("projects");
const QString kArchiveScenes = QStringLiteral("scenes");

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

// ---------------------------------------------------------------- saved book versions

QString DriftArchiveStore::versionsDir(const QString& bookId)
{
    const QString folder = imagesDir(bookId) + QStringLiteral("/versions");
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw RepositoryException(repositoryTexts().repositoryFolderNotCreated(QDir::toNativeSeparators(folder)),
                                  folder);
    return folder;
}

Json DriftArchiveStore::readVersionIndex(const QString& bookId, bool reportBroken)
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

std::vector<BookVersion> DriftArchiveStore::loadBookVersions(const QString& bookId)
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

void DriftArchiveStore::writeVersionIndex(const QString& bookId, const Json& list)
{
    repofiles::writeFile(versionsDir(bookId) + QStringLiteral("/index.json"), QByteArray::fromStdString(json::dumpUtf8(list)));
}

BookVersion DriftArchiveStore::saveBookVersion(const QString& bookId, const ArchiveFileWriter& writeArchive,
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

QString DriftArchiveStore::bookVersionFile(const QString& bookId, const QString& versionId)
{
    const QString path = safepaths::child(versionsDir(bookId), BookVersion::fileNameFor(versionId));
    if (!QFileInfo(path).isFile())
        throw RepositoryException(repositoryTexts().repositoryVersionUnreadable(), path + QStringLiteral(": missing"));
    return path;
}

void DriftArchiveStore::deleteBookVersion(const QString& bookId, const QString& versionId)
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

Project DriftArchiveStore::importProjectArchive(const QByteArray& archive)
{
    bookarchive::ArchiveReader reader(archive, m_archiveLimits);
    return importFromArchive(reader, nullptr);
}

Project DriftArchiveStore::importProjectArchiveFile(const QString& path, ArchiveProgress* progress)
{
    bookarchive::ArchiveReader reader(path, m_archiveLimits);
    return importFromArchive(reader, progress);
}

Project DriftArchiveStore::importFromArchive(bookarchive::ArchiveReader& reader, ArchiveProgress* progress)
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
        write({kArchiveBooks, kArchiveScenes, QStringLiteral("image_versions"), QStringLiteral("characters"),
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

ImageStorageUsage DriftArchiveStore::imageStorageUsage()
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

void DriftArchiveStore::setImagesRoot(const QString& newPath, bool moveExisting)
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
