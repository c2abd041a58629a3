#pragma once

#include "data/schema/tables.h"
#include "models/drafts.h"

#include <QString>
#include <optional>
#include <vector>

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

/// A book's scenes, its story versions and the text versions of its scenes.
class SceneStore {
public:
    virtual ~SceneStore() = default;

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
};
