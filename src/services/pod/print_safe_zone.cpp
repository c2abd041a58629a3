/*
 * Turns print margins in millimetres into whole percentages of the cover's sides and words them as
 * one German prompt sentence. `of` picks the margins by mode and measures them against the page,
 * `sentence` renders the three numbers, and the free function chains both for one cover side.
 */
#include "services/pod/print_safe_zone.h"

#include "records/tables.h"
#include "services/pod/cover_page_size.h"

#include <algorithm>
#include <cmath>

namespace {

/// ceil(margin / side × 100 + 2) within 4 … 20; 6 without a positive side.
int safeZonePercent(double marginMm, double sideMm)
{
    // Written as a negation so that NaN also takes this exit instead of reaching the division.
    if (!(sideMm > 0))
        return 6;
    // 5 mm on a 210 mm side is 2.38 + 2 = 4.38, rounded up to 5; a zero margin gives 2, which the
    // clamp lifts to 4.
    const double percent = std::ceil(marginMm * 100.0 / sideMm + 2.0);
    return static_cast<int>(std::clamp(percent, 4.0, 20.0));
}

} // namespace

PrintSafeZone PrintSafeZone::of(const Project& book, const QString& printGuideMode)
{
    const PageSizeMm page = coverPageMm(book);
    const double bleed = book.bleedMarginActive ? book.coverBleedMarginMm : 0.0;
    const bool pdf = printGuideMode == QLatin1String("pdf");
    // For "pdf" the bleed counts towards the 5 mm: 3 mm of bleed leaves 2 mm.
    const double margin = pdf ? std::clamp(5.0 - bleed, 0.0, 5.0) : 8.0;
    const double spine = pdf ? margin : 5.0;
    return {safeZonePercent(margin, page.height), safeZonePercent(margin, page.width),
            safeZonePercent(spine, page.width)};
}

QString PrintSafeZone::sentence(bool rightHand) const
{
    QString part;
    if (verticalPercent == outerPercent && outerPercent == spinePercent) {
        part = QStringLiteral("mindestens %1 % Abstand zu allen Bildrändern").arg(verticalPercent);
    } else {
        part = QStringLiteral("mindestens %1 % der Bildhöhe Abstand zum oberen und unteren Rand, %2 % der Bildbreite "
                              "zum %3 Rand und %4 % zum %5 Rand (Buchrücken)")
                   .arg(verticalPercent)
                   .arg(outerPercent)
                   .arg(rightHand ? QStringLiteral("rechten") : QStringLiteral("linken"))
                   .arg(spinePercent)
                   .arg(rightHand ? QStringLiteral("linken") : QStringLiteral("rechten"));
    }
    return QStringLiteral("Druck-Sicherheitszone: Alle Schriften sowie Gesichter und Köpfe der Figuren liegen "
                          "vollständig im sicheren Bereich, mit ")
        + part + QStringLiteral("; der Hintergrund läuft trotzdem bis an alle Ränder.");
}

QString printSafeZoneSentence(const Project& book, const QString& printGuideMode, bool front)
{
    return PrintSafeZone::of(book, printGuideMode).sentence(front);
}
