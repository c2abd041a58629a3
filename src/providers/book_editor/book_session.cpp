// The open book's rows, its lock, the debounced saving of scene edits and
// the notice of what changed.

#include "providers/book_editor/book_session.h"

#include "data/repository_exception.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_rules.h"
#include "utils/timer_source.h"
#include "utils/user_error.h"

#include <QPromise>
#include <QtDebug>
#include <algorithm>

namespace {

/// Gives each image set repeated by name its suffixed name in storage; a set
/// whose write fails keeps its row.
std::vector<ImageSet> storeUniqueSetNames(ProjectRepository& repository, std::vector<ImageSet> sets)
{
    // `names` runs parallel to `sets`; an entry without a value means that set keeps its name and
    // needs no write.
    const std::vector<std::optional<QString>> names = bookrules::uniqueImageSetNames(sets);
    for (size_t i = 0; i < sets.size(); ++i) {
        if (!names[i])
            continue;
        // The new name goes onto a copy, so when the write throws, `sets[i]` still matches what
        // storage holds and the loop goes on with the next set.
        ImageSet renamed = sets[i];
        renamed.name = *names[i];
        try {
            sets[i] = repository.upsertImageSet(renamed);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Bildsatz nicht umbenannt:" << e.what();
        }
    }
    return sets;
}

// Replaces both link maps rather than adding to them, so links that are gone from storage
// disappear from memory too. A scene reference becomes a "<kind>:<id>" key in the set of its
// scene. The reference images are moved out of `book`, so its list must not be read afterwards.
void fillLinks(BookRows& rows, StoredBook& book)
{
    rows.sceneRefs.clear();
    for (const SceneRef& ref : book.sceneRefs)
        rows.sceneRefs[ref.sceneId].insert(ref.refKind + QLatin1Char(':') + ref.refId);
    rows.referenceImages.clear();
    for (ReferenceImage& image : book.referenceImages)
        rows.referenceImages[image.ownerId].push_back(std::move(image));
}

} // namespace

// Takes the rows as read, without merging, because a new session has no unsaved edits yet.
// `m_owner` is called for each asynchronous write, and the handle it returns is held in the
// continuation, which keeps the owner alive until the result has arrived.
BookSession::BookSession(ProjectRepository& repository, RepositoryExecutor& executor, TimerSource& timers,
                         StoredBook&& book, KeepAlive owner)
    : m_repository(repository), m_executor(executor), m_timers(timers), m_owner(std::move(owner))
{
    m_rows.project = std::move(book.project);
    m_rows.scenes = std::move(book.scenes);
    m_rows.imageSets = std::move(book.imageSets);
    m_rows.characters = std::move(book.characters);
    m_rows.entities = std::move(book.entities);
    fillLinks(m_rows, book);
}

BookSession::~BookSession() = default;

// Loading ------------------------------------------------------------------

StoredBook BookSession::readStored(ProjectRepository& repository, const QString& bookId, const StageReport& report)
{
    // Works from the repository alone and touches no session state. A missing project ends the
    // read with a UserError before anything else is loaded.
    StoredBook book;
    std::optional<Project> project = repository.loadProject(bookId);
    if (!project)
        throw UserError(repositoryTexts().bookEditorProjectNotFound() + bookId);
    book.project = std::move(*project);
    report(BookLoadStage::scenes, 0.2, std::nullopt);
    book.scenes = repository.loadScenes(bookId);
    // The count goes along with the reports from here on; the scenes report above has none, as the
    // scenes are not read yet.
    const int count = static_cast<int>(book.scenes.size());
    report(BookLoadStage::subjects, 0.5, count);
    book.characters = repository.loadCharacters(bookId);
    book.entities = repository.loadEntities(bookId, EntityKind::place);
    // Places and elements share one list, places first; an entity's kind tells them apart later.
    for (StoryEntity& element : repository.loadEntities(bookId, EntityKind::element))
        book.entities.push_back(std::move(element));
    report(BookLoadStage::links, 0.7, count);
    book.sceneRefs = repository.loadSceneRefs(bookId);
    report(BookLoadStage::images, 0.9, count);
    book.imagesDir = repository.imagesDirectory(bookId);
    book.imageSets = repository.loadImageSets(bookId);
    report(BookLoadStage::done, 1.0, count);
    book.referenceImages = repository.loadAllReferenceImages(bookId);
    return book;
}

