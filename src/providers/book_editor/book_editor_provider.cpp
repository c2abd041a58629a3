/*
 * Holds one open book in memory and answers questions about it: its visible scenes, its places and
 * elements, and where its pictures lie and whether they exist. The session does the writing and
 * supplies the rows, so the constructor builds it before the controllers, which get both this
 * object and that session. Writes requested here are passed on to the session, and its change
 * signal is passed on as this object's own. Answers about files on disk are cached until evict()
 * moves the image epoch.
 */
#include "providers/book_editor/book_editor_provider.h"

#include "data/repository_exception.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "data/safe_paths.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_rules.h"
#include "providers/book_editor/book_page_settings_controller.h"
#include "providers/book_editor/book_print_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "providers/book_editor/book_versions_controller.h"
#include "utils/timer_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtDebug>

namespace bookeditor {

// For work nobody waits for, whose failure would otherwise go unnoticed. A null error logs
// nothing; a UserError logs its message and detail, another standard exception its what(), and
// anything else just the given label.
void reportUnawaited(const char* what, const std::exception_ptr& error)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const UserError& e) {
        qWarning().noquote() << what << e.userMessage() << e.detail();
    } catch (const std::exception& e) {
        qWarning().noquote() << what << e.what();
    } catch (...) {
        qWarning().noquote() << what;
    }
}

Scene storedScene(ProjectRepository& repository, const QString& bookId, const QString& sceneId)
{
    // Reads all scenes of the book from the repository and picks one by id, so the result is the
    // stored state and not the one in memory. A missing row throws, so callers never have to
    // handle an empty scene.
    for (Scene& scene : repository.loadScenes(bookId))
        if (scene.id == sceneId)
            return std::move(scene);
    throw VanishedRowException(QStringLiteral("scenes"), sceneId,
                               repositoryTexts().bookEditorSceneVanished());
}

} // namespace bookeditor

// Members are initialised in the order the header declares them, so that order matters: the images
// folder has to be read before the book is moved into the session, and the session has to exist
// before the rows are taken from it. The callback uses shared_from_this(), which works only once a
// shared_ptr owns this object, so it must not be called during construction.
BookEditorProvider::BookEditorProvider(ProjectRepository& repository, RepositoryExecutor& executor,
                                       ImageGenerator* imageService, const PromptBuilder* promptBuilder,
                                       TimerSource& timers, StoredBook&& book)
    : m_repository(repository), m_executor(executor), m_imageService(imageService),
      m_promptBuilder(promptBuilder), m_timers(timers), m_imagesDir(book.imagesDir),
      // A write keeps the holder alive until its answer is in memory.
      m_session(std::make_unique<BookSession>(repository, executor, timers, std::move(book),
                                              [this] { return std::shared_ptr<const void>(shared_from_this()); })),
      m_project(m_session->rows().project), m_scenes(m_session->rows().scenes),
      m_imageSets(m_session->rows().imageSets), m_characters(m_session->rows().characters),
      m_entities(m_session->rows().entities), m_sceneRefs(m_session->rows().sceneRefs),
      m_referenceImages(m_session->rows().referenceImages),
      m_print(std::make_unique<BookPrintController>(*this, *m_session, repository, executor)),
      m_tray(std::make_unique<BookTrayController>(*this, *m_session, repository, executor, timers))
{
    // Each controller receives this object while it is still being built. A controller's
    // constructor must not reach for one created further down, whose pointer is still null.
    m_saving = std::make_unique<BookSavingController>(*this, *m_session, repository, executor);
    m_texts = std::make_unique<BookTextsController>(*this, *m_session, repository, executor, timers);
    m_pageSettings = std::make_unique<BookPageSettingsController>(*this, *m_session, repository, executor);
    m_sceneImages = std::make_unique<BookSceneImagesController>(*this, *m_session, repository, executor);
    m_sceneList = std::make_unique<BookSceneListController>(*this, *m_session, repository, executor);
    m_versions = std::make_unique<BookVersionsController>(*this, *m_session, repository, executor);
    m_covers = std::make_unique<BookCoversController>(*this, *m_session, repository, executor);
    m_imageJobs = std::make_unique<BookImageJobsController>(*this, *m_session, repository, executor);
    m_sets = std::make_unique<BookImageSetsController>(*this, *m_session, repository, executor);
    m_references = std::make_unique<BookReferencesController>(*this, *m_session, repository, executor);
    m_details = std::make_unique<BookDetailsController>(*this, *m_session, repository, executor);
    m_subjects = std::make_unique<BookSubjectsController>(*this, *m_session, repository, executor);
    connect(m_session.get(), &BookSession::changed, this, &BookEditorProvider::changed);
    connect(&m_repository.changeNotifier(), &TableChangeNotifier::pulled, this,
            &BookEditorProvider::takePulledChange);
    // Without an application object there is no sender to connect to, so the link is left out.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &BookEditorProvider::applicationStateChanged);
    // Starts a last flush when the application is about to quit. Passing this object as context
    // removes the connection once it is destroyed.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { flushInBackground(); });
}

// Defined here because deleting the controllers through their unique_ptr needs their complete
// types, which the includes above supply.
BookEditorProvider::~BookEditorProvider() = default;

