#pragma once

// The open book's reference images: the subjects' galleries and their main
// pictures, generated references and turnaround sheets with their views, and
// which references go with an image request.

#include "providers/book_editor/book_controller_base.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/reference_selection.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class BookReferencesController : public BookController<BookReferencesController> {
public:
    using BookController::BookController;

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

    // What the image requests of the other areas send.
    QStringList consistencyReferences(const Scene& scene, const QSet<QString>& exclude = {}) const;
    QStringList consistencyReferencesForAsset(const QString& slot, const QSet<QString>& exclude = {}) const;
    /// The files and prompt of a scene's or cover's request: the content
    /// template (when given) in front of the references, its line on the sent
    /// prompt only. `exclude` are the paths the user unticked.
    ImageRequestInput sceneRequestInput(const Scene& scene, const std::optional<QString>& templateFile,
                                        const QString& prompt, const QSet<QString>& exclude = {}) const;
    ImageRequestInput assetRequestInput(const QString& slot, const std::optional<QString>& templateFile,
                                        const QString& prompt, const QSet<QString>& exclude = {}) const;
    /// Stores the given rows, or the stored ones, as the owner's cached gallery.
    QFuture<void> refreshOwnerRefs(const QString& ownerId,
                                   const std::optional<std::vector<ReferenceImage>>& rows = std::nullopt);
    QFuture<void> refreshAllRefs();

    // Style references: the list in both book columns, mirrored into the
    // active image set, switched off per session.
    /// Moves whenever the galleries or their files change, so views reload them.
    int referenceEpoch() const { return m_referenceEpoch; }
    /// The galleries or their files changed elsewhere: moves the epoch; no notification.
    void galleriesChanged() { ++m_referenceEpoch; }
    /// A style reference's file got a new name: its switch for this session goes with it.
    void styleReferenceRenamed(const QString& oldName, const QString& newName);
    /// The style reference list: the list column, else the single column.
    QStringList styleReferenceFileNames() const;
    bool isStyleReference(const std::optional<QString>& name) const;
    /// Paths of the enabled style references that exist, in list order.
    QStringList styleReferenceImages() const;
    bool hasStyleReference() const;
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
    /// Makes `fileName` the book's style reference when it has none (list in both book columns + active set).
    QFuture<void> adoptStyleReferenceIfNone(const QString& fileName);
    /// Stores the list in both book columns and mirrors it into the active set.
    QFuture<void> writeStyleRefs(const QStringList& names);

private:
    friend struct ReferenceSelectionTestPeer;

    // Reference selection for image requests.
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
    /// Appends a stored style reference name unless listed, then notifies.
    QFuture<void> takeNewStyleReference(const QString& name);

    /// The running reference generation or edit, and the running sheet, by subject id.
    QHash<QString, RunningJob> m_refJobs;
    QHash<QString, RunningJob> m_sheetJobs;
    /// Reference row ids of sheets being cut, and of sheets that could not be cut.
    QSet<QString> m_sheetSplitsRunning;
    QSet<QString> m_sheetSplitsFailed;
    QHash<QString, QFuture<void>> m_sheetSplitJobs;

    int m_referenceEpoch = 0;
    /// Style references switched off for this session.
    QSet<QString> m_disabledStyleRefs;
    bool m_generatingStyleRef = false;
};
