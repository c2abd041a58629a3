#pragma once

#include "models/book_setup.h"

#include <QString>
#include <optional>
#include <vector>

/// A page size a print service offers: its label, its size in millimetres
/// and the page format it stands for (none for a service-only size).
struct PrintFormatOption {
    QString label;
    double widthMm = 0;
    double heightMm = 0;
    std::optional<PdfFormat> format;

    /// The label, " (", the size in centimetres, ")".
    QString labelWithSize() const;
    bool operator==(const PrintFormatOption&) const = default;
};

namespace podformats {

/// Sizes are taken as the same when both sides differ by at most this.
inline constexpr double kMatchToleranceMm = 1.5;
/// Width ÷ height above this is landscape, below its inverse portrait, square between.
inline constexpr double kOrientationThreshold = 1.08;

/// A length in millimetres as centimetres with a decimal comma: "21", "14,8".
QString cmText(double mm);

/// The page formats the print service has a trim size for, plus A4, A4
/// landscape and A5.
const std::vector<PrintFormatOption>& luluFormats();
/// The eleven formats of the second print service.
const std::vector<PrintFormatOption>& epubliFormats();

/// The first format of `list` whose width and height match within 1.5 mm.
std::optional<PrintFormatOption> matchingFormat(const std::vector<PrintFormatOption>& list, double widthMm,
                                                double heightMm);
/// The second service's format closest to the size: cost 10 for another
/// orientation class, plus 3 × (ratio factor − 1), plus the side differences
/// over width + height; the earlier format wins a tie; none without a
/// positive size.
std::optional<PrintFormatOption> nearestFormat(double widthMm, double heightMm);

} // namespace podformats
