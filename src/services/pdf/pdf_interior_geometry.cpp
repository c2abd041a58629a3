#include "services/pdf/pdf_interior_geometry.h"

#include "records/tables.h"
#include "utils/scene_paging.h"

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

int maxPxFor(double widthPt, double heightPt, double dpi)
{
    return int(std::ceil(std::max(widthPt, heightPt) / 72.0 * dpi));
}

int sceneImageMaxPx(const Scene& scene, const PdfPageFormat& format, double dpi, int imageShare)
{
    SceneLayout layout = enumFromName<SceneLayout>(scene.layout);
    if (enumFromName<ScenePageMode>(scene.pageMode) != ScenePageMode::combined) {
        if (paging::sceneSplitsIntoTwoPages(scene))
            layout = SceneLayout::imageOnly;
        else if (const std::optional<SceneLayout> collapsed = paging::collapsedSplitLayout(scene))
            layout = *collapsed;
    }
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

} // namespace pdfgeom
