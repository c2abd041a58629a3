#pragma once

#include "data/schema/tables.h"
#include "data/subject_recovery.h"
#include "data/sync_row_access.h"
#include "data/table_watch.h"
#include "models/book_setup.h"
#include "models/drafts.h"
#include "models/prompt_choices.h"
#include "utils/date_time.h"
#include "utils/json.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct ArchiveProgress;

/// One entry of the book list: the book row and its scene counts.
struct ProjectSummary {
    Project project;
    qint64 sceneCount = 0;
    /// Scenes whose image file is set.
    qint64 illustratedSceneCount = 0;

    bool operator==(const ProjectSummary&) const = default;
};

/// The arguments of a new book; every other column takes the new-book defaults.
struct NewProject {
    QString title;
    QString author;
    QString stylePrompt;
    QString summary;
    QString setting;
    QString sourceStory;
    std::vector<SceneDraft> drafts;
    std::vector<CharacterDraft> characters;
    /// None stores `frei`.
    std::optional<BookFormat> bookFormat;
    ColorMode colorMode = ColorMode::color;
    BookFont font = BookFont::nunito;
    /// None stores "landscape".
    std::optional<ImageAspect> imageAspect;
    BookLanguage language = BookLanguage::de;
    std::optional<qint64> maxPages;
    std::optional<qint64> minWords;
    std::optional<qint64> maxWords;
};

/// The optional values of insertSceneAt.
struct SceneInsertOptions {
    QString title;
    QString layout = QStringLiteral("imageTopTextBottom");
    QString pageMode = QStringLiteral("combined");
    QString textAlign = QStringLiteral("left");
    bool containsText = false;
    QString textContent;
    std::optional<QString> imageFile;
    std::optional<QString> lastImagePrompt;
};

/// A saved state of a book: an archive file in the book's `versions` folder,
/// listed in `versions/index.json`.
struct BookVersion {
    QString id;
    QString label;
    DateTime createdAt;
    qint64 sceneCount = 0;

    /// "version__<id>.zip".
    QString fileName() const { return fileNameFor(id); }
    static QString fileNameFor(const QString& id) { return QStringLiteral("version__") + id + QStringLiteral(".zip"); }
    Json toJson() const;
    /// Reads one index entry; nullopt when "id" is no string or another value
    /// has the wrong type. A missing label is empty, a missing or unreadable
    /// time is the zero instant, a fractional scene count is truncated.
    static std::optional<BookVersion> fromJson(const Json& value);

    bool operator==(const BookVersion&) const = default;
};

/// Disk use of one sub-folder of the images root.
struct ProjectStorageEntry {
    QString folderName;
    /// The book's title, "Autorenfotos" for the author photo folder, or
    /// "(verwaister Ordner)" when no book has that id.
    QString title;
    qint64 bytes = 0;

    bool operator==(const ProjectStorageEntry&) const = default;
};

/// Disk use of the images root: one entry per non-empty folder, largest first.
struct ImageStorageUsage {
    qint64 totalBytes = 0;
    std::vector<ProjectStorageEntry> projects;

    bool operator==(const ImageStorageUsage&) const = default;
};

using ProjectSummariesQuery = LiveQuery<std::vector<ProjectSummary>>;

/// The optional values of a new scene or slot image version.
struct ImageVersionOptions {
    /// With its dot; JPEG bytes always get ".jpg".
    QString extension = QStringLiteral(".png");
    /// Re-encode non-JPEG bytes as JPEG (quality 90, transparency onto white).
    bool lossy = false;
    QString prompt;
    std::optional<QString> setId;
    QString style;
};

/// The optional values of a reference picture stored from bytes.
struct ReferenceImageOptions {
    /// Without its dot.
    QString extension = QStringLiteral("png");
    /// None: primary exactly when the owner has no picture yet.
    std::optional<bool> isPrimary;
    QString prompt;
    QString style;
    QString viewKind;
};

/// The optional values of a new place or element.
struct EntityOptions {
    QString aliases;
    QString category;
    QString note;
    QString textContent;
    bool containsText = false;

