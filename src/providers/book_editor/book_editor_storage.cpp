// How much disk space the book takes, and the stored pictures the user may
// delete to free some: older versions and tray pictures, never what a page,
// a cover or a style reference still shows.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "data/safe_paths.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_session.h"
#include "providers/book_editor/book_tray_controller.h"
#include "providers/book_editor/book_image_rules.h"
#include "utils/timer_source.h"
#include "utils/user_error.h"
#include "utils/worker_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

/// One storage walk and the callers waiting for it.
struct BookTrayController::StorageShare {
    // Unset while the folder is still being measured. Once set, later callers sharing this walk
    // get a finished future at once.
    std::optional<qint64> bytes;
    // One promise per caller that arrived before the result; the list is emptied when the number
    // comes in.
    std::vector<std::shared_ptr<QPromise<qint64>>> waiting;
};

namespace {

/// Extensions (lower case) of the files counted as the book's pictures.
const QStringList kStorageImageExtensions = {QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                             QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp"),
                                             QStringLiteral("tif"), QStringLiteral("tiff")};

// Encodes the name the way Qt's own file functions do; `QFile::decodeName` below is the way back
// for names read from the directory.
std::filesystem::path storageFsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

/// Bytes of the picture files directly in the folder; none when listing failed.
std::optional<qint64> storageTopLevelImageBytes(const QString& folder)
{
    std::error_code error;
    const std::filesystem::path root = storageFsPath(folder);
    // A book without an image folder has no pictures, so this counts as 0 and not as a failed
    // listing.
    if (!std::filesystem::exists(root, error))
        return 0;
    qint64 total = 0;
    std::filesystem::directory_iterator it(root, error);
    if (error)
        return std::nullopt;
    // The `increment` overload with an error code does not throw. On failure it turns the iterator
    // into the end iterator, which leaves the loop at once.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return std::nullopt;
        // Kept apart from the listing error: a file that vanishes between being listed and being
        // measured is left out of the total, while the walk itself goes on.
        std::error_code entryError;
        if (!it->is_regular_file(entryError))
            continue;
        // Lower-cased so that "Page.JPG" matches the "jpg" in the list.
        const QString suffix = QFileInfo(QFile::decodeName(it->path().filename().c_str())).suffix().toLower();
        if (!kStorageImageExtensions.contains(suffix))
            continue;
        const std::uintmax_t size = it->file_size(entryError);
        // On failure `file_size` returns the largest possible value, so adding it unchecked would
        // ruin the total.
        if (!entryError)
            total += static_cast<qint64>(size);
    }
    // Catches a listing that broke off midway. Without this check the partial sum would pass for
    // the full size.
    if (error)
        return std::nullopt;
    return total;
}

/// Bytes of every file under the folder, links neither followed nor counted; 0 on any error.
qint64 storageTreeBytes(const QString& folder)
{
    std::error_code error;
    qint64 total = 0;
    // A folder that does not exist already fails here and gives 0. By default this iterator does
    // not descend into linked directories.
    std::filesystem::recursive_directory_iterator it(storageFsPath(folder), error);
    if (error)
        return 0;
    for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return 0;
        std::error_code entryError;
        // The link test has to come first, because `is_regular_file` follows a link and would
        // report on its target.
        if (it->is_symlink(entryError) || !it->is_regular_file(entryError))
            continue;
        const std::uintmax_t size = it->file_size(entryError);
        if (!entryError)
            total += static_cast<qint64>(size);
    }
    // As in the flat listing, a failed step ends the loop early, so the error is looked at once
    // more before the sum is believed.
    return error ? 0 : total;
}

/// Size of a stored file that is on disk; none otherwise. Worker side.
std::optional<std::pair<QString, qint64>> storedFileOnDisk(const QString& folder, const QString& name)
{
    // An empty path means the stored name gives no usable place inside the folder; the file is
    // then treated like one that is missing.
    const QString path = safepaths::childOrEmpty(folder, name);
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return std::pair<QString, qint64>(path, info.size());
}

