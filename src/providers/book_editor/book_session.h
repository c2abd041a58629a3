#pragma once

// The open book as a session: the stored rows it read, the lock, the
// debounced saving of scene edits and the notice of what changed. The areas
// of the editor work on these rows and tell the session what they changed;
// views attach to its `changed` signal.

#include "data/project_repository.h"
#include "providers/book_editor/book_changes.h"
#include "providers/book_editor/book_save_timing.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class RepositoryExecutor;
class Timer;
class TimerSource;
enum class BookLoadStage;

/// Everything a load reads before the session exists.
struct StoredBook {
    Project project;
    QString imagesDir;
    std::vector<Scene> scenes;
    std::vector<Character> characters;
    std::vector<StoryEntity> entities;
    std::vector<SceneRef> sceneRefs;
    std::vector<ImageSet> imageSets;
    std::vector<ReferenceImage> referenceImages;
};

/// The rows of the open book as the editor shows them.
struct BookRows {
    Project project;
    std::vector<Scene> scenes;
    std::vector<ImageSet> imageSets;
    std::vector<Character> characters;
    std::vector<StoryEntity> entities;
    /// Scene id -> "kind:id" of its linked subjects.
    QHash<QString, QSet<QString>> sceneRefs;
    /// Owner id -> its reference pictures.
    QHash<QString, std::vector<ReferenceImage>> referenceImages;
};

class BookSession : public QObject {
    Q_OBJECT
public:
    /// A change of one scene row, applied both to the stored row (on the
    /// worker) and to the in-memory row (when the write returns).
    using SceneChange = std::function<void(Scene&)>;
    using ProjectChange = std::function<void(Project&)>;
    using StageReport = std::function<void(BookLoadStage, double, std::optional<int>)>;
    /// Keeps the session's owner alive until a write's answer is applied.
    using KeepAlive = std::function<std::shared_ptr<const void>()>;

    /// Debounce of the scene text edits.
    static constexpr int kSaveDelayMs = booksaving::kSaveDelayMs;
    /// Latest write of a scene text edit, counted from the first unsaved one.
    static constexpr int kMaxSaveWaitMs = booksaving::kMaxSaveWaitMs;
    /// The manual save shows its saving state at least this long.
    static constexpr int kMinSavingMs = booksaving::kMinSavingMs;

    BookSession(ProjectRepository& repository, RepositoryExecutor& executor, TimerSource& timers, StoredBook&& book,
                KeepAlive owner);
    ~BookSession() override;

    /// The stored rows of the book (on the worker); throws when the book is gone.
    static StoredBook readStored(ProjectRepository& repository, const QString& bookId, const StageReport& report);
    /// The rows for opening the book (on the worker): as stored, with image
    /// sets repeated by name given their suffixed names.
    static StoredBook readForOpening(ProjectRepository& repository, const QString& bookId, const StageReport& report);

    BookRows& rows() { return m_rows; }
    const BookRows& rows() const { return m_rows; }
    int indexOfScene(const QString& id) const;

    // The lock.
    bool isLocked() const { return m_rows.project.locked; }
    QFuture<void> setLocked(bool locked);

    // Writing through.
    QFuture<void> writeScene(const QString& id, SceneChange change);
    /// Writes the change to every listed scene, one after the other; the scenes
    /// written before a failure keep it. Notifies Scenes once when
    /// `notifyAlways` or when anything was written.
    QFuture<void> writeScenes(const std::vector<std::pair<QString, SceneChange>>& changes, bool notifyAlways);
    /// Writes the book row; notifies Details and `also` for the areas whose
    /// fields the change sets.
    QFuture<void> writeProject(ProjectChange change, BookChanges also = {});
    /// Applies a returned stored row to memory: the change on the in-memory
    /// row, with the stored row's change stamp.
    void applyWritten(const Scene& stored, const SceneChange& change);
    /// Reloaded scene rows replace those in memory; scenes with unsaved or
    /// saving edits keep their edited texts.
    void takeReloadedScenes(std::vector<Scene> loaded);
    /// Stored rows read again replace all rows in memory (the edited texts kept).
    void adoptStored(StoredBook&& book);

    // Debounced edits.
    /// Applies an edit to the scene in memory and schedules its write; false
    /// when the scene is unknown or the edit changes nothing.
    bool debouncedEdit(const QString& id, const SceneChange& change);
    /// Applies an edit whose panels redraw at once (Texts | Status) and
    /// schedules its write; false when the scene is unknown.
    bool editNow(const QString& id, const SceneChange& change);
    bool hasUnsavedChanges() const { return !m_dirtySceneIds.isEmpty(); }
    /// Whether a write of this scene's debounced fields is under way.
    bool isFlushing(const QString& id) const { return m_flushingSceneIds.contains(id); }
    /// A write that set a text while a flush was on its way: that flush may
    /// carry the old text after it, so the next one stores what memory holds.
    void saveAgainIfFlushing(const QString& id);
    bool isSaving() const { return m_saving; }
    std::optional<QDateTime> lastSavedAt() const { return m_lastSavedAt; }
    /// Writes every pending edit now.
    QFuture<void> flushPendingSaves();
    /// The same, for callers that do not wait (timers, lifecycle): failures are logged.
    void flushInBackground();
    /// The manual save: shows "saving" for at least kMinSavingMs.
    QFuture<void> saveNow();

    /// Tells the views what changed.
    void notify(BookChanges what) { emit changed(what); }

signals:
    /// State a view shows changed; `what` says which.
    void changed(BookChanges what);

private:
    void markDirty(const QString& id);
    void scheduleSave();
    /// Starts the debounce and, for the first unsaved edit, the latest write.
    void armSaveTimers();
    void notifyDirty();

    ProjectRepository& m_repository;
    RepositoryExecutor& m_executor;
    TimerSource& m_timers;
    KeepAlive m_owner;
    BookRows m_rows;

    std::unique_ptr<Timer> m_saveTimer;
    std::unique_ptr<Timer> m_saveDeadline;
    std::unique_ptr<Timer> m_savingDelay;
    /// Scenes with edits not yet handed to a write, oldest first.
    QStringList m_dirtySceneIds;
    /// Scenes whose debounced fields a write is taking to storage (count of such writes).
    QHash<QString, int> m_flushingSceneIds;
    bool m_dirtyNotified = false;
    bool m_saving = false;
    std::optional<QDateTime> m_lastSavedAt;
    /// Book-row writes handed to the worker, and the newest one whose stored
    /// row memory holds: an answer can come back after a newer one.
    quint64 m_projectWritesIssued = 0;
    quint64 m_projectWriteHeld = 0;
};
