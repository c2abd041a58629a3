// The book's style references: the list in both book columns, mirrored into
// the active image set, switched off per session, added from files, bytes,
// scene pictures or a prompt.

#include "data/project_repository.h"
#include "data/repository_exception.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_image_rules.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "utils/json.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtDebug>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace imagerules {

// Reads leniently: blank text, broken JSON and anything but an array give an empty list, and
// elements that are not strings are dropped. `["a.png", 3, "b.png"]` becomes a.png and b.png.
// Callers therefore cannot tell a broken list from an empty one.
QStringList decodeFileList(const QString& text)
{
    QStringList names;
    if (text.trimmed().isEmpty())
        return names;
    const std::optional<Json> parsed = json::tryParse(text);
    if (!parsed || !parsed->is_array())
        return names;
    for (const Json& element : *parsed)
        if (const std::optional<QString> name = json::asString(element))
            names << *name;
    return names;
}

std::optional<QString> encodeFileList(const QStringList& names)
{
    // An empty list is stored as no value, not as "[]".
    if (names.isEmpty())
        return std::nullopt;
    Json list = Json::array();
    for (const QString& name : names)
        list.push_back(json::toStd(name));
    return json::dump(list);
}

// A readable array in the list column wins, even an empty one. The single column counts only if
// the list is missing, blank or not a JSON array, so "[]" beside a.png gives no references, while
// a broken list gives a.png.
QStringList styleReferenceNames(const Project& project)
{
    if (project.styleReferenceFiles && !project.styleReferenceFiles->trimmed().isEmpty()) {
        // Parsed here as well because `decodeFileList` returns an empty list for broken text, and
        // that case has to fall through to the single column.
        const std::optional<Json> parsed = json::tryParse(*project.styleReferenceFiles);
        if (parsed && parsed->is_array())
            return decodeFileList(*project.styleReferenceFiles);
    }
    if (project.styleReferenceFile && !project.styleReferenceFile->isEmpty())
        return {*project.styleReferenceFile};
    return {};
}

// Keeps the two columns in step: the names a.png and b.png fill the list, and a.png also goes into
// the single column. Without names both become none; clearing only the list would bring the old
// single name back through `styleReferenceNames`.
void setStyleReferenceNames(Project& project, const QStringList& names)
{
    project.styleReferenceFiles = encodeFileList(names);
    project.styleReferenceFile = names.isEmpty() ? std::nullopt : std::optional<QString>(names.first());
}

} // namespace imagerules

