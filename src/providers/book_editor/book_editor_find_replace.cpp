// Find and replace across the scene texts and the source story, with a
// one-level undo.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_texts_controller.h"

#include "data/repository_exception.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"

namespace {

// Searches and replaces text over the scenes and the source story of the open book, and can take
// the last replacement back. Both directions use the same path: the wanted texts are collected
// from the session's rows, storeTexts writes them on the worker, and applyStoredTexts brings the
// session's rows in line with what was stored. A failure travels inside the result rather than as
// an exception, so the texts written before it are still known. The undo record is shared state
// that changes only when something was written or an undo starts.
struct TextWrites {
    /// Scene id -> new text, in scene order.
    std::vector<std::pair<QString, QString>> sceneTexts;
    // Empty means the story is left alone; an empty string would be written as the new story.
    std::optional<QString> sourceStory;
};

// What really reached storage. It can be shorter than the request, because deleted scenes are
// skipped and a failure ends the run early.
struct TextWritesDone {
    std::vector<Scene> scenes;
    // Set only after the book row was written, so its presence also proves that the story was
    // stored.
    std::optional<Project> project;
    // Null when all writes went through. Carried as a value so that scenes and project survive
    // beside it.
    std::exception_ptr error;

    /// Scene texts, and the book row when the source story was written.
    BookChanges changes() const { return project ? BookChange::Texts | BookChange::Details : BookChanges(BookChange::Texts); }
};

/// Worker side: each text set on its stored row, one write after the other;
/// what was written before a failure stays written.
TextWritesDone storeTexts(ProjectRepository& repo, const QString& bookId, const TextWrites& writes)
{
    TextWritesDone done;
    try {
        // Loads the stored rows afresh, so that only the text changes and the other columns keep
        // their stored values.
        std::vector<Scene> stored = repo.loadScenes(bookId);
        for (const auto& [id, text] : writes.sceneTexts) {
            // The id is captured through an initializer because C++17 does not let a lambda
            // capture a structured binding directly.
            auto row = std::find_if(stored.begin(), stored.end(), [&id = id](const Scene& s) { return s.id == id; });
            if (row == stored.end())
                continue; // deleted since
            row->sceneText = text;
            done.scenes.push_back(repo.updateScene(*row));
        }
        if (writes.sourceStory) {
            std::optional<Project> project = repo.loadProject(bookId);
            // Unlike a missing scene, a missing book is an error. Scene texts written above stay
            // in done.scenes even then.
            if (!project)
                throw VanishedRowException(QStringLiteral("projects"), bookId,
                                           repositoryTexts().bookEditorBookVanished());
            project->sourceStory = *writes.sourceStory;
            done.project = repo.updateProject(*project);
        }
    } catch (...) {
        done.error = std::current_exception();
    }
    return done;
}

/// The failure's own German words; anything else (a technical text) reads
/// as a plain German sentence.
QString replaceFailureText(std::exception_ptr error)
{
    // An exception_ptr can only be examined by throwing it again, hence the rethrow into its own
    // catch blocks.
    try {
        std::rethrow_exception(error);
    } catch (const UserError& e) {
        // A blank message leaves the handler without returning and ends at the general sentence
        // below.
        if (!e.userMessage().trimmed().isEmpty())
            return e.userMessage();
    } catch (...) {
    }
    return repositoryTexts().bookEditorTextSaveFailed();
}

} // namespace

// Lists one hit per text, not per occurrence, with the number of occurrences in it. Scenes come in
// book order and the story last. The search runs over the session's rows, so nothing is loaded.
std::vector<TextSearchHit> BookTextsController::findTextMatches(const QString& query, bool caseSensitive) const
{
    std::vector<TextSearchHit> hits;
    if (textsearch::isBlankQuery(query))
        return hits;
    for (size_t i = 0; i < m_session.rows().scenes.size(); ++i) {
        const Scene& scene = m_session.rows().scenes[i];
        const int count = textsearch::countOccurrences(scene.sceneText, query, caseSensitive);
        if (count == 0)
            continue;
        // The page number is the position in the list plus one: the scene at index 2 titled "Wald"
        // becomes "Seite 3: Wald", and without a title just "Seite 3".
        QString label = QStringLiteral("Seite ") + QString::number(i + 1);
        if (!scene.title.trimmed().isEmpty())
            label += QStringLiteral(": ") + scene.title;
        hits.push_back({label, count, textsearch::snippet(scene.sceneText, query, caseSensitive)});
    }
    if (const int count = textsearch::countOccurrences(m_session.rows().project.sourceStory, query, caseSensitive))
        hits.push_back({QStringLiteral("Ursprungsgeschichte"), count,
                        textsearch::snippet(m_session.rows().project.sourceStory, query, caseSensitive)});
    return hits;
}

