#pragma once

#include "data/app_database.h"
#include "data/book_archive.h"
#include "data/project_repository.h"
#include "data/table_watch.h"

#include <QMutex>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The SQLite implementation of ProjectRepository is built in layers: a frame
// with what every family of operations shares, then one class per area that
// adds that area's operations, each on top of the one before. The order of
// the layers is only the order they are built in: an operation that needs
// another area calls it through the repository's own interface, so every
// call still reaches the final override.

/// The frame of the SQLite repository: the program's one database object,
/// the book folders under the images root, ids, the clock and the
/// announcement of committed writes.
///
/// Every statement goes through AppDatabase::run. After each write the
/// changed tables are announced on changeNotifier(), which drives the live
/// queries. Deletions the cloud sync must repeat leave a tombstone; writes to
/// a book's content move the book's change stamp.
class DriftRepositoryBase : public ProjectRepository {
public:
    using UuidGenerator = std::function<QString()>;
    using Clock = std::function<DateTime()>;

    ~DriftRepositoryBase() override;

    TableChangeNotifier& changeNotifier() override { return *m_notifier; }
    void setArchiveLimits(const bookarchive::ArchiveLimits& limits) { m_archiveLimits = limits; }

    // Shared by every family of operations.
    /// The images root in use; not created here.
    QString rootPath() const;
    /// The book folder `<root>/<bookId>`, created with missing parents. Throws
    /// RepositoryException for an id that is not one plain path segment.
    QString imagesDir(const QString& bookId);
    /// Deletes the named files of the book folder; none, missing files, names
    /// that are no bare file name and failed deletions are skipped.
    void deleteFiles(const QString& bookId, const std::vector<std::optional<QString>>& names);
    /// Inserts one tombstone on the open connection, inside the caller's write.
    void recordTombstone(SqliteConnection& c, const QString& table, const QString& rowId,
                         const std::optional<QString>& projectId = std::nullopt);
    /// Sets only the book's `updated_at` to now, inside the caller's write; an
    /// unknown id changes nothing.
    void touchProject(SqliteConnection& c, const QString& bookId);
    DateTime now() const;
    QString newId() const;

    /// Folder of the app-wide author photos, below the images root.
    static constexpr const char* authorsFolderName = "__authors";

protected:
    /// `imagesRootOverride` none (or blank) uses `<documents>/Nuvik/images`.
    /// Without a generator, ids are random UUIDs version 4; without a clock,
    /// the local time. Times are kept in whole seconds, as the database stores them.
    DriftRepositoryBase(AppDatabase& db, std::optional<QString> imagesRootOverride, UuidGenerator newUuid,
                        Clock clock);

    /// Runs `body(connection)` as one transaction and, once it is committed,
    /// announces `tables`; on a rollback nothing is announced. A write inside
    /// another write joins it and is announced with it. Database failures
    /// arrive as RepositoryException (German message, SQLite text as detail).
    template <class F>
    auto write(const QSet<QString>& tables, F&& body)
    {
        using R = std::invoke_result_t<F&, SqliteConnection&>;
        if constexpr (std::is_void_v<R>) {
            writeTransaction(tables, [&](SqliteConnection& c) { body(c); });
        } else {
            std::optional<R> result;
            writeTransaction(tables, [&](SqliteConnection& c) { result.emplace(body(c)); });
            return std::move(*result);
        }
    }
    /// Runs reading statements; failures arrive as for write().
    template <class F>
    decltype(auto) read(F&& work)
    {
        try {
            return m_db.run(std::forward<F>(work));
        } catch (...) {
            rethrowForUser(false);
        }
    }
    /// Rethrows the current exception; database and record failures become a
    /// RepositoryException with a German message and the technical text as detail.
    [[noreturn]] static void rethrowForUser(bool writing);

    /// The one rule for a new character's protagonist flag, for a single insert
    /// and a whole new book alike: the draft's flag counts only for the book's
    /// first character, so a book never gains a second protagonist this way.
    static bool protagonistOnInsert(bool draftFlag, qint64 charactersBefore)
    {
        return draftFlag && charactersBefore == 0;
    }

    /// A new character row from a draft: fresh id, the given book and time;
    /// sort index and protagonist flag are the caller's.
    Character characterFromDraft(const CharacterDraft& draft, const QString& bookId, const DateTime& time) const;