template <class T>
QFuture<T> BookEditorProvider::ready(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

QFuture<void> BookEditorProvider::readyVoid()
{
    return QtFuture::makeReadyFuture();
}

// The template's body is visible in this file only, so each type used elsewhere needs a line here;
// without it the program fails to link.
template QFuture<QString> BookEditorProvider::ready(QString);
template QFuture<int> BookEditorProvider::ready(int);
template QFuture<std::optional<SceneTextVersion>> BookEditorProvider::ready(std::optional<SceneTextVersion>);

// Reading ------------------------------------------------------------------

std::vector<Scene> BookEditorProvider::bookScenes() const
{
    // Returns copies in book order; changing them does not change the rows in memory.
    std::vector<Scene> out;
    for (const Scene& scene : m_scenes)
        if (!scene.hidden)
            out.push_back(scene);
    return out;
}

int BookEditorProvider::hiddenSceneCount() const
{
    return static_cast<int>(std::count_if(m_scenes.begin(), m_scenes.end(), [](const Scene& s) { return s.hidden; }));
}

std::vector<StoryEntity> BookEditorProvider::places() const
{
    std::vector<StoryEntity> out;
    // The kind is stored as text, so it is compared with the enum's name.
    for (const StoryEntity& e : m_entities)
        if (e.kind == enumName(EntityKind::place))
            out.push_back(e);
    return out;
}

std::vector<StoryEntity> BookEditorProvider::elements() const
{
    std::vector<StoryEntity> out;
    for (const StoryEntity& e : m_entities)
        if (e.kind == enumName(EntityKind::element))
            out.push_back(e);
    return out;
}

std::optional<Scene> BookEditorProvider::sceneById(const QString& id) const
{
    // Gives a copy, which stays valid when the rows are reloaded but does not follow later
    // changes.
    const int index = indexOfScene(id);
    if (index < 0)
        return std::nullopt;
    return m_scenes[index];
}

ImageAspect BookEditorProvider::sceneAspect(const Scene& scene) const
{
    // The scene's own aspect wins; a scene without one uses the book's.
    return enumFromName<ImageAspect>(scene.imageAspect.value_or(m_project.imageAspect));
}

std::vector<ReferenceImage> BookEditorProvider::referenceImages(const QString& ownerId) const
{
    // An unknown owner gets an empty list.
    return m_referenceImages.value(ownerId);
}

std::optional<QString> BookEditorProvider::fileForName(const std::optional<QString>& name) const
{
    // Stored names arrive through archives and synchronisation; only a plain
    // file name may be joined onto the book's folder.
    if (!name || !safepaths::isPlainSegment(*name))
        return std::nullopt;
    // Only builds the path; whether the file is there is for existingImageFile to find out.
    return QDir(m_imagesDir).filePath(*name);
}

std::optional<QString> BookEditorProvider::sceneImage(const Scene& scene)
{
    return existingImageFile(scene.imageFile);
}

ColorMode BookEditorProvider::colorMode() const
{
    return enumFromName<ColorMode>(m_project.colorMode);
}


// Image file cache ---------------------------------------------------------

std::optional<QString> BookEditorProvider::existingImageFile(const std::optional<QString>& name)
{
    // A missing name, a refused name and a file absent from disk all give the same empty answer.
    const std::optional<QString> path = fileForName(name);
    if (!path || !exists(*path))
        return std::nullopt;
    return path;
}

bool BookEditorProvider::exists(const QString& path)
{
    // The cache belongs to one epoch: filled at 4, it is emptied by the first question after
    // evict() has moved the epoch to 5. Absent files are remembered too, so a file that appears
    // later is seen only after such a step.
    if (m_existsCacheEpoch != m_imageEpoch) {
        m_existsCache.clear();
        m_existsCacheEpoch = m_imageEpoch;
    }
    const auto found = m_existsCache.constFind(path);
    if (found != m_existsCache.constEnd())
        return *found;
    const bool answer = QFileInfo::exists(path);
    m_existsCache.insert(path, answer);
    return answer;
}

void BookEditorProvider::evict(const QString& name)
{
    // Listeners get the full path, and only for a name that yields one. The epoch moves in either
    // case and drops the existence answers for all pictures, not just this one.
    if (const std::optional<QString> path = fileForName(name))
        emit imageEvicted(*path);
    ++m_imageEpoch;
}

// Scene rows in memory -----------------------------------------------------

void BookEditorProvider::replaceScene(const Scene& scene)
{
    // Replaces a known scene in place and ignores an unknown one, so a scene removed meanwhile
    // does not come back. Nobody is notified; that is up to the caller.
    const int index = indexOfScene(scene.id);
    if (index >= 0)
        m_scenes[index] = scene;
}


// The writes of the areas still here go through the session.
QFuture<void> BookEditorProvider::writeScene(const QString& id, SceneChange change)
{
    return m_session->writeScene(id, std::move(change));
}

QFuture<void> BookEditorProvider::writeScenes(const std::vector<std::pair<QString, SceneChange>>& changes,
                                              bool notifyAlways)
{
    return m_session->writeScenes(changes, notifyAlways);
}

QFuture<void> BookEditorProvider::writeProject(ProjectChange change, BookChanges also)
{
    // The change is a function that edits a Project, as when a print run sets just one cover's
    // file name, so other fields need not be passed along.
    return m_session->writeProject(std::move(change), also);
}

void BookEditorProvider::applyWritten(const Scene& stored, const SceneChange& change)
{
    m_session->applyWritten(stored, change);
}

void BookEditorProvider::takeReloadedScenes(std::vector<Scene> loaded)
{
    m_session->takeReloadedScenes(std::move(loaded));
}

int BookEditorProvider::indexOfScene(const QString& id) const
{
    // The lookups above take a negative index to mean that the scene is not in memory.
    return m_session->indexOfScene(id);
}

void BookEditorProvider::flushInBackground()
{
    // Returns nothing to wait for, so the caller does not learn here whether the flush succeeded.
    m_session->flushInBackground();
}

#include "moc_book_editor_provider.cpp"
