// The book's tray ("Ablage") and the image versions of book-level slots.

#include "data/drift_project_repository.h"
#include "data/repository_exception.h"
#include "data/repository_texts.h"

#include "data/repository_files.h"
#include "data/repository_rows.h"
#include "data/safe_paths.h"

#include <QFileInfo>

namespace {

// Keeps files in a book's image folder together with the rows that refer to them, both for tray
// items and for the image versions of a slot. Adding goes file first, row second: the file is
// written under a newly generated name, and the insert then runs inside discardOnFailure, so that
// a failed write does not leave behind a file no row knows. Deleting goes the other way round,
// with the row and its tombstone first and the files afterwards, so a failed deletion leaves the
// row with its files. Tray changes also touch the book within the same write.
const QString kAssets = QStringLiteral("book_assets");
const QString kAssetVersions = QStringLiteral("asset_image_versions");
const QString kAssetTombstones = QStringLiteral("sync_tombstones");
const QString kAssetBooks = QStringLiteral("projects");

// Uses the number of rows the book has at this moment: the first item gets 0, and with three rows
// present the next one gets 3. It must run on the connection of the inserting write and before the
// insert, otherwise the new row would be counted too.
qint64 nextAssetIndex(SqliteConnection& c, const QString& bookId)
{
    return std::get<qint64>(c.scalar(QStringLiteral("SELECT COUNT(*) FROM book_assets WHERE project_id = ?"), {bookId}));
}

/// The source's last-modified time in whole seconds, or `fallback` when it cannot be read.
DateTime modifiedTime(const QString& path, const DateTime& fallback)
{
    // An invalid time comes back for a path that does not exist, which is when the fallback is
    // used.
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return fallback;
    return DateTime::fromSecondsSinceEpoch(modified.toSecsSinceEpoch());
}

} // namespace

// ---------------------------------------------------------------- tray

std::vector<BookAsset> DriftImageStore::loadAssets(const QString& bookId)
{
    // Newest first. Creation times can be equal, for instance for files with the same modified
    // time, so rowid decides between them and puts the later inserted row first.
    return read([&](SqliteConnection& c) {
        return records::select(c, m_db.bookAssets(),
                               QStringLiteral("WHERE project_id = ? ORDER BY created_at DESC, rowid DESC"), {bookId});
    });
}

namespace {

/// Inserts a new tray item at the book's next index.
void insertAssetRow(SqliteConnection& c, BookAsset& asset)
{
    // Changes the caller's object, which is why the add methods can return their asset after the
    // write with the index that was really stored.
    asset.sortIndex = nextAssetIndex(c, asset.projectId);
    records::insert(c, asset);
}

// Fills what the three kinds of item share and leaves the file names, note and group at their
// defaults for the caller to set. Both stamps get the same time; sortIndex stays open until
// insertAssetRow.
BookAsset newAsset(const QString& id, const QString& bookId, const QString& kind, const QString& title,
                   const DateTime& time)
{
    BookAsset a = BookAsset::withDefaults();
    a.id = id;
    a.projectId = bookId;
    a.kind = kind;
    a.title = title;
    a.createdAt = time;
    a.updatedAt = time;
    return a;
}

} // namespace

BookAsset DriftImageStore::addNoteAsset(const QString& bookId, const QString& note, const QString& title)
{
    BookAsset asset = newAsset(newId(), bookId, QStringLiteral("note"), title, now());
    asset.note = note;
    write({kAssets, kAssetBooks}, [&](SqliteConnection& c) {
        insertAssetRow(c, asset);
        touchProject(c, bookId);
    });
    return asset;
}

// The row and its file share one id: id "7f" with a source "Plan.PDF" gives "doc__7f.pdf". The
// original name survives only in docName, since the stored name no longer shows it.
BookAsset DriftImageStore::addDocumentAsset(const QString& bookId, const QString& sourcePath,
                                            const QString& title)
{
    const QString id = newId();
    const QString folder = imagesDir(bookId);
    const QString name = QStringLiteral("doc__") + id + repofiles::lowerExtension(sourcePath);
    const QString path = safepaths::child(folder, name);
    repofiles::copyFile(sourcePath, path);
    // Both stamps take the source file's modified time, so an old document sorts into the tray by
    // its own age and not by the moment of import. The source is read here, not the copy, whose
    // modified time may differ.
    BookAsset asset = newAsset(id, bookId, QStringLiteral("document"), title, modifiedTime(sourcePath, now()));
    asset.docFile = name;
    asset.docName = QFileInfo(sourcePath).fileName();
    repofiles::discardOnFailure(path, [&] {
        write({kAssets, kAssetBooks}, [&](SqliteConnection& c) {
            insertAssetRow(c, asset);
            touchProject(c, bookId);
        });
    });
    return asset;
}