    /// The optional values an existing place or element carries, for a copy of it.
    static EntityOptions of(const StoryEntity& entity)
    {
        return {entity.aliases, entity.category, entity.note, entity.textContent, entity.containsText};
    }
};

/// The fields of a new author.
struct AuthorFields {
    QString name;
    QString firstName;
    QString pseudonym;
    QString gender;
    std::optional<qint64> birthYear;
    QString birthPlace;
    QString residence;
    QString bio;
    std::optional<QString> photoFile;
};

/// One (scene, image set) combination that a book's image versions use.
struct SceneSetMembership {
    QString sceneId;
    std::optional<QString> setId;

    bool operator==(const SceneSetMembership&) const = default;
};

/// A subject of another book offered for copying.
struct CopyableSubject {
    /// The subject's id in the source book.
    QString id;
    /// "character", "place" or "element".
    QString kind;
    QString name;
    QString description;
    /// Path of a picture of the subject in the source book folder, when one exists.
    std::optional<QString> thumb;

    bool operator==(const CopyableSubject&) const = default;
};

using AuthorsQuery = LiveQuery<std::vector<Author>>;
using IsbnPoolQuery = LiveQuery<std::vector<IsbnPoolData>>;

/// The text an ISBN is compared by: without white space and hyphens, upper case.
QString isbnComparisonKey(const QString& isbn);

/// The single gateway to the local book data: every row of the book tables
/// and every file under the images root is read and written through it.
///
/// Calls are synchronous and may be run off the UI thread by the caller (the
/// archive import, moving the root and the storage listing take a while).
/// Failures arrive as RepositoryException (a UserError): a German message for
/// the user and, for database failures, the SQLite text as detail. Every
/// write of one operation is one transaction: it happens whole or not at all.
class ProjectRepository {
public:
    virtual ~ProjectRepository() = default;

    // Images root and cloud-sync bookkeeping.
    virtual QString currentImagesRootPath() const = 0;
    /// The book's folder under the images root, created when missing.
    virtual QString imagesDirectory(const QString& bookId) = 0;
    /// All tombstones, oldest first.
    virtual std::vector<SyncTombstone> loadTombstones() = 0;
    virtual void clearTombstones(const std::vector<QString>& ids) = 0;
    virtual std::optional<QString> getSyncState(const QString& key) = 0;
    virtual void setSyncState(const QString& key, const QString& value) = 0;

    // A sync run's local side: the only way the sync engine reaches the database.
    /// Reads rows of the synchronised tables.
    virtual void readSyncRows(const std::function<void(SyncRowAccess&)>& body) = 0;
    /// Writes one batch of pulled rows as one transaction; `tables` are
    /// announced once it is committed (nothing on a rollback).
    virtual void writeSyncRows(const QSet<QString>& tables, const std::function<void(SyncRowAccess&)>& body) = 0;
    /// Deletes the rows remote tombstones name, as one transaction announced
    /// after commit. A table outside the synchronised ones is skipped: a name
    /// from the backend never reaches SQL unchecked. Answers the rows deleted.
    virtual int applySyncDeletes(const std::vector<SyncDelete>& deletes) = 0;
    /// Rows, newest and summed `updated_at` of a synchronised table (zeros for any other name).
    virtual SyncTableStats syncTableStats(const QString& table) = 0;
    /// The ids of every local book.
    virtual QStringList syncBookIds() = 0;
    /// Drops every book with its rows, every tombstone and the named sync
    /// states (and those starting with `stateKeyPrefix`): an account change.
    virtual void wipeSyncedData(const QStringList& stateKeys, const QString& stateKeyPrefix) = 0;
    /// Where committed writes and pulled sync batches are announced.
    virtual TableChangeNotifier& changeNotifier() = 0;

    // The imprint rows (the settings keep row "default").
    virtual std::optional<Imprint> loadImprint(const QString& id) = 0;
    /// Insert or update by id, as one write announced after commit.
    virtual void saveImprint(const Imprint& row) = 0;

