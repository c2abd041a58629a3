#pragma once

// Bringing the open book's pictures up to print: the redraw of the weak ones
// in highest quality, the scan for pictures below print resolution, the
// enlarging by interpolation and the re-encoding of PNG versions as JPEG.

#include "providers/book_editor/book_controller_base.h"
#include "data/project_repository.h"
#include "models/print_render.h"
#include "services/print_upscaler.h"
#include "utils/date_time.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BookPrintController : public BookController<BookPrintController> {
public:
    using BookController::BookController;
    ~BookPrintController();

    // Print rendering.
    /// Measures the cover, the visible scenes and the back cover at the
    /// book's page size; lists those below 300 dpi or not measurable. Changes nothing.
    QFuture<PrintRenderPlan> planPrintRender();
    /// Redraws the planned images in highest quality, two at a time, enlarges
    /// them for print and makes them current. Refused (cancelled report, zero
    /// duration) on a locked book, while a batch runs or for an empty plan.
    QFuture<PrintRenderReport> runPrintRender(const PrintRenderPlan& plan);
    QList<PrintRenderItem> printRenderItems() const { return m_printRenderItems; }
    /// Mean whole seconds of the finished items with both times; none without any.
    std::optional<double> printRenderAvgSeconds() const;
    bool isPrintRenderRunning() const { return m_printRenderRunning; }
    std::optional<DateTime> printRenderStartedAt() const { return m_printRenderStartedAt; }
    /// The last finished run's report; none while a run is going.
    std::optional<PrintRenderReport> printRenderReport() const { return m_printRenderReport; }
    /// Starts the print resolution scan of the scene images when the page size
    /// or a scene's picture changed since the last one.
    void ensureLowResPrintFresh();
    /// Result of the last scan: some scene image is below 300 dpi.
    bool hasLowResImages() const { return m_hasLowResImages; }
    /// The redraw prompt, with the earlier image description when given.
    static QString printRenderPrompt(const std::optional<QString>& description);

    // Upscaling for print and JPEG conversion.
    /// Enlarges every scene image below 300 dpi at the page size, one after
    /// the other, with progress; answers how many were enlarged.
    QFuture<int> upscaleAllSceneImages(double widthMm, double heightMm);
    /// Lets the running all-scenes upscale stop before its next scene.
    void cancelUpscale() { m_upscaleCancelRequested = true; }
    int upscaleTotal() const { return m_upscaleTotal; }
    int upscaleDone() const { return m_upscaleDone; }
    /// The same without progress and cancellation.
    QFuture<int> upscaleLowResSceneImages(double widthMm, double heightMm);
    /// One scene's image; none on a locked book, without image or while the scene is busy.
    QFuture<std::optional<UpscaleResult>> upscaleSceneImage(const QString& sceneId, double widthMm, double heightMm);
    /// The front cover for "cover", else the back cover.
    QFuture<std::optional<UpscaleResult>> upscaleAssetImage(const QString& slot, double widthMm, double heightMm);
    /// Re-encodes one version as JPEG: (bytes before, bytes after), or none when nothing changed.
    QFuture<std::optional<std::pair<qint64, qint64>>> convertVersionToJpg(const QString& sceneId,
                                                                         const ImageVersion& version,
                                                                         bool printQuality = false);
    struct JpgConversion {
        int converted = 0;
        qint64 bytesSaved = 0;
        /// The replaced file names, for removing their remote copies.
        QStringList oldFileNames;
    };
    /// Every PNG version of every scene, in print quality.
    QFuture<JpgConversion> convertAllPngVersionsToJpg();

private:
    friend struct PrintRenderTestPeer;
    struct PrintRun;
    /// One worker of a run: renders items until none is left or the run is cancelled.
    QFuture<void> runPrintWorker(std::shared_ptr<PrintRun> run);
    QFuture<void> renderPrintItem(std::shared_ptr<PrintRun> run, int index);
    QFuture<void> renderPrintScene(std::shared_ptr<PrintRun> run, const QString& sceneId);
    QFuture<void> renderPrintAsset(std::shared_ptr<PrintRun> run, const QString& slot);
    void finishPrintItem(int index, const std::exception_ptr& error);
    PrintRenderReport finishPrintRun(const std::shared_ptr<PrintRun>& run);
    /// The front ("cover") or back cover image when it exists.
    std::optional<QString> printAssetFile(const QString& slot);
    /// Stores bytes as a new version of the side and makes it the side's current image.
    QFuture<AssetImageVersion> storePrintAssetVersion(const QString& slot, const QByteArray& bytes,
                                                      const QString& source, const ImageVersionOptions& options);
    struct LowResScan;
    QFuture<bool> scanLowResPrint();
    QFuture<bool> scanLowResStep(std::shared_ptr<LowResScan> scan);
    struct UpscaleRun;
    QFuture<void> upscaleNextScene(std::shared_ptr<UpscaleRun> run);
    /// Reads and enlarges one scene's image and adopts it when enlarged and the
    /// scene still exists; the flag tells whether it was adopted.
    QFuture<std::pair<UpscaleResult, bool>> upscaleSceneFile(const QString& sceneId, const QString& path,
                                                             double widthMm, double heightMm);
    struct JpgRun;
    QFuture<void> convertNextPngVersion(std::shared_ptr<JpgRun> run);
    /// After a rename by the JPEG conversion: the style reference lists as stored.
    QFuture<void> reloadStyleReferenceLists(const QString& oldName, const QString& newName);

    QList<PrintRenderItem> m_printRenderItems;
    bool m_printRenderRunning = false;
    std::optional<DateTime> m_printRenderStartedAt;
    std::optional<PrintRenderReport> m_printRenderReport;
    /// Pixel sizes of scene image files read by the resolution scan.
    QHash<QString, QSize> m_imageSizeCache;
    /// Key of the last resolution scan, "" when one is due; a scan's result
    /// counts only while its key is still this one.
    QString m_lowResKey;
    bool m_hasLowResImages = false;
    int m_upscaleTotal = 0;
    int m_upscaleDone = 0;
    bool m_upscaleCancelRequested = false;
};
