/*
 * Turns the reports of the PDF build and the video export into one share done, an elapsed time and
 * an estimate of the time left. `begin`, `pdf` and `film` record the current step, its units and
 * its start time, then emit `changed`; the getters compute from these values on each call. A
 * cancel request only sets a flag and notifies, so stopping is up to whoever reads it.
 */
#include "screens/film_export/film_progress_state.h"

#include "utils/timer_source.h"

#include <algorithm>

FilmProgressState::FilmProgressState(bool encoderAvailable, const TimerSource& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_encoder(encoderAvailable), m_start(clock.now()), m_stepStart(m_start)
{
}

void FilmProgressState::begin(FilmStep step)
{
    m_step = step;
    m_stepStart = m_clock.now();
    m_done = 0;
    m_total = 0;
    emit changed();
}

// Phases other than images and pages only store the report: done and total, which feed the time
// estimate, keep their last values.
void FilmProgressState::pdf(const PdfBuildProgress& progress)
{
    m_lastPdf = progress;
    if (progress.phase == PdfBuildPhase::images || progress.phase == PdfBuildPhase::pages) {
        // A new phase (other total) or a restarted count starts the step clock anew.
        if (progress.total != m_total || progress.done < m_done)
            m_stepStart = m_clock.now();
        m_done = progress.done;
        m_total = progress.total;
    }
    emit changed();
}

void FilmProgressState::film(const FilmProgress& progress)
{
    const FilmStep step = progress.stage == FilmStage::raster  ? FilmStep::raster
                          : progress.stage == FilmStage::music ? FilmStep::music
                                                               : FilmStep::encode;
    if (step != m_step) {
        // `begin` emits `changed` with zeroed counts; blocking it lets listeners see the new step
        // once, with its real counts.
        const QSignalBlocker quiet(this);
        begin(step);
    }
    m_lastFilm = progress;
    m_done = progress.done;
    m_total = progress.total;
    emit changed();
}

void FilmProgressState::requestCancel()
{
    m_cancel = true;
    emit changed();
}

QList<FilmStep> FilmProgressState::steps() const
{
    QList<FilmStep> out{FilmStep::pdf, FilmStep::raster, FilmStep::music};
    if (m_encoder)
        out << FilmStep::encode;
    return out;
}

double FilmProgressState::weight(FilmStep step) const
{
    // The listed weights add up to 1 in both cases: 0.40 + 0.40 + 0.02 + 0.18 with the encoder,
    // 0.40 + 0.58 + 0.02 without.
    switch (step) {
    case FilmStep::pdf: return 0.40;
    case FilmStep::raster: return m_encoder ? 0.40 : 0.58;
    case FilmStep::music: return 0.02;
    case FilmStep::encode: return m_encoder ? 0.18 : 0;
    case FilmStep::done: return 0;
    }
    return 0;
}

double FilmProgressState::pdfFraction() const
{
    if (!m_lastPdf)
        return 0;
    const double f = m_lastPdf->total < 1 ? 0 : std::clamp(double(m_lastPdf->done) / m_lastPdf->total, 0.0, 1.0);
    // Each phase owns a slice of the PDF step: images at 30 of 60 give 0.05 + 0.65 × 0.5 = 0.375.
    switch (m_lastPdf->phase) {
    case PdfBuildPhase::fonts: return 0.05 * f;
    case PdfBuildPhase::images: return 0.05 + 0.65 * f;
    case PdfBuildPhase::pages: return 0.70 + 0.25 * f;
    default: return 0.95 + 0.05 * f;
    }
}

double FilmProgressState::fraction() const
{
    if (m_step == FilmStep::done)
        return 1.0;
    double sum = 0;
    for (FilmStep s : steps()) {
        if (s == m_step)
            break;
        sum += weight(s);
    }
    const double own = m_step == FilmStep::pdf ? pdfFraction()
                       : m_total == 0          ? 0
                                               : std::clamp(double(m_done) / m_total, 0.0, 1.0);
    return std::clamp(sum + weight(m_step) * own, 0.0, 1.0);
}

qint64 FilmProgressState::elapsedMs() const
{
    return m_start.msecsTo(m_clock.now());
}

std::optional<double> FilmProgressState::remainingSeconds() const
{
    if (m_total < 1 || m_done < 1)
        return std::nullopt;
    const double spent = double(m_stepStart.msecsTo(m_clock.now())) / 1000.0;
    // Extrapolates the step's average pace: 5 of 20 units in 10 s leave 2 × 15 = 30 s.
    double rest = spent / m_done * (m_total - m_done);
    const QList<FilmStep> listed = steps();
    // `done` is not listed, so indexOf gives -1, i starts at 0 and the loop is skipped.
    for (qsizetype i = listed.indexOf(m_step) + 1; i > 0 && i < listed.size(); ++i) {
        switch (listed[i]) {
        case FilmStep::raster: rest += 0.6 * m_total; break;
        case FilmStep::music: rest += 0.5; break;
        case FilmStep::encode: rest += 15; break;
        default: break;
        }
    }
    return rest;
}

QString filmClock(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

#include "moc_film_progress_state.cpp"
