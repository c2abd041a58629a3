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

    /// "21 × 29,7 cm".
    QString sizeLabelCm() const;
    /// The label, " (", the size in centimetres, ")".
    QString labelWithSize() const;
    /// Both sides within 1.5 mm of the given size (same orientation).
    bool matches(double widthMm, double heightMm) const;
    bool operator==(const PrintFormatOption&) const = default;
};

namespace podformats {

/// Sizes are taken as the same when both sides differ by at most this.
inline constexpr double kMatchToleranceMm = 1.5;
/// Width ÷ height above this is landscape, below its inverse portrait, square between.
inline constexpr double kOrientationThreshold = 1.08;

/// A length in millimetres as centimetres with a decimal comma: "21", "14,8".
QString formatCm(double mm);
/// formatCm(width) + " × " + formatCm(height) + " cm".
QString sizeLabelCm(double widthMm, double heightMm);

/// The page formats the print service has a trim size for, plus A4, A4
/// landscape and A5.
const std::vector<PrintFormatOption>& kLuluFormats();
/// The eleven formats of the second print service.
const std::vector<PrintFormatOption>& kEpubliFormats();

/// The first format of `list` whose width and height match within 1.5 mm.
std::optional<PrintFormatOption> matchingFormat(const std::vector<PrintFormatOption>& list, double widthMm,
                                                double heightMm);
/// The second service's format closest to the size: cost 10 for another
/// orientation class, plus 3 × (ratio factor − 1), plus the side differences
/// over width + height; the earlier format wins a tie; none without a
/// positive size.
std::optional<PrintFormatOption> nearestFormat(double widthMm, double heightMm);

/// The first page format (custom skipped) whose size matches within 1.5 mm.
std::optional<PdfFormat> pdfFormatForSize(double widthMm, double heightMm);
/// Whether `size` matches the width and height in either orientation.
bool sizeFitsEitherWay(const PageSizeMm& size, double widthMm, double heightMm);
/// A size in millimetres from a label: "21 x 29,7 cm", "148×210", "20x20"
/// (both below 40 without a unit: centimetres) or "A3" … "A6" (portrait).
std::optional<PageSizeMm> sizeFromLabel(const QString& text);

} // namespace podformats