// Replaces the query in all texts that contain it and returns the number of occurrences, not of
// texts. Two scenes with 2 and 1 hits and a story with 3 give 6. If a write fails, the future
// fails with a TextReplaceError that says how many texts were changed.
QFuture<int> BookTextsController::replaceInAllTexts(const QString& query, const QString& replacement,
                                                    bool caseSensitive)
{
    if (m_session.isLocked() || textsearch::isBlankQuery(query))
        return QtFuture::makeReadyFuture(0);
    TextWrites writes;
    TextEditUndo undo;
    int total = 0;
    for (const Scene& scene : m_session.rows().scenes) {
        const int count = textsearch::countOccurrences(scene.sceneText, query, caseSensitive);
        if (count == 0)
            continue;
        // The old text is saved next to the new one, from the same row and in the same pass, so
        // the two lists match entry for entry.
        undo.previousSceneTexts.emplace_back(scene.id, scene.sceneText);
        writes.sceneTexts.emplace_back(scene.id,
                                       textsearch::replaceAll(scene.sceneText, query, replacement, caseSensitive));
        total += count;
    }
    if (const int count = textsearch::countOccurrences(m_session.rows().project.sourceStory, query, caseSensitive)) {
        undo.previousSourceStory = m_session.rows().project.sourceStory;
        writes.sourceStory =
            textsearch::replaceAll(m_session.rows().project.sourceStory, query, replacement, caseSensitive);
        total += count;
    }
    // Returning here keeps the undo record of an earlier replacement, because this call changed
    // nothing.
    if (total == 0)
        return QtFuture::makeReadyFuture(0);
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_session.rows().project.id, writes] {
            return storeTexts(repo, bookId, writes);
        })
        .then(&m_book, [self, this, writes, undo, total](TextWritesDone done) {
            // Runs before the error check, so that the session's rows also show the texts stored
            // ahead of a failure.
            applyStoredTexts(writes.sceneTexts, done.scenes, done.project);
            if (done.error) {
                // The texts written before the failure stay replaced; they
                // alone make the undo record, so the author can take them back.
                TextEditUndo partial;
                // Narrows the undo record to scenes that were really written. With three scenes
                // wanted and a failure at the second, only the first remains, and written becomes
                // 1.
                for (const auto& entry : undo.previousSceneTexts)
                    if (std::any_of(done.scenes.begin(), done.scenes.end(),
                                    [&](const Scene& s) { return s.id == entry.first; }))
                        partial.previousSceneTexts.push_back(entry);
                if (done.project)
                    partial.previousSourceStory = undo.previousSourceStory;
                const int written = int(partial.previousSceneTexts.size()) + (done.project ? 1 : 0);
                // With nothing written, the earlier undo record stays valid and is kept.
                if (written > 0) {
                    m_lastTextEdit = partial;
                    emit self->changed(done.changes());
                }
                // Thrown inside a continuation, so it reaches the caller as the failure of the
                // returned future.
                throw TextReplaceError(written, done.error, replaceFailureText(done.error));
            }
            m_lastTextEdit = undo;
            emit self->changed(done.changes());
            return total;
        });
}

// Puts the saved texts back as a whole instead of reversing single replacements. Without a record,
// or while locked, it does nothing.
QFuture<void> BookTextsController::undoLastTextEdit()
{
    if (!m_lastTextEdit || m_session.isLocked())
        return QtFuture::makeReadyFuture();
    // Takes the record out before the write starts, so a second call finds nothing to undo and the
    // same texts are not written twice.
    const TextEditUndo undo = *std::exchange(m_lastTextEdit, std::nullopt);
    TextWrites writes;
    // Scenes removed from the book since the replacement are left out.
    for (const auto& entry : undo.previousSceneTexts)
        if (m_session.indexOfScene(entry.first) >= 0)
            writes.sceneTexts.push_back(entry);
    writes.sourceStory = undo.previousSourceStory;
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_session.rows().project.id, writes] {
            return storeTexts(repo, bookId, writes);
        })
        .then(&m_book, [self, this, writes](TextWritesDone done) {
            applyStoredTexts(writes.sceneTexts, done.scenes, done.project);
            if (done.error)
                std::rethrow_exception(done.error);
            emit self->changed(done.changes());
        });
}

// Brings the session's rows in line with a finished write. The stored rows must come from a write
// of these same sceneTexts, because the text found for a row's id is used without a further check.
void BookTextsController::applyStoredTexts(const std::vector<std::pair<QString, QString>>& sceneTexts,
                                           const std::vector<Scene>& stored, const std::optional<Project>& project)
{
    for (const Scene& row : stored) {
        auto text = std::find_if(sceneTexts.begin(), sceneTexts.end(), [&](const auto& e) { return e.first == row.id; });
        const QString value = text->second;
        // The setter touches only the text, so it carries no other column of the stored row into
        // the scene.
        m_session.applyWritten(row, [value](Scene& s) { s.sceneText = value; });
        m_session.saveAgainIfFlushing(row.id);
    }
    // The book row is taken over as a whole, which is why it is passed only when the story was
    // written.
    if (project)
        m_session.rows().project = *project;
}
