#pragma once

#include "data/book_archive_writer.h"
#include "data/project_repository.h"
#include "models/ai_records.h"
#include "models/book_setup.h"
#include "models/book_status.h"
#include "models/cinema_settings.h"
#include "models/imprint_info.h"
#include "models/plot_structure.h"
#include "models/prompt_choices.h"
#include "models/print_render.h"
#include "models/story_bible.h"
#include "providers/book_editor/book_changes.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_save_timing.h"
#include "providers/book_editor/book_text_search.h"
#include "providers/book_editor/reference_selection.h"
#include "services/print_upscaler.h"
#include "services/epub/epub_export_service.h"
#include "utils/abort_signal.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QSize>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AiUsageProvider;
class BookCoversController;
class BookDetailsController;
class BookImageJobsController;
class BookImageSetsController;
class BookPageSettingsController;
class BookPrintController;
class BookSession;
struct StoredBook;
class BookReferencesController;
class BookSceneImagesController;
class BookSavingController;
class BookSceneListController;
class BookSubjectsController;
class BookTextsController;
class BookTrayController;
class BookVersionsController;
class ImageDescriber;
class ImageGenerator;
class LayoutPrefs;
class PromptBuilder;
class RepositoryExecutor;
class Timer;
class TimerSource;

/// The stages of opening a book, in the order they are reported.
enum class BookLoadStage { project, scenes, subjects, links, images, done };

/// One progress report while a book opens.
struct BookLoadProgress {
    BookLoadStage stage = BookLoadStage::project;
    double fraction = 0;
    /// None until the scenes have been read.
    std::optional<int> sceneCount;

    bool operator==(const BookLoadProgress&) const = default;
};

/// One image job's tier, size and quality; unset values are the book's own.
struct ImageJobContext {
    std::optional<ImageResolution> tier;
    std::optional<QString> size;
    std::optional<QString> quality;
    /// Stops the job's requests at once (a cancel).
    AbortSignal abort;
};

/// A running image job of one scene, subject or cover side: its number (a
/// later job of the same place has another) and the abort of its requests.
struct RunningJob {
    int id = 0;
    AbortSignal abort;
    /// The job's context, with its abort.
    ImageJobContext context(ImageJobContext base = {}) const
    {
        base.abort = abort;
        return base;
    }
};

/// One image request's size, quality, output format and mask; unset values
/// come from the job context, else from the book.
struct ImageRequestOptions {
    std::optional<QString> size;
    std::optional<QString> quality;
    bool lossy = false;
    std::optional<QByteArray> mask;
};

/// Options of a prompt edit of the cover or the back cover.
struct AssetEditOptions {
    /// Scale the answer up to the current picture's long edge instead of for print.
    bool preserveSourceResolution = false;
    /// None: the book's size.
    std::optional<QString> size;
    bool withReferences = true;
};

/// The in-memory state of one open book, shared by every screen that works
/// on it. Reads answer from memory at once; every change returns a QFuture.
/// Repository work runs on the ordered repository worker, so writes land in
/// the order they were issued and the UI thread never waits on storage; the
/// state itself lives on the UI thread and changes only in continuations.
///
/// Title, text, idea, image aspect, prompt blocks and annotations of a scene
/// are kept in memory and written 500 ms after the last such edit, and at
/// the latest 2 s after the first edit not yet written; every
/// other change is written at once. A write applies its change to the stored
/// row on the worker and, when it returns, to the in-memory row, so no write
/// ever brings back a stale copy of another field.
///
/// Shared ownership: queued work keeps the holder alive until it has ended.
class BookEditorProvider : public QObject, public std::enable_shared_from_this<BookEditorProvider> {
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(const BookLoadProgress&)>;
    using Ptr = std::shared_ptr<BookEditorProvider>;

    /// Opens the book `bookId`. Fails with "Projekt nicht gefunden: <id>"
    /// when there is no such book, or with the error of a failed read.
    /// Progress reports arrive on the calling (UI) thread.
    static QFuture<Ptr> load(ProjectRepository& repository, RepositoryExecutor& executor,
                             ImageGenerator* imageService, const PromptBuilder* promptBuilder,
                             const QString& bookId, ProgressCallback onProgress = {},
                             TimerSource* timers = nullptr);

    ~BookEditorProvider() override;