StoredBook BookSession::readForOpening(ProjectRepository& repository, const QString& bookId,
                                       const StageReport& report)
{
    // Unlike the plain read, opening may write: image sets that share a name are renamed in
    // storage, and the book carries the rows as stored after that.
    StoredBook book = readStored(repository, bookId, report);
    book.imageSets = storeUniqueSetNames(repository, std::move(book.imageSets));
    return book;
}

void BookSession::adoptStored(StoredBook&& book)
{
    m_rows.project = std::move(book.project);
    // The scenes go through the merge instead of a plain move, otherwise a reload would throw away
    // text that is typed but not yet stored.
    takeReloadedScenes(std::move(book.scenes));
    m_rows.characters = std::move(book.characters);
    m_rows.entities = std::move(book.entities);
    m_rows.imageSets = std::move(book.imageSets);
    fillLinks(m_rows, book);
}

// Scene rows in memory -----------------------------------------------------

int BookSession::indexOfScene(const QString& id) const
{
    for (size_t i = 0; i < m_rows.scenes.size(); ++i)
        if (m_rows.scenes[i].id == id)
            return static_cast<int>(i);
    // Callers must test for -1 before indexing. A found index holds only until the scene rows are
    // replaced, so continuations look it up again.
    return -1;
}

// Second run of `change`: the worker has already applied it to the stored row. It must therefore
// give the same result on both rows and not depend on being called once. A scene that left memory
// in the meantime is skipped.
void BookSession::applyWritten(const Scene& stored, const SceneChange& change)
{
    const int index = indexOfScene(stored.id);
    if (index < 0)
        return;
    // The change, not the returned row: fields edited in memory meanwhile stay.
    Scene& scene = m_rows.scenes[index];
    change(scene);
    scene.updatedAt = stored.updatedAt;
}

// Storage decides which scenes exist and in which order; memory only contributes the debounced
// fields of scenes with unfinished saves.
void BookSession::takeReloadedScenes(std::vector<Scene> loaded)
{
    for (Scene& scene : loaded) {
        // Being in flight counts as well as being dirty: a flush has already emptied the dirty
        // list, yet these rows may have been read before it wrote.
        if (!m_dirtySceneIds.contains(scene.id) && !m_flushingSceneIds.contains(scene.id))
            continue;
        if (const int index = indexOfScene(scene.id); index >= 0)
            bookrules::copyDebouncedFields(m_rows.scenes[index], scene);
    }
    m_rows.scenes = std::move(loaded);
}

// Writing ------------------------------------------------------------------

QFuture<void> BookSession::writeScene(const QString& id, SceneChange change)
{
    return writeScenes({{id, std::move(change)}}, true);
}

