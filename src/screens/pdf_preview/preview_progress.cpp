/*
 * Follows a running PDF build and turns its reports into a status line, a bar fraction and an
 * estimate of the seconds left. start() clears what an earlier build left, then report() measures
 * the seconds per unit of the current phase and settles the speed of a phase once the next begins.
 * The estimate multiplies the units still open by these speeds, or by defaults for phases not
 * measured yet. As soon as setRastered() holds a page count above zero, that count takes
 * precedence over the latest report in the text, the fraction and the estimate.
 */
#include "screens/pdf_preview/preview_progress.h"

#include "l10n/app_localizations.h"

#include <algorithm>
#include <cmath>

QString formatPreviewSeconds(double seconds)
{
    // Rounds to whole seconds and lifts negative times to 0: 125.5 becomes 126 and reads "2:06".
    const qint64 whole = std::max<qint64>(0, std::llround(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void PreviewProgress::start(const QDateTime& now, int expectedPages)
{
    m_running = true;
    m_start = now;
    m_phaseStart.reset();
    m_latest.reset();
    m_secondsPerUnit.clear();
    m_rastered = 0;
    m_expected = std::max(0, expectedPages);
}

namespace {
double secondsBetweenProgress(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}
} // namespace

void PreviewProgress::report(const PdfBuildProgress& progress, const QDateTime& now)
{
    // The first report of a phase only starts its clock. The phase just ended is taken as
    // complete, so its time is divided by its total: 10 images in 4 s give 0.4 s each.
    if (!m_latest || m_latest->phase != progress.phase) {
        // The earlier phase is over: its measured speed replaces the default.
        if (m_latest && m_phaseStart && m_latest->total > 0)
            m_secondsPerUnit[m_latest->phase] = secondsBetweenProgress(*m_phaseStart, now) / m_latest->total;
        m_phaseStart = now;
    } else if (progress.done > 0 && m_phaseStart) {
        // Average since the phase began, renewed with each report: 3 units after 1.5 s give 0.5. A
        // done count of 0 is kept out because it is the divisor.
        m_secondsPerUnit[progress.phase] = secondsBetweenProgress(*m_phaseStart, now) / progress.done;
    }
    m_latest = progress;
}

double PreviewProgress::defaultSecondsPerUnit(PdfBuildPhase phase)
{
    switch (phase) {
    case PdfBuildPhase::fonts:
        return 0.3;
    case PdfBuildPhase::images:
        return 0.35;
    case PdfBuildPhase::pages:
        return 0.05;
    case PdfBuildPhase::save:
        return 1.5;
    case PdfBuildPhase::check:
        return 0.3;
    case PdfBuildPhase::raster:
        return 0.12;
    }
    return 0;
}

double PreviewProgress::estimateRemaining(const PreviewPhaseUnits& units) const
{
    // Works on a copy, so putting the raster count in its place leaves m_latest as the build
    // reported it.
    std::optional<PdfBuildProgress> current = m_latest;
    if (m_rastered > 0)
        current = PdfBuildProgress{PdfBuildPhase::raster, m_rastered, m_expected};
    // The order of the phases decides what is still ahead: those before the current one add
    // nothing. With no report yet the sum starts at fonts and covers them all.
    static const PdfBuildPhase order[] = {PdfBuildPhase::fonts, PdfBuildPhase::images, PdfBuildPhase::pages,
                                          PdfBuildPhase::save,  PdfBuildPhase::check,  PdfBuildPhase::raster};
    const PdfBuildPhase from = current ? current->phase : PdfBuildPhase::fonts;
    double total = 0;
    bool reached = false;
    for (const PdfBuildPhase phase : order) {
        if (phase == from)
            reached = true;
        if (!reached)
            continue;
        int phaseUnits = 0;
        switch (phase) {
        case PdfBuildPhase::fonts:
        case PdfBuildPhase::save:
            phaseUnits = 1;
            break;
        case PdfBuildPhase::images:
            phaseUnits = units.scenesWithImage;
            break;
        case PdfBuildPhase::pages:
            phaseUnits = units.visibleScenes;
            break;
        case PdfBuildPhase::check:
            // The check goes over the same pictures as the image phase, and costs no time when it
            // does not run.
            phaseUnits = units.checkRuns ? units.scenesWithImage : 0;
            break;
        case PdfBuildPhase::raster:
            phaseUnits = m_expected;
            break;
        }
        int remaining = phaseUnits;
        if (current && phase == current->phase)
            remaining = phaseUnits - current->done;
        // A done count above the expected units would turn negative and shorten the other phases'
        // time. The inner max keeps the upper bound from falling below 0, which std::clamp
        // requires.
        remaining = std::clamp(remaining, 0, std::max(0, phaseUnits));
        // With 4 of 10 images done at a measured 0.5 s, 6 * 0.5 = 3 s remain. 12 pages at the
        // default 0.05 add 0.6, saving adds 1.5, and 10 pages to raster add 1.2, so without a
        // check the total is 6.3 s.
        const double perUnit = m_secondsPerUnit.value(phase, defaultSecondsPerUnit(phase));
        total += remaining * perUnit;
    }
    return total;
}

QString PreviewProgress::plainText(const AppLocalizations& t) const
{
    if (m_rastered > 0)
        return m_expected > 0 ? t.pdfPreviewRenderingPageOf(m_rastered, m_expected)
                              : t.pdfPreviewRenderingPage(m_rastered);
    if (!m_latest)
        return m_expected > 0 ? t.pdfPreviewBuildingCount(m_expected) : t.pvwBuilding();
    const PdfBuildProgress& p = *m_latest;
    switch (p.phase) {
    case PdfBuildPhase::fonts:
        return t.pvwFonts();
    case PdfBuildPhase::images:
        return t.pdfProgressImages(p.done, p.total);
    case PdfBuildPhase::pages:
        return t.pdfProgressPages(p.done, p.total);
    case PdfBuildPhase::save:
        return t.pvwWriting();
    case PdfBuildPhase::check:
        return t.pdfProgressCheck(p.done, p.total);
    case PdfBuildPhase::raster:
        return t.pdfPreviewRenderingPage(p.done);
    }
    return t.pvwBuilding();
}

QString PreviewProgress::text(const AppLocalizations& t, const PreviewPhaseUnits& units, const QDateTime& now) const
{
    const QString plain = plainText(t);
    // Without a start time there is no elapsed time to show, so the line stays without times.
    if (!m_start)
        return plain;
    const double elapsed = double(m_start->msecsTo(now)) / 1000.0;
    return t.pdfProgressTimes(plain, formatPreviewSeconds(elapsed), formatPreviewSeconds(estimateRemaining(units)));
}

std::optional<double> PreviewProgress::fraction() const
{
    if (m_rastered > 0) {
        // Rastered pages without an expected count give no ratio, so the bar becomes
        // indeterminate.
        if (m_expected <= 0)
            return std::nullopt;
        return std::clamp(double(m_rastered) / m_expected, 0.0, 1.0);
    }
    if (!m_latest)
        return std::nullopt;
    return m_latest->fraction();
}
