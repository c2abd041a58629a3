#include "providers/project_list_provider.h"

#include "data/repository_exception.h"
#include "data/repository_texts.h"
#include "providers/repository_call.h"
#include "utils/worker_task.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QPromise>
#include <exception>
#include <utility>

namespace {

struct LoadOutcome {
    /// Shared, so that handing the outcome over copies no list.
    std::shared_ptr<std::vector<ProjectSummary>> list;
    QString failure;
};

} // namespace

ProjectListProvider::ProjectListProvider(ProjectRepository& repository, TimerSource& timers, QObject* parent)
    : QObject(parent), m_repository(repository), m_timers(timers)
{
    m_watch = m_repository.watchProjectSummaries();
    if (m_watch) {
        // The wait comes before the query: a burst of changes costs one run.
        m_watch->setDebounce(std::chrono::milliseconds(debounceMs), m_timers);
        // A live run counts as read when its query starts, like a refresh.
        connect(m_watch.get(), &TableWatch::runStarted, this, [this] { m_liveGeneration = ++m_generation; });
        connect(m_watch.get(), &TableWatch::updated, this, &ProjectListProvider::onLiveList);
        connect(m_watch.get(), &TableWatch::failed, this, &ProjectListProvider::onLiveFailure);
    }
    refresh();
}

ProjectListProvider::~ProjectListProvider()
{
    dispose();
}

void ProjectListProvider::dispose()
{
    m_disposed = true;
    m_watch.reset();
    // A load that timed out may still be reading; the repository must outlive it.
    for (QFuture<void>& load : m_running) {
        try {
            load.waitForFinished();
        } catch (...) {
            // A failed book operation was reported to its caller.
        }
    }
    m_running.clear();
    m_writer.waitForOwnWrites();
}

void ProjectListProvider::onLiveList()
{
    if (m_disposed || !m_watch || !m_watch->latest() || isStale(m_liveGeneration))
        return;
    m_appliedGeneration = m_liveGeneration;
    // The list is moved out of the query, not copied: a long shelf is held
    // once, here (nothing else reads the query's result).
    auto& latest = const_cast<std::vector<ProjectSummary>&>(*m_watch->latest());
    m_projects = std::exchange(latest, {});
    m_loading = false;
    m_error.reset();
    emit changed();
}

void ProjectListProvider::onLiveFailure(const QString& message)
{
    if (m_disposed)
        return;
    qDebug().noquote() << QStringLiteral("watchProjectSummaries failed: ") + message;
    // A list read after the failing run is already shown; it stays without the error.
    if (isStale(m_liveGeneration))
        return;
    m_appliedGeneration = m_liveGeneration;
    m_loading = false;
    m_error = message;
    emit changed();
}

QFuture<void> ProjectListProvider::refresh()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();

    // The load runs on a worker; whichever comes first, its answer or the
    // time-out, settles this refresh, and the other is ignored.
    auto settled = std::make_shared<bool>(false);
    auto timeout = std::shared_ptr<Timer>();
    auto* watcher = new QFutureWatcher<LoadOutcome>(this);
    const quint64 generation = ++m_generation;
    auto settle = [this, promise, settled, generation](std::optional<std::vector<ProjectSummary>> list,
                                                       const QString& failure) {
        if (*settled)
            return;
        *settled = true;
        if (!m_disposed && !isStale(generation)) {
            m_appliedGeneration = generation;
            finishLoad(std::move(list), failure);
        }
        promise->finish();
    };
    timeout = std::shared_ptr<Timer>(m_timers.start(std::chrono::milliseconds(refreshTimeoutMs), false, [settle] {
        settle(std::nullopt, repositoryTexts().projectListLoadTimeout());
    }));
    connect(watcher, &QFutureWatcher<LoadOutcome>::finished, this, [watcher, settle, timeout] {
        timeout->cancel();
        const LoadOutcome outcome = watcher->result();
        watcher->deleteLater();
        // Moved out: the list is held once, here, not also in the finished future.
        settle(outcome.list ? std::optional(std::move(*outcome.list)) : std::nullopt, outcome.failure);
    });
    ProjectRepository* repository = &m_repository;
    auto read = [repository] {
        LoadOutcome outcome;
        try {
            outcome.list = std::make_shared<std::vector<ProjectSummary>>(repository->loadProjectSummaries());
        } catch (const std::exception& e) {
            outcome.failure = QString::fromUtf8(e.what());
        } catch (...) {
            outcome.failure = QStringLiteral("unbekannter Fehler");
        }
        return outcome;
    };
    // On the repository's executor the load queues behind the writes issued
    // before it; without one (tools, tests) it runs on a pool thread.
    RepositoryExecutor* executor = m_watch ? m_watch->executor() : nullptr;
    const QFuture<LoadOutcome> load = executor ? executor->run(std::move(read)) : runWorkerTask(std::move(read));
    m_running.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    m_running.append(QFuture<void>(load));
    watcher->setFuture(load);
    return done;
}

void ProjectListProvider::finishLoad(std::optional<std::vector<ProjectSummary>> result, const QString& failure)
{
    if (result) {
        m_projects = std::move(*result);
        m_error.reset();
    } else {
        qDebug().noquote() << QStringLiteral("loadProjectSummaries failed: ") + failure;
        m_error = failure;
    }
    m_loading = false;
    emit changed();
}

template <class R, class F>
QFuture<R> ProjectListProvider::write(F&& work)
{
    QFuture<R> written =
        runRepositoryCall(m_writer.executorFor(m_watch.get()), std::forward<F>(work), repositoryTexts().repositoryWriteFailed());
    m_running.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    m_running.append(QFuture<void>(written));

    // The caller's future ends here, on this thread: after the reload that
    // shows the change, or at once with the failure.
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> done = promise->future();
    written.then(this, [this, promise](QFuture<R> outcome) {
        try {
            outcome.waitForFinished();
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        auto deliver = [promise, outcome] {
            if constexpr (!std::is_void_v<R>)
                promise->addResult(outcome.result());
            promise->finish();
        };
        if (m_disposed) {
            deliver();
            return;
        }
        refresh().then(this, std::move(deliver));
    });
    return done;
}

QFuture<Project> ProjectListProvider::createProject(const NewProject& args)
{
    ProjectRepository* repository = &m_repository;
    return write<Project>([repository, args] { return repository->createProject(args); });
}

QFuture<Project> ProjectListProvider::importArchiveFile(const QString& path, std::shared_ptr<ArchiveProgress> progress)
{
    ProjectRepository* repository = &m_repository;
    return write<Project>(
        [repository, path, progress] { return repository->importProjectArchiveFile(path, progress.get()); });
}

QFuture<void> ProjectListProvider::renameProject(const QString& id, const QString& title)
{
    ProjectRepository* repository = &m_repository;
    return write<void>([repository, id, title] {
        std::optional<Project> stored = repository->loadProject(id);
        if (!stored)
            throw VanishedRowException(QStringLiteral("projects"), id, repositoryTexts().repositoryBookVanished(title));
        stored->title = title;
        repository->updateProject(*stored);
    });
}

QFuture<void> ProjectListProvider::deleteProject(const QString& id)
{
    for (const auto& summary : m_projects) {
        if (summary.project.id == id && summary.project.locked) {
            QPromise<void> nothing;
            nothing.start();
            nothing.finish();
            return nothing.future();
        }
    }
    ProjectRepository* repository = &m_repository;
    return write<void>([repository, id] { repository->deleteProject(id); });
}

#include "moc_project_list_provider.cpp"