    // Books.
    /// Every book with its scene counts, most recently changed first.
    virtual std::vector<ProjectSummary> loadProjectSummaries() = 0;
    /// The summaries as a live query: a new list after every change of the
    /// books or scenes.
    virtual std::unique_ptr<ProjectSummariesQuery> watchProjectSummaries() = 0;
    virtual Project createProject(const NewProject& args) = 0;
    virtual std::optional<Project> loadProject(const QString& id) = 0;
    /// Writes every column with a new change stamp. Every update* operation
    /// throws VanishedRowException when its row no longer exists.
    virtual Project updateProject(const Project& project) = 0;
    /// Deletes the book, its rows (by cascade) and its folder.
    virtual void deleteProject(const QString& id) = 0;

    // Scenes.
    virtual std::vector<Scene> loadScenes(const QString& bookId) = 0;
    virtual Scene insertSceneAt(const QString& bookId, qint64 index, const QString& illustrationIdea,
                                const QString& sceneText, const SceneInsertOptions& options = {}) = 0;
    virtual Scene insertScene(const QString& bookId, qint64 index, const SceneDraft& draft) = 0;
    /// Writes every column with a new change stamp (VanishedRowException when gone).
    virtual Scene updateScene(const Scene& scene) = 0;
    virtual void deleteScene(const Scene& scene) = 0;
    virtual void reorderScenes(const QString& bookId, const std::vector<QString>& ids) = 0;

    // Story versions and scene text versions.
    virtual StoryVersion addStoryVersion(const QString& bookId, const QString& text) = 0;
    virtual std::vector<StoryVersion> loadStoryVersions(const QString& bookId) = 0;
    virtual void deleteStoryVersion(const QString& bookId, const QString& versionId) = 0;
    /// Keeps the newest 30 versions of the scene and field.
    virtual SceneTextVersion addSceneTextVersion(const QString& sceneId, const QString& bookId,
                                                 const QString& field, const QString& content,
                                                 const QString& note) = 0;
    virtual std::vector<SceneTextVersion> loadSceneTextVersions(const QString& sceneId, const QString& field) = 0;
    virtual void deleteSceneTextVersion(const QString& bookId, const QString& versionId) = 0;

    // Saved book versions.
    virtual std::vector<BookVersion> loadBookVersions(const QString& bookId) = 0;
    /// Writes a book archive into the file at the path it is given: complete
    /// or not at all, and throwing on failure or cancel.
    using ArchiveFileWriter = std::function<void(const QString& path)>;
    /// Stores a new version: `writeArchive` writes its archive straight into
    /// the version's file, and only a complete file enters the list.
    virtual BookVersion saveBookVersion(const QString& bookId, const ArchiveFileWriter& writeArchive,
                                        const QString& label, qint64 sceneCount) = 0;
    /// The archive file of a saved version; throws RepositoryException when it is gone.
    virtual QString bookVersionFile(const QString& bookId, const QString& versionId) = 0;
    virtual void deleteBookVersion(const QString& bookId, const QString& versionId) = 0;

    // Book archive.
    /// Creates a new book from the bytes of a book archive and returns its row.
    virtual Project importProjectArchive(const QByteArray& archive) = 0;
    /// The same from the archive file at `path`, read entry by entry, so a
    /// book of any size imports within a small, fixed amount of memory.
    /// `progress` (may be null) counts the unpacked bytes; a cancel raised
    /// there stops the import with Cancelled and leaves nothing behind.
    virtual Project importProjectArchiveFile(const QString& path, ArchiveProgress* progress = nullptr) = 0;

    // Storage.
    virtual ImageStorageUsage imageStorageUsage() = 0;
    /// Switches to a new images root, optionally moving the book folders there.
    virtual void setImagesRoot(const QString& newPath, bool moveExisting) = 0;

