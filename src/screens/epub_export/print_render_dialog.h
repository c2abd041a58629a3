#pragma once

#include "models/print_render.h"

#include <QDialog>
#include <QFuture>
#include <functional>
#include <memory>
#include <optional>

class BookEditorProvider;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class Timer;
class TimerSource;

/// What the print render dialog shows of the open book's run, read anew on
/// every change and every second.
struct PrintRenderSnapshot {
    QList<PrintRenderItem> items;
    bool active = false;
    std::optional<DateTime> startedAt;
    /// The last finished run's report; none while a run is going.
    std::optional<PrintRenderReport> report;
    bool cancelRequested = false;
    /// Jobs of the running batch not yet done.
    int openJobs = 0;
    std::optional<double> avgSeconds;

    static PrintRenderSnapshot of(const BookEditorProvider& book);
};

/// The counts and times derived from a snapshot.
struct PrintRenderFigures {
    int total = 0;
    int finished = 0;
    int failed = 0;
    qint64 elapsedSeconds = 0;
    /// ⌈open × average ÷ 2⌉, 75 s per image without an average (two render at a time).
    qint64 remainingSeconds = 0;
};

PrintRenderFigures printRenderFigures(const PrintRenderSnapshot& s, const DateTime& now);
/// "42 s" below a minute, else "3 min 05 s".
QString formatPrintRenderDuration(qint64 seconds);

/// The run of "Druckqualität berechnen" while it goes on and its result
/// afterwards: progress, counts, times, the images in work, one row per
/// image, a note on failures, the protocol, and "Abbrechen" or "Schließen".
class PrintRenderDialog : public QDialog {
    Q_OBJECT
public:
    PrintRenderDialog(std::function<PrintRenderSnapshot()> read, TimerSource& timers, QWidget* parent);
    ~PrintRenderDialog() override;

    /// Reads the run again and rebuilds the view.
    void refresh();

    QString titleText() const;
    QString countText() const;
    QString timeText() const;
    QString noteText() const;
    QProgressBar* progress() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* showLogButton() const { return m_showLog; }
    QPushButton* copyLogButton() const { return m_copyLog; }
    /// The item rows' texts ("label", then the duration or dpi), for checks.
    QStringList rowTexts() const;
    /// The "Berechne: …" lines.
    QStringList runningTexts() const;

    void reject() override;

signals:
    /// "Abbrechen" was pressed while the run goes on.
    void cancelRequested();

private:
    std::function<PrintRenderSnapshot()> m_read;
    TimerSource& m_timers;
    std::unique_ptr<Timer> m_ticker;
    PrintRenderSnapshot m_last;
    QLabel* m_titleIcon;
    QLabel* m_title;
    QProgressBar* m_progress;
    QLabel* m_count;
    QLabel* m_time;
    QWidget* m_running;
    QVBoxLayout* m_runningLayout;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    QLabel* m_note;
    QPushButton* m_showLog;
    QPushButton* m_copyLog;
    QPushButton* m_cancel;
    QPushButton* m_close;
};

/// Opens the dialog for the book's print render run (a click beside it does
/// not close it); completes when it is closed.
QFuture<void> showPrintRenderDialog(QWidget* context, BookEditorProvider& editor);
QFuture<void> showPrintRenderDialog(QWidget* context, BookEditorProvider& editor, TimerSource& timers);
/// The protocol of a run, selectable, with "Kopieren" and "Schließen".
void showPrintRenderLog(QWidget* context, const QString& text);