    /// Debounce of the scene text edits.
    static constexpr int kSaveDelayMs = booksaving::kSaveDelayMs;
    /// Latest write of a scene text edit, counted from the first unsaved one.
    static constexpr int kMaxSaveWaitMs = booksaving::kMaxSaveWaitMs;
    /// The manual save shows its saving state at least this long.
    static constexpr int kMinSavingMs = booksaving::kMinSavingMs;

    // Lifetime.
    /// Starts the last flush and stops listening to the application; the
    /// future ends when that flush has been written.
    QFuture<void> dispose();
    bool isDisposed() const { return m_disposed; }
    /// Application going inactive, hidden or suspended writes what is pending.
    void applicationStateChanged(Qt::ApplicationState state);

    // Reading.
    const Project& project() const { return m_project; }
    std::vector<Scene> scenes() const { return m_scenes; }
    std::vector<Scene> bookScenes() const;
    int hiddenSceneCount() const;
    std::vector<Character> characters() const { return m_characters; }
    std::vector<StoryEntity> places() const;
    std::vector<StoryEntity> elements() const;
    std::optional<Scene> sceneById(const QString& id) const;
    ImageAspect sceneAspect(const Scene& scene) const;
    QSet<QString> sceneRefs(const QString& sceneId) const { return m_sceneRefs.value(sceneId); }
    std::vector<ReferenceImage> referenceImages(const QString& ownerId) const;
    QString imagesDir() const { return m_imagesDir; }
    /// The path of a stored file name inside the book's folder; none for none
    /// and for any name that is not one plain file name ("../x", "/etc/x").
    std::optional<QString> fileForName(const std::optional<QString>& name) const;
    std::optional<QString> sceneImage(const Scene& scene);
    int imageEpoch() const { return m_imageEpoch; }
    ImageGenerator* imageService() const { return m_imageService; }
    const PromptBuilder* promptBuilder() const { return m_promptBuilder; }

    // Saving and the lock.
    BookSavingController& saving() { return *m_saving; }
    const BookSavingController& saving() const { return *m_saving; }

    // Image files.
    /// Cached existence test; answers stay valid until the image epoch moves.
    bool exists(const QString& path);
    /// Drops the file from the view's image cache and moves the image epoch.
    void evict(const QString& name);

    // Scene list.
    // Subjects linked to scenes ("<kind>:<id>" keys) and the prompt texts built
    // from them.
    BookSceneListController& sceneList() { return *m_sceneList; }
    const BookSceneListController& sceneList() const { return *m_sceneList; }

    // Debounced scene texts.
    // Texts written at once and saved texts.
    // Annotations (debounced, notified at once, allowed on a locked book).
    // Find and replace in the scene texts and the source story.
    BookTextsController& texts() { return *m_texts; }
    const BookTextsController& texts() const { return *m_texts; }

    // Page and presentation settings, written at once; none on a locked book.
    BookPageSettingsController& pageSettings() { return *m_pageSettings; }

    // Scene image versions, originals and narration files.
    BookSceneImagesController& sceneImages() { return *m_sceneImages; }
    const BookSceneImagesController& sceneImages() const { return *m_sceneImages; }

    // Subjects, cover links and the story bible digest.
    BookSubjectsController& subjects() { return *m_subjects; }
    const BookSubjectsController& subjects() const { return *m_subjects; }
    // The book details: in details().

    // Image requests, style references and image sets.
    using ImageJobContext = ::ImageJobContext;
    using ImageRequestOptions = ::ImageRequestOptions;
    // The image sets, switching between them and their scene counts.
    BookImageSetsController& sets() { return *m_sets; }
    const BookImageSetsController& sets() const { return *m_sets; }

    // Scene image jobs: new pictures of one scene, batches over many, and
    // edits of a scene's current picture.
    BookImageJobsController& imageJobs() { return *m_imageJobs; }
    const BookImageJobsController& imageJobs() const { return *m_imageJobs; }
    /// The book's colour mode, read by every area.
    ColorMode colorMode() const;

    // Reference images, turnaround sheets and the references of image requests;
    // gallery changes keep the subject's main picture in step.
    BookReferencesController& references() { return *m_references; }
    const BookReferencesController& references() const { return *m_references; }
    // Cover, back cover and special page images, and the covers of the other
    // books in the publisher programme.
    BookCoversController& covers() { return *m_covers; }
    const BookCoversController& covers() const { return *m_covers; }


    // Print rendering, upscaling for print and JPEG conversion.
    BookPrintController& print() { return *m_print; }
    const BookPrintController& print() const { return *m_print; }

