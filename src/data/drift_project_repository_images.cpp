// Scene image versions, the book-level picture files and image sets.

#include "data/drift_project_repository.h"

#include "data/repository_exception.h"
#include "data/repository_files.h"
#include "data/repository_texts.h"
#include "data/repository_rows.h"
#include "data/safe_paths.h"
#include "utils/image_codec.h"
#include "utils/json.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

// These names go into the list of changed tables given to write(), and the first two also into
// recordTombstone as the table of the deleted row. They have to match the table names spelled out
// in the SQL of this file.
const QString kImageVersions = QStringLiteral("image_versions");
const QString kImageSets = QStringLiteral("image_sets");
const QString kImageTombstones = QStringLiteral("sync_tombstones");

/// `<name without extension>_prev<extension>`.
QString backupName(const QString& fileName)
{
    // Example: cover.png has the stem "cover"; mid(5) gives ".png", so the result is
    // cover_prev.png. A name without an extension just gets _prev at its end.
    const QString stem = repofiles::withoutExtension(fileName);
    return stem + QStringLiteral("_prev") + fileName.mid(stem.size());
}

/// Copies an existing file of the name to its one-generation backup.
void backUpExisting(const QString& folder, const QString& fileName)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    // On a first save there is no file of this name and so nothing to back up.
    if (QFileInfo(path).isFile())
        repofiles::copyFile(path, folder + QLatin1Char('/') + backupName(fileName));
}

/// Deletes the regular files of `folder` named `<baseName>.<any extension>`
/// (or just `<baseName>`) except `keep`. Returns the names that could not be deleted.
QStringList removeOtherExtensions(const QString& folder, const QString& baseName, const QString& keep)
{
    QStringList failed;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files) {
        const QString name = info.fileName();
        // The whole stem must match. For the base name "cover" and keep "cover.png", cover.jpg is
        // deleted, while cover_prev.png has the stem "cover_prev" and survives as the backup.
        // Symbolic links are left alone.
        if (info.isSymLink() || name == keep || repofiles::withoutExtension(name) != baseName)
            continue;
        if (!repofiles::removeIfPresent(info.filePath()))
            failed << name;
    }
    return failed;
}

/// The JSON list of file names with every `oldName` replaced by `newName`;
/// none when the text is no list or does not name `oldName`.
std::optional<QString> fileListWithRenamed(const QString& text, const QString& oldName, const QString& newName)
{
    const std::optional<Json> parsed = json::tryParse(text);
    // The caller takes none as "no UPDATE needed", so text that is not a JSON array stays in the
    // database exactly as it was.
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    Json list = *parsed;
    bool renamed = false;
    for (Json& element : list) {
        // Whole names are compared, and repeated entries are all replaced. Renaming a.png to a.jpg
        // turns ["a.png","b.png"] into ["a.jpg","b.png"]; the order of the list stays.
        if (json::asString(element) == oldName) {
            element = json::toStd(newName);
            renamed = true;
        }
    }
    if (!renamed)
        return std::nullopt;
    return json::dump(list);
}