    // Scene image versions and book image files. Files are written before
    // their rows and deleted after them.
    virtual ImageVersion addImageVersion(const QString& bookId, const QString& sceneId, const QByteArray& bytes,
                                         const QString& source, const ImageVersionOptions& options = {}) = 0;
    virtual ImageVersion addImageVersionFromFile(const QString& bookId, const QString& sceneId,
                                                 const QString& path, const QString& source) = 0;
    /// Oldest first.
    virtual std::vector<ImageVersion> loadImageVersions(const QString& sceneId) = 0;
    /// Recompresses the version's file as JPEG; none when nothing changed.
    /// The style reference lists of the book and its image sets follow the
    /// new file name in the same transaction.
    virtual std::optional<ImageVersion> convertImageVersionToJpg(const QString& bookId, const ImageVersion& version,
                                                                 bool printQuality) = 0;
    virtual void deleteImageVersion(const QString& bookId, const ImageVersion& version) = 0;
    /// Stores `<baseName><ext>`, keeping the replaced file as `<baseName>_prev<ext>`; returns the name.
    virtual QString saveImageBytes(const QString& bookId, const QString& baseName, const QByteArray& bytes,
                                   bool lossy = false) = 0;
    virtual QString importImageFile(const QString& bookId, const QString& baseName, const QString& sourcePath) = 0;
    /// The path of an existing stored file, none otherwise.
    virtual std::optional<QString> resolveImage(const QString& bookId, const std::optional<QString>& fileName) = 0;

    // Characters and story entities.
    virtual std::vector<Character> loadCharacters(const QString& bookId) = 0;
    virtual Character insertCharacter(const QString& bookId, const CharacterDraft& draft) = 0;
    virtual Character updateCharacter(const Character& character) = 0;
    virtual void setProtagonist(const QString& bookId, const QString& characterId) = 0;
    /// Deletes the character with its reference pictures, scene links and files.
    virtual void deleteCharacter(const Character& character) = 0;
    virtual std::vector<StoryEntity> loadEntities(const QString& bookId, EntityKind kind) = 0;
    virtual StoryEntity insertEntity(const QString& bookId, EntityKind kind, const QString& description,
                                     const QString& name, const EntityOptions& options = {}) = 0;
    virtual StoryEntity updateEntity(const StoryEntity& entity) = 0;
    virtual void deleteEntity(const StoryEntity& entity) = 0;

    // Reference pictures.
    virtual ReferenceImage addReferenceImageFromFile(const QString& bookId, const QString& ownerKind,
                                                     const QString& ownerId, const QString& sourcePath) = 0;
    virtual ReferenceImage addReferenceImageFromBytes(const QString& bookId, const QString& ownerKind,
                                                      const QString& ownerId, const QByteArray& bytes,
                                                      const std::optional<QString>& setId,
                                                      const ReferenceImageOptions& options = {}) = 0;
    virtual std::vector<ReferenceImage> loadReferenceImages(const QString& ownerId) = 0;
    virtual std::vector<ReferenceImage> loadAllReferenceImages(const QString& bookId) = 0;
    virtual void setPrimaryReferenceImage(const QString& ownerId, const QString& referenceId) = 0;
    virtual void reorderReferenceImages(const std::vector<QString>& ids) = 0;
    virtual void setReferenceImageSet(const QString& referenceId, const std::optional<QString>& setId) = 0;
    virtual void deleteReferenceImage(const ReferenceImage& reference) = 0;

    // Image sets.
    virtual std::vector<ImageSet> loadImageSets(const QString& bookId) = 0;
    virtual ImageSet upsertImageSet(const ImageSet& set) = 0;
    virtual void deleteImageSet(const QString& bookId, const QString& setId) = 0;
    virtual void setImageVersionSet(const QString& versionId, const std::optional<QString>& setId) = 0;
    virtual std::vector<SceneSetMembership> loadSceneSetMembership(const QString& bookId) = 0;

    // Scene references.
    virtual std::vector<SceneRef> loadSceneRefs(const QString& bookId) = 0;
    virtual void addSceneRef(const QString& bookId, const QString& sceneId, const QString& refKind,
                             const QString& refId) = 0;
    virtual void removeSceneRef(const QString& sceneId, const QString& refKind, const QString& refId) = 0;

