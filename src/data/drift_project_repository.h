#pragma once

#include "data/app_database.h"
#include "data/book_archive.h"
#include "data/project_repository.h"
#include "data/table_watch.h"

#include <QMutex>
#include <functional>
#include <memory>
#include <optional>

/// The SQLite implementation of ProjectRepository over the program's one
/// database object, with the book folders under the images root.
///
/// Every statement goes through AppDatabase::run. After each write the
/// changed tables are announced on changeNotifier(), which drives the live
/// queries. Deletions the cloud sync must repeat leave a tombstone; writes to
/// a book's content move the book's change stamp.
class DriftProjectRepository : public ProjectRepository {
public:
    using UuidGenerator = std::function<QString()>;
    using Clock = std::function<DateTime()>;

    /// `imagesRootOverride` none (or blank) uses `<documents>/Nuvik/images`.
    /// Without a generator, ids are random UUIDs version 4; without a clock,
    /// the local time. Times are kept in whole seconds, as the database stores them.
    DriftProjectRepository(AppDatabase& db, std::optional<QString> imagesRootOverride,
                           UuidGenerator newUuid = {}, Clock clock = {});
    ~DriftProjectRepository() override;

    TableChangeNotifier& changeNotifier() { return *m_notifier; }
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
    void recordTombstone(const QString& table, const QString& rowId,
                         const std::optional<QString>& projectId = std::nullopt);
    /// Sets only the book's `updated_at` to now; an unknown id changes nothing.
    void touchProject(const QString& bookId);
    DateTime now() const;
    QString newId() const;

    QString currentImagesRootPath() const override;
    QString imagesDirectory(const QString& bookId) override;
    std::vector<SyncTombstone> loadTombstones() override;
    void clearTombstones(const std::vector<QString>& ids) override;
    std::optional<QString> getSyncState(const QString& key) override;
    void setSyncState(const QString& key, const QString& value) override;

    std::vector<ProjectSummary> loadProjectSummaries() override;
    std::unique_ptr<ProjectSummariesQuery> watchProjectSummaries() override;
    Project createProject(const NewProject& args) override;
    std::optional<Project> loadProject(const QString& id) override;
    Project updateProject(const Project& project) override;
    void deleteProject(const QString& id) override;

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

    std::vector<BookVersion> loadBookVersions(const QString& bookId) override;
    BookVersion saveBookVersion(const QString& bookId, const QByteArray& archive, const QString& label,
                                qint64 sceneCount) override;
    QByteArray readBookVersion(const QString& bookId, const QString& versionId) override;
    void deleteBookVersion(const QString& bookId, const QString& versionId) override;

    Project importProjectArchive(const QByteArray& archive) override;

    ImageStorageUsage imageStorageUsage() override;
    void setImagesRoot(const QString& newPath, bool moveExisting) override;

    /// Most text versions kept per scene and field.
    static constexpr int sceneTextVersionCap = 30;

private:
    Scene insertNewScene(const Scene& scene);
    QString versionsDir(const QString& bookId);
    void writeVersionIndex(const QString& bookId, const std::vector<BookVersion>& versions);

    AppDatabase& m_db;
    mutable QMutex m_rootMutex;
    std::optional<QString> m_rootOverride;
    UuidGenerator m_newUuid;
    Clock m_clock;
    bookarchive::ArchiveLimits m_archiveLimits;
    std::unique_ptr<TableChangeNotifier> m_notifier;
};
