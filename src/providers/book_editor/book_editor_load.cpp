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
            book.imageSets = storeUniqueSetNames(repository, repository.loadImageSets(bookId));
            report(BookLoadStage::done, 1.0, count);
            book.referenceImages = repository.loadAllReferenceImages(bookId);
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