// The file gets an id of its own, separate from the row's id, so one cannot be derived from the
// other; imageFile is the only link.
BookAsset DriftImageStore::addImageAssetFromFile(const QString& bookId, const QString& sourcePath,
                                                 bool convertTiff, const QString& group, const QString& title)
{
    const QString folder = imagesDir(bookId);
    const QString extension = repofiles::lowerExtension(sourcePath);
    QString name = QStringLiteral("asset__") + newId();
    // Both conditions are needed for a conversion. A TIFF with convertTiff set ends up as
    // "asset__<id>.png" through writeImport; without the flag it is copied as it is and keeps its
    // extension, and convertAssetToPng can still change it later.
    if (convertTiff && repofiles::isTiffExtension(extension)) {
        name += QStringLiteral(".png");
        repofiles::writeImport(sourcePath, safepaths::child(folder, name));
    } else {
        name += repofiles::extensionOrPng(sourcePath);
        repofiles::copyFile(sourcePath, safepaths::child(folder, name));
    }
    BookAsset asset = newAsset(newId(), bookId, QStringLiteral("image"), title, modifiedTime(sourcePath, now()));
    asset.group = group;
    asset.imageFile = name;
    repofiles::discardOnFailure(folder + QLatin1Char('/') + name, [&] {
        write({kAssets, kAssetBooks}, [&](SqliteConnection& c) {
            insertAssetRow(c, asset);
            touchProject(c, bookId);
        });
    });
    return asset;
}

// The bytes are written unchanged under a .png name, so the caller has to pass data that is
// already PNG. With no source file to take a time from, the item is stamped with the current time.
BookAsset DriftImageStore::addImageAssetFromBytes(const QString& bookId, const QByteArray& bytes,
                                                  const QString& group, const QString& title)
{
    const QString name = QStringLiteral("asset__") + newId() + QStringLiteral(".png");
    const QString path = safepaths::child(imagesDir(bookId), name);
    repofiles::writeFile(path, bytes);
    BookAsset asset = newAsset(newId(), bookId, QStringLiteral("image"), title, now());
    asset.group = group;
    asset.imageFile = name;
    repofiles::discardOnFailure(path, [&] {
        write({kAssets, kAssetBooks}, [&](SqliteConnection& c) {
            insertAssetRow(c, asset);
            touchProject(c, bookId);
        });
    });
    return asset;
}

// Replaces the whole row, so fields that are stale in the passed asset overwrite newer stored
// ones. Callers should go on with the returned copy, which carries the new updatedAt.
BookAsset DriftImageStore::updateAsset(const BookAsset& asset)
{
    const BookAsset copy = asset.copyWith({.updatedAt = std::optional<DateTime>(now())});
    write({kAssets, kAssetBooks}, [&](SqliteConnection& c) {
        // A missing row raises an exception instead of being inserted again, so an item deleted in
        // the meantime does not come back. The throw happens before the book is touched.
        if (!records::replace(c, copy))
            throw VanishedRowException(kAssets, copy.id, repositoryTexts().repositoryAssetVanished());
        touchProject(c, copy.projectId);
    });
    return copy;
}

void DriftImageStore::deleteAsset(const BookAsset& asset)
{
    write({kAssets, kAssetTombstones, kAssetBooks}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM book_assets WHERE id = ?"), {asset.id});
        // Recorded in the same write as the deletion, so that neither can be stored without the
        // other.
        recordTombstone(c, kAssets, asset.id, asset.projectId);
        touchProject(c, asset.projectId);
    });
    repofiles::removeStoredFiles(imagesDir(asset.projectId), {asset.imageFile, asset.docFile});
}

