#include "services/pod/pod_formats.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

PrintFormatOption podOptionOf(PdfFormat format)
{
    const PageSizeMm size = sizeMm(format);
    return {label(format), size.width, size.height, format};
}

int podOrientation(double w, double h)
{
    if (w > h)
        return 1;
    if (w < h)
        return -1;
    return 0;
}

} // namespace

QString PrintFormatOption::labelWithSize() const
{
    return QStringLiteral("%1 (%2 × %3 cm)").arg(label, podformats::cmText(widthMm), podformats::cmText(heightMm));
}

namespace podformats {

QString cmText(double mm)
{
    const double cm = mm / 10.0;
    QString text = QString::number(cm, 'f', std::abs(cm - std::round(cm)) < 1e-9 ? 0 : 1);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

const std::vector<PrintFormatOption>& luluFormats()
{
    static const std::vector<PrintFormatOption> formats = [] {
        std::vector<PrintFormatOption> list;
        for (PdfFormat format : enumValues<PdfFormat>()) {
            if (luluSizeCode(format) || format == PdfFormat::a4 || format == PdfFormat::a4Landscape
                || format == PdfFormat::a5)
                list.push_back(podOptionOf(format));
        }
        return list;
    }();
    return formats;
}

const std::vector<PrintFormatOption>& epubliFormats()
{
    static const std::vector<PrintFormatOption> formats = {
        {QStringLiteral("A4 Hochformat"), 210, 297, std::nullopt},
        {QStringLiteral("A4 Querformat"), 297, 210, std::nullopt},
        {QStringLiteral("A5 Hochformat"), 148, 210, std::nullopt},
        {QStringLiteral("A5 Querformat"), 210, 148, std::nullopt},
        {QStringLiteral("A6 Hochformat"), 105, 148, std::nullopt},
        {QStringLiteral("A6 Querformat"), 148, 105, std::nullopt},
        {QStringLiteral("Kinderbuch"), 148, 156, std::nullopt},
        {QStringLiteral("Quadrat"), 205, 205, std::nullopt},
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
        if (std::abs(option.widthMm - widthMm) <= kMatchToleranceMm
            && std::abs(option.heightMm - heightMm) <= kMatchToleranceMm)
            return option;
    }
    return std::nullopt;
}

std::optional<PrintFormatOption> nearestFormat(double widthMm, double heightMm)
{
    if (!(widthMm > 0) || !(heightMm > 0))
        return std::nullopt;
    const int orientation = podOrientation(widthMm, heightMm);
    const double ratio = widthMm / heightMm;
    const PrintFormatOption* best = nullptr;
    double bestScore = std::numeric_limits<double>::max();
    for (const PrintFormatOption& option : epubliFormats()) {
        // Orientation outweighs everything, the ratio outweighs the size.
        const double score = (podOrientation(option.widthMm, option.heightMm) == orientation ? 0.0 : 1e6)
            + std::abs(option.widthMm / option.heightMm - ratio) * 1e3
            + std::abs(option.widthMm - widthMm) + std::abs(option.heightMm - heightMm);
        if (score < bestScore) {
            bestScore = score;
            best = &option;
        }
    }
    return *best;
}

} // namespace podformats