    /// Path for reading a stored name: a plain name inside `folder`, another
    /// name only when it lies inside the images root; empty otherwise.
    QString readablePath(const QString& folder, const QString& name) const;
    /// Throws RepositoryException when the scene exists and belongs to another
    /// book than `bookId`, so no file or row lands in the wrong book.
    void requireSceneOfBook(const QString& sceneId, const QString& bookId);
    /// Throws RepositoryException when a row's own book differs from `bookId`.
    static void requireSameBook(const QString& rowBookId, const QString& bookId);

    AppDatabase& m_db;
    mutable QMutex m_rootMutex;
    std::optional<QString> m_rootOverride;
    UuidGenerator m_newUuid;
    Clock m_clock;
    bookarchive::ArchiveLimits m_archiveLimits;
    std::unique_ptr<TableChangeNotifier> m_notifier;

private:
    void writeTransaction(const QSet<QString>& tables, const std::function<void(SqliteConnection&)>& body);

    // Guarded by the database lock: only the thread inside m_db.run touches them.
    int m_writeDepth = 0;
    QSet<QString> m_pendingTables;
};

/// The images root's place, the tombstones and sync states, and the rows of a sync run.
class DriftSyncStore : public DriftRepositoryBase {
public:
    QString currentImagesRootPath() const override;
    QString imagesDirectory(const QString& bookId) override;
    std::vector<SyncTombstone> loadTombstones() override;
    void clearTombstones(const std::vector<QString>& ids) override;
    void readSyncRows(const std::function<void(SyncRowAccess&)>& body) override;
    void writeSyncRows(const QSet<QString>& tables, const std::function<void(SyncRowAccess&)>& body) override;
    int applySyncDeletes(const std::vector<SyncDelete>& deletes) override;
    SyncTableStats syncTableStats(const QString& table) override;
    QStringList syncBookIds() override;
    void wipeSyncedData(const QStringList& stateKeys, const QString& stateKeyPrefix) override;
    std::optional<QString> getSyncState(const QString& key) override;
    void setSyncState(const QString& key, const QString& value) override;

protected:
    using DriftRepositoryBase::DriftRepositoryBase;
};

/// The book rows and the imprint rows.
class DriftBookStore : public DriftSyncStore {
public:
    std::optional<Imprint> loadImprint(const QString& id) override;
    void saveImprint(const Imprint& row) override;

    std::vector<ProjectSummary> loadProjectSummaries() override;
    std::unique_ptr<ProjectSummariesQuery> watchProjectSummaries() override;
    Project createProject(const NewProject& args) override;
    std::optional<Project> loadProject(const QString& id) override;
    Project updateProject(const Project& project) override;
    void deleteProject(const QString& id) override;

protected:
    using DriftSyncStore::DriftSyncStore;
};

/// The scenes, the story versions and the scene text versions.
class DriftSceneStore : public DriftBookStore {
public:
    std::vector<Scene> loadScenes(const QString& bookId) override;
    Scene insertSceneAt(const QString& bookId, qint64 index, const QString& illustrationIdea,
                        const QString& sceneText, const SceneInsertOptions& options = {}) override;
    Scene insertScene(const QString& bookId, qint64 index, const SceneDraft& draft) override;
    Scene updateScene(const Scene& scene) override;
    void deleteScene(const Scene& scene) override;
    void reorderScenes(const QString& bookId, const std::vector<QString>& ids) override;

    StoryVersion addStoryVersion(const QString& bookId, const QString& text) override;
    std::vector<StoryVersion> loadStoryVersions(const QString& bookId) override;
    void deleteStoryVersion(const QString& bookId, const QString& versionId) override;
    SceneTextVersion addSceneTextVersion(const QString& sceneId, const QString& bookId, const QString& field,
                                         const QString& content, const QString& note) override;
    std::vector<SceneTextVersion> loadSceneTextVersions(const QString& sceneId, const QString& field) override;
    void deleteSceneTextVersion(const QString& bookId, const QString& versionId) override;

    /// Most text versions kept per scene and field.
    static constexpr int sceneTextVersionCap = 30;

protected:
    using DriftBookStore::DriftBookStore;

private:
    Scene insertNewScene(const Scene& scene);
};

/// The saved book versions, the import of book archives and the images root's storage.
class DriftArchiveStore : public DriftSceneStore {
public:
    std::vector<BookVersion> loadBookVersions(const QString& bookId) override;
    BookVersion saveBookVersion(const QString& bookId, const ArchiveFileWriter& writeArchive, const QString& label,
                                qint64 sceneCount) override;
    QString bookVersionFile(const QString& bookId, const QString& versionId) override;
    void deleteBookVersion(const QString& bookId, const QString& versionId) override;

