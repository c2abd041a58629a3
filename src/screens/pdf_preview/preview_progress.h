#pragma once

#include "models/drafts.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>

class AppLocalizations;

/// Seconds as "m:ss": whole seconds, minutes without hours (75:00 for 4500).
QString formatPreviewSeconds(double seconds);

/// How many units each build phase has, for the remaining-time estimate.
struct PreviewPhaseUnits {
    /// Visible scenes with an image file.
    int scenesWithImage = 0;
    int visibleScenes = 0;
    /// The resolution check runs (print version on).
    bool checkRuns = false;
};

/// The progress of the running build: what the build reported, when it and
/// its phase started, and the measured seconds per unit of each phase.
class PreviewProgress {
public:
    /// A new build starts now: everything measured before is forgotten.
    void start(const QDateTime& now, int expectedPages);
    /// The build ended or failed: the times stop.
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }

    /// A report of the build at `now`.
    void report(const PdfBuildProgress& progress, const QDateTime& now);
    void setRastered(int pages) { m_rastered = pages; }
    int rastered() const { return m_rastered; }
    int expectedPages() const { return m_expected; }
    const std::optional<PdfBuildProgress>& latest() const { return m_latest; }
    const QMap<PdfBuildPhase, double>& secondsPerUnit() const { return m_secondsPerUnit; }

    /// The line under the progress bar at `now`, with the times while a build runs.
    QString text(const AppLocalizations& t, const PreviewPhaseUnits& units, const QDateTime& now) const;
    /// The bar's fraction; none for an indeterminate bar.
    std::optional<double> fraction() const;
    /// Seconds still to go by the measured or default speed of each phase.
    double estimateRemaining(const PreviewPhaseUnits& units) const;
    /// The default seconds per unit of a phase.
    static double defaultSecondsPerUnit(PdfBuildPhase phase);

private:
    QString plainText(const AppLocalizations& t) const;

    bool m_running = false;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_phaseStart;
    std::optional<PdfBuildProgress> m_latest;
    QMap<PdfBuildPhase, double> m_secondsPerUnit;
    int m_rastered = 0;
    int m_expected = 0;
};
