#pragma once

#include <optional>

struct Project;

/// The geometry of a wrap cover in points: bleed, back panel, spine, front
/// panel, bleed from left to right, bleed above and below.
struct WrapCoverDimensions {
    double trimWidthPt = 0;
    double trimHeightPt = 0;
    double spinePt = 0;
    double bleedPt = 0;

    double widthPt() const { return 2 * bleedPt + 2 * trimWidthPt + spinePt; }
    double heightPt() const { return trimHeightPt + 2 * bleedPt; }
    double totalWidthMm() const;
    double totalHeightMm() const;
    /// The fold between back cover and spine, as a fraction of the sheet width.
    double foldA() const;
    /// The fold between spine and front cover.
    double foldB() const;
    double bleedFracX() const;
    double bleedFracY() const;
    /// The safety lines 5 mm inside the trim edges.
    double safetyFracX() const;
    double safetyFracY() const;
    /// 5 mm of the sheet width, kept on both sides of each fold.
    double safetyMarginFracX() const;
    bool operator==(const WrapCoverDimensions&) const = default;
};

/// The wrap geometry: an explicit spine above 0 is taken as it is; otherwise
/// one leaf per two pages of `caliperMm`, at least 2 mm. The trim size is the
/// explicit pair when both are above 0, else the book's format.
WrapCoverDimensions wrapDimensions(int pageCount, const Project& project, std::optional<double> spineWidthMm,
                                   double bleedMm, double caliperMm = 0.12,
                                   std::optional<double> trimWidthMm = std::nullopt,
                                   std::optional<double> trimHeightMm = std::nullopt);
