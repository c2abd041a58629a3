#pragma once

#include "data/schema/tables.h"
#include "data/table_watch.h"
#include "models/book_setup.h"
#include "models/drafts.h"
#include "utils/date_time.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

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
    /// The book's title, or "(verwaister Ordner)" when no book has that id.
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

/// The single gateway to the local book data: every row of the book tables
/// and every file under the images root is read and written through it.
///
/// Calls are synchronous and may be run off the UI thread by the caller (the
/// archive import, moving the root and the storage listing take a while).
/// Database failures arrive as SqliteException or InvalidDataException,
/// refused operations as RepositoryException with a German message.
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

    // Books.
    /// Every book with its scene counts, most recently changed first.
    virtual std::vector<ProjectSummary> loadProjectSummaries() = 0;
    /// The summaries as a live query: a new list after every change of the
    /// books or scenes.
    virtual std::unique_ptr<ProjectSummariesQuery> watchProjectSummaries() = 0;
    virtual Project createProject(const NewProject& args) = 0;
    virtual std::optional<Project> loadProject(const QString& id) = 0;
    /// Writes every column with a new change stamp; throws when the book no longer exists.
    virtual Project updateProject(const Project& project) = 0;
    /// Deletes the book, its rows (by cascade) and its folder.
    virtual void deleteProject(const QString& id) = 0;

    // Scenes.
    virtual std::vector<Scene> loadScenes(const QString& bookId) = 0;
    virtual Scene insertSceneAt(const QString& bookId, qint64 index, const QString& illustrationIdea,
                                const QString& sceneText, const SceneInsertOptions& options = {}) = 0;
    virtual Scene insertScene(const QString& bookId, qint64 index, const SceneDraft& draft) = 0;
    /// Writes every column with a new change stamp; throws when the scene no longer exists.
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
    virtual BookVersion saveBookVersion(const QString& bookId, const QByteArray& archive, const QString& label,
                                        qint64 sceneCount) = 0;
    virtual QByteArray readBookVersion(const QString& bookId, const QString& versionId) = 0;
    virtual void deleteBookVersion(const QString& bookId, const QString& versionId) = 0;

    // Book archive.
    /// Creates a new book from the bytes of a book archive and returns its row.
    virtual Project importProjectArchive(const QByteArray& archive) = 0;

    // Storage.
    virtual ImageStorageUsage imageStorageUsage() = 0;
    /// Switches to a new images root, optionally moving the book folders there.
    virtual void setImagesRoot(const QString& newPath, bool moveExisting) = 0;
};
