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
#include "providers/book_editor/book_session.h"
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
class BookPageSettingsController;
class BookPrintController;
class BookSceneImagesController;
class BookSceneListController;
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
    static constexpr int kSaveDelayMs = BookSession::kSaveDelayMs;
    /// Latest write of a scene text edit, counted from the first unsaved one.
    static constexpr int kMaxSaveWaitMs = BookSession::kMaxSaveWaitMs;
    /// The manual save shows its saving state at least this long.
    static constexpr int kMinSavingMs = BookSession::kMinSavingMs;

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
    std::vector<ImageSet> imageSets() const { return m_imageSets; }
    std::optional<ImageSet> activeImageSet() const;
    bool versionInActiveSet(const std::optional<QString>& setId) const;
    std::optional<Scene> sceneById(const QString& id) const;
    ImageAspect sceneAspect(const Scene& scene) const;
    bool hasAnyOriginal() const;
    QSet<QString> sceneRefs(const QString& sceneId) const { return m_sceneRefs.value(sceneId); }
    std::vector<ReferenceImage> referenceImages(const QString& ownerId) const;
    QString imagesDir() const { return m_imagesDir; }
    /// The path of a stored file name inside the book's folder; none for none
    /// and for any name that is not one plain file name ("../x", "/etc/x").
    std::optional<QString> fileForName(const std::optional<QString>& name) const;
    std::optional<QString> sceneImage(const Scene& scene);
    bool isLocked() const { return m_session->isLocked(); }
    bool hasUnsavedChanges() const { return m_session->hasUnsavedChanges(); }
    bool isSaving() const { return m_session->isSaving(); }
    std::optional<QDateTime> lastSavedAt() const { return m_session->lastSavedAt(); }
    int imageEpoch() const { return m_imageEpoch; }
    ImageGenerator* imageService() const { return m_imageService; }
    const PromptBuilder* promptBuilder() const { return m_promptBuilder; }

    // Saving and the lock.
    /// Writes every dirty scene, in the order they were first edited.
    QFuture<void> flushPendingSaves();
    /// The manual save: flushes and shows isSaving() for at least a second.
    /// A second call while one runs returns at once.
    QFuture<void> saveNow();
    QFuture<void> setLocked(bool locked);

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

    // Subjects, cover links, the story bible digest and the book details.
    // Subject changes are written at once and work on a locked book too.
    QFuture<void> addCharacter(const CharacterDraft& draft);
    /// Omitted values keep the row's; the description is always replaced.
    QFuture<void> updateCharacterInfo(const Character& character, const QString& description,
                                      std::optional<QString> name = {}, std::optional<QString> aliases = {},
                                      std::optional<QString> note = {}, std::optional<QString> category = {});
    QFuture<void> setProtagonist(const QString& characterId);
    /// The copy is named "<name> (Kopie)" and gets copies of the reference images.
    QFuture<QString> duplicateCharacter(const Character& character);
    QFuture<void> deleteCharacter(const Character& character);
    QFuture<void> addEntity(EntityKind kind, const QString& description, const QString& name,
                            const EntityOptions& options = {});
    struct EntityInfo {
        std::optional<QString> name;
        std::optional<bool> containsText;
        std::optional<QString> textContent;
        std::optional<QString> aliases;
        std::optional<QString> note;
        std::optional<QString> category;
    };
    QFuture<void> updateEntityInfo(const StoryEntity& entity, const QString& description, const EntityInfo& info = {});
    QFuture<QString> duplicateEntity(const StoryEntity& entity);
    QFuture<void> deleteEntity(const StoryEntity& entity);
    std::vector<StoryEntity> entitiesOf(EntityKind kind) const;
    /// "" when no subject has the id; any kind other than "character" looks among places and elements.
    QString subjectName(const QString& kind, const QString& id) const;
    /// The main reference image when it is set and on disk (checked on every call).
    std::optional<QString> characterImage(const Character& character) const;
    std::optional<QString> entityImage(const StoryEntity& entity) const;
    /// Linked scenes that have a picture, in book order.
    std::vector<Scene> scenesUsingSubject(const QString& kind, const QString& id) const;
    /// 1-based positions of the linked scenes.
    QList<int> scenesIncludingSubject(const QString& kind, const QString& id) const;
    std::optional<Character> characterById(const QString& id) const;
    std::optional<StoryEntity> entityById(const QString& id) const;

    /// Cover links of "cover" or "back" (any other text means the back cover);
    /// no links means every subject counts. Nothing happens on a locked book.
    QFuture<void> toggleAssetRef(const QString& asset, const QString& kind, const QString& id);
    QSet<QString> assetRefs(const QString& asset) const;
    std::vector<Character> charactersForAsset(const QString& asset) const;
    std::vector<StoryEntity> entitiesForAsset(const QString& asset, EntityKind kind) const;
    QString assetCharacterContext(const QString& asset) const;
    QString assetPlacesContext(const QString& asset) const;
    QString assetElementsContext(const QString& asset) const;
    /// Appearances, objects and fixed facts of the story bible, one a line.
    QString bibleContext() const;

    /// Writes the given settings in one save of the book row; nothing on a locked book.
    QFuture<void> updateBookDetails(const BookDetailsUpdate& update);

    // Image requests, style references and image sets.
    using ImageJobContext = ::ImageJobContext;
    using ImageRequestOptions = ::ImageRequestOptions;
    /// Called after every finished image request; its work is not awaited.
    void setOnImageGenerated(std::function<void()> callback) { m_onImageGenerated = std::move(callback); }
    /// Reloads which scenes have pictures in which image set, then notifies;
    /// a failed read keeps the old map.
    QFuture<void> refreshSetImageCounts();
    /// Scene ids with a picture per image set id (none: pictures without set); none until loaded.
    const std::optional<std::map<std::optional<QString>, QSet<QString>>>& setSceneIds() const { return m_setSceneIds; }
    int batchTotal() const { return m_batchTotal; }
    int batchDone() const { return m_batchDone; }
    bool isRetryingAfterTimeout() const { return m_retryingAfterTimeout; }
    /// The last error a batch job met; cleared by taking it.
    std::exception_ptr takeLastBatchError() { return std::exchange(m_lastBatchError, nullptr); }
    /// The tier of a running restyle, for views; requests never read it.
    std::optional<ImageResolution> restyleResolution() const { return m_restyleResolution; }
    int referenceEpoch() const { return m_referenceEpoch; }

    /// The style reference list: the list column, else the single column.
    QStringList styleReferenceFileNames() const;
    bool isStyleReference(const std::optional<QString>& name) const;
    /// Paths of the enabled style references that exist, in list order.
    QStringList styleReferenceImages();
    bool hasStyleReference();
    bool isStyleReferenceEnabled(const QString& name) const { return !m_disabledStyleRefs.contains(name); }
    bool isGeneratingStyleReference() const { return m_generatingStyleRef; }
    /// Switches a style reference off or on for this session; nothing is stored.
    void toggleStyleReferenceEnabled(const QString& name);
    /// Removes a listed name (every occurrence) or appends another; nothing on a locked book.
    QFuture<void> toggleStyleReference(const QString& name);
    /// Toggles the scene's current picture as style reference.
    QFuture<void> setAsStyleReference(const QString& sceneId);
    QFuture<void> removeStyleReference(const QString& name);
    QFuture<void> addStyleReferenceFromFile(const QString& path);
    QFuture<void> addStyleReferenceFromBytes(const QByteArray& bytes);
    /// Generates a style reference from the prompt alone; nothing while one
    /// is being generated or a batch runs.
    QFuture<void> generateStyleReferenceFromPrompt(const QString& prompt);

    /// The book has at most this many image sets, the standard set included.
    static constexpr int kMaxImageSets = 10;
    static bool isStandardSet(const ImageSet& set);
    std::optional<QString> activeImageSetId() const { return m_project.activeImageSetId; }
    /// The standard set's id; creates the set when missing and files the
    /// current pictures without set into it on every call. No notification.
    QFuture<std::optional<QString>> ensureStandardSet();
    /// A new empty set (after the standard set); none on a locked or full book.
    QFuture<std::optional<ImageSet>> createImageSet(ColorMode colorMode, const QString& name,
                                                    const QString& styleLabel, const QString& stylePrompt);
    /// The name to store for a wished name: trimmed, then " (2)" … " (99)" when taken.
    QString uniqueImageSetName(const QString& name, const std::optional<QString>& exceptId = std::nullopt) const;
    bool imageSetNameExists(const QString& name) const;
    QFuture<void> renameImageSet(const QString& id, const QString& name);
    /// Deletes a set other than the standard set, with its scene pictures.
    QFuture<void> deleteImageSet(const QString& id);
    /// Makes the set (or no set, for none) active and brings its pictures in;
    /// one book write and one notification.
    QFuture<void> switchImageSet(const std::optional<QString>& id);

    // Scene image jobs: new pictures of one scene, batches over many, and
    // edits of a scene's current picture. One job per scene at a time.
    /// Sends the scene's references (minus the excluded paths) and its content
    /// template; stores the answer as the scene's new current picture.
    QFuture<void> generateSceneImage(const QString& sceneId, const QString& prompt,
                                     const QSet<QString>& excludedReferences = {});
    bool isGeneratingScene(const QString& sceneId) const { return m_generatingScenes.contains(sceneId); }
    /// Stops the running job of the scene: its request is aborted, the scene
    /// is free for the next job at once and nothing of the job is stored.
    void cancelSceneGeneration(const QString& sceneId);
    /// Visible scenes without a picture.
    int missingImageCount() const;
    /// False without scenes; hidden scenes count too.
    bool allScenesIllustrated() const;
    /// Requests go straight to the image API; notifies only on a change.
    void setImageForceDirect(bool forceDirect);
    ColorMode colorMode() const;
    /// Batches over the given scenes (in book order), the linked scenes of a
    /// subject that have a picture, or every scene without one; the result is
    /// the number of new pictures. 0 at once while another batch runs.
    QFuture<int> generateImagesForScenes(const QSet<QString>& sceneIds);
    QFuture<int> regenerateScenesForSubject(const QString& kind, const QString& id);
    QFuture<int> generateMissingSceneImages();
    /// Running requests finish and are stored; no further scene starts.
    void cancelBatch();
    bool isBatchCancelRequested() const { return m_batchCancelRequested; }
    /// The scene's image prompt from the scene alone (idea, else its text).
    QString buildSceneGenerationPrompt(const Scene& scene);
    /// Without a size the tier follows the picture (high from 2000 px on).
    QFuture<void> editSceneImage(const QString& sceneId, const QString& prompt, bool preserveSourceResolution = false,
                                 const std::optional<QString>& size = std::nullopt);
    /// A cheap draft: afresh from the scene, or redrawn from the current picture.
    QFuture<void> redrawSceneAsDraft(const QString& sceneId, bool fresh);
    QFuture<void> createColoringPage(const QString& sceneId);
    /// `x`, `y`: centre as shares of width and height; `radius`: share of the shorter edge.
    QFuture<void> hideCharacterInScene(const QString& characterName, const std::optional<QString>& referenceFile,
                                       const QString& note, const QString& sceneId, double x, double y,
                                       double radius);
    QFuture<void> regenerateSceneToMatchReference(const QString& sceneId, const QString& description,
                                                  const QString& characterName, const QString& referenceFile);

    // Reference images, turnaround sheets and the references of image requests.
    /// The references offered for and sent with a scene's picture: style
    /// references, then one main picture per linked subject, then the further
    /// views; at most 8, each path once. Missing files are left out.
    std::vector<ReferenceImageInfo> referenceInfos(const Scene& scene) const;
    /// The same for "cover" or "back" and the subjects linked to it.
    std::vector<ReferenceImageInfo> referenceInfosForAsset(const QString& slot) const;
    /// True when a scene's request carries a turnaround sheet or its views.
    bool sceneSendsTurnaroundSheet(const Scene& scene) const;
    /// The subject's first turnaround sheet of the active image set.
    std::optional<ReferenceImage> turnaroundSheet(const QString& subjectId) const;
    /// The owner's pictures of the active image set (and those without set), read from storage.
    QFuture<std::vector<ReferenceImage>> activeReferenceImages(const QString& ownerId);
    std::optional<QString> referenceImageFile(const ReferenceImage& row) const;
    bool isGeneratingRef(const QString& subjectId) const;
    bool isGeneratingSheet(const QString& subjectId) const;
    // Gallery changes keep the subject's main picture in step; they work on a locked book too.
    QFuture<void> addReferenceFromFile(const QString& kind, const QString& ownerId, const QString& path);
    QFuture<void> addReferenceFromBytes(const QString& kind, const QString& ownerId, const QByteArray& bytes);
    QFuture<void> setPrimaryReference(const QString& kind, const QString& ownerId, const QString& rowId);
    QFuture<void> reorderReferences(const QString& ownerId, const QStringList& ids);
    /// A turnaround sheet takes its view files with it.
    QFuture<void> deleteReference(const QString& kind, const ReferenceImage& row);
    /// Stops the subject's running reference and sheet jobs: their requests
    /// are aborted, the subject is free for the next job at once and nothing
    /// of them is stored.
    void cancelRefGeneration(const QString& subjectId);
    /// Generates a reference picture from the prompt, as an edit of the
    /// book's style references when it has any; nothing while the subject
    /// has a reference job. The book's first such picture becomes its style reference.
    QFuture<void> generateCharacterReference(const Character& character, const QString& prompt);
    QFuture<void> generateEntityReference(const StoryEntity& entity, const QString& prompt);
    /// A new picture of the row's owner, edited from the row's file; the row
    /// stays. None while the subject has a reference job or when cancelled.
    QFuture<std::optional<ReferenceImage>> editReference(const QString& kind, const ReferenceImage& row,
                                                         const QString& prompt);
    /// Draws the subject's main picture from six angles and stores the sheet
    /// with its six views; false (and no request) while a reference or sheet
    /// job of the subject runs, without a main picture, or when cancelled.
    QFuture<bool> generateTurnaroundSheet(const QString& kind, const QString& ownerId);
    // Cover, back cover and special page images. The cover slots are "cover"
    // and "back" (any other text means the back cover); every new picture of a
    // slot becomes a stored version in the active image set and at once the
    // slot's current image. One job per side runs at a time; the panorama
    // takes both sides. Cancelling aborts the job's request, frees its sides
    // at once and stores nothing of it.
    std::optional<QString> coverImage();
    std::optional<QString> backCoverImage();
    bool isGeneratingCover() const { return m_coverJob.has_value(); }
    bool isGeneratingBackCover() const { return m_backCoverJob.has_value(); }
    /// The slot's versions that count for the active image set, newest first.
    QFuture<std::vector<AssetImageVersion>> assetImageVersions(const QString& slot);
    QFuture<void> activateAssetVersion(const QString& slot, const AssetImageVersion& version);
    /// When the version was current, the newest remaining one of the slot (any set) takes its place.
    QFuture<void> deleteAssetVersion(const QString& slot, const AssetImageVersion& version);
    QFuture<void> setAssetContentTemplate(const QString& slot, const std::optional<AssetImageVersion>& version);
    /// Files a current picture that no version holds as a version of its own.
    QFuture<void> adoptCurrentAsset(const QString& slot);
    QFuture<void> setCoverFromFile(const QString& path);
    QFuture<void> setCoverFromBytes(const QByteArray& bytes);
    QFuture<void> setBackCoverFromFile(const QString& path);
    QFuture<void> setBackCoverFromBytes(const QByteArray& bytes);
    QFuture<void> setCoverFromCandidate(const QString& file, const QString& prompt);
    /// `excluded`: reference paths the user unticked.
    QFuture<void> generateCover(const QString& prompt, const QSet<QString>& excluded = {});
    QFuture<void> generateBackCover(const QString& prompt, const QSet<QString>& excluded = {});
    /// Without a current picture of the side this generates one instead.
    QFuture<void> editCover(const QString& prompt, const AssetEditOptions& options = {});
    QFuture<void> editBackCover(const QString& prompt, const AssetEditOptions& options = {});
    void cancelCoverGeneration();
    void cancelBackCoverGeneration();
    /// Candidates "covervar_<i>", made one after the other; no versions.
    QFuture<QStringList> generateCoverCandidates(const QString& prompt, int count);
    /// One picture over back, spine and front (millimetres of the front and the
    /// spine), cut into the back cover (left strip) and the front cover (right).
    QFuture<void> generatePanoramaWrap(const QString& prompt, double heightMm, double widthMm, double spineMm);
    /// A quick draft picture of the slot; returned, not stored (but counted).
    QFuture<QByteArray> assetSample(const QString& slot, const QString& prompt,
                                    std::optional<bool> useCover = std::nullopt);
    QFuture<void> adoptAssetSample(const QString& slot, const QByteArray& bytes, const QString& prompt);
    /// The stored file name, or none on any failure.
    QFuture<std::optional<QString>> importBackCoverLogo(const QString& path);

    std::optional<QString> specialPageImage(SpecialPageKind kind);
    std::optional<QString> specialPageStyleRef(SpecialPageKind kind);
    std::optional<QString> authorPhotoImage();
    BookFont specialPageFont() const;
    bool isGeneratingSpecialPage() const { return m_generatingSpecialPage; }
    /// True when a new page image was stored; a failure is kept for takeLastBatchError().
    QFuture<bool> generateSpecialPageImage(SpecialPageKind kind);
    /// Unlinks the page image; the file stays.
    QFuture<void> clearSpecialPageImage(SpecialPageKind kind);
    QFuture<void> setSpecialPageStyleRefFromFile(SpecialPageKind kind, const QString& path);
    QFuture<void> setSpecialPageStyleRefFromBytes(SpecialPageKind kind, const QByteArray& bytes);
    QFuture<void> setSpecialPageUseImage(SpecialPageKind kind, bool use);
    QFuture<void> setAuthorPhotoFromFile(const QString& path);


    // Print rendering, upscaling for print and JPEG conversion.
    BookPrintController& print() { return *m_print; }
    const BookPrintController& print() const { return *m_print; }

    // The tray, image set queries, counts and cost, storage totals and clean-up.
    BookTrayController& tray() { return *m_tray; }
    const BookTrayController& tray() const { return *m_tray; }

    // Restyling a book into a new image set and within the active set.
    /// Redraws the book's style references, subject pictures, covers and
    /// pages into a new set (edit mode, or anew from a description when
    /// `regenerate`), then makes the set active, also after a cancel. None when
    /// nothing was started (locked, a batch runs, regenerate without
    /// describer, ten sets). The describer must outlive the run.
    QFuture<std::optional<ImageSet>> createImageSetByRestyle(ColorMode colorMode, bool includeCovers,
                                                             bool includeSubjects, bool keepComposition,
                                                             const QString& name, ImageResolution quality,
                                                             bool regenerate, const QString& styleLabel,
                                                             const QString& stylePrompt,
                                                             const ImageDescriber* describer);
    /// Redraws, one by one, the pages without a picture in the active variant set; the count drawn.
    QFuture<int> restyleMissingScenesInActiveSet();
    /// Redraws the standard set's style references into the active variant set; the count made.
    QFuture<int> restyleStyleRefsForActiveSet(const ImageDescriber* describer, bool force = false);
    /// Redraws a subject picture of another set in the active set's style and makes it the subject's picture.
    QFuture<bool> restyleReferenceIntoActiveSet(const QString& kind, const QString& ownerId,
                                                const ReferenceImage& reference, const ImageDescriber* describer);
    /// Copies a subject picture of another set unchanged into the active set.
    QFuture<void> adoptReferenceIntoActiveSet(const QString& kind, const QString& ownerId,
                                              const ReferenceImage& reference);
    /// Draws every scene with a text or an illustration idea anew in the current
    /// style, as one batch in scene order; the number of scenes that got a picture.
    QFuture<int> regenerateAllInStyle();
    /// One redrawn sample with the given settings; nothing is stored. None when refused or failed.
    QFuture<std::optional<QByteArray>> restyleTestImage(ColorMode colorMode, bool preferStyleRef,
                                                        bool keepComposition, ImageResolution quality,
                                                        bool regenerate, const QString& stylePrompt,
                                                        const ImageDescriber* describer);
    /// "Entwurf", "Standard" or "Druckqualität": the running restyle's tier, else the book's.
    QString restyleTierLabel() const;
    QString restyleStyleLabel() const { return m_restyleStyleLabel; }
    QString restyleStatus() const { return m_restyleStatus; }
    QString restyleStage() const { return m_restyleStage; }
    std::optional<QString> lastRestyleSummary() const { return m_lastRestyleSummary; }
    /// Pictures made by the last restyle, in order of completion, with their group names.
    QStringList restyledFiles() const { return m_restyledFiles; }
    QHash<QString, QString> restyledFileGroups() const { return m_restyledFileGroups; }
    std::optional<QString> lastRestyledFile() const { return m_lastRestyledFile; }
    // Book status, plot, marketing, cinema settings and the author link; the
    // story bible and the bulk subject changes. Only setTextStatus,
    // setTtsVoice, assignManagedAuthor and clearAuthorLink respect the lock.
    BookStatus bookStatus() const;
    /// Saves only a status whose stored name differs; otherwise no save, no notification.
    QFuture<void> setBookStatus(BookStatus status);
    /// `published` for a book with a publication date that is not published yet,
    /// else `done` for a draft or a book in progress whose scenes (at least one)
    /// all have a picture, else none.
    std::optional<BookStatus> suggestedStatus() const;
    TextStatus textStatus() const;
    QFuture<void> setTextStatus(TextStatus status);
    /// None when unset or unreadable.
    std::optional<PlotStructure> plotStructure() const;
    /// None clears the column.
    QFuture<void> setPlotStructure(const std::optional<PlotStructure>& structure);
    QFuture<void> saveMarketingKit(const QString& encodedKit);
    /// The text becomes both the summary and the back-cover text.
    QFuture<void> applyBlurb(const QString& text);
    /// The book's own presentation settings; none when unset or unreadable.
    std::optional<CinemaSettings> bookCinemaSettings() const;
    /// The book's own settings, else the app-wide defaults in `prefs`.
    CinemaSettings effectiveCinemaSettings(const LayoutPrefs& prefs) const;
    /// None clears the column, so the book follows the app-wide defaults.
    QFuture<void> setBookCinemaSettings(const std::optional<CinemaSettings>& settings);
    /// None clears the voice; an equal voice saves nothing.
    QFuture<void> setTtsVoice(const std::optional<QString>& voice);
    /// Links the author record: name, photo (copied in as "authorphoto" when the
    /// record has one on disk, else the book's stays), biography (only when the
    /// record's is not empty), gender and id, in one save.
    QFuture<void> assignManagedAuthor(const Author& author);
    /// Forgets the record's id; name, photo, biography and gender stay.
    QFuture<void> clearAuthorLink();
    /// The book's own biography, else the linked record's, else "".
    QFuture<QString> authorBioForExport();
    /// Birth and residence lines of the linked record, in the book's language;
    /// empty without a linked record.
    QFuture<QStringList> authorDetailSummary();
    /// The library's books listed in the publisher programme, this book left out.
    QFuture<QList<PublisherEntry>> publisherCatalogue();
    BookLanguage bookLanguage() const;
    BookFont bookFont() const;
    BookFormat bookFormat() const;

    /// None clears the stored bible; the caller passes the encoded bible.
    QFuture<void> saveStoryBible(const std::optional<QString>& encodedBible);
    /// Fills the blank descriptions of the subjects the bible names (whole
    /// names, any letter case); nothing is created or renamed. Answers how
    /// many subjects were filled.
    QFuture<int> applyBibleToArchive(const StoryBible& bible);
    /// Brings back lost subjects, their pictures and scene links from the newest
    /// set-aside copy of the database and reloads them; NoBackupFoundException
    /// when there is none.
    QFuture<SubjectRecoveryResult> recoverSubjectsFromBackup();
    /// Characters, then places, then elements of the other book, each in sort order.
    QFuture<std::vector<CopyableSubject>> loadCopyableSubjects(const QString& sourceBookId);
    /// Copies the chosen subjects of the other book, with their pictures, as new
    /// subjects of this one; answers how many.
    QFuture<int> copySubjectsFrom(const QStringList& characterIds, const QStringList& elementIds,
                                  const QStringList& placeIds, const QString& sourceBookId);
    // Book archive, saved versions and the EPUB hand-off.
    BookVersionsController& versions() { return *m_versions; }
    const BookVersionsController& versions() const { return *m_versions; }
    // Covers of the other books in the publisher programme.
    /// The stored file of another book's image (by that book's id and file
    /// name); none when there is none or the file is gone.
    QFuture<std::optional<QString>> resolveBookImage(const QString& bookId, const std::optional<QString>& fileName);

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

