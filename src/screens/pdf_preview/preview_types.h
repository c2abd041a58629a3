#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <functional>
#include <optional>

/// Which of its three jobs a PDF preview does, fixed by its builders.
enum class PreviewMode { cover, document, interior };

/// How the pages are laid out; stored by index under "pdfPreview.mode".
enum class PreviewViewMode { single, spread, grid };
/// Where a cover page sits in the interior; stored by index.
enum class CoverPos { off, start, end };
/// Which part of the cover a cover preview makes; stored by index.
enum class CoverSel { cover, back, both, wrap };

/// The caller's cover placement and page numbering of an interior PDF.
struct PreviewLayout {
    bool backCoverAtStart = false;
    bool coverAtEnd = false;
    bool includeBackCover = false;
    bool includeCover = false;
    bool showPageNumbers = true;
    bool operator==(const PreviewLayout&) const = default;
};

/// Print guides drawn over the pages, all in mm.
struct SafeZoneGuides {
    double bleedMm = 0;
    double safeMm = 0;
    double trimHeightMm = 0;
    double trimWidthMm = 0;
    bool operator==(const SafeZoneGuides&) const = default;
};

/// What a cover builder is asked for.
struct CoverBuildArgs {
    bool wrap = false;
    bool includeCover = true;
    bool includeBack = true;
    bool bleed = false;
    /// Bleed width in mm.
    double mm = 0;
    std::optional<int> pageWidthMm;
    std::optional<int> pageHeightMm;
    bool operator==(const CoverBuildArgs&) const = default;
};

using CoverBuilder = std::function<QFuture<QByteArray>(const CoverBuildArgs&)>;
using DocumentBuilder = std::function<QFuture<QByteArray>(const PreviewLayout&)>;

/// One rastered page: PNG bytes and raster width ÷ height.
struct PreviewPage {
    QByteArray png;
    double aspect = 1;
};

/// Rasters the pages of a PDF in page order; `onPage(done)` is called on the
/// calling thread after each page.
using PdfRasterer = std::function<QFuture<QList<PreviewPage>>(const QByteArray& pdf, double dpi,
                                                              std::function<void(int done)> onPage)>;
