/*
 * Does the arithmetic and wording behind the progress display of a long run. A plan function
 * returns labels with expected seconds, partly scaled by n; the constructor splits that plan into
 * parallel lists, advance() moves through them, and fraction(), remainingSeconds() and
 * currentLabel() derive their results from index and stepFraction. mascotForStep() recognises a
 * step by comparing its label with the catalogue's text, so plan and comparison must use the same
 * language.
 */
#include "screens/pod_order/pod_order_progress.h"

#include "l10n/app_localizations.h"

#include <algorithm>
#include <cmath>

PodOrderProgress::PodOrderProgress(const PodStepPlan& plan, const QDateTime& now) : startedAt(now), stepStartedAt(now)
{
    // Both lists grow together, so one index addresses a step's label and its expected time.
    for (const PodProgressStep& step : plan) {
        labels.append(step.label);
        expectedSeconds.append(step.expectedSeconds);
    }
}

// The first call takes index from -1 to 0, the one after the last step leaves it at stepCount().
// Fraction and transfer belong to the step being left and are cleared; details are keyed by index
// and stay.
void PodOrderProgress::advance(const QDateTime& now)
{
    ++index;
    stepFraction = 0;
    transfer.reset();
    stepStartedAt = now;
}

double PodOrderProgress::fraction() const
{
    const int n = stepCount();
    // An empty plan would otherwise divide by zero below.
    if (n == 0)
        return 0;
    // Steps weigh the same whatever their expected time: of 4 steps, index 1 with stepFraction 0.5
    // gives (1 + 0.5) / 4 = 0.375. Index -1 counts as nothing done.
    const int done = std::clamp(index, 0, n);
    const double current = index >= 0 && index < n ? stepFraction : 0;
    return std::clamp((done + current) / n, 0.0, 1.0);
}

double PodOrderProgress::remainingSeconds(const QDateTime& now) const
{
    double sum = 0;
    for (int i = std::max(index, 0); i < stepCount(); ++i) {
        const double expected = expectedSeconds.value(i);
        if (i != index) {
            sum += expected;
            continue;
        }
        // A reported fraction goes before the clock: 20 s expected at 0.25 leaves 15 s. Without
        // one the elapsed time is subtracted; after 30 s that would be -10 s, so the 10 % floor
        // counts 2 s.
        double left = 0;
        if (stepFraction > 0)
            left = expected * (1 - stepFraction);
        else
            left = expected - double(stepStartedAt.msecsTo(now)) / 1000.0;
        sum += std::max(left, expected * 0.1);
    }
    return sum;
}

std::optional<QString> PodOrderProgress::currentLabel() const
{
    if (index < 0 || index >= stepCount())
        return std::nullopt;
    return labels.at(index);
}

namespace podprogress {

QString buildPdfsLabel(const AppLocalizations& t) { return t.podFilesStepBuild(); }
QString uploadPdfsLabel(const AppLocalizations& t) { return t.podFilesStepUpload(); }
QString luluInteriorCheckLabel(const AppLocalizations& t) { return t.podFilesStepLuluInterior(); }
QString luluCoverSizeLabel(const AppLocalizations& t) { return t.podFilesStepLuluSize(); }
QString buildCoverLabel(const AppLocalizations& t) { return t.podFilesStepCover(); }
QString uploadCoverLabel(const AppLocalizations& t) { return t.podFilesStepCoverUpload(); }
QString luluCoverCheckLabel(const AppLocalizations& t) { return t.podFilesStepLuluCover(); }
QString epubliInteriorLabel(const AppLocalizations& t) { return t.podFilesStepEpubliInterior(); }
QString epubliInteriorSaveLabel(const AppLocalizations& t) { return t.podFilesStepEpubliInteriorSave(); }
QString epubliCoverSaveLabel(const AppLocalizations& t) { return t.podFilesStepEpubliCoverSave(); }

// With n = 10 the build is expected to take 0.8 * 10 + 3 = 11 s and the upload 0.4 * 10 + 4 = 8 s,
// which makes 63 s for the whole plan.
PodStepPlan luluPlan(const AppLocalizations& t, int n)
{
    return {{t.podFilesStepBuild(), 0.8 * n + 3},     {t.podFilesStepUpload(), 0.4 * n + 4},
            {t.podFilesStepLuluInterior(), 20},       {t.podFilesStepLuluSize(), 2},
            {t.podFilesStepCover(), 4},               {t.podFilesStepCoverUpload(), 3},
            {t.podFilesStepLuluCover(), 15}};
}

PodStepPlan coverPlan(const AppLocalizations& t, int n)
{
    return {{t.podFilesStepBuild(), 0.8 * n + 3},
            {t.podFilesStepUpload(), 0.4 * n + 4},
            {t.podFilesStepCover(), 4},
            {t.podFilesStepCoverUpload(), 3}};
}

PodStepPlan singleFilePlan(const AppLocalizations& t, int n)
{
    return {{t.podFilesStepBuild(), 0.8 * n + 3}, {t.podFilesStepUpload(), 0.4 * n + 4}};
}

PodStepPlan epubliPlan(const AppLocalizations& t, int n)
{
    return {{t.podFilesStepEpubliInterior(), 0.8 * n + 3},
            {t.podFilesStepEpubliInteriorSave(), 1},
            {t.podFilesStepCover(), 4},
            {t.podFilesStepEpubliCoverSave(), 1}};
}

// The phase's own fraction is stretched over its share of the step: images half done give 0.05 +
// 0.65 * 0.5 = 0.375. A phase that reports no fraction stands at the start of its share.
double pdfOverallFraction(const PdfBuildProgress& progress)
{
    const double f = progress.fraction().value_or(0);
    switch (progress.phase) {
    case PdfBuildPhase::fonts:
        return 0.05 * f;
    case PdfBuildPhase::images:
        return 0.05 + 0.65 * f;
    case PdfBuildPhase::pages:
        return 0.70 + 0.25 * f;
    case PdfBuildPhase::save:
        return 0.95 + 0.05 * f;
    default:
        return 0.95;
    }
}

// 1572864 bytes give "1,5 MB". QString::number() writes a point in any locale, so the replacement
// finds it.
QString fmtMb(qint64 bytes)
{
    return QString::number(double(bytes) / 1048576.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" MB");
}

// Rounding comes before the split, so 59.6 becomes 60 and shows as "1:00", not "0:60". Negative
// times show as "0:00".
QString clockText(double seconds)
{
    const qint64 whole = std::clamp<qint64>(std::llround(seconds), 0, 5940);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString mascotForStep(const PodOrderProgress& progress, const AppLocalizations& t)
{
    const std::optional<QString> label = progress.currentLabel();
    if (!label)
        return QStringLiteral("warten");
    if (*label == t.podFilesStepBuild() || *label == t.podFilesStepCover() || *label == t.podFilesStepEpubliInterior())
        return QStringLiteral("drucker");
    if (*label == t.podFilesStepLuluInterior() || *label == t.podFilesStepLuluCover())
        return QStringLiteral("pruefer");
    return QStringLiteral("warten");
}

QString stepName(const QString& label)
{
    QString name = label;
    // The ending with the space is tested first; otherwise only the ellipsis would go and a
    // trailing space would stay.
    if (name.endsWith(QStringLiteral(" …")))
        name.chop(2);
    else if (name.endsWith(QStringLiteral("…")))
        name.chop(1);
    return name;
}

} // namespace podprogress