    Project importProjectArchive(const QByteArray& archive) override;
    Project importProjectArchiveFile(const QString& path, ArchiveProgress* progress = nullptr) override;

    ImageStorageUsage imageStorageUsage() override;
    void setImagesRoot(const QString& newPath, bool moveExisting) override;

protected:
    using DriftSceneStore::DriftSceneStore;

private:
    /// The import behind both archive entry points.
    Project importFromArchive(bookarchive::ArchiveReader& reader, ArchiveProgress* progress);
    QString versionsDir(const QString& bookId);
    /// The raw entries of the book's version index (empty when there is none). An
    /// unparsable index is renamed to "index.json.broken-<ms>"; with
    /// `reportBroken` that then throws a RepositoryException saying so.
    Json readVersionIndex(const QString& bookId, bool reportBroken);
    void writeVersionIndex(const QString& bookId, const Json& list);
};

/// The scene image versions, the book's image files, the image sets and the tray.
class DriftImageStore : public DriftArchiveStore {
public:
    ImageVersion addImageVersion(const QString& bookId, const QString& sceneId, const QByteArray& bytes,
                                 const QString& source, const ImageVersionOptions& options = {}) override;
    ImageVersion addImageVersionFromFile(const QString& bookId, const QString& sceneId, const QString& path,
                                         const QString& source) override;
    std::vector<ImageVersion> loadImageVersions(const QString& sceneId) override;
    std::optional<ImageVersion> convertImageVersionToJpg(const QString& bookId, const ImageVersion& version,
                                                         bool printQuality) override;
    void deleteImageVersion(const QString& bookId, const ImageVersion& version) override;
    QString saveImageBytes(const QString& bookId, const QString& baseName, const QByteArray& bytes,
                           bool lossy = false) override;
    QString importImageFile(const QString& bookId, const QString& baseName, const QString& sourcePath) override;
    std::optional<QString> resolveImage(const QString& bookId, const std::optional<QString>& fileName) override;

    std::vector<ImageSet> loadImageSets(const QString& bookId) override;
    ImageSet upsertImageSet(const ImageSet& set) override;
    void deleteImageSet(const QString& bookId, const QString& setId) override;
    void setImageVersionSet(const QString& versionId, const std::optional<QString>& setId) override;
    std::vector<SceneSetMembership> loadSceneSetMembership(const QString& bookId) override;

    std::vector<BookAsset> loadAssets(const QString& bookId) override;
    BookAsset addNoteAsset(const QString& bookId, const QString& note, const QString& title) override;
    BookAsset addDocumentAsset(const QString& bookId, const QString& sourcePath, const QString& title) override;
    BookAsset addImageAssetFromFile(const QString& bookId, const QString& sourcePath, bool convertTiff,
                                    const QString& group, const QString& title) override;
    BookAsset addImageAssetFromBytes(const QString& bookId, const QByteArray& bytes, const QString& group,
                                     const QString& title) override;
    BookAsset updateAsset(const BookAsset& asset) override;
    void deleteAsset(const BookAsset& asset) override;
    BookAsset convertAssetToPng(const BookAsset& asset) override;
    std::optional<QString> assetDocumentFile(const BookAsset& asset) override;
    AssetImageVersion addAssetImageVersion(const QString& bookId, const QString& slot, const QByteArray& bytes,
                                           const QString& source, const ImageVersionOptions& options = {}) override;
    AssetImageVersion addAssetImageVersionFromFile(const QString& bookId, const QString& slot, const QString& path,
                                                   const QString& source) override;
    std::vector<AssetImageVersion> loadAssetImageVersions(const QString& bookId, const QString& slot) override;
    void setAssetImageVersionSet(const QString& versionId, const std::optional<QString>& setId) override;
    void deleteAssetImageVersion(const QString& bookId, const AssetImageVersion& version) override;

protected:
    using DriftArchiveStore::DriftArchiveStore;
};

/// The characters, places and elements with their reference pictures and
/// scene links, their recovery, and copying them between books.
class DriftSubjectStore : public DriftImageStore {
public:
    std::vector<Character> loadCharacters(const QString& bookId) override;
    Character insertCharacter(const QString& bookId, const CharacterDraft& draft) override;
    Character updateCharacter(const Character& character) override;
    void setProtagonist(const QString& bookId, const QString& characterId) override;
    void deleteCharacter(const Character& character) override;
    std::vector<StoryEntity> loadEntities(const QString& bookId, EntityKind kind) override;
    StoryEntity insertEntity(const QString& bookId, EntityKind kind, const QString& description, const QString& name,
                             const EntityOptions& options = {}) override;
    StoryEntity updateEntity(const StoryEntity& entity) override;
    void deleteEntity(const StoryEntity& entity) override;