// These names form the first half of `CleanupImage::key()`, so they have to stay different from
// one another.
QString cleanupSourceName(BookTrayController::CleanupSource source)
{
    switch (source) {
    case BookTrayController::CleanupSource::sceneVersion:
        return QStringLiteral("sceneVersion");
    case BookTrayController::CleanupSource::coverVersion:
        return QStringLiteral("coverVersion");
    case BookTrayController::CleanupSource::backVersion:
        return QStringLiteral("backVersion");
    case BookTrayController::CleanupSource::bookAsset:
        return QStringLiteral("bookAsset");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that check for it can warn when a source is added without a name.
    return QString();
}

/// Ids of the newest version of each image set (rows with a set id): those
/// are the pages an inactive set shows once it is switched to. `newestFirst`
/// tells how the repository ordered the list.
template <class Version>
QSet<QString> cleanupNewestPerSet(const std::vector<Version>& versions, bool newestFirst)
{
    // Maps a set id to the version id kept for it. With versions a, then b in one set, an
    // oldest-first list ends on b because the later row overwrites; a newest-first list (b, a)
    // keeps b because the first row stays.
    std::map<QString, QString> newest;
    for (const Version& v : versions) {
        // Versions without a set belong to no page that a switch could bring back, so they get no
        // protection here.
        if (!v.setId || v.setId->isEmpty())
            continue;
        if (newestFirst)
            newest.try_emplace(*v.setId, v.id);
        else
            newest.insert_or_assign(*v.setId, v.id);
    }
    QSet<QString> ids;
    for (const auto& entry : newest)
        ids.insert(entry.second);
    return ids;
}

} // namespace

// The source in front keeps entries apart that share an id: a scene version and a tray picture
// with id 7 become "sceneVersion:7" and "bookAsset:7".
QString BookTrayController::CleanupImage::key() const
{
    return cleanupSourceName(source) + QLatin1Char(':') + id;
}

// Totals -------------------------------------------------------------------------------

QFuture<qint64> BookTrayController::totalImageBytes()
{
    // The folder path is copied into the task, so the worker does not need the book while it
    // counts.
    return runWorkerTask([dir = m_book.imagesDir()] {
        const std::optional<qint64> bytes = storageTopLevelImageBytes(dir);
        // An unreadable folder becomes an error with a text for the user; returning 0 would claim
        // that the book has no pictures.
        if (!bytes)
            throw UserError(repositoryTexts().bookStorageFolderUnreadable());
        return *bytes;
    });
}

// Measures the whole image folder, at most once per 30 seconds. The first call starts the walk,
// calls during it wait on the same `StorageShare`, and later calls within the window get the
// stored number. Unlike `totalImageBytes`, it counts files of every type and in subfolders, and
// reports a failure as 0.
QFuture<qint64> BookTrayController::storageBytes()
{
    const QDateTime now = m_timers.now();
    // The window runs from the start of a walk, not from its end. With a walk begun at second 0, a
    // call at second 29 shares it and one at second 30 begins another.
    const bool fresh = m_storageShare && m_storageComputedAt && m_storageComputedAt->msecsTo(now) < 30'000;
    if (!fresh) {
        // Time and share are set before the work begins, so a second call arriving meanwhile joins
        // this walk and starts none of its own.
        m_storageComputedAt = now;
        auto share = std::make_shared<StorageShare>();
        m_storageShare = share;
        // Only the folder lookup goes through the repository executor. The walk itself is launched
        // on the thread pool, so a large folder does not hold up other repository work.
        m_executor.run([&repo = m_repository, bookId = m_project.id] { return repo.imagesDirectory(bookId); })
            .then(QtFuture::Launch::Async, [](const QString& folder) { return storageTreeBytes(folder); })
            .onFailed([] { return qint64(0); })
            // The application, not the book, carries the answer: the book may
            // close while the folder is still being measured, and the waiting
            // callers get their number all the same.
            .then(QCoreApplication::instance(), [share](qint64 bytes) {
                // Stored before the waiting callers are answered, so one that asks again from its
                // continuation finds the number ready. The lambda holds its own share, so a walk
                // replaced by a newer one still answers those who waited for it.
                share->bytes = bytes;
                // The list is taken out of the share before the loop, so a continuation started by
                // `finish()` cannot change the vector being iterated.
                for (const auto& promise : std::exchange(share->waiting, {})) {
                    promise->addResult(bytes);
                    promise->finish();
                }
            });
    }
    // Every caller gets a future of its own: one future takes one continuation.
    if (m_storageShare->bytes)
        return QtFuture::makeReadyFuture(*m_storageShare->bytes);
    auto promise = std::make_shared<QPromise<qint64>>();
    // The promise is marked as running before its future is handed out, so the caller sees pending
    // work. The final continuation above adds the result and finishes it.
    promise->start();
    m_storageShare->waiting.push_back(promise);
    return promise->future();
}

// Listing the candidates ---------------------------------------------------------------------

