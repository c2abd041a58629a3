#pragma once

#include "models/book_setup.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>

struct Project;
struct Scene;

/// Page sizes, margins, crop marks and image pixel limits of the print PDF,
/// all in PDF points (1/72 inch).
namespace pdfgeom {

inline constexpr double kPtPerMm = 72.0 / 25.4;
/// The empty border inside the bleed of every interior page.
inline constexpr double kPageMarginMm = 15.0;

inline double mmToPt(double mm) { return mm * kPtPerMm; }

/// One interior page: trim plus bleed, with the same margin on all sides.
struct PdfPageFormat {
    double widthPt = 0;
    double heightPt = 0;
    /// Bleed + 15 mm.
    double marginPt = 0;
    double bleedPt = 0;
    bool operator==(const PdfPageFormat&) const = default;
};

/// The trim size: the explicit pair when both are above 0, else the named
/// format (or the book's) with its custom sizes.
PageSizeMm trimSizeMm(const Project& project, const std::optional<QString>& formatName = std::nullopt,
                      std::optional<double> trimWidthMm = std::nullopt,
                      std::optional<double> trimHeightMm = std::nullopt);

PdfPageFormat resolveFormat(const Project& project, double bleedMm,
                            const std::optional<QString>& formatName = std::nullopt,
                            std::optional<double> trimWidthMm = std::nullopt,
                            std::optional<double> trimHeightMm = std::nullopt);

/// The eight 0.5 pt marks of a page, as filled rectangles: they stay in the
/// bleed and end a gap before the trim corner. None without a bleed; below a
/// 2 pt bleed the marks are as long as the bleed.
QList<QRectF> cropMarkRects(double pageWidthPt, double pageHeightPt, double bleedPt);

/// The longest side in pixels of a box of w × h points at `dpi`.
int maxPxFor(double widthPt, double heightPt, double dpi = 300);

/// The pixel limit of a scene's image: the part of the page its layout gives
/// the image (share clamped to 50 … 85) at `dpi`.
int sceneImageMaxPx(const Scene& scene, const PdfPageFormat& format, double dpi, int imageShare);
/// The pixel limit of a scene's image of `imagePx` (upright) for the size it
/// is shown at: fitted into its box inside the margins (or covering the
/// whole page without text), at `dpi`; never above sceneImageMaxPx. A null
/// size gives sceneImageMaxPx.
int shownImageMaxPx(const Scene& scene, const PdfPageFormat& format, double dpi, int imageShare, QSize imagePx,
                    bool fullBleed);

} // namespace pdfgeom
