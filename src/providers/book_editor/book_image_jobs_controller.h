#pragma once

// The open book's scene image jobs: new pictures of one scene, batches over
// many scenes, and edits of a scene's current picture. One job per scene runs
// at a time.

#include "providers/book_editor/book_controller_base.h"
#include "providers/book_editor/book_editor_provider.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BookImageJobsController : public BookController<BookImageJobsController> {
public:
    using BookController::BookController;

    // Scene image jobs: new pictures of one scene, batches over many, and
    // edits of a scene's current picture. One job per scene at a time.
    /// Sends the scene's references (minus the excluded paths) and its content
    /// template; stores the answer as the scene's new current picture.
    QFuture<void> generateSceneImage(const QString& sceneId, const QString& prompt,
                                     const QSet<QString>& excludedReferences = {});
    bool isGeneratingScene(const QString& sceneId) const;
    /// Stops the running job of the scene: its request is aborted, the scene
    /// is free for the next job at once and nothing of the job is stored.
    void cancelSceneGeneration(const QString& sceneId);
    /// Visible scenes without a picture.
    int missingImageCount() const;
    /// False without scenes; hidden scenes count too.
    bool allScenesIllustrated() const;
    /// Requests go straight to the image API; notifies only on a change.
    void setImageForceDirect(bool forceDirect);
    /// Batches over the given scenes (in book order), the linked scenes of a
    /// subject that have a picture, or every scene without one; the result is
    /// the number of new pictures. 0 at once while another batch runs.
    QFuture<int> generateImagesForScenes(const QSet<QString>& sceneIds);
    QFuture<int> regenerateScenesForSubject(const QString& kind, const QString& id);
    QFuture<int> generateMissingSceneImages();
    /// Running requests finish and are stored; no further scene starts.
    void cancelBatch();
    bool isBatchCancelRequested() const;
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

    /// Scales the answer up to the source file's longer edge; the answer unchanged on any failure.
    QFuture<QByteArray> matchSourceResolution(const QByteArray& bytes, const QString& sourceFile);

    // The running batch; restyles and print renders run as one too.
    int batchTotal() const { return m_batchTotal; }
    int batchDone() const { return m_batchDone; }
    bool isRetryingAfterTimeout() const { return m_retryingAfterTimeout; }
    /// Set while an image request is repeated after a time-out.
    void setRetryingAfterTimeout(bool retrying) { m_retryingAfterTimeout = retrying; }
    /// The last error a batch job met; cleared by taking it.
    std::exception_ptr takeLastBatchError() { return std::exchange(m_lastBatchError, nullptr); }
    /// Keeps a failure for takeLastBatchError(); null forgets the kept one.
    void setLastBatchError(std::exception_ptr error) { m_lastBatchError = std::move(error); }
    /// Runs the scenes, in the given order, as one batch; the number of new
    /// pictures. 0 at once on a locked book, while another batch runs or without scenes.
    QFuture<int> runSceneBatch(const std::vector<Scene>& scenes);
    /// Counts a run of another area as the batch of `total` items: no cancel
    /// requested, a new abort, no kept error, none done. No notification.
    void beginBatch(int total);
    /// One more item of the running batch is done; no notification.
    void batchItemDone() { ++m_batchDone; }
    /// No batch runs any more: the counters and the cancel request are reset; no notification.
    void endBatch();
    /// `base` with the abort of the running batch, so that its cancel stops
    /// the requests under way too.
    ImageJobContext batchJobContext(ImageJobContext base = {}) const;

private:
    friend struct BookEditorTestPeer;
    friend struct PrintRenderTestPeer;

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
    QFuture<bool> generateOneInBatch(const QString& sceneId);
    static QFuture<QByteArray> buildHoleMask(int width, int height, double x, double y, double radius);

    /// The running job of each scene with a scene job.
    QHash<QString, RunningJob> m_sceneJobs;

    int m_batchTotal = 0;
    int m_batchDone = 0;
    bool m_batchCancelRequested = false;
    bool m_retryingAfterTimeout = false;
    std::exception_ptr m_lastBatchError;
    /// Aborts the requests of the running batch; a new one for each batch.
    AbortSignal m_batchAbort;
};
