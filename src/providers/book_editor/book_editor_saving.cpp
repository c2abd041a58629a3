// Debounced saving of scene edits, the manual save, the lock and the
// application lifecycle.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_rules.h"

#include "data/repository_executor.h"
#include "utils/timer_source.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPromise>

void BookEditorProvider::debouncedEdit(const QString& sceneId, const SceneChange& change)
{
    // `changed` below lets listeners rebuild what they show, and the caller's
    // string may live in one of the things rebuilt.
    const QString id = sceneId;
    const int index = indexOfScene(id);
    if (index < 0)
        return;
    Scene edited = m_scenes[index];
    change(edited);
    if (edited == m_scenes[index])
        return;
    m_scenes[index] = std::move(edited);
    markDirty(id);
    scheduleSave();
    emit sceneEdited(id);
}

void BookEditorProvider::markDirty(const QString& id)
{
    if (!m_dirtySceneIds.contains(id))
        m_dirtySceneIds.append(id);
}

void BookEditorProvider::armSaveTimers()
{
    m_saveTimer = m_timers.start(std::chrono::milliseconds(kSaveDelayMs), false, [this] { flushInBackground(); });
    // The pause after the last edit never comes while someone types on, so
    // the first unsaved edit also sets a latest moment for the write.
    if (!m_saveDeadline)
        m_saveDeadline =
            m_timers.start(std::chrono::milliseconds(kMaxSaveWaitMs), false, [this] { flushInBackground(); });
}

void BookEditorProvider::scheduleSave()
{
    armSaveTimers();
    notifyDirty();
}

void BookEditorProvider::notifyDirty()
{
    if (hasUnsavedChanges() == m_dirtyNotified)
        return;
    m_dirtyNotified = hasUnsavedChanges();
    emit changed(BookChange::Status);
}

void BookEditorProvider::flushInBackground()
{
    flushPendingSaves().then(this, [](QFuture<void> done) {
        bookeditor::reportUnawaited("Speichern fehlgeschlagen:", bookeditor::failureOf(done));
    });
}

QFuture<void> BookEditorProvider::flushPendingSaves()
{
    m_saveTimer.reset();
    m_saveDeadline.reset();
    const QStringList ids = std::exchange(m_dirtySceneIds, {});
    // Each write sets only the debounced fields, taken from memory now, on the
    // stored row: changes written through meanwhile stay as stored.
    std::vector<std::pair<QString, Scene>> pending;
    for (const QString& id : ids) {
        const int index = indexOfScene(id);
        if (index < 0)
            continue;
        pending.emplace_back(id, m_scenes[index]);
        ++m_flushingSceneIds[id];
    }
    if (pending.empty()) {
        m_dirtyNotified = hasUnsavedChanges();
        return readyVoid();
    }

    struct Outcome {
        std::vector<Scene> written;
        QStringList unwritten;
        std::exception_ptr error;
    };
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, pending] {
            Outcome outcome;
            std::vector<Scene> stored;
            try {
                stored = repo.loadScenes(bookId);
            } catch (...) {
                outcome.error = std::current_exception();
                for (const auto& entry : pending)
                    outcome.unwritten.append(entry.first);
                return outcome;
            }
            for (size_t i = 0; i < pending.size(); ++i) {
                const auto& [id, edited] = pending[i];
                const QString& wanted = id; // clang 14 cannot capture a structured binding
                auto row = std::find_if(stored.begin(), stored.end(),
                                        [&](const Scene& s) { return s.id == wanted; });
                if (row == stored.end())
                    continue; // deleted meanwhile
                try {
                    bookrules::copyDebouncedFields(edited, *row);
                    outcome.written.push_back(repo.updateScene(*row));
                } catch (...) {
                    outcome.error = std::current_exception();
                    for (size_t rest = i; rest < pending.size(); ++rest)
                        outcome.unwritten.append(pending[rest].first);
                    break;
                }
            }
            return outcome;
        })
        .then(this, [self, pending](Outcome outcome) {
            for (const auto& entry : pending)
                if (--self->m_flushingSceneIds[entry.first] <= 0)
                    self->m_flushingSceneIds.remove(entry.first);
            for (const Scene& stored : outcome.written)
                if (const int index = self->indexOfScene(stored.id); index >= 0)
                    self->m_scenes[index].updatedAt = stored.updatedAt;
            // Unwritten scenes wait for the next flush, ahead of later edits.
            QStringList retry;
            for (const QString& id : outcome.unwritten)
                if (!self->m_dirtySceneIds.contains(id) && self->indexOfScene(id) >= 0)
                    retry.append(id);
            self->m_dirtySceneIds = retry + self->m_dirtySceneIds;
            self->m_dirtyNotified = self->hasUnsavedChanges();
            if (!outcome.written.empty()) {
                self->m_lastSavedAt = self->m_timers.now().toLocalTime();
                emit self->changed(BookChange::Status);
            } else if (outcome.error) {
                emit self->changed(BookChange::Status);
            }
            if (outcome.error)
                std::rethrow_exception(outcome.error);
        });
}

QFuture<void> BookEditorProvider::saveNow()
{
    if (m_saving)
        return readyVoid();
    m_saving = true;
    emit changed(BookChange::Status);

    // Both the flush and the minimum display time must end before the save does.
    struct Join {
        QPromise<void> promise;
        int left = 2;
        std::exception_ptr error;
    };
    auto join = std::make_shared<Join>();
    join->promise.start();
    // The delay timer belongs to the holder and the flush keeps the holder
    // alive, so `this` outlives both arrivals.
    auto arrive = [this, join] {
        if (--join->left > 0)
            return;
        m_saving = false;
        m_lastSavedAt = m_timers.now().toLocalTime();
        emit changed(BookChange::Status);
        if (join->error)
            join->promise.setException(join->error);
        join->promise.finish();
    };
    QFuture<void> result = join->promise.future();
    m_savingDelay = m_timers.start(std::chrono::milliseconds(kMinSavingMs), false, arrive);
    flushPendingSaves().then(this, [self = shared_from_this(), join, arrive](QFuture<void> done) {
        join->error = bookeditor::failureOf(done);
        arrive();
    });
    return result;
}

QFuture<void> BookEditorProvider::setLocked(bool locked)
{
    if (locked == m_project.locked)
        return readyVoid();
    return writeProject([locked](Project& p) { p.locked = locked; }, BookChange::Lock);
}

void BookEditorProvider::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        return;
    flushInBackground();
}

QFuture<void> BookEditorProvider::dispose()
{
    if (m_disposed)
        return readyVoid();
    m_disposed = true;
    if (qGuiApp)
        disconnect(qGuiApp, nullptr, this, nullptr);
    if (QCoreApplication::instance())
        disconnect(QCoreApplication::instance(), nullptr, this, nullptr);
    QFuture<void> flushed = flushPendingSaves();
    disconnect(this, &BookEditorProvider::changed, nullptr, nullptr);
    disconnect(this, &BookEditorProvider::imageEvicted, nullptr, nullptr);
    return flushed;
}