private:
    /// A change of one scene row, applied both to the stored row (on the
    /// worker) and to the in-memory row (when the write returns).
    using SceneChange = BookSession::SceneChange;
    using ProjectChange = BookSession::ProjectChange;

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
    QFuture<void> writeScene(const QString& id, SceneChange change) { return m_session->writeScene(id, std::move(change)); }
    /// Writes the change to every listed scene, one after the other; the scenes
    /// written before a failure keep it. Notifies once when `notifyAlways` or
    /// when anything was written.
    QFuture<void> writeScenes(const std::vector<std::pair<QString, SceneChange>>& changes, bool notifyAlways)
    {
        return m_session->writeScenes(changes, notifyAlways);
    }
    /// Writes the book row; notifies Details and `also` for the areas whose
    /// fields the change sets.
    QFuture<void> writeProject(ProjectChange change, BookChanges also = {})
    {
        return m_session->writeProject(std::move(change), also);
    }
    /// Applies a returned stored row to memory: the change on the in-memory
    /// row, with the stored row's change stamp.
    void applyWritten(const Scene& stored, const SceneChange& change) { m_session->applyWritten(stored, change); }
    void takeReloadedScenes(std::vector<Scene> loaded) { m_session->takeReloadedScenes(std::move(loaded)); }
    void replaceScene(const Scene& scene);
    int indexOfScene(const QString& id) const { return m_session->indexOfScene(id); }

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
    void flushInBackground() { m_session->flushInBackground(); }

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
    /// Makes `fileName` the book's style reference when it has none (list in both book columns + active set).
    QFuture<void> adoptStyleReferenceIfNone(const QString& fileName);
    /// Stores the list in both book columns and mirrors it into the active set.
    QFuture<void> writeStyleRefs(const QStringList& names);
    /// Appends a stored style reference name unless listed, then notifies.
    QFuture<void> takeNewStyleReference(const QString& name);
    /// Switches sets; scenes whose picture is one of `deletedFiles` are cleared.
    QFuture<void> switchImageSetClearing(const std::optional<QString>& id, const QSet<QString>& deletedFiles);
    /// Puts a stored set row into the list: replaced by id, else first or last.
    void placeImageSet(const ImageSet& set, bool first);

    // Scene image jobs.
    /// What a scene job stores: the picture, its version source and prompt, JPEG storage.
    struct SceneJobAnswer {
        QByteArray bytes;
        QString source;
        QString prompt;
        bool lossy = true;
    };
    using SceneJobWork = std::function<QFuture<SceneJobAnswer>(const Scene& scene, const QString& currentImage)>;
    /// The frame every single job of a scene shares: refused on a locked book,
    /// an unknown or busy scene (and without a picture on disk when
    /// `needsCurrentImage`); the answer is stored unless the job was cancelled
    /// or the scene is gone; the scene is free again on every path.
    QFuture<void> runSceneJob(const QString& sceneId, bool needsCurrentImage, SceneJobWork work);
    /// `base` with the abort of the scene's running job; taken when the job
    /// starts, so that a cancel reaches its requests.
    ImageJobContext sceneJobContext(const QString& sceneId, ImageJobContext base = {}) const;
    /// `base` with the abort of the running batch, so that its cancel stops
    /// the requests under way too.
    ImageJobContext batchJobContext(ImageJobContext base = {}) const;
    /// Stores a new version in the active set and makes it the scene's current
    /// picture; the book's first picture becomes its style reference. False
    /// when the scene is gone.
    QFuture<bool> storeSceneImage(const QString& sceneId, const SceneJobAnswer& answer);
    QFuture<std::optional<QString>> contentTemplateFile(const Scene& scene);
    /// An edit request when there are files, else a generation request.
    QFuture<QByteArray> requestSceneImage(const QString& prompt, const QStringList& files,
                                          const ImageRequestOptions& options, const ImageJobContext& job = {});
    /// The request with the scene's content template (when it has one) in
    /// front of the references and its line after the prompt.
    QFuture<QByteArray> requestWithContentTemplate(const Scene& scene, const QString& prompt,
                                                   const QStringList& references, const ImageRequestOptions& options,
                                                   const ImageJobContext& job = {});
    QFuture<int> runSceneBatch(const std::vector<Scene>& scenes);
    QFuture<bool> generateOneInBatch(const QString& sceneId);
    /// Scales the answer up to the source file's longer edge; the answer unchanged on any failure.
    QFuture<QByteArray> matchSourceResolution(const QByteArray& bytes, const QString& sourceFile);
    static QFuture<QByteArray> buildHoleMask(int width, int height, double x, double y, double radius);

    // Reference selection for image requests.
    friend struct ReferenceSelectionTestPeer;
    QStringList consistencyReferences(const Scene& scene, const QSet<QString>& exclude = {}) const;
    QStringList consistencyReferencesForAsset(const QString& slot, const QSet<QString>& exclude = {}) const;
    /// The files and prompt of a scene's or cover's request: the content
    /// template (when given) in front of the references, its line on the sent
    /// prompt only. `exclude` are the paths the user unticked.
    ImageRequestInput sceneRequestInput(const Scene& scene, const std::optional<QString>& templateFile,
                                        const QString& prompt, const QSet<QString>& exclude = {}) const;
    ImageRequestInput assetRequestInput(const QString& slot, const std::optional<QString>& templateFile,
                                        const QString& prompt, const QSet<QString>& exclude = {}) const;
    std::vector<ReferenceImageInfo> selectedInfos(const std::vector<Character>& characters,
                                                  const std::vector<StoryEntity>& places,
                                                  const std::vector<StoryEntity>& elements) const;
    std::vector<ReferenceImageInfo> subjectRefInfos(const QString& subjectId, const QString& label,
                                                    const QString& kind, const std::optional<QString>& mainFile) const;
    /// The enabled style reference files that exist, in list order.
    QStringList selectionStyleFiles() const;
    bool selectionExists(const QString& path) const;
    /// Starts cutting the sheet into its view files unless that runs already or failed before.
    void ensureSheetViews(const ReferenceImage& sheet) const;
    void startSheetSplit(const ReferenceImage& sheet);
    // Reference pictures and turnaround sheets.
    /// Reloads the owner's gallery, chooses its main picture and saves it on the subject.
    QFuture<void> syncPrimaryReference(const QString& kind, const QString& ownerId);
    /// Stores the given rows, or the stored ones, as the owner's cached gallery.
    QFuture<void> refreshOwnerRefs(const QString& ownerId,
                                   const std::optional<std::vector<ReferenceImage>>& rows = std::nullopt);
    QFuture<void> refreshAllRefs();
    const PromptBuilder& referencePrompts() const;
    /// Takes the subject's job out and notifies, also after a failure; a job
    /// cancelled meanwhile ends quietly with `T{}` (it was taken out then).
    template <class T>
    QFuture<T> endRefJob(QFuture<T> job, const QString& ownerId, bool sheet, int jobId);
    /// The subject's reference (or sheet) job `jobId` still runs.
    bool refJobRunning(const QString& ownerId, bool sheet, int jobId) const;
    QFuture<void> generateReference(const QString& kind, const QString& ownerId, const QString& prompt);
    QFuture<ReferenceImage> storeGeneratedReference(const QString& kind, const QString& ownerId,
                                                    const QByteArray& bytes, const QString& prompt);
    std::optional<QString> subjectMainFileName(const QString& kind, const QString& ownerId) const;
    /// Cuts the sheet on a worker, stores it (JPEG with views, or as received without) and syncs.
    QFuture<bool> storeTurnaroundSheet(const QString& kind, const QString& ownerId, const QByteArray& bytes,
                                       const QString& prompt);

    // Cover, back cover and special page jobs.
    /// The file of a stored name when it exists (cached test), else none.
    std::optional<QString> existingImageFile(const std::optional<QString>& name);
    struct AssetRequest;
    bool isBackSlot(const QString& slot) const { return slot != QLatin1String("cover"); }
    std::optional<RunningJob>& assetJob(bool back) { return back ? m_backCoverJob : m_coverJob; }
    /// One new job holding the sides and notifies.
    RunningJob beginAssetJob(bool front, bool back);
    bool assetJobRunning(bool back, int jobId) const;
    /// Frees the sides the job still holds and notifies once it has ended,
    /// passing its failure on; a job cancelled meanwhile ends quietly.
    QFuture<void> endAssetJob(QFuture<void> job, int jobId);
    void cancelAssetSide(bool back);
    QFuture<AssetImageVersion> recordAssetVersion(const QString& slot, const QByteArray& bytes, const QString& source,
                                                  const QString& prompt = {});
    QFuture<void> activateAssetFile(const QString& slot, const QString& fileName, bool isGenerated = false,
                                    const QString& prompt = {});
    QFuture<std::optional<QString>> assetTemplateFile(const QString& slot);
    /// Files and prompt of a request for the slot: content template, cover (back
    /// cover matching the front), references.
    QFuture<AssetRequest> assetRequest(const QString& slot, const QString& prompt, const QSet<QString>& excluded,
                                       bool withTemplate, std::optional<bool> useCover);
    /// Edit with the files, or generate from the prompt alone without any.
    QFuture<QByteArray> sendAssetRequest(const AssetRequest& request, const ImageRequestOptions& options = {},
                                         const ImageJobContext& job = {});
    /// Requests candidate `index` and those after it, one after the other, while the job runs.
    QFuture<void> nextCoverCandidate(int index, int count, const QString& prompt, const QStringList& references,
                                     std::shared_ptr<QStringList> files, const RunningJob& job);
    QFuture<void> generateAsset(const QString& slot, const QString& prompt, const QSet<QString>& excluded);
    QFuture<void> editAsset(const QString& slot, const QString& prompt, const AssetEditOptions& options);
    QFuture<void> setAssetFromFile(const QString& slot, const QString& path);
    QFuture<void> setAssetFromBytes(const QString& slot, const QByteArray& bytes);
    /// Evicts the name a worker stored and writes it into the book row.
    QFuture<void> linkStoredImage(QFuture<QString> stored, std::function<void(Project&, const QString&)> link);
    // Print rendering, upscaling for print and JPEG conversion.
    friend struct PrintRenderTestPeer;
    friend class BookPrintController;
    // The tray, image set queries, counts and cost, storage totals and clean-up.
    friend class BookTrayController;
    // Restyling into a new image set and within the active set.
    /// One restyle job's request context and drawing mode.
    struct RestyleJob {
        ImageJobContext context;
        bool regenerate = false;
        bool keepComposition = true;
        const ImageDescriber* describer = nullptr;
        bool redraws() const { return regenerate && describer; }
    };
    struct RestylePlan;
    bool restyleRefused() const;
    QString restyleTierLabelOf(const RestyleJob& job) const;
    void setRestyleStatus(const QString& text);
    void setRestyleStage(const QString& text);
    void markRestyled(const QString& fileName, const QString& group);
    /// Counts as a running batch of `total` items from now; notifies.
    void startRestyleBatch(int total);
    /// Back to idle: batch counters, view fields; notifies.
    void endRestyleRun();
    QFuture<QString> describeContent(const QString& source, bool detailed, const RestyleJob& job);
    QFuture<QByteArray> produceRestyled(const QString& source, const ImageSet& set, const RestyleJob& job,
                                        bool detailedContent = false, const QStringList& extraRefs = {});
    /// The prompt a restyled picture is stored with.
    QString restyleStoredPrompt(const ImageSet& set, const RestyleJob& job) const;
    QFuture<std::optional<QString>> restyleStyleRef(const QString& source, const ImageSet& set,
                                                    const RestyleJob& job);
    QFuture<std::optional<QString>> restyleReference(const QString& kind, const QString& ownerId,
                                                     const QString& source, const ImageSet& set,
                                                     const RestyleJob& job);
    QFuture<std::optional<QString>> restyleAsset(const QString& slot, const QString& source, const ImageSet& set,
                                                 const RestyleJob& job);
    QFuture<std::optional<QString>> restyleOneInBatch(const Scene& scene, const ImageSet& set,
                                                      const QStringList& refs,
                                                      const std::optional<QString>& sourceOverride,
                                                      const RestyleJob& job);
    /// Stores a restyled picture on the worker; its file name.
    using RestyleStore = std::function<QString(ProjectRepository&, const QByteArray&)>;
    /// One item: nothing once cancelled; drawn, scaled for print, stored, recorded under `group`.
    QFuture<std::optional<QString>> restyleItem(const QString& source, const ImageSet& set, const RestyleJob& job,
                                                bool detailedContent, const QStringList& extraRefs, bool showStages,
                                                const QString& group, RestyleStore store);
    ImageVersionOptions restyleVersionOptions(const ImageSet& set, const RestyleJob& job) const;
    /// An item's failure becomes the batch's error (a cancel refusal none) and the item's result none.
    QFuture<std::optional<QString>> keepRestyleItemError(QFuture<std::optional<QString>> item);
    /// "Seite n[: title]" of a scene; `fallback` when it left the list.
    QString restylePageStatus(const Scene& scene, const QString& fallback) const;
    /// Paths of the linked subjects' pictures named in `ownerFiles` that exist: characters, places, objects; at most 4.
    QStringList restylePageRefs(const QString& sceneId, const QHash<QString, QString>& ownerFiles);
    std::optional<ImageSet> heldImageSet(const std::optional<QString>& id) const;
    std::optional<ImageSet> lastStandardSet() const;
    QFuture<std::optional<ImageSet>> runRestyleInto(const ImageSet& set, const RestyleJob& job,
                                                    std::shared_ptr<RestylePlan> plan);
    QFuture<void> pointSubjectTo(const QString& kind, const QString& ownerId, const QString& fileName);

    // Book status, author link and bulk subject changes.
    /// Puts reloaded characters and places-then-elements in place, refreshes
    /// the reference cache, then notifies.
    QFuture<void> takeReloadedSubjects(std::vector<Character> characters, std::vector<StoryEntity> entities);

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
    int m_batchTotal = 0;
    int m_batchDone = 0;
    bool m_batchCancelRequested = false;
    bool m_retryingAfterTimeout = false;
    std::exception_ptr m_lastBatchError;
    std::optional<std::map<std::optional<QString>, QSet<QString>>> m_setSceneIds;
    std::function<void()> m_onImageGenerated;
    /// Views read a running restyle's tier here; requests carry their own context.
    std::optional<ImageResolution> m_restyleResolution;
    int m_referenceEpoch = 0;
    /// Style references switched off for this session.
    QSet<QString> m_disabledStyleRefs;
    bool m_generatingStyleRef = false;

    // Scene image jobs.
    QSet<QString> m_generatingScenes;
    /// The running job of each scene with a scene job.
    QHash<QString, RunningJob> m_sceneJobs;
    /// The number of the latest image job of any kind.
    int m_lastJob = 0;
    /// Aborts the requests of the running batch; a new one for each batch.
    AbortSignal m_batchAbort;

    // Reference images, turnaround sheets and their views.
    /// The running reference generation or edit, and the running sheet, by subject id.
    QHash<QString, RunningJob> m_refJobs;
    QHash<QString, RunningJob> m_sheetJobs;
    /// Reference row ids of sheets being cut, and of sheets that could not be cut.
    QSet<QString> m_sheetSplitsRunning;
    QSet<QString> m_sheetSplitsFailed;
    QHash<QString, QFuture<void>> m_sheetSplitJobs;

    // Cover, back cover and special page jobs.
    std::optional<RunningJob> m_coverJob;
    std::optional<RunningJob> m_backCoverJob;
    bool m_generatingSpecialPage = false;
    // Print rendering, upscaling for print and JPEG conversion.
    std::unique_ptr<BookPrintController> m_print;
    // The tray, image set queries, counts and cost, storage totals and clean-up.
    std::unique_ptr<BookTrayController> m_tray;
    /// File names of the pictures the running restyle produced, their groups, the newest one.
    // Restyling into a new image set and within the active set.
    /// From a restyle's start to its end, the preparing steps included.
    bool m_restyleRunning = false;
    QString m_restyleStyleLabel;
    QString m_restyleStatus;
    QString m_restyleStage;
    std::optional<QString> m_lastRestyleSummary;
    QStringList m_restyledFiles;
    QHash<QString, QString> m_restyledFileGroups;
    std::optional<QString> m_lastRestyledFile;
};
