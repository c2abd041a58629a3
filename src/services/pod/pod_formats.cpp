/*
 * Converts between page sizes in millimetres, centimetre labels and page formats, and finds the
 * print size that fits a given page. Two option lists are built once and then handed out by
 * reference. Exact lookups share one tolerance, while the nearest-size search scores each option
 * of the second list by orientation, ratio and size. Parsing goes the other way, from free text
 * back to millimetres. Lookups without a result answer an empty optional, so callers must test
 * before using it.
 */
#include "services/pod/pod_formats.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

PrintFormatOption podOptionOf(PdfFormat format)
{
    const PageSizeMm size = sizeMm(format);
    return {label(format), size.width, size.height, format};
}

/// 1 landscape, 0 square, -1 portrait, with the same margin as the form's hints.
int podOrientationClass(double ratio)
{
    // Both bounds count as square: 210 / 297 is about 0.71 and below 1 / 1.08 (about 0.926), so
    // portrait, while 148 / 156 is about 0.949 and still square.
    if (ratio > podformats::kOrientationThreshold)
        return 1;
    if (ratio >= 1.0 / podformats::kOrientationThreshold)
        return 0;
    return -1;
}

} // namespace

QString PrintFormatOption::sizeLabelCm() const { return podformats::sizeLabelCm(widthMm, heightMm); }

QString PrintFormatOption::labelWithSize() const
{
    return label + QStringLiteral(" (") + sizeLabelCm() + QLatin1Char(')');
}

bool PrintFormatOption::matches(double w, double h) const
{
    // The tolerance is inclusive and applies to each side alone, so 148 matches 149.5 but not
    // 149.6. Width is compared with width only, hence a turned page does not match.
    return std::abs(widthMm - w) <= podformats::kMatchToleranceMm
        && std::abs(heightMm - h) <= podformats::kMatchToleranceMm;
}

