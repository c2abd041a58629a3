// Opening a book: the staged reads on the repository worker and the holder
// built from them on the UI thread.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include "data/repository_executor.h"
#include "utils/timer_source.h"

#include <QCoreApplication>
#include <QMetaObject>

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
            return BookSession::readForOpening(repository, bookId, report);
        })
        .then(ui, [&repository, &executor, imageService, promptBuilder, &timerSource](StoredBook book) {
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
        std::optional<StoredBook> book;
        std::optional<std::vector<BookAsset>> assets;
    };
    m_executor
        .run([&repository = m_repository, bookId = m_project.id, withAssets = m_tray->m_assetsLoaded] {
            Reread reread;
            if (!repository.loadProject(bookId))
                return reread;
            reread.book = BookSession::readStored(repository, bookId, [](BookLoadStage, double, std::optional<int>) {});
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
            if (reread.assets && self->m_tray->m_assetsLoaded)
                self->m_tray->m_assets = std::move(*reread.assets);
            // A book deleted elsewhere stays as shown; its next write says so.
            if (reread.book)
                self->adoptStoredBook(std::move(*reread.book));
            if (self->m_refreshAgain)
                self->refreshFromStore();
        });
}

void BookEditorProvider::adoptStoredBook(StoredBook&& book)
{
    m_session->adoptStored(std::move(book));
    // Pulled picture versions change the counts shown.
    sceneImages().forgetVersionCounts();
    ++m_imageEpoch;
    references().galleriesChanged();
    emit changed(bookchanges::all());
}
