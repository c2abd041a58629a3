/*
 * Turns a page count, trim size, bleed and paper thickness into the sheet of a wrap cover, kept as
 * four lengths in points. The other measures follow from those four through the total width and
 * height. Folds, bleed and safety lines are fractions of the whole sheet, so they fit a preview of
 * any size, but they need a sheet that is not zero wide or high.
 */
#include "services/pdf/pdf_cover_geometry.h"

#include "services/pdf/pdf_interior_geometry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kWrapSafetyPt = 5.0 * pdfgeom::kPtPerMm;
constexpr double kMinEstimatedSpineMm = 2.0;
} // namespace

double WrapCoverDimensions::totalWidthMm() const { return widthPt() / pdfgeom::kPtPerMm; }
double WrapCoverDimensions::totalHeightMm() const { return heightPt() / pdfgeom::kPtPerMm; }
double WrapCoverDimensions::foldA() const { return (bleedPt + trimWidthPt) / widthPt(); }
double WrapCoverDimensions::foldB() const { return (bleedPt + trimWidthPt + spinePt) / widthPt(); }
double WrapCoverDimensions::bleedFracX() const { return bleedPt / widthPt(); }
double WrapCoverDimensions::bleedFracY() const { return bleedPt / heightPt(); }
double WrapCoverDimensions::safetyFracX() const { return (bleedPt + kWrapSafetyPt) / widthPt(); }
double WrapCoverDimensions::safetyFracY() const { return (bleedPt + kWrapSafetyPt) / heightPt(); }
double WrapCoverDimensions::safetyMarginFracX() const { return kWrapSafetyPt / widthPt(); }

WrapCoverDimensions wrapDimensions(int pageCount, const Project& project, std::optional<double> spineWidthMm,
                                   double bleedMm, double caliperMm, std::optional<double> trimWidthMm,
                                   std::optional<double> trimHeightMm)
{
    const PageSizeMm trim = pdfgeom::trimSizeMm(project, std::nullopt, trimWidthMm, trimHeightMm);
    double spineMm = 0;
    // `> 0` is false for NaN as well, which then takes the estimate.
    if (spineWidthMm && *spineWidthMm > 0) {
        spineMm = *spineWidthMm;
    } else {
        // A leaf carries two pages, so an odd count rounds up: 101 pages are 51 leaves, at 0.12 mm
        // a spine of 6.12 mm.
        spineMm = std::ceil(std::max(pageCount, 0) / 2.0) * caliperMm;
        // Negated so that a NaN caliper, for which every comparison is false, also ends at the
        // minimum.
        if (!(spineMm >= kMinEstimatedSpineMm))
            spineMm = kMinEstimatedSpineMm;
    }
    return {pdfgeom::mmToPt(trim.width), pdfgeom::mmToPt(trim.height), pdfgeom::mmToPt(spineMm),
            pdfgeom::mmToPt(std::max(bleedMm, 0.0))};
}