QFuture<void> BookSession::writeScenes(const std::vector<std::pair<QString, SceneChange>>& changes, bool notifyAlways)
{
    // The error travels beside the rows instead of being thrown on the worker, so that the scenes
    // written before it still reach memory. With changes for A, B and C and B missing, A is stored
    // and applied, C is not tried, and the future fails.
    struct Outcome {
        std::vector<Scene> written;
        std::exception_ptr error;
    };
    return m_executor
        .run([&repo = m_repository, bookId = m_rows.project.id, changes] {
            Outcome outcome;
            try {
                // One read for the whole batch: the rows change only through this worker.
                std::vector<Scene> stored = repo.loadScenes(bookId);
                for (const auto& [id, change] : changes) {
                    auto row = std::find_if(stored.begin(), stored.end(), [&id = id](const Scene& s) { return s.id == id; });
                    if (row == stored.end())
                        throw VanishedRowException(QStringLiteral("scenes"), id,
                                                   repositoryTexts().bookEditorSceneVanished());
                    // Edits the row inside `stored`, so a second change for the same id in this
                    // batch builds on the first.
                    change(*row);
                    outcome.written.push_back(repo.updateScene(*row));
                }
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        })
        .then(this, [this, keep = m_owner(), changes, notifyAlways](Outcome outcome) {
            // The worker stops at the first failure, so `written` is a gapless prefix of `changes`
            // and the same index fits both.
            for (size_t i = 0; i < outcome.written.size(); ++i)
                applyWritten(outcome.written[i], changes[i].second);
            if (outcome.error)
                std::rethrow_exception(outcome.error);
            if (notifyAlways || !outcome.written.empty())
                notify(BookChange::Scenes);
        });
}

QFuture<void> BookSession::writeProject(ProjectChange change, BookChanges also)
{
    return m_executor
        .run([&repo = m_repository, bookId = m_rows.project.id, change] {
            // The row is read anew on the worker instead of being copied from memory, so a write
            // queued behind another one builds on its result.
            std::optional<Project> stored = repo.loadProject(bookId);
            if (!stored)
                throw VanishedRowException(QStringLiteral("projects"), bookId,
                                           repositoryTexts().bookEditorBookVanished());
            change(*stored);
            return repo.updateProject(*stored);
        })
        .then(this, [this, keep = m_owner(), also, ticket = ++m_projectWritesIssued](Project stored) {
            // The worker writes in issue order, so the newest write's row
            // holds every change. Its answer may still be delivered before an
            // older one (a continuation attached to a finished future runs at
            // once, a pending one is queued), and the older row must not win.
            if (ticket > m_projectWriteHeld) {
                // If write 2 is delivered first, 2 is held here; write 1 then fails the test and
                // leaves the row alone, though it still notifies.
                m_projectWriteHeld = ticket;
                m_rows.project = std::move(stored);
            }
            notify(BookChange::Details | also);
        });
}

QFuture<void> BookSession::setLocked(bool locked)
{
    if (locked == m_rows.project.locked)
        return QtFuture::makeReadyFuture();
    return writeProject([locked](Project& p) { p.locked = locked; }, BookChange::Lock);
}

// Debounced edits ----------------------------------------------------------

bool BookSession::debouncedEdit(const QString& id, const SceneChange& change)
{
    const int index = indexOfScene(id);
    if (index < 0)
        return false;
    // The change runs on a copy so that it can be compared: an edit that alters nothing starts no
    // timer and returns false, the same answer as for an unknown id.
    Scene edited = m_rows.scenes[index];
    change(edited);
    if (edited == m_rows.scenes[index])
        return false;
    m_rows.scenes[index] = std::move(edited);
    markDirty(id);
    scheduleSave();
    return true;
}

bool BookSession::editNow(const QString& id, const SceneChange& change)
{
    const int index = indexOfScene(id);
    if (index < 0)
        return false;
    change(m_rows.scenes[index]);
    markDirty(id);
    // Only the timers are armed, not scheduleSave(), because the notification below already covers
    // the new dirty state and a second one would be redundant.
    armSaveTimers();
    // Panels redraw at once; the write follows with the debounce.
    m_dirtyNotified = true;
    notify(BookChange::Texts | BookChange::Status);
    return true;
}

void BookSession::saveAgainIfFlushing(const QString& id)
{
    if (!isFlushing(id))
        return;
    // The running flush carries the debounced fields as they were when it began. Marking the scene
    // dirty again makes a later flush write the values memory holds by then.
    markDirty(id);
    scheduleSave();
}

void BookSession::markDirty(const QString& id)
{
    // Keeps the order of first edits without duplicates: editing A, B and A again leaves A, B.
    if (!m_dirtySceneIds.contains(id))
        m_dirtySceneIds.append(id);
}

void BookSession::armSaveTimers()
{
    // Each edit replaces this timer, while the deadline below is left running. With an edit every
    // 400 ms the 500 ms pause is not reached, and the deadline starts the write 2000 ms after the
    // first edit.
    m_saveTimer = m_timers.start(std::chrono::milliseconds(kSaveDelayMs), false, [this] { flushInBackground(); });
    // The pause after the last edit never comes while someone types on, so
    // the first unsaved edit also sets a latest moment for the write.
    if (!m_saveDeadline)
        m_saveDeadline =
            m_timers.start(std::chrono::milliseconds(kMaxSaveWaitMs), false, [this] { flushInBackground(); });
}

void BookSession::scheduleSave()
{
    armSaveTimers();
    notifyDirty();
}

void BookSession::notifyDirty()
{
    // Compares with the state last announced, so a run of keystrokes notifies once, when the book
    // turns dirty, and not per edit.
    if (hasUnsavedChanges() == m_dirtyNotified)
        return;
    m_dirtyNotified = hasUnsavedChanges();
    notify(BookChange::Status);
}

void BookSession::flushInBackground()
{
    // Nobody waits for this save, so its failure is reported here. The continuation takes the
    // future itself, not its value, because only that form also runs after a failure.
    flushPendingSaves().then(this, [](QFuture<void> done) {
        bookeditor::reportUnawaited("Speichern fehlgeschlagen:", bookeditor::failureOf(done));
    });
}

QFuture<void> BookSession::flushPendingSaves()
{
    m_saveTimer.reset();
    // Must be cleared, since armSaveTimers() starts a deadline only when none is set; the next
    // edit then counts its own.
    m_saveDeadline.reset();
    // Emptying the list up front lets edits made during the write mark their scenes dirty anew.
    const QStringList ids = std::exchange(m_dirtySceneIds, {});
    // Each write sets only the debounced fields, taken from memory now, on the
    // stored row: changes written through meanwhile stay as stored.
    std::vector<std::pair<QString, Scene>> pending;
    for (const QString& id : ids) {
        const int index = indexOfScene(id);
        if (index < 0)
            continue;
        // A copy, because the worker must not read rows that the user goes on editing.
        pending.emplace_back(id, m_rows.scenes[index]);
        // A count and not a flag, as flushes can overlap: with two under way for a scene it stands
        // at 2, and the first to finish leaves 1, so the scene still counts as in flight.
        ++m_flushingSceneIds[id];
    }
    if (pending.empty()) {
        m_dirtyNotified = hasUnsavedChanges();
        return QtFuture::makeReadyFuture();
    }

    struct Outcome {
        std::vector<Scene> written;
        QStringList unwritten;
        std::exception_ptr error;
    };
    return m_executor
        .run([&repo = m_repository, bookId = m_rows.project.id, pending] {
            Outcome outcome;
            std::vector<Scene> stored;
            try {
                stored = repo.loadScenes(bookId);
            } catch (...) {
                outcome.error = std::current_exception();
                // Nothing could be compared or written without the stored rows, so the whole batch
                // goes back for another try.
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
                    // The failed scene and those after it go back together: if the second of three
                    // fails, the first is written and the other two are returned.
                    for (size_t rest = i; rest < pending.size(); ++rest)
                        outcome.unwritten.append(pending[rest].first);
                    break;
                }
            }
            return outcome;
        })
        .then(this, [this, keep = m_owner(), pending](Outcome outcome) {
            // Done before anything can be rethrown, so a failed flush does not leave its scenes
            // marked as in flight.
            for (const auto& entry : pending)
                if (--m_flushingSceneIds[entry.first] <= 0)
                    m_flushingSceneIds.remove(entry.first);
            // Only the timestamp is taken over; the rest of the returned row may be older than
            // what was typed since the flush began.
            for (const Scene& stored : outcome.written)
                if (const int index = indexOfScene(stored.id); index >= 0)
                    m_rows.scenes[index].updatedAt = stored.updatedAt;
            // Unwritten scenes wait for the next flush, ahead of later edits.
            QStringList retry;
            // Scenes edited again already wait in the list with newer text, and scenes no longer
            // in memory have nothing left to save.
            for (const QString& id : outcome.unwritten)
                if (!m_dirtySceneIds.contains(id) && indexOfScene(id) >= 0)
                    retry.append(id);
            m_dirtySceneIds = retry + m_dirtySceneIds;
            m_dirtyNotified = hasUnsavedChanges();
            if (!outcome.written.empty()) {
                m_lastSavedAt = m_timers.now().toLocalTime();
                // The debounced fields are stored now: views that show them
                // without following each edit catch up here.
                notify(BookChange::Status | BookChange::Scenes | BookChange::Texts);
            } else if (outcome.error) {
                notify(BookChange::Status);
            }
            // Rethrown last, when the lists are in order again, so that the caller's future fails
            // too.
            if (outcome.error)
                std::rethrow_exception(outcome.error);
        });
}

