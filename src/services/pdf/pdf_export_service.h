#pragma once

#include "services/pdf/pdf_cover_geometry.h"
#include "services/pdf/pdf_export_options.h"
#include "services/pdf/pdf_interior_count.h"
#include "services/pdf/print_image_cache.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QThreadPool>

/// Build settings of the print documents that are not part of a book.
struct PdfExportSettings {
    /// The maker's web address every back cover prints (scheme removed).
    QString makerWebsite;
    /// The settings of this build of the program.
    static PdfExportSettings defaults();
};

/// Writes the print PDFs of a book: the interior, single cover pages and the
/// wrap cover. One instance lives in the application; builds run one after
/// the other (first come, first served) on a build thread of their own, each
/// with its fonts, flags and prepared images in its own build object.
/// Start builds from the thread the service lives on: progress arrives there,
/// in build order, before the build's future finishes.
class PdfExportService : public QObject {
    Q_OBJECT
public:
    explicit PdfExportService(PdfExportSettings settings = PdfExportSettings::defaults(), QObject* parent = nullptr);
    ~PdfExportService() override;

    /// The interior of the book as PDF bytes.
    QFuture<QByteArray> buildPdf(PdfBuildArgs args, PdfBuildOptions options = {});
    /// Every scene page of the interior whose text does not fit, found by
    /// setting the pages' text as `buildPdf` would, without the pictures.
    QFuture<QList<PdfTextCut>> findTextCuts(PdfBuildArgs args, PdfBuildOptions options = {});
    /// The front cover and, if the book has one, the back cover as pages.
    QFuture<QByteArray> buildCoverPdf(PdfCoverOptions options);
    /// Back, spine and front on one sheet with real bleed on the outer edges.
    QFuture<QByteArray> buildWrapCoverPdf(PdfWrapCoverOptions options);

    static int interiorPageCount(const Project& project, const QList<Scene>& scenes,
                                 const InteriorCountOptions& options = {})
    {
        return ::interiorPageCount(project, scenes, options);
    }
    static WrapCoverDimensions wrapDimensions(int pageCount, const Project& project,
                                              std::optional<double> spineWidthMm, double bleedMm,
                                              double caliperMm = 0.12,
                                              std::optional<double> trimWidthMm = std::nullopt,
                                              std::optional<double> trimHeightMm = std::nullopt)
    {
        return ::wrapDimensions(pageCount, project, spineWidthMm, bleedMm, caliperMm, trimWidthMm, trimHeightMm);
    }

    /// Replaces the resampler and the cache (tests and benchmarks); takes effect
    /// for builds started afterwards.
    void setImagePreparation(PrintResampler resampler, PrintImageCache* cache);
    const PdfExportSettings& settings() const { return m_settings; }

private:
    /// Runs `work` on the build thread after every earlier build.
    QFuture<QByteArray> enqueue(std::function<QByteArray()> work);
    /// Wraps a progress callback so that it runs on this object's thread.
    template <class T>
    std::function<void(const T&)> onOwnThread(std::function<void(const T&)> callback);

    PdfExportSettings m_settings;
    PrintResampler m_resampler;
    PrintImageCache* m_cache = nullptr;
    QThreadPool m_buildThread;
};