/// Style references name their files: the book's single and list columns and
/// every image set's list follow a file that changes its name, in the
/// caller's transaction, so no list is left naming a deleted file.
void renameStyleReferenceFile(SqliteConnection& c, const QString& bookId, const QString& oldName,
                              const QString& newName)
{
    // The old name in the WHERE clause makes this a no-op when the book's single style reference
    // is another file.
    c.execute(QStringLiteral("UPDATE projects SET style_reference_file = ? WHERE id = ? AND style_reference_file = ?"),
              {newName, bookId, oldName});
    // The rows are collected first and updated after the query has ended, so no UPDATE changes
    // image_sets while a SELECT is still stepping through it.
    std::vector<std::pair<QString, QString>> sets;
    std::optional<QString> bookList;
    c.query(QStringLiteral("SELECT style_reference_files FROM projects WHERE id = ?"), {bookId},
            [&](const SqlRow& row) {
                // A NULL list leaves bookList unset and is therefore not rewritten.
                if (!row.isNull(0))
                    bookList = row.text(0);
            });
    if (bookList)
        if (const std::optional<QString> renamed = fileListWithRenamed(*bookList, oldName, newName))
            c.execute(QStringLiteral("UPDATE projects SET style_reference_files = ? WHERE id = ?"), {*renamed, bookId});
    c.query(QStringLiteral("SELECT id, style_ref_files FROM image_sets WHERE project_id = ?"), {bookId},
            [&](const SqlRow& row) { sets.emplace_back(row.text(0), row.text(1)); });
    for (const auto& [setId, list] : sets)
        if (const std::optional<QString> renamed = fileListWithRenamed(list, oldName, newName))
            c.execute(QStringLiteral("UPDATE image_sets SET style_ref_files = ? WHERE id = ?"), {*renamed, setId});
}

} // namespace

// ---------------------------------------------------------------- scene image versions

ImageVersion DriftImageStore::addImageVersion(const QString& bookId, const QString& sceneId,
                                              const QByteArray& bytes, const QString& source,
                                              const ImageVersionOptions& options)
{
    // Comes before any file is written, so a scene that does not belong to the book leaves no
    // stray picture in its folder.
    requireSceneOfBook(sceneId, bookId);
    const QString folder = imagesDir(bookId);
    const QString id = newId();
    // The file is written before the row, and the row takes the name that writeStoredVersion
    // returns. A version row is therefore not inserted for a picture that could not be stored.
    const QString fileName =
        repofiles::writeStoredVersion(folder, sceneId, id, bytes, options.extension, options.lossy);
    const QString path = folder + QLatin1Char('/') + fileName;
    const DateTime time = now();
    const ImageVersion version{id, sceneId, fileName, options.prompt, options.style, source, time, time, options.setId};
    // The file is already on disk here. Running the insert inside discardOnFailure ties it to the
    // row, so that a failed insert does not leave a picture that no row names.
    repofiles::discardOnFailure(path, [&] { write({kImageVersions}, [&](SqliteConnection& c) { records::insert(c, version); }); });
    return version;
}

ImageVersion DriftImageStore::addImageVersionFromFile(const QString& bookId, const QString& sceneId,
                                                      const QString& path, const QString& source)
{
    // Prompt, style and set keep the defaults of ImageVersionOptions; the extension is the one
    // thing taken from the path.
    ImageVersionOptions options;
    options.extension = repofiles::extensionOrPng(path);
    return addImageVersion(bookId, sceneId, repofiles::readFile(path), source, options);
}

std::vector<ImageVersion> DriftImageStore::loadImageVersions(const QString& sceneId)
{
    return read([&](SqliteConnection& c) {
        // Oldest first. rowid settles the order of versions with the same created_at, so they come
        // back in the order they were inserted.
        return records::select(c, m_db.imageVersions(),
                               QStringLiteral("WHERE scene_id = ? ORDER BY created_at ASC, rowid ASC"), {sceneId});
    });
}

