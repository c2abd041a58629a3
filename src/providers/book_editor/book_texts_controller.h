#pragma once

// The texts of the open book's scenes: the debounced edits of title, text,
// idea, aspect and prompt choices, the texts written at once, the saved text
// versions, the proofreading annotations, and find and replace across the
// scene texts and the source story with its one-level undo.

#include "providers/book_editor/book_controller_base.h"
#include "data/project_repository.h"
#include "models/ai_records.h"
#include "providers/book_editor/book_text_search.h"

#include <QFuture>
#include <functional>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

class TimerSource;

class BookTextsController : public BookController<BookTextsController> {
public:
    BookTextsController(BookEditorProvider& book, BookSession& session, ProjectRepository& repository,
                        RepositoryExecutor& executor, TimerSource& timers);

    // Debounced scene texts.
    void updateSceneTitle(const QString& id, const QString& title);
    void updateSceneText(const QString& id, const QString& text);
    void updateIllustrationIdea(const QString& id, const QString& idea);
    void setSceneImageAspect(const QString& id, ImageAspect aspect);
    void setScenePromptBlocks(const QString& id, const std::optional<QString>& blocks);

    // Texts written at once and saved texts.
    QFuture<void> setSceneText(const QString& id, bool containsText, const QString& textContent);
    QFuture<void> setSceneAltText(const QString& id, const QString& text);
    QFuture<std::optional<SceneTextVersion>> captureSceneTextVersion(const QString& sceneId, const QString& field,
                                                                     const QString& content, const QString& note);
    QFuture<std::vector<SceneTextVersion>> loadSceneTextVersions(const QString& sceneId, const QString& field);
    QFuture<void> deleteSceneTextVersion(const QString& versionId);
    QFuture<std::vector<StoryVersion>> loadStoryVersions();
    QFuture<void> deleteStoryVersion(const QString& versionId);

    // Annotations (debounced, notified at once, allowed on a locked book).
    QList<SceneAnnotation> annotationsFor(const QString& sceneId) const;
    struct AnnotationEntry {
        SceneAnnotation annotation;
        /// Position of the scene + 1, hidden scenes counted.
        int number = 0;
        Scene scene;
    };
    std::vector<AnnotationEntry> allAnnotations() const;
    void addAnnotation(const QString& sceneId, ProofCategory category, const QString& note, const QString& quote,
                       int start);
    void updateAnnotation(const QString& sceneId, const QString& id, std::optional<ProofCategory> category,
                          std::optional<QString> note, std::optional<AnnotationStatus> status);
    void deleteAnnotation(const QString& sceneId, const QString& id);

    // Find and replace in the scene texts and the source story.
    std::vector<TextSearchHit> findTextMatches(const QString& query, bool caseSensitive) const;
    QFuture<int> replaceInAllTexts(const QString& query, const QString& replacement, bool caseSensitive);
    QFuture<void> undoLastTextEdit();
    bool canUndoTextEdit() const { return m_lastTextEdit.has_value(); }

private:
    using SceneChange = std::function<void(Scene&)>;

    /// Applies the edit in memory, schedules its write and tells the views of
    /// the scene; nothing when it changes nothing.
    void debouncedEdit(const QString& id, const SceneChange& change);
    void saveAnnotations(const QString& sceneId, const QList<SceneAnnotation>& list);
    void applyStoredTexts(const std::vector<std::pair<QString, QString>>& sceneTexts, const std::vector<Scene>& stored,
                          const std::optional<Project>& project);

    TimerSource& m_timers;
    std::optional<TextEditUndo> m_lastTextEdit;
};