QFuture<void> BookSession::saveNow()
{
    if (m_saving)
        return QtFuture::makeReadyFuture();
    m_saving = true;
    notify(BookChange::Status);

    // Both the flush and the minimum display time must end before the save does.
    struct Join {
        // Whichever of the two arrives last completes the promise: a flush of 50 ms ends the save
        // after 1000 ms, one of 1200 ms after 1200 ms.
        QPromise<void> promise;
        int left = 2;
        std::exception_ptr error;
    };
    auto join = std::make_shared<Join>();
    join->promise.start();
    // The delay timer belongs to the session and the flush keeps the session's
    // owner alive, so `this` outlives both arrivals.
    auto arrive = [this, join] {
        if (--join->left > 0)
            return;
        m_saving = false;
        m_lastSavedAt = m_timers.now().toLocalTime();
        notify(BookChange::Status);
        if (join->error)
            join->promise.setException(join->error);
        join->promise.finish();
    };
    QFuture<void> result = join->promise.future();
    m_savingDelay = m_timers.start(std::chrono::milliseconds(kMinSavingMs), false, arrive);
    flushPendingSaves().then(this, [keep = m_owner(), join, arrive](QFuture<void> done) {
        // Set before arriving, because this arrival may be the one that settles the promise and
        // reads the error.
        join->error = bookeditor::failureOf(done);
        arrive();
    });
    return result;
}

#include "moc_book_session.cpp"