    // Tray items and the image versions of book-level slots.
    /// Newest first.
    virtual std::vector<BookAsset> loadAssets(const QString& bookId) = 0;
    virtual BookAsset addNoteAsset(const QString& bookId, const QString& note, const QString& title) = 0;
    virtual BookAsset addDocumentAsset(const QString& bookId, const QString& sourcePath, const QString& title) = 0;
    virtual BookAsset addImageAssetFromFile(const QString& bookId, const QString& sourcePath, bool convertTiff,
                                            const QString& group, const QString& title) = 0;
    virtual BookAsset addImageAssetFromBytes(const QString& bookId, const QByteArray& bytes, const QString& group,
                                             const QString& title) = 0;
    virtual BookAsset updateAsset(const BookAsset& asset) = 0;
    virtual void deleteAsset(const BookAsset& asset) = 0;
    /// Rewrites a TIFF picture as PNG; the given item when nothing was done.
    virtual BookAsset convertAssetToPng(const BookAsset& asset) = 0;
    /// The document's path (not checked for existence); none without a document.
    virtual std::optional<QString> assetDocumentFile(const BookAsset& asset) = 0;
    virtual AssetImageVersion addAssetImageVersion(const QString& bookId, const QString& slot,
                                                   const QByteArray& bytes, const QString& source,
                                                   const ImageVersionOptions& options = {}) = 0;
    virtual AssetImageVersion addAssetImageVersionFromFile(const QString& bookId, const QString& slot,
                                                           const QString& path, const QString& source) = 0;
    /// Newest first.
    virtual std::vector<AssetImageVersion> loadAssetImageVersions(const QString& bookId, const QString& slot) = 0;
    virtual void setAssetImageVersionSet(const QString& versionId, const std::optional<QString>& setId) = 0;
    virtual void deleteAssetImageVersion(const QString& bookId, const AssetImageVersion& version) = 0;

    // Authors (app-wide) and their photos in `<images root>/__authors`.
    /// By name.
    virtual std::vector<Author> loadAuthors() = 0;
    virtual std::unique_ptr<AuthorsQuery> watchAuthors() = 0;
    virtual Author createAuthor(const AuthorFields& fields) = 0;
    /// Writes every column (inserting a new id) with a new `updatedAt`.
    virtual Author updateAuthor(const Author& author) = 0;
    /// Deletes the author and its photo and detaches the books that named it.
    virtual void deleteAuthor(const QString& authorId) = 0;
    virtual QString importAuthorPhoto(const QString& sourcePath) = 0;
    virtual QString saveAuthorPhotoBytes(const QByteArray& bytes) = 0;
    virtual std::optional<QString> resolveAuthorPhoto(const std::optional<QString>& fileName) = 0;

    // ISBN pool (app-wide).
    /// All entries by ISBN text.
    virtual std::unique_ptr<IsbnPoolQuery> watchIsbnPool() = 0;
    virtual IsbnPoolData createIsbn(const QString& isbn, const QString& note) = 0;
    /// Adds the numbers the pool (and the list before them) does not hold yet; returns how many.
    virtual int addIsbns(const std::vector<QString>& isbns, const QString& note) = 0;
    virtual IsbnPoolData updateIsbn(const IsbnPoolData& entry) = 0;
    virtual void deleteIsbn(const QString& id) = 0;

    // Subject recovery.
    /// Brings back the book's characters, places, elements, reference pictures
    /// and scene links that the newest set-aside copy of the database holds
    /// and the live one lacks; existing rows stay as they are. Announces the
    /// changed tables and moves the book's change stamp when anything came
    /// back. Throws NoBackupFoundException when there is no set-aside copy.
    virtual SubjectRecoveryResult recoverSubjectsFromBackup(const QString& bookId) = 0;

    // Copying subjects between books.
    virtual std::vector<CopyableSubject> loadCopyableSubjects(const QString& sourceBookId) = 0;
    /// Copies the chosen subjects with their pictures as new subjects; returns how many.
    virtual int copySubjectsIntoProject(const std::vector<QString>& characterIds,
                                        const std::vector<QString>& elementIds,
                                        const std::vector<QString>& placeIds, const QString& sourceBookId,
                                        const QString& targetBookId) = 0;
};
