#pragma once

#include "models/drafts.h"
#include "services/video/video_export_service.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <optional>

class TimerSource;

/// The steps of the film export as the progress dialog lists them.
enum class FilmStep { pdf, raster, music, encode, done };

/// What the film export has reached, shared by the flow and its progress
/// dialog: the current step, its units and clock, the last reports of the PDF
/// build and of the video export. `changed` fires on every update.
class FilmProgressState : public QObject {
    Q_OBJECT
public:
    FilmProgressState(bool encoderAvailable, const TimerSource& clock, QObject* parent = nullptr);

    void begin(FilmStep step);
    void pdf(const PdfBuildProgress& progress);
    void film(const FilmProgress& progress);
    /// Sets the cancel request and notifies.
    void requestCancel();

    /// pdf, raster, music, and encode when ffmpeg is there.
    QList<FilmStep> steps() const;
    /// The whole export's share done, 0 … 1.
    double fraction() const;
    /// Milliseconds since the export began.
    qint64 elapsedMs() const;
    /// The seconds still expected; none until the current step has a first unit done.
    std::optional<double> remainingSeconds() const;
    /// The step's weight in `fraction`; 0 for a step not listed.
    double weight(FilmStep step) const;

    bool encoderAvailable() const { return m_encoder; }
    FilmStep step() const { return m_step; }
    int done() const { return m_done; }
    int total() const { return m_total; }
    bool cancelRequested() const { return m_cancel; }
    const std::optional<PdfBuildProgress>& lastPdf() const { return m_lastPdf; }
    const std::optional<FilmProgress>& lastFilm() const { return m_lastFilm; }

signals:
    void changed();

private:
    double pdfFraction() const;

    const TimerSource& m_clock;
    bool m_encoder;
    QDateTime m_start;
    QDateTime m_stepStart;
    FilmStep m_step = FilmStep::pdf;
    std::optional<PdfBuildProgress> m_lastPdf;
    std::optional<FilmProgress> m_lastFilm;
    bool m_cancel = false;
    int m_done = 0;
    int m_total = 0;
};

/// Minutes and two-digit seconds ("0:05", "12:30", "75:00").
QString filmClock(qint64 seconds);