namespace podformats {

QString formatCm(double mm)
{
    const double cm = mm / 10.0;
    // Whole centimetres lose their decimals and others are rounded to one: 210 gives "21", 148
    // gives "14,8" and 215.9 gives "21,6". The small margin absorbs floating-point noise from the
    // division.
    QString text = QString::number(cm, 'f', std::abs(cm - std::round(cm)) < 1e-9 ? 0 : 1);
    // QString::number writes a point whatever the locale is, so the German comma has to be put in
    // by hand.
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString sizeLabelCm(double widthMm, double heightMm)
{
    return formatCm(widthMm) + QStringLiteral(" × ") + formatCm(heightMm) + QStringLiteral(" cm");
}

const std::vector<PrintFormatOption>& kLuluFormats()
{
    // Filled on the first call and kept until the program ends, so the returned reference stays
    // valid. The order follows the enum.
    static const std::vector<PrintFormatOption> formats = [] {
        std::vector<PrintFormatOption> list;
        for (PdfFormat format : enumValues<PdfFormat>()) {
            if (isLuluReady(format))
                list.push_back(podOptionOf(format));
        }
        return list;
    }();
    return formats;
}

const std::vector<PrintFormatOption>& kEpubliFormats()
{
    // The order matters: matchingFormat returns the first hit and nearestFormat keeps the earlier
    // entry on a tie. The last three sizes carry no page format, so `format` must be tested before
    // use. nearestFormat also relies on the list not being empty.
    static const std::vector<PrintFormatOption> formats = {
        {QStringLiteral("A4 Hochformat"), 210, 297, PdfFormat::a4},
        {QStringLiteral("A4 Querformat"), 297, 210, PdfFormat::a4Landscape},
        {QStringLiteral("A5 Hochformat"), 148, 210, PdfFormat::a5},
        {QStringLiteral("A5 Querformat"), 210, 148, PdfFormat::a5Landscape},
        {QStringLiteral("A6 Hochformat"), 105, 148, PdfFormat::a6},
        {QStringLiteral("A6 Querformat"), 148, 105, PdfFormat::a6Landscape},
        {QStringLiteral("Kinderbuch"), 148, 156, PdfFormat::childrensBook},
        {QStringLiteral("Quadrat"), 205, 205, PdfFormat::epubliSquare},
        {QStringLiteral("Taschenbuch"), 125, 190, std::nullopt},
        {QStringLiteral("Sachbuch"), 135, 205, std::nullopt},
        {QStringLiteral("Wissenschaft"), 170, 240, std::nullopt},
    };
    return formats;
}

std::optional<PrintFormatOption> matchingFormat(const std::vector<PrintFormatOption>& list, double widthMm,
                                                double heightMm)
{
    for (const PrintFormatOption& option : list) {
        if (option.matches(widthMm, heightMm))
            return option;
    }
    return std::nullopt;
}

std::optional<PrintFormatOption> nearestFormat(double widthMm, double heightMm)
{
    // Written as negated comparisons so that NaN is turned away together with zero and negative
    // sides, before the division below.
    if (!(widthMm > 0) || !(heightMm > 0))
        return std::nullopt;
    const double ratio = widthMm / heightMm;
    const int orientation = podOrientationClass(ratio);
    const PrintFormatOption* best = nullptr;
    double bestCost = std::numeric_limits<double>::max();
    for (const PrintFormatOption& option : kEpubliFormats()) {
        const double optionRatio = option.widthMm / option.heightMm;
        // The factor is at least 1 whichever ratio is larger, so too wide and too narrow cost the
        // same. For 200 × 200, "Quadrat" costs 0 + 0 + 10 / 400 = 0.025, and "Kinderbuch" about
        // 0.16 + 0.24 = 0.40, so "Quadrat" wins.
        const double m = std::max(optionRatio / ratio, ratio / optionRatio);
        // Another orientation outweighs any ratio, the ratio outweighs the size.
        const double cost = (podOrientationClass(optionRatio) == orientation ? 0.0 : 10.0) + 3.0 * (m - 1.0)
            + (std::abs(option.widthMm - widthMm) + std::abs(option.heightMm - heightMm)) / (widthMm + heightMm);
        if (cost < bestCost) {
            bestCost = cost;
            best = &option;
        }
    }
    return *best;
}

std::optional<PdfFormat> pdfFormatForSize(double widthMm, double heightMm)
{
    for (PdfFormat format : enumValues<PdfFormat>()) {
        // An unmatched size therefore ends as no format, never as `custom`.
        if (format == PdfFormat::custom)
            continue;
        const PageSizeMm size = sizeMm(format);
        if (std::abs(size.width - widthMm) <= kMatchToleranceMm && std::abs(size.height - heightMm) <= kMatchToleranceMm)
            return format;
    }
    return std::nullopt;
}

bool sizeFitsEitherWay(const PageSizeMm& size, double widthMm, double heightMm)
{
    // A throwaway option reuses the tolerance check of matches(); its empty label plays no part. A
    // 210 × 297 page fits 297 × 210 through the second, swapped call.
    const PrintFormatOption option{QString(), size.width, size.height, std::nullopt};
    return option.matches(widthMm, heightMm) || option.matches(heightMm, widthMm);
}

std::optional<PageSizeMm> sizeFromLabel(const QString& text)
{
    static const QRegularExpression sizePattern(
        QStringLiteral("(\\d{1,4}(?:[.,]\\d+)?)\\s*[x×]\\s*(\\d{1,4}(?:[.,]\\d+)?)\\s*(mm|cm)?"));
    static const QRegularExpression paperPattern(QStringLiteral("\\ba([3-6])\\b"));
    // Both patterns contain lower-case letters only, so "A4", "20X20" and "CM" match only after
    // this step.
    const QString lower = text.toLower();
    if (const auto m = sizePattern.match(lower); m.hasMatch()) {
        auto number = [](QString t) { return t.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
        double w = number(m.captured(1));
        double h = number(m.captured(2));
        const QString unit = m.captured(3);
        // Without a unit both sides must be below 40 to count as centimetres: "20x20" becomes 200
        // × 200, while "30x40" stays 30 × 40 mm.
        if (unit == QLatin1String("cm") || (unit.isEmpty() && w < 40 && h < 40)) {
            w *= 10;
            h *= 10;
        }
        if (w > 0 && h > 0)
            return PageSizeMm{w, h};
    }
    // Reached only when no usable dimensions were found, so "A5 148x210" is decided by its
    // numbers. The word boundaries keep "a45" from being read as A4.
    if (const auto m = paperPattern.match(lower); m.hasMatch()) {
        switch (m.captured(1).toInt()) {
        case 3:
            return PageSizeMm{297, 420};
        case 4:
            return PageSizeMm{210, 297};
        case 5:
            return PageSizeMm{148, 210};
        // The pattern admits only 3 to 6, so this branch is A6.
        default:
            return PageSizeMm{105, 148};
        }
    }
    return std::nullopt;
}

} // namespace podformats
