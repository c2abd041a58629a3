#include "services/pdf/pdf_interior_geometry.h"

#include "records/tables.h"
#include "models/scene_paging.h"

#include <algorithm>
#include <cmath>

namespace pdfgeom {

PageSizeMm trimSizeMm(const Project& project, const std::optional<QString>& formatName,
                      std::optional<double> trimWidthMm, std::optional<double> trimHeightMm)
{
    if (trimWidthMm && trimHeightMm && *trimWidthMm > 0 && *trimHeightMm > 0)
        return {*trimWidthMm, *trimHeightMm};
    const PdfFormat format = enumFromName<PdfFormat>(formatName.value_or(project.pageFormat));
    return sizeMm(format, project.customWidthMm, project.customHeightMm);
}

PdfPageFormat resolveFormat(const Project& project, double bleedMm, const std::optional<QString>& formatName,
                            std::optional<double> trimWidthMm, std::optional<double> trimHeightMm)
{
    const double bleed = mmToPt(std::max(bleedMm, 0.0));
    const PageSizeMm trim = trimSizeMm(project, formatName, trimWidthMm, trimHeightMm);
    return {mmToPt(trim.width) + 2 * bleed, mmToPt(trim.height) + 2 * bleed, bleed + mmToPt(kPageMarginMm), bleed};
}

QList<QRectF> cropMarkRects(double w, double h, double b)
{
    if (!(b > 0))
        return {};
    constexpr double kThick = 0.5;
    const double gap = std::clamp(0.3 * b, 1.0, 4.0);
    // min(max(...)) rather than a clamp: for a bleed below 2 pt the lower
    // bound lies above the upper one, and the mark then fills the bleed.
    const double len = std::min(std::max(b - gap, 2.0), b);
    return {
        // Horizontal marks along the top and bottom trim lines.
        QRectF(0, b, len, kThick),
        QRectF(w - len, b, len, kThick),
        QRectF(0, h - b - kThick, len, kThick),
        QRectF(w - len, h - b - kThick, len, kThick),
        // Vertical marks along the left and right trim lines.
        QRectF(b, 0, kThick, len),
        QRectF(w - b - kThick, 0, kThick, len),
        QRectF(b, h - len, kThick, len),
        QRectF(w - b - kThick, h - len, kThick, len),
    };
}

namespace {

/// The layout the scene's picture page is set in: a scene split over two
/// pages has its picture on a page of its own.
SceneLayout geometryPictureLayout(const Scene& scene)
{
    SceneLayout layout = enumFromName<SceneLayout>(scene.layout);
    if (enumFromName<ScenePageMode>(scene.pageMode) != ScenePageMode::combined) {
        if (paging::sceneSplitsIntoTwoPages(scene))
            layout = SceneLayout::imageOnly;
        else if (const std::optional<SceneLayout> collapsed = paging::collapsedSplitLayout(scene))
            layout = *collapsed;
    }
    return layout;
}

} // namespace

int maxPxFor(double widthPt, double heightPt, double dpi)
{
    return int(std::ceil(std::max(widthPt, heightPt) / 72.0 * dpi));
}

int sceneImageMaxPx(const Scene& scene, const PdfPageFormat& format, double dpi, int imageShare)
{
    const SceneLayout layout = geometryPictureLayout(scene);
    const double share = std::clamp(imageShare, 50, 85) / 100.0;
    double w = format.widthPt;
    double h = format.heightPt;
    switch (layout) {
    case SceneLayout::imageTopTextBottom:
    case SceneLayout::imageBottomTextTop:
    case SceneLayout::imageFloatLeft:
    case SceneLayout::imageFloatRight:
        h *= share;
        break;
    case SceneLayout::imageLeftTextRight:
    case SceneLayout::imageRightTextLeft:
        w *= share;
        break;
    default:
        break;
    }
    return maxPxFor(w, h, dpi);
}

int shownImageMaxPx(const Scene& scene, const PdfPageFormat& format, double dpi, int imageShare, QSize imagePx,
                    bool fullBleed)
{
    const int page = sceneImageMaxPx(scene, format, dpi, imageShare);
    if (imagePx.width() <= 0 || imagePx.height() <= 0)
        return page;
    const SceneLayout layout = geometryPictureLayout(scene);
    // The gap between picture and text, as the scene page sets it.
    constexpr double kGapPt = 18;
    const double share = std::clamp(imageShare, 50, 85) / 100.0;
    const bool bleedPage = fullBleed && layout == SceneLayout::imageOnly;
    double w = bleedPage ? format.widthPt : format.widthPt - 2 * format.marginPt;
    double h = bleedPage ? format.heightPt : format.heightPt - 2 * format.marginPt;
    switch (layout) {
    case SceneLayout::imageTopTextBottom:
    case SceneLayout::imageBottomTextTop:
    case SceneLayout::imageFloatLeft:
    case SceneLayout::imageFloatRight:
        h = (h - kGapPt) * share;
        break;
    case SceneLayout::imageLeftTextRight:
    case SceneLayout::imageRightTextLeft:
        w = (w - kGapPt) * share;
        break;
    default:
        break;
    }
    if (w <= 0 || h <= 0)
        return page;
    // Fitted into the box, or covering it (a page of its own over the bleed,
    // or with the text over the picture).
    const bool covers = bleedPage || layout == SceneLayout::textOverlay;
    const double sx = w / imagePx.width(), sy = h / imagePx.height();
    const double scale = covers ? std::max(sx, sy) : std::min(sx, sy);
    const double longestPt = std::max(imagePx.width(), imagePx.height()) * scale;
    return std::clamp(int(std::ceil(longestPt / 72.0 * dpi)), 1, page);
}

} // namespace pdfgeom
