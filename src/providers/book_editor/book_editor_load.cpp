// Opening a book: the staged reads on the repository worker and the holder
// built from them on the UI thread.

#include "providers/book_editor/book_editor_internal.h"
#include "data/repository_texts.h"
#include "providers/book_editor/book_editor_rules.h"

#include "data/repository_executor.h"
#include "utils/timer_source.h"
#include "utils/user_error.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

/// Gives each image set repeated by name its suffixed name in storage; a set
/// whose write fails keeps its row.
std::vector<ImageSet> storeUniqueSetNames(ProjectRepository& repository, std::vector<ImageSet> sets)
{
    const std::vector<std::optional<QString>> names = bookrules::uniqueImageSetNames(sets);
    for (size_t i = 0; i < sets.size(); ++i) {
        if (!names[i])
            continue;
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

} // namespace

BookEditorProvider::LoadedBook BookEditorProvider::readStoredBook(ProjectRepository& repository,
                                                                  const QString& bookId, const StageReport& report)
{
    LoadedBook book;
    std::optional<Project> project = repository.loadProject(bookId);
    if (!project)
        throw UserError(repositoryTexts().bookEditorProjectNotFound() + bookId);
    book.project = std::move(*project);
    report(BookLoadStage::scenes, 0.2, std::nullopt);
    book.scenes = repository.loadScenes(bookId);
    const int count = static_cast<int>(book.scenes.size());
    report(BookLoadStage::subjects, 0.5, count);
    book.characters = repository.loadCharacters(bookId);
    book.entities = repository.loadEntities(bookId, EntityKind::place);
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

QFuture<BookEditorProvider::Ptr> BookEditorProvider::load(ProjectRepository& repository, RepositoryExecutor& executor,
                                                          ImageGenerator* imageService,
                                                          const PromptBuilder* promptBuilder, const QString& bookId,
                                                          ProgressCallback onProgress, TimerSource* timers)
{
    QObject* ui = QCoreApplication::instance();
    // Reports made on the worker reach the callback on the UI thread, in order
    // and always before the load's own result.
    auto report = [ui, onProgress](BookLoadStage stage, double fraction, std::optional<int> count) {
        if (!onProgress)
            return;
        QMetaObject::invokeMethod(
            ui, [onProgress, progress = BookLoadProgress{stage, fraction, count}] { onProgress(progress); },
            Qt::QueuedConnection);
    };
    if (onProgress)
        onProgress(BookLoadProgress{BookLoadStage::project, 0.05, std::nullopt});

    TimerSource& timerSource = timers ? *timers : TimerSource::system();
    return executor
        .run([&repository, bookId, report] {
            LoadedBook book = readStoredBook(repository, bookId, report);
            book.imageSets = storeUniqueSetNames(repository, std::move(book.imageSets));
            return book;
        })
        .then(ui, [&repository, &executor, imageService, promptBuilder, &timerSource](LoadedBook book) {
            Ptr holder(new BookEditorProvider(repository, executor, imageService, promptBuilder, timerSource,
                                              std::move(book)),
                       [](BookEditorProvider* p) {
                           // The last owner may be a finished task on the worker.
                           if (QThread::currentThread() == p->thread())
                               delete p;
                           else
                               p->deleteLater();
                       });
            return holder;
        });
}

// Reading the book again -----------------------------------------------------
// A sync run that pulls rows of the open book announces them once they are
// committed; the holder reads the book again and keeps what the author has
// not saved yet.

void BookEditorProvider::takePulledChange(const PulledChange& change)
{
    if (m_disposed || !change.concerns(m_project.id))
        return;
    if (!change.files.isEmpty() && change.books.contains(m_project.id)) {
        // A picture that arrived under a name a view already looked for.
        for (const QString& name : change.files)
            evict(name);
        if (change.tables.isEmpty()) {
            emit changed(BookChange::Pictures);
            return;
        }
    }
    refreshFromStore();
}

void BookEditorProvider::refreshFromStore()
{
    if (m_refreshRunning) {
        m_refreshAgain = true;
        return;
    }
    m_refreshRunning = true;
    m_refreshAgain = false;
    auto self = shared_from_this();
    // Queued behind every write this holder issued before, so the rows read
    // hold them too.
    struct Reread {
        std::optional<LoadedBook> book;
        std::optional<std::vector<BookAsset>> assets;
    };
    m_executor
        .run([&repository = m_repository, bookId = m_project.id, withAssets = m_assetsLoaded] {
            Reread reread;
            if (!repository.loadProject(bookId))
                return reread;
            reread.book = readStoredBook(repository, bookId, [](BookLoadStage, double, std::optional<int>) {});
            if (withAssets)
                reread.assets = repository.loadAssets(bookId);
            return reread;
        })
        .then(this, [self](QFuture<Reread> done) {
            self->m_refreshRunning = false;
            Reread reread;
            try {
                reread = done.result();
            } catch (const std::exception& e) {
                qWarning().noquote() << "Buch nach dem Abgleich nicht neu gelesen:" << e.what();
            }
            if (self->m_disposed)
                return;
            if (reread.assets && self->m_assetsLoaded)
                self->m_assets = std::move(*reread.assets);
            // A book deleted elsewhere stays as shown; its next write says so.
            if (reread.book)
                self->adoptStoredBook(std::move(*reread.book));
            if (self->m_refreshAgain)
                self->refreshFromStore();
        });
}

void BookEditorProvider::adoptStoredBook(LoadedBook&& book)
{
    m_project = std::move(book.project);
    takeReloadedScenes(std::move(book.scenes));
    m_characters = std::move(book.characters);
    m_entities = std::move(book.entities);
    m_imageSets = std::move(book.imageSets);
    m_sceneRefs.clear();
    for (const SceneRef& ref : book.sceneRefs)
        m_sceneRefs[ref.sceneId].insert(ref.refKind + QLatin1Char(':') + ref.refId);
    m_referenceImages.clear();
    for (ReferenceImage& image : book.referenceImages)
        m_referenceImages[image.ownerId].push_back(std::move(image));
    // Pulled picture versions change the counts shown.
    m_versionCounts.clear();
    ++m_imageEpoch;
    ++m_referenceEpoch;
    emit changed(bookchanges::all());
}
