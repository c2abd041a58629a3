#pragma once

#include "data/archive_progress.h"
#include "data/project_repository.h"
#include "providers/repository_call.h"
#include "utils/timer_source.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

/// The book shelf's list of books: follows the repository's live query of
/// the summaries (changes wait 300 ms before one query run) and reloads on
/// request; both read on the repository's executor. Its book operations run
/// there too, in the order they were called, and end with a reload. UI thread only.
class ProjectListProvider : public QObject {
    Q_OBJECT
public:
    static constexpr int debounceMs = 300;
    static constexpr int refreshTimeoutMs = 20000;

    /// Subscribes to the live query and starts a refresh without waiting for it.
    explicit ProjectListProvider(ProjectRepository& repository, TimerSource& timers = TimerSource::system(),
                                 QObject* parent = nullptr);
    ~ProjectListProvider() override;

    const std::vector<ProjectSummary>& projects() const { return m_projects; }
    /// True until the first load or live result has been applied or failed.
    bool loading() const { return m_loading; }
    /// The last load or live-query failure; none after the next success.
    const std::optional<QString>& error() const { return m_error; }

    /// Reloads the list on the repository's executor, bounded by 20 s. Never fails:
    /// failures are kept in error(). The future ends when the list is applied,
    /// or dropped because a list read later was applied first.
    QFuture<void> refresh();

    /// Creates the book on the repository's executor, reloads the list and
    /// ends with the new row, on this thread. A failure ends the future with
    /// a `UserError` (German userMessage()) and skips the reload.
    QFuture<Project> createProject(const NewProject& args);
    /// Imports the archive file at `path` entry by entry on the repository's
    /// worker; `progress` (may be null) shows how far it got and can cancel it.
    QFuture<Project> importArchiveFile(const QString& path, std::shared_ptr<ArchiveProgress> progress = {});
    /// Gives the book a new title. Only the title changes: the row is read
    /// again on the worker, so what the editor or a sync wrote since the list
    /// was loaded stays as it is.
    QFuture<void> renameProject(const QString& id, const QString& title);
    /// Does nothing (a finished future) for a book of the list that is locked.
    QFuture<void> deleteProject(const QString& id);

    /// Stops the live query and the pending debounce, and waits for loads
    /// still running on a worker (they read the repository); nothing runs afterwards.
    void dispose();

signals:
    void changed();

private:
    void onLiveList();
    void onLiveFailure(const QString& message);
    template <class R, class F>
    QFuture<R> write(F&& work);
    void finishLoad(std::optional<std::vector<ProjectSummary>> result, const QString& failure);
    bool isStale(quint64 generation) const { return generation <= m_appliedGeneration; }

    /// Every load and live result takes the next number when it starts; only a
    /// result newer than the one shown is applied, so a slow load never
    /// replaces a list read after it.
    quint64 m_generation = 0;
    quint64 m_appliedGeneration = 0;
    /// The number taken by the live query's newest started run.
    quint64 m_liveGeneration = 0;

    ProjectRepository& m_repository;
    TimerSource& m_timers;
    std::unique_ptr<ProjectSummariesQuery> m_watch;
    std::vector<ProjectSummary> m_projects;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_disposed = false;
    /// Loads started by refresh() that may still be reading the repository.
    QList<QFuture<void>> m_running;
    /// Book operations run where the live query reads.
    RepositoryWriter m_writer;
};