// Swaps a TIFF for a PNG with the same base name, "asset__7f.tif" becoming "asset__7f.png".
// Whenever nothing can be converted, because there is no image, another format, an unusable name,
// a missing file or undecodable data, the asset comes back unchanged, so callers can detect a
// conversion by comparing imageFile.
BookAsset DriftImageStore::convertAssetToPng(const BookAsset& asset)
{
    if (!asset.imageFile || !repofiles::isTiffExtension(repofiles::lowerExtension(*asset.imageFile)))
        return asset;
    const QString folder = imagesDir(asset.projectId);
    // The name comes from the row and is checked before it is used for reading and, further down,
    // for removing a file.
    const QString oldPath = safepaths::childOrEmpty(folder, *asset.imageFile);
    if (oldPath.isEmpty()) {
        qWarning("Bild nicht umgewandelt: „%s“ ist kein einfacher Dateiname.", qUtf8Printable(*asset.imageFile));
        return asset;
    }
    if (!QFileInfo(oldPath).isFile())
        return asset;
    const auto png = repofiles::decodeToPng(repofiles::readFile(oldPath));
    if (!png)
        return asset;
    const QString newName = repofiles::withoutExtension(*asset.imageFile) + QStringLiteral(".png");
    const QString newPath = safepaths::child(folder, newName);
    repofiles::writeFile(newPath, *png);
    // The row is written before the TIFF goes: a failed write leaves the
    // item with its old, still existing file.
    const BookAsset changed =
        asset.copyWith({.imageFile = std::optional(newName), .updatedAt = std::optional<DateTime>(now())});
    const bool written = repofiles::discardOnFailure(newPath, [&] {
        return write({kAssets, kAssetBooks}, [&](SqliteConnection& c) {
            // A row that has vanished is reported as false, not thrown, since a conversion has
            // nothing to tell the user about a deleted item.
            if (!records::replace(c, changed))
                return false;
            touchProject(c, asset.projectId);
            return true;
        });
    });
    // This path ends without an exception, so the new PNG is removed explicitly here.
    if (!written) {
        repofiles::removeIfPresent(newPath);
        return asset;
    }
    // Reached only after the row names the PNG, so the TIFF is no longer needed by this item.
    repofiles::removeIfPresent(oldPath);
    return changed;
}

std::optional<QString> DriftImageStore::assetDocumentFile(const BookAsset& asset)
{
    if (!asset.docFile)
        return std::nullopt;
    const QString path = readablePath(imagesDir(asset.projectId), *asset.docFile);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// ---------------------------------------------------------------- slot image versions

AssetImageVersion DriftImageStore::addAssetImageVersion(const QString& bookId, const QString& slot,
                                                        const QByteArray& bytes, const QString& source,
                                                        const ImageVersionOptions& options)
{
    const QString folder = imagesDir(bookId);
    const QString id = newId();
    // The final file name is decided by writeStoredVersion, so the path and the row below must use
    // its result and not build a name of their own.
    const QString fileName = repofiles::writeStoredVersion(folder, slot, id, bytes, options.extension, options.lossy);
    const QString path = folder + QLatin1Char('/') + fileName;
    const DateTime time = now();
    // Filled by position, so the order has to follow the struct's fields; time stands in it twice,
    // for creation and for the last change.
    const AssetImageVersion version{id,     bookId, slot,          fileName, options.prompt, options.style,
                                    source, time,   options.setId, time};
    repofiles::discardOnFailure(path, [&] {
        write({kAssetVersions, kAssetBooks}, [&](SqliteConnection& c) {
            records::insert(c, version);
            touchProject(c, bookId);
        });
    });
    return version;
}

AssetImageVersion DriftImageStore::addAssetImageVersionFromFile(const QString& bookId, const QString& slot,
                                                                const QString& path, const QString& source)
{
    // Only the extension is set; prompt, style, set and the lossy flag keep their defaults. The
    // whole file is read into memory before it is stored.
    ImageVersionOptions options;
    options.extension = repofiles::extensionOrPng(path);
    return addAssetImageVersion(bookId, slot, repofiles::readFile(path), source, options);
}

std::vector<AssetImageVersion> DriftImageStore::loadAssetImageVersions(const QString& bookId,
                                                                       const QString& slot)
{
    return read([&](SqliteConnection& c) {
        return records::select(c, m_db.assetImageVersions(),
                               QStringLiteral("WHERE project_id = ? AND slot = ? ORDER BY created_at DESC, rowid DESC"),
                               {bookId, slot});
    });
}

void DriftImageStore::setAssetImageVersionSet(const QString& versionId, const std::optional<QString>& setId)
{
    AssetImageVersionsCompanion change;
    change.setId = setId;
    change.updatedAt = std::optional<DateTime>(now());
    write({kAssetVersions}, [&](SqliteConnection& c) { records::update(c, change, QStringLiteral("id = ?"), {versionId}); });
}

void DriftImageStore::deleteAssetImageVersion(const QString& bookId, const AssetImageVersion& version)
{
    // Checked before anything is changed, because bookId selects both the tombstone's book and the
    // folder from which the file is removed.
    requireSameBook(version.projectId, bookId);
    write({kAssetVersions, kAssetTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM asset_image_versions WHERE id = ?"), {version.id});
        recordTombstone(c, kAssetVersions, version.id, bookId);
    });
    repofiles::removeStoredFiles(imagesDir(bookId), {version.fileName});
}