    ReferenceImage addReferenceImageFromFile(const QString& bookId, const QString& ownerKind, const QString& ownerId,
                                             const QString& sourcePath) override;
    ReferenceImage addReferenceImageFromBytes(const QString& bookId, const QString& ownerKind, const QString& ownerId,
                                              const QByteArray& bytes, const std::optional<QString>& setId,
                                              const ReferenceImageOptions& options = {}) override;
    std::vector<ReferenceImage> loadReferenceImages(const QString& ownerId) override;
    std::vector<ReferenceImage> loadAllReferenceImages(const QString& bookId) override;
    void setPrimaryReferenceImage(const QString& ownerId, const QString& referenceId) override;
    void reorderReferenceImages(const std::vector<QString>& ids) override;
    void setReferenceImageSet(const QString& referenceId, const std::optional<QString>& setId) override;
    void deleteReferenceImage(const ReferenceImage& reference) override;

    std::vector<SceneRef> loadSceneRefs(const QString& bookId) override;
    void addSceneRef(const QString& bookId, const QString& sceneId, const QString& refKind,
                     const QString& refId) override;
    void removeSceneRef(const QString& sceneId, const QString& refKind, const QString& refId) override;

    SubjectRecoveryResult recoverSubjectsFromBackup(const QString& bookId) override;

    std::vector<CopyableSubject> loadCopyableSubjects(const QString& sourceBookId) override;
    int copySubjectsIntoProject(const std::vector<QString>& characterIds, const std::vector<QString>& elementIds,
                                const std::vector<QString>& placeIds, const QString& sourceBookId,
                                const QString& targetBookId) override;

protected:
    using DriftImageStore::DriftImageStore;

private:
    /// Inserts a reference picture row for an already written file.
    ReferenceImage insertReferenceRow(const QString& bookId, const QString& ownerKind, const QString& ownerId,
                                      const QString& fileName, std::optional<bool> isPrimary,
                                      const QString& prompt, const QString& style, const QString& viewKind,
                                      const std::optional<QString>& setId);
    /// Deletes a subject's row, pictures and scene links with their tombstones
    /// and moves the book's stamp, in one write; the files go after the commit.
    void deleteSubject(const QString& table, const QString& bookId, const QString& subjectId,
                       const std::optional<QString>& mainPicture);
    /// Copies one subject's pictures to a new owner; returns the new main picture name.
    std::optional<QString> copySubjectPictures(const QString& sourceFolder, const QString& targetBookId,
                                               const QString& sourceOwnerId, const QString& newOwnerId,
                                               const QString& ownerKind, const std::optional<QString>& mainPicture);
};

/// The app-wide authors with their photos, and the ISBN pool.
class DriftAppWideStore : public DriftSubjectStore {
public:
    std::vector<Author> loadAuthors() override;
    std::unique_ptr<AuthorsQuery> watchAuthors() override;
    Author createAuthor(const AuthorFields& fields) override;
    Author updateAuthor(const Author& author) override;
    void deleteAuthor(const QString& authorId) override;
    QString importAuthorPhoto(const QString& sourcePath) override;
    QString saveAuthorPhotoBytes(const QByteArray& bytes) override;
    std::optional<QString> resolveAuthorPhoto(const std::optional<QString>& fileName) override;

    std::unique_ptr<IsbnPoolQuery> watchIsbnPool() override;
    IsbnPoolData createIsbn(const QString& isbn, const QString& note) override;
    int addIsbns(const std::vector<QString>& isbns, const QString& note) override;
    IsbnPoolData updateIsbn(const IsbnPoolData& entry) override;
    void deleteIsbn(const QString& id) override;

protected:
    using DriftSubjectStore::DriftSubjectStore;
};

/// The SQLite implementation of ProjectRepository over the program's one
/// database object, with the book folders under the images root: the frame
/// and every area's layer in one.
class DriftProjectRepository : public DriftAppWideStore {
public:
    /// `imagesRootOverride` none (or blank) uses `<documents>/Nuvik/images`.
    /// Without a generator, ids are random UUIDs version 4; without a clock,
    /// the local time. Times are kept in whole seconds, as the database stores them.
    DriftProjectRepository(AppDatabase& db, std::optional<QString> imagesRootOverride,
                           UuidGenerator newUuid = {}, Clock clock = {});
    ~DriftProjectRepository() override;
};