namespace {

/// A style reference list written on the worker.
struct StyleRefWrite {
    // None means the decision was to change nothing, so the in-memory book stays as it is.
    std::optional<Project> project;
    // None if nothing changed, the book has no active set, that set was not found, or mirroring
    // failed.
    std::optional<ImageSet> activeSet;
};

/// Worker side: decides the new list from the stored book row (none: no
/// change), writes both book columns and mirrors the list into the active
/// set. A failed mirror is logged; the book row stays written.
StyleRefWrite storeStyleRefList(ProjectRepository& repo, const QString& bookId,
                                const std::function<std::optional<QStringList>(const QStringList&)>& decide)
{
    // Read afresh, so the decision and the columns written back start from what is stored now and
    // not from the in-memory copy.
    std::optional<Project> stored = repo.loadProject(bookId);
    if (!stored)
        throw VanishedRowException(QStringLiteral("projects"), bookId,
                                   repositoryTexts().bookEditorBookVanished());
    const std::optional<QStringList> names = decide(imagerules::styleReferenceNames(*stored));
    StyleRefWrite out;
    if (!names)
        return out;
    imagerules::setStyleReferenceNames(*stored, *names);
    // The returned row is used from here on, both for the active set's id and for the list that is
    // mirrored.
    out.project = repo.updateProject(*stored);
    if (!out.project->activeImageSetId)
        return out;
    // An exception leaving this block would fail the whole job, and the caller would not take over
    // the book row that has already been written.
    try {
        for (ImageSet set : repo.loadImageSets(bookId)) {
            if (set.id != *out.project->activeImageSetId)
                continue;
            // The set keeps its list as a plain string, so a cleared list becomes an empty one,
            // which `decodeFileList` reads as no names.
            set.styleRefFiles = out.project->styleReferenceFiles.value_or(QString());
            out.activeSet = repo.upsertImageSet(set);
            break;
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "Stilreferenzen nicht in den Bildsatz übernommen:" << e.what();
    }
    return out;
}

// A fresh UUID per picture keeps a new reference from overwriting the file of an earlier one.
QString newStyleReferenceBaseName()
{
    return QStringLiteral("style__") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// Reading ------------------------------------------------------------------------

QStringList BookReferencesController::styleReferenceFileNames() const
{
    return imagerules::styleReferenceNames(m_project);
}

bool BookReferencesController::isStyleReference(const std::optional<QString>& name) const
{
    return name && styleReferenceFileNames().contains(*name);
}

// The references that take effect, as paths: names switched off in this session and names without
// a file on disk are left out. The result can be shorter than `styleReferenceFileNames()`, and
// `hasStyleReference()` can be false although names are stored.
QStringList BookReferencesController::styleReferenceImages() const
{
    QStringList files;
    for (const QString& name : styleReferenceFileNames()) {
        if (m_disabledStyleRefs.contains(name))
            continue;
        if (const std::optional<QString> path = m_book.fileForName(name); path && m_book.exists(*path))
            files << *path;
    }
    return files;
}

bool BookReferencesController::hasStyleReference() const
{
    return !styleReferenceImages().isEmpty();
}

// Changes ------------------------------------------------------------------------

void BookReferencesController::toggleStyleReferenceEnabled(const QString& name)
{
    // `remove` reports whether the name was in the set. If it was, the reference is now on again;
    // if not, it is switched off. The columns are not touched.
    if (!m_disabledStyleRefs.remove(name))
        m_disabledStyleRefs.insert(name);
    m_session.notify(BookChange::References);
}

// Carries the switched-off mark over to the new name. Otherwise a renamed picture would count as
// enabled again.
void BookReferencesController::styleReferenceRenamed(const QString& oldName, const QString& newName)
{
    if (m_disabledStyleRefs.remove(oldName))
        m_disabledStyleRefs.insert(newName);
}

// Replaces the whole list with the given names, whatever the stored row holds. The worker writes;
// the continuation then updates the in-memory book and the active set before it notifies, so
// listeners see both in their new state.
QFuture<void> BookReferencesController::writeStyleRefs(const QStringList& names)
{
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, names] {
            return storeStyleRefList(repo, bookId, [names](const QStringList&) { return names; });
        })
        .then(&m_book, [self](StyleRefWrite written) {
            if (written.project)
                self->m_project = std::move(*written.project);
            if (written.activeSet)
                self->m_book.sets().placeImageSet(*written.activeSet, false);
            self->m_session.notify(BookChange::References | BookChange::ImageSets | BookChange::Details);
        });
}

QFuture<void> BookReferencesController::toggleStyleReference(const QString& name)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    QStringList names = styleReferenceFileNames();
    // `removeAll` also clears a name that was listed twice; a new name goes to the end, so the
    // first reference, which fills the single column, stays the same.
    if (names.contains(name))
        names.removeAll(name);
    else
        names << name;
    return writeStyleRefs(names);
}

// Since this toggles, a second call for a page whose picture is unchanged takes the reference away
// again. An unknown scene or one without a picture changes nothing.
QFuture<void> BookReferencesController::setAsStyleReference(const QString& sceneId)
{
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    if (!scene || !scene->imageFile)
        return QtFuture::makeReadyFuture();
    return toggleStyleReference(*scene->imageFile);
}

QFuture<void> BookReferencesController::removeStyleReference(const QString& name)
{
    // Forgotten even if the name is not listed, so the same picture starts enabled when it is
    // added again later.
    m_disabledStyleRefs.remove(name);
    QStringList names = styleReferenceFileNames();
    if (!names.contains(name))
        return QtFuture::makeReadyFuture();
    names.removeAll(name);
    return writeStyleRefs(names);
}