QSet<QString> BookTrayController::styleReferenceNamesAnywhere() const
{
    // Gathers more than `imagerules::styleReferenceNames` does: the single column, the list column
    // and the lists of all image sets are joined, where that function picks one column. A picture
    // that only an inactive set names as its style is thereby protected too.
    QSet<QString> names;
    if (m_project.styleReferenceFile && !m_project.styleReferenceFile->isEmpty())
        names.insert(*m_project.styleReferenceFile);
    // An empty or unreadable list adds no names, so the columns need no check of their own here.
    for (const QString& name : imagerules::decodeFileList(m_project.styleReferenceFiles.value_or(QString())))
        names.insert(name);
    for (const ImageSet& set : m_imageSets)
        for (const QString& name : imagerules::decodeFileList(set.styleRefFiles))
            names.insert(name);
    return names;
}

// Runs in three steps: load the tray assets, copy what is needed from the in-memory book, then
// compare versions and files on the worker. The result lists scene versions in page order, then
// cover, back cover and tray pictures. Nothing is deleted here; that is left to
// `deleteCleanupImages`.
QFuture<std::vector<BookTrayController::CleanupImage>> BookTrayController::collectCleanupImages()
{
    auto self = m_book.shared_from_this();
    // `m_assets` is read in the continuation, so it has to be loaded first, or the tray pictures
    // would be missing from the list.
    return ensureAssetsLoaded()
        .then(&m_book,
              [self, this] {
                  std::vector<Scene> scenes = m_scenes;
                  // Sorts a copy, because the page numbers below come from the position in this
                  // order: scenes with sort index 5, 0 and 3 become pages 3, 1 and 2.
                  std::stable_sort(scenes.begin(), scenes.end(),
                                   [](const Scene& a, const Scene& b) { return a.sortIndex < b.sortIndex; });
                  std::vector<BookAsset> trayImages;
                  for (const BookAsset& asset : m_assets)
                      if (asset.kind == QLatin1String("image") && asset.imageFile && !asset.imageFile->isEmpty())
                          trayImages.push_back(asset);
                  // A picture that a style reference list names is the book's
                  // style; deleting it would silently lose that.
                  return m_executor.run([&repo = m_repository, project = m_project,
                                               folder = m_book.imagesDir(), scenes, trayImages,
                                               styleNames = styleReferenceNamesAnywhere()] {
                      std::vector<CleanupImage> out;
                      int number = 0;
                      for (const Scene& scene : scenes) {
                          ++number;
                          const std::vector<ImageVersion> versions = repo.loadImageVersions(scene.id);
                          // `false` treats scene versions as listed oldest first, so the last row
                          // of a set is its newest. The flag has to match the order
                          // `loadImageVersions` delivers, or the wrong picture of an inactive set
                          // would be protected.
                          const QSet<QString> setPages = cleanupNewestPerSet(versions, false);
                          for (const ImageVersion& v : versions) {
                              // Left out are the picture the page shows, its original, its content
                              // template, pictures used as style, and the page an inactive set
                              // would bring back. The first is matched by file name, since the
                              // scene stores no id for it; an unset optional matches nothing.
                              if (v.fileName == scene.imageFile || v.id == scene.originalImageVersionId ||
                                  v.id == scene.contentTemplateVersionId || styleNames.contains(v.fileName) ||
                                  setPages.contains(v.id))
                                  continue;
                              const auto onDisk = storedFileOnDisk(folder, v.fileName);
                              // A version whose file is gone frees no space, so it is not offered.
                              if (!onDisk)
                                  continue;
                              CleanupImage item;
                              item.source = CleanupSource::sceneVersion;
                              item.id = v.id;
                              item.fileName = v.fileName;
                              // `file` is the full path for reading the picture, `fileName` the
                              // stored name used for evicting and reporting it.
                              item.file = onDisk->first;
                              item.bytes = onDisk->second;
                              item.sceneId = scene.id;
                              item.sceneTitle = scene.title;
                              item.pageNumber = number;
                              // Scene id and version are both needed later: `deleteCleanupImages`
                              // passes them to `deleteImageVersion` and skips that call if one is
                              // missing.
                              item.version = v;
                              out.push_back(std::move(item));
                          }
                      }
                      // Cover and back cover follow the same rules and differ only in these four
                      // values, so one loop serves both.
                      const struct {
                          QString slot;
                          CleanupSource source;
                          std::optional<QString> current;
                          std::optional<QString> templateId;
                      } slotRows[] = {{QStringLiteral("cover"), CleanupSource::coverVersion, project.coverImageFile,
                                    project.coverTemplateVersionId},
                                   {QStringLiteral("back"), CleanupSource::backVersion, project.backCoverImageFile,
                                    project.backTemplateVersionId}};
                      for (const auto& slot : slotRows) {
                          const std::vector<AssetImageVersion> versions =
                              repo.loadAssetImageVersions(project.id, slot.slot);
                          // Here `true` is passed: asset versions are taken as newest first, the
                          // reverse of the scene versions above, so the first row of each set
                          // counts.
                          const QSet<QString> setCovers = cleanupNewestPerSet(versions, true);
                          for (const AssetImageVersion& v : versions) {
                              if (v.fileName == slot.current || v.id == slot.templateId ||
                                  styleNames.contains(v.fileName) || setCovers.contains(v.id))
                                  continue;
                              const auto onDisk = storedFileOnDisk(folder, v.fileName);
                              if (!onDisk)
                                  continue;
                              CleanupImage item;
                              item.source = slot.source;
                              item.id = v.id;
                              item.fileName = v.fileName;
                              item.file = onDisk->first;
                              item.bytes = onDisk->second;
                              item.assetVersion = v;
                              // The slot name goes along because `deleteSlotVersionForCleanup`
                              // deletes only when both version and kind are present.
                              item.assetKind = slot.slot;
                              out.push_back(std::move(item));
                          }
                      }
                      for (const BookAsset& asset : trayImages) {
                          // Dereferencing `imageFile` needs no check, because the filter above let
                          // through only assets with a non-empty name.
                          if (styleNames.contains(*asset.imageFile))
                              continue;
                          const auto onDisk = storedFileOnDisk(folder, *asset.imageFile);
                          if (!onDisk)
                              continue;
                          CleanupImage item;
                          item.source = CleanupSource::bookAsset;
                          item.id = asset.id;
                          item.fileName = *asset.imageFile;
                          item.file = onDisk->first;
                          item.bytes = onDisk->second;
                          item.asset = asset;
                          out.push_back(std::move(item));
                      }
                      return out;
                  });
              })
        .unwrap();
}