// Returns the version under its new name, or none when it stays as it was: already a .jpg, a name
// that is not plain, a missing file, no gain in size, or a row that is gone. The steps run in a
// fixed order: new file, then the database, then removal of the old file.
std::optional<ImageVersion> DriftImageStore::convertImageVersionToJpg(const QString& bookId,
                                                                      const ImageVersion& version,
                                                                      bool printQuality)
{
    requireSceneOfBook(version.sceneId, bookId);
    // The extension is compared in lower case, so photo.JPG is left alone, while photo.jpeg goes
    // on and can become photo.jpg.
    if (repofiles::lowerExtension(version.fileName) == QLatin1String(".jpg"))
        return std::nullopt;
    const QString folder = imagesDir(bookId);
    const QString oldPath = safepaths::childOrEmpty(folder, version.fileName);
    if (oldPath.isEmpty()) {
        qWarning("Bild nicht umgewandelt: „%s“ ist kein einfacher Dateiname.", qUtf8Printable(version.fileName));
        return std::nullopt;
    }
    if (!QFileInfo(oldPath).isFile())
        return std::nullopt;
    const QByteArray bytes = repofiles::readFile(oldPath);
    const QByteArray encoded = repofiles::encodeOnWorker(
        printQuality ? &imagecodec::encodePrintJpeg : &imagecodec::encodeStorageJpeg, bytes);
    // Equal size counts as no gain: a 400 kB picture that encodes to 400 kB or more keeps its
    // file. Nothing has been written yet, so there is nothing to undo.
    if (encoded.size() >= bytes.size())
        return std::nullopt;

    const QString newName = repofiles::withoutExtension(version.fileName) + QStringLiteral(".jpg");
    const QString newPath = safepaths::child(folder, newName);
    // The new file exists before the row names it, and the old one stays until the transaction is
    // through. Whichever name the row holds in between, there is a file for it.
    repofiles::writeFile(newPath, encoded);
    ImageVersionsCompanion change;
    change.fileName = newName;
    change.updatedAt = std::optional<DateTime>(now());
    const qint64 updated = repofiles::discardOnFailure(newPath, [&] {
        return write({kImageVersions, QStringLiteral("projects"), kImageSets}, [&](SqliteConnection& c) {
            // Zero rows means the version no longer exists. The style lists and the book's stamp
            // are then left untouched, and the count goes out through write() and discardOnFailure
            // to the check below.
            const qint64 rows = records::update(c, change, QStringLiteral("id = ?"), {version.id});
            if (rows > 0) {
                // A version's file may also be in use as a style reference. Renaming it in the
                // same transaction keeps the version row and the lists in step: both get the new
                // name or both keep the old one.
                renameStyleReferenceFile(c, bookId, version.fileName, newName);
                touchProject(c, bookId);
            }
            return rows;
        });
    });
    if (updated == 0) {
        // The version was deleted meanwhile: nothing names the new file.
        repofiles::removeIfPresent(newPath);
        return std::nullopt;
    }
    // The row names the new file now; the old one goes only after that.
    repofiles::removeIfPresent(oldPath);
    // The caller's object still holds the deleted name, so work must go on with this copy. It
    // carries the same time that was written to the row.
    return version.copyWith({.fileName = newName, .updatedAt = change.updatedAt.value()});
}

void DriftImageStore::deleteImageVersion(const QString& bookId, const ImageVersion& version)
{
    requireSceneOfBook(version.sceneId, bookId);
    // Row and tombstone change in one transaction, and the file goes only afterwards. If the
    // transaction fails, the row still has its picture.
    write({kImageVersions, kImageTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM image_versions WHERE id = ?"), {version.id});
        recordTombstone(c, kImageVersions, version.id, bookId);
    });
    repofiles::removeStoredFiles(imagesDir(bookId), {version.fileName});
}

// ---------------------------------------------------------------- book-level picture files

QString DriftImageStore::saveImageBytes(const QString& bookId, const QString& baseName,
                                        const QByteArray& bytes, bool lossy)
{
    const QString folder = imagesDir(bookId);
    // The returned path is not used; the call is there to check the bare base name before the
    // folder is touched. The name with its extension goes through child() again below.
    safepaths::child(folder, baseName);
    const repofiles::StoredImage stored = repofiles::storageForm(bytes, QStringLiteral(".png"), lossy);
    const QString name = baseName + stored.extension;
    const QString path = safepaths::child(folder, name);
    // Has to run before the write, which puts the new picture under the same name.
    backUpExisting(folder, name);
    // Written before the files of other extensions go, so a failed write
    // never leaves the book without its picture.
    repofiles::writeFile(path, stored.bytes);
    // Keeps one current picture per base name: after saving cover.jpg, an earlier cover.png goes.
    // A leftover that cannot be deleted does not fail the save, whereas importImageFile throws for
    // it.
    removeOtherExtensions(folder, baseName, name);
    return name;
}

