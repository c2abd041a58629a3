#pragma once

#include "utils/cancelled.h"
#include "models/drafts.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <utility>

class AppLocalizations;

/// One step of a run's plan: its German label (shown as it is and used as
/// its key) and how long it is expected to take.
struct PodProgressStep {
    QString label;
    double expectedSeconds = 0;

    bool operator==(const PodProgressStep&) const = default;
};
using PodStepPlan = QList<PodProgressStep>;

/// The progress of one long run of the print order screen (order, file
/// check, epubli export): the step plan, the current step and its done
/// part, one detail line per step and the running upload. Plain data; the
/// times are handed in so that tests drive them.
class PodOrderProgress {
public:
    PodOrderProgress(const PodStepPlan& plan, const QDateTime& now);

    QStringList labels;
    QList<double> expectedSeconds;
    QDateTime startedAt;
    QDateTime stepStartedAt;
    /// The current step; -1 before the first one.
    int index = -1;
    /// Done part of the current step, 0 … 1.
    double stepFraction = 0;
    /// The detail line of a step (file sizes) by its index.
    QMap<int, QString> details;
    /// (bytes sent, bytes total) of the running upload of the current step.
    std::optional<std::pair<qint64, qint64>> transfer;

    int stepCount() const { return int(labels.size()); }
    /// Moves to the next step.
    void advance(const QDateTime& now);
    /// The whole run's done part, 0 … 1.
    double fraction() const;
    /// Estimated seconds left: later steps in full, the current one by its
    /// fraction or its elapsed time, never below 10 % of its expectation.
    double remainingSeconds(const QDateTime& now) const;
    /// The label of the current step; none before the first and after the last.
    std::optional<QString> currentLabel() const;
};

namespace podprogress {

/// The step labels, as the catalogue writes them.
QString buildPdfsLabel(const AppLocalizations& t);
QString uploadPdfsLabel(const AppLocalizations& t);
QString luluInteriorCheckLabel(const AppLocalizations& t);
QString luluCoverSizeLabel(const AppLocalizations& t);
QString buildCoverLabel(const AppLocalizations& t);
QString uploadCoverLabel(const AppLocalizations& t);
QString luluCoverCheckLabel(const AppLocalizations& t);
QString epubliInteriorLabel(const AppLocalizations& t);
QString epubliInteriorSaveLabel(const AppLocalizations& t);
QString epubliCoverSaveLabel(const AppLocalizations& t);

/// The seven steps of a book's print files with the Lulu file check; `n`
/// sizes the build and upload steps (scenes with an image).
PodStepPlan luluPlan(const AppLocalizations& t, int n);
/// The four steps of interior and wrap cover without a file check (the
/// second service, or a Lulu code without a readable trim).
PodStepPlan coverPlan(const AppLocalizations& t, int n);
/// The two steps of the third service's single print file.
PodStepPlan singleFilePlan(const AppLocalizations& t, int n);
/// The four steps of the epubli print-data export.
PodStepPlan epubliPlan(const AppLocalizations& t, int n);

/// A PDF build report as the step's done part: fonts 0 … 5 %, images
/// … 70 %, pages … 95 %, save … 100 %, any other phase 95 %.
double pdfOverallFraction(const PdfBuildProgress& progress);
/// "1,5 MB": bytes / 1 MiB with one decimal and a decimal comma.
QString fmtMb(qint64 bytes);
/// "4:07": whole seconds limited to 0 … 99 minutes, as minutes and two-digit seconds.
QString clockText(double seconds);
/// The mascot animation for the current step: "drucker" while a PDF is
/// built, "pruefer" while Lulu checks, "warten" otherwise.
QString mascotForStep(const PodOrderProgress& progress, const AppLocalizations& t);
/// The label without its trailing " …" (the log's step name).
QString stepName(const QString& label);

} // namespace podprogress