// Deleting -------------------------------------------------------------------------------------

QFuture<void> BookTrayController::deleteSlotVersionForCleanup(const CleanupImage& item)
{
    // Only items built from the cover or back cover slot carry both values; for others nothing is
    // deleted and the future is already finished.
    if (!item.assetVersion || !item.assetKind)
        return QtFuture::makeReadyFuture();
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, version = *item.assetVersion] {
            repo.deleteAssetImageVersion(bookId, version);
        })
        .then(&m_book, [self, this, name = item.fileName] {
            // Evicted once the worker has deleted the version, then announced, so views that
            // redraw on the notice do not find the old picture in the cache.
            self->evict(name);
            m_session.notify(BookChange::Tray | BookChange::Covers | BookChange::Pictures);
        });
}

// Deletes the items in the given order and returns the names of those done. The same list fills
// `deletedSoFar`, if given, which lets a caller read the progress even when the returned future
// fails. In a locked session nothing is deleted and the list is empty.
QFuture<QStringList> BookTrayController::deleteCleanupImages(const std::vector<CleanupImage>& items,
                                                             std::shared_ptr<QStringList> deletedSoFar)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture(QStringList());
    auto self = m_book.shared_from_this();
    // A failing deletion ends the chain; the caller still learns what went before it.
    auto deleted = deletedSoFar ? std::move(deletedSoFar) : std::make_shared<QStringList>();
    // One after the other: each deletion waits for the one before it.
    QFuture<void> chain = QtFuture::makeReadyFuture();
    // The loop only builds the chain and returns without waiting, so each step captures its own
    // copy of the item; the caller's vector may be gone by the time it runs. With three items
    // where the second fails, the list holds the first name, the third deletion does not start,
    // and the failure reaches the returned future.
    for (const CleanupImage& item : items) {
        chain = chain
                    .then(&m_book,
                          [self, this, item] {
                              switch (item.source) {
                              case CleanupSource::sceneVersion:
                                  if (item.sceneId && item.version)
                                      return self->sceneImages().deleteImageVersion(*item.sceneId, *item.version);
                                  return QtFuture::makeReadyFuture();
                              case CleanupSource::coverVersion:
                              case CleanupSource::backVersion:
                                  return deleteSlotVersionForCleanup(item);
                              case CleanupSource::bookAsset:
                                  if (item.asset)
                                      return deleteAsset(*item.asset);
                                  return QtFuture::makeReadyFuture();
                              }
                              return QtFuture::makeReadyFuture();
                          })
                    .unwrap()
                    .then(&m_book, [deleted, name = item.fileName] { *deleted << name; });
    }
    // Reached only when all steps succeeded; a failure skips this continuation and passes through
    // to the caller.
    return chain.then(&m_book, [deleted] { return *deleted; });
}