    // The tray, image set queries, counts and cost, storage totals and clean-up.
    BookTrayController& tray() { return *m_tray; }
    const BookTrayController& tray() const { return *m_tray; }

    // Restyling a book into a new image set and within the active set: in sets().
    // Book status, plot, marketing, cinema settings and the author link; the
    // story bible, the bulk subject changes and the book details.
    BookDetailsController& details() { return *m_details; }
    const BookDetailsController& details() const { return *m_details; }
    // Book archive, saved versions and the EPUB hand-off.
    BookVersionsController& versions() { return *m_versions; }
    const BookVersionsController& versions() const { return *m_versions; }
    // Covers of the other books in the publisher programme: in covers().

signals:
    /// State a view shows changed; `what` says which, so a view redraws
    /// only for what it shows (see onBookChanged).
    void changed(BookChanges what);
    /// The image file at this path was replaced or removed; views drop their decoded copy.
    void imageEvicted(const QString& path);
    /// A debounced edit (title, text, idea, aspect, prompt choices) changed the
    /// scene in memory; those edits do not send changed(), so views of one
    /// scene (a list tile) refresh from this.
    void sceneEdited(const QString& sceneId);
    /// An image request finished with a picture (sent before the set counts
    /// are refreshed; what receivers start is not awaited).
    void imageGenerated();

private:
    /// A change of one scene row, applied both to the stored row (on the
    /// worker) and to the in-memory row (when the write returns).
    using SceneChange = std::function<void(Scene&)>;
    using ProjectChange = std::function<void(Project&)>;

    BookEditorProvider(ProjectRepository& repository, RepositoryExecutor& executor,
                       ImageGenerator* imageService, const PromptBuilder* promptBuilder,
                       TimerSource& timers, StoredBook&& book);

    // Rows pulled by a sync run while the book is open.
    /// Reads the book's rows again when a pulled batch touched them, or takes
    /// the files that arrived for it.
    void takePulledChange(const PulledChange& change);
    /// One re-read at a time; a change that comes meanwhile asks for one more.
    void refreshFromStore();
    /// The stored rows replace those in memory; a scene with unsaved edits
    /// keeps its edited texts, which its next save writes over the pulled row.
    void adoptStoredBook(StoredBook&& book);

    // Writing.
    // The session writes; these name its writes for the areas still here.
    QFuture<void> writeScene(const QString& id, SceneChange change);
    /// Writes the change to every listed scene, one after the other; the scenes
    /// written before a failure keep it. Notifies once when `notifyAlways` or
    /// when anything was written.
    QFuture<void> writeScenes(const std::vector<std::pair<QString, SceneChange>>& changes, bool notifyAlways);
    /// Writes the book row; notifies Details and `also` for the areas whose
    /// fields the change sets.
    QFuture<void> writeProject(ProjectChange change, BookChanges also = {});
    /// Applies a returned stored row to memory: the change on the in-memory
    /// row, with the stored row's change stamp.
    void applyWritten(const Scene& stored, const SceneChange& change);
    void takeReloadedScenes(std::vector<Scene> loaded);
    void replaceScene(const Scene& scene);
    int indexOfScene(const QString& id) const;

    /// Writes `change` to one scene unless the book is locked or the scene
    /// unknown, or `unchanged` says the stored value already holds.
    QFuture<void> writeSetting(const QString& id, const std::function<bool(const Scene&)>& unchanged,
                               SceneChange change);
    // Page and presentation settings.
    friend class BookPageSettingsController;
    std::unique_ptr<BookPageSettingsController> m_pageSettings;

    // Scene list and the subjects linked to scenes.
    friend class BookSceneListController;
    std::unique_ptr<BookSceneListController> m_sceneList;

    // Debounced edits.
    friend class BookTextsController;
    std::unique_ptr<BookTextsController> m_texts;
    void flushInBackground();