QString DriftImageStore::importImageFile(const QString& bookId, const QString& baseName,
                                         const QString& sourcePath)
{
    const QString folder = imagesDir(bookId);
    safepaths::child(folder, baseName);
    const QString name = baseName + repofiles::importExtension(sourcePath);
    const QString path = safepaths::child(folder, name);
    backUpExisting(folder, name);
    repofiles::writeImport(sourcePath, path);
    const QStringList failed = removeOtherExtensions(folder, baseName, name);
    // The new picture is already in place when this throws, so the import is not rolled back; the
    // exception just names the old files that remain. The names are joined once with quotation
    // marks for the message and once with commas.
    if (!failed.isEmpty())
        throw RepositoryException(repositoryTexts().repositoryOldImageNotDeleted(failed.join(QStringLiteral("“, „"))),
                                  failed.join(QStringLiteral(", ")));
    return name;
}

std::optional<QString> DriftImageStore::resolveImage(const QString& bookId,
                                                     const std::optional<QString>& fileName)
{
    if (!fileName)
        return std::nullopt;
    // A read never creates the book's folder.
    const QString path = readablePath(safepaths::child(rootPath(), bookId), *fileName);
    // Names without a usable path and names whose file is missing both give none, so a caller need
    // not tell them apart.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

// ---------------------------------------------------------------- image sets

std::vector<ImageSet> DriftImageStore::loadImageSets(const QString& bookId)
{
    return read([&](SqliteConnection& c) {
        return records::select(c, m_db.imageSets(), QStringLiteral("WHERE project_id = ? ORDER BY sort_index ASC"),
                               {bookId});
    });
}

ImageSet DriftImageStore::upsertImageSet(const ImageSet& set)
{
    // The new stamp is set on a copy, so a caller has to go on with the returned set; the argument
    // keeps its old time.
    const ImageSet copy = set.copyWith({.updatedAt = std::optional<DateTime>(now())});
    write({kImageSets}, [&](SqliteConnection& c) { reporows::replaceOrInsert(c, copy); });
    return copy;
}

void DriftImageStore::deleteImageSet(const QString& bookId, const QString& setId)
{
    // The tombstone is written in the same transaction as the delete, so a set cannot vanish
    // without its deletion being recorded.
    write({kImageSets, kImageTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM image_sets WHERE id = ?"), {setId});
        recordTombstone(c, kImageSets, setId, bookId);
    });
}

void DriftImageStore::setImageVersionSet(const QString& versionId, const std::optional<QString>& setId)
{
    ImageVersionsCompanion change;
    // Passed on as given, none included. The change fills the set and the stamp and no other field
    // of the version.
    change.setId = setId;
    change.updatedAt = std::optional<DateTime>(now());
    write({kImageVersions}, [&](SqliteConnection& c) { records::update(c, change, QStringLiteral("id = ?"), {versionId}); });
}

std::vector<SceneSetMembership> DriftImageStore::loadSceneSetMembership(const QString& bookId)
{
    std::vector<SceneSetMembership> pairs;
    read([&](SqliteConnection& c) {
        // The join supplies the book, by which the versions are filtered, and drops scenes without
        // any version. DISTINCT folds repeats: a scene A with two versions in set s1 and one
        // outside any set gives (A, s1) and (A, none).
        c.query(QStringLiteral("SELECT DISTINCT v.scene_id AS scene_id, v.set_id AS set_id FROM image_versions v "
                               "JOIN scenes s ON s.id = v.scene_id WHERE s.project_id = ?"),
                {bookId}, [&](const SqlRow& row) {
                    pairs.push_back({row.text(0), row.isNull(1) ? std::nullopt : std::optional(row.text(1))});
                });
    });
    return pairs;
}