QFuture<void> BookReferencesController::takeNewStyleReference(const QString& name)
{
    // The file has just been written, so a picture cached under this name could be out of date.
    m_book.evict(name);
    QStringList names = styleReferenceFileNames();
    // The list needs no write if it already holds the name, but the picture behind it may be new,
    // so views are told to redraw.
    if (names.contains(name)) {
        m_session.notify(BookChange::References | BookChange::Pictures);
        return QtFuture::makeReadyFuture();
    }
    names << name;
    return writeStyleRefs(names);
}

QFuture<void> BookReferencesController::addStyleReferenceFromFile(const QString& path)
{
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, path] {
            // The name returned by the import is what enters the list, not the base name passed
            // in. The list is written only after the file has been stored, so a failed import
            // leaves no entry behind.
            return repo.importImageFile(bookId, newStyleReferenceBaseName(), path);
        })
        .then(&m_book, [self](const QString& name) { return self->takeNewStyleReference(name); })
        .unwrap();
}

QFuture<void> BookReferencesController::addStyleReferenceFromBytes(const QByteArray& bytes)
{
    auto self = keepAlive();
    // The storage setting is read before the job starts, so the worker does not have to ask the
    // book for it.
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, bytes, lossy = m_book.storeLossy()] {
            return repo.saveImageBytes(bookId, newStyleReferenceBaseName(), bytes, lossy);
        })
        .then(&m_book, [self](const QString& name) { return self->takeNewStyleReference(name); })
        .unwrap();
}

QFuture<void> BookReferencesController::generateStyleReferenceFromPrompt(const QString& prompt)
{
    // One generation at a time, and none while an image batch is running; the call then ends at
    // once without an error.
    if (m_generatingStyleRef || m_book.imageJobs().batchTotal() > 0)
        return QtFuture::makeReadyFuture();
    // Set before the first asynchronous step, so a second call made while the picture is being
    // generated stops at the check above.
    m_generatingStyleRef = true;
    m_session.notify(BookChange::Jobs | BookChange::References);
    ImageRequestOptions options;
    options.lossy = m_book.storeLossy();
    auto self = keepAlive();
    return m_book.generateImage(prompt, options)
        .then(&m_book, [self](const QByteArray& bytes) { return self->addStyleReferenceFromBytes(bytes); })
        .unwrap()
        .then(&m_book, [self](QFuture<void> done) {
            // This continuation takes the future itself and not its value, so it also runs after a
            // failed generation or save. The flag is cleared either way; otherwise one failure
            // would block further calls.
            self->m_generatingStyleRef = false;
            self->m_session.notify(BookChange::Jobs | BookChange::References);
            // Taking the future counts as handling its failure, so the error is thrown again to
            // reach the caller.
            if (const std::exception_ptr error = bookeditor::failureOf(done))
                std::rethrow_exception(error);
        });
}

QFuture<void> BookReferencesController::adoptStyleReferenceIfNone(const QString& fileName)
{
    auto self = keepAlive();
    // Decided on the stored row: of two pictures finishing together only the first is adopted.
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, fileName] {
            // Returning none when a name is already there makes `storeStyleRefList` leave without
            // writing. With an empty list, the file becomes the only reference.
            return storeStyleRefList(repo, bookId, [fileName](const QStringList& names) {
                return names.isEmpty() ? std::optional<QStringList>(QStringList{fileName}) : std::nullopt;
            });
        })
        .then(&m_book, [self](StyleRefWrite written) {
            // No row means a reference already existed: nothing was stored, so there is nothing to
            // take over or announce.
            if (!written.project)
                return;
            self->m_project = std::move(*written.project);
            if (written.activeSet)
                self->m_book.sets().placeImageSet(*written.activeSet, false);
            self->m_session.notify(BookChange::References | BookChange::ImageSets | BookChange::Details);
        });
}