    // Image requests, style references and image sets.
    friend struct BookEditorTestPeer;
    using ImageRequest = std::function<QFuture<QByteArray>()>;
    /// Refuses while a batch is being cancelled, repeats once after a
    /// time-out, counts the image under the job's tier, then reports it.
    QFuture<QByteArray> runImage(ImageRequest request, const ImageJobContext& job);
    QFuture<QByteArray> generateImage(const QString& prompt, const ImageRequestOptions& options = {},
                                      const ImageJobContext& job = {});
    QFuture<QByteArray> editImage(const QString& prompt, const QStringList& files,
                                  const ImageRequestOptions& options = {}, const ImageJobContext& job = {});
    /// Tier, size (of the book's aspect) and quality of that tier.
    ImageJobContext jobContextFor(ImageResolution tier) const;
    ImageResolution bookResolution() const;
    QString imageSize() const;
    QString sceneImageSize(const Scene& scene) const;
    QString imageQuality() const;
    bool storeLossy() const;
    std::pair<double, double> bookPageSizeMm() const;
    /// At high resolution the bytes enlarged for the page; otherwise the same bytes.
    QFuture<QByteArray> autoUpscaleForPrint(const QByteArray& bytes);
    /// Pixel size of an image file from its header; fails for unreadable files.
    QFuture<QSize> imageSizePx(const QString& file);
    /// `high` for a long edge of at least 2000 px, else (and on failure) `standard`.
    QFuture<ImageResolution> detailEditTier(const QString& file);
    /// Adds one to the book's image count and to the tier's count.
    QFuture<void> countImage(ImageResolution tier);



    // Cover, back cover and special page jobs; also read by other areas.
    /// The file of a stored name when it exists (cached test), else none.
    std::optional<QString> existingImageFile(const std::optional<QString>& name);
    bool isBackSlot(const QString& slot) const { return slot != QLatin1String("cover"); }
    // Print rendering, upscaling for print and JPEG conversion.
    friend struct PrintRenderTestPeer;
    friend class BookPrintController;
    // The tray, image set queries, counts and cost, storage totals and clean-up.
    friend class BookTrayController;
    // Restyling into a new image set and within the active set: in sets().

    // Book status, author link and bulk subject changes.
    friend class BookDetailsController;
    std::unique_ptr<BookDetailsController> m_details;
    // Subjects, cover links and the story bible digest.
    friend class BookSubjectsController;
    std::unique_ptr<BookSubjectsController> m_subjects;

    // Book archive, saved versions and the EPUB hand-off.
    friend class BookVersionsController;
    std::unique_ptr<BookVersionsController> m_versions;

    template <class T>
    static QFuture<T> ready(T value);
    static QFuture<void> readyVoid();

    ProjectRepository& m_repository;
    RepositoryExecutor& m_executor;
    ImageGenerator* m_imageService = nullptr;
    const PromptBuilder* m_promptBuilder = nullptr;
    TimerSource& m_timers;
    QString m_imagesDir;

    std::unique_ptr<BookSession> m_session;
    // Saving and the lock: the session's state, as the screens see it.
    std::unique_ptr<BookSavingController> m_saving;
    // The rows live in the session; these name them for the areas that still
    // work on them here.
    Project& m_project;
    std::vector<Scene>& m_scenes;
    std::vector<ImageSet>& m_imageSets;
    std::vector<Character>& m_characters;
    std::vector<StoryEntity>& m_entities;
    QHash<QString, QSet<QString>>& m_sceneRefs;
    QHash<QString, std::vector<ReferenceImage>>& m_referenceImages;

    bool m_refreshRunning = false;
    bool m_refreshAgain = false;
    bool m_disposed = false;


    int m_imageEpoch = 0;
    QHash<QString, bool> m_existsCache;
    int m_existsCacheEpoch = -1;

    // Scene image versions, originals and narration files.
    friend class BookSceneImagesController;
    std::unique_ptr<BookSceneImagesController> m_sceneImages;

    // Image requests, style references and image sets.
    friend class BookImageSetsController;
    std::unique_ptr<BookImageSetsController> m_sets;

    // Scene image jobs; scenes being upscaled count as busy too.
    friend class BookImageJobsController;
    std::unique_ptr<BookImageJobsController> m_imageJobs;
    QSet<QString> m_generatingScenes;
    /// The number of the latest image job of any kind.
    int m_lastJob = 0;

    // Reference images, turnaround sheets and their views.
    friend class BookReferencesController;
    std::unique_ptr<BookReferencesController> m_references;

    // Cover, back cover and special page images and jobs, the programme's other covers.
    friend class BookCoversController;
    std::unique_ptr<BookCoversController> m_covers;
    // Print rendering, upscaling for print and JPEG conversion.
    std::unique_ptr<BookPrintController> m_print;
    // The tray, image set queries, counts and cost, storage totals and clean-up.
    std::unique_ptr<BookTrayController> m_tray;
};
