// The step functions of a long run: the working code reports here, the
// progress dialog redraws from it, and a cancel request ends the run at its
// next report.

#include "screens/pod_order/pod_order_progress_dialog.h"
#include "screens/pod_order/pod_order_state.h"

#include "l10n/app_localizations.h"
#include "utils/timer_source.h"

#include <algorithm>

// Keeps the progress record, the cancel flag and the one-second timer of a run in step with the
// owning state. beginProgress has to come first: without the record it creates, fractions, details
// and transfer counts are dropped. Cancelling is cooperative, since requestCancel sets a flag and
// beginStep, stepProgress and validationTick throw Cancelled when they find it. endProgress stops
// the timer, finishes the dialog and clears the record.
PodOrderRunProgress::PodOrderRunProgress(PodOrderState& state) : m_state(state) {}

PodOrderRunProgress::~PodOrderRunProgress() = default;

TimerSource& PodOrderRunProgress::timers() const
{
    return m_state.services().timers ? *m_state.services().timers : TimerSource::system();
}

void PodOrderRunProgress::bumpTick()
{
    ++tick;
    emit m_state.ticked();
}

void PodOrderRunProgress::beginProgress(const PodStepPlan& plan)
{
    m_state.update([&] {
        m_state.busy = true;
        m_state.status.reset();
        // A cancel left over from an earlier run would otherwise make the first beginStep of this
        // one throw.
        cancelRequested = false;
        progress.emplace(plan, timers().now());
    });
}

void PodOrderRunProgress::beginStep(const QString& label)
{
    if (cancelRequested)
        throw Cancelled();
    if (m_state.isClosed())
        return;
    if (m_state.log) {
        m_state.log->step = podprogress::stepName(label);
        m_state.log->info(m_state.texts().podFilesLogStarted());
    }
    m_state.update([&] {
        if (progress)
            progress->advance(timers().now());
        m_state.status = label;
    });
    bumpTick();
    // One timer serves the whole run, so a later step starts another only if none is active.
    if (!stepTimer || !stepTimer->isActive()) {
        // The times in the dialog move every second, also while no report comes.
        stepTimer = timers().start(std::chrono::seconds(1), true, [this] {
            if (!m_state.isClosed() && progress)
                bumpTick();
        });
    }
}

void PodOrderRunProgress::stepProgress(double fraction)
{
    if (cancelRequested)
        throw Cancelled();
    if (!progress || m_state.isClosed())
        return;
    progress->stepFraction = std::clamp(fraction, 0.0, 1.0);
    bumpTick();
}

void PodOrderRunProgress::stepDetail(const QString& text)
{
    // A negative index means there is no current step to file the text under.
    if (!progress || progress->index < 0)
        return;
    progress->details.insert(progress->index, text);
    bumpTick();
}

void PodOrderRunProgress::transferProgress(qint64 sent, qint64 total)
{
    if (!progress || m_state.isClosed())
        return;
    progress->transfer = std::pair{sent, total};
    // Without a positive total only the raw counts are stored; the fraction keeps its last value
    // and no division by zero occurs.
    if (total > 0)
        progress->stepFraction = std::clamp(double(sent) / double(total), 0.0, 1.0);
    bumpTick();
}

void PodOrderRunProgress::validationTick(const QString& label, std::chrono::milliseconds elapsed)
{
    if (cancelRequested)
        throw Cancelled();
    if (m_state.isClosed())
        return;
    const qint64 s = elapsed.count() / 1000;
    m_state.status = m_state.texts().podStatusValidatingElapsed(label, s);
    // The duration is unknown, so the bar nears its end without reaching it: 0 s gives 0, 25 s
    // gives 0.5, 75 s gives 0.75. stepProgress also sends the tick that shows the new status.
    stepProgress(1.0 - 1.0 / (double(s) / 25.0 + 1.0));
}

void PodOrderRunProgress::showProgressDialog(QWidget* parent)
{
    if (m_state.isClosed())
        return;
    QWidget* host = parent ? parent : qobject_cast<QWidget*>(m_state.parent());
    auto* dialog = new PodOrderProgressDialog(m_state, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    progressDialogContext = dialog;
    dialog->open();
}

void PodOrderRunProgress::endProgress()
{
    if (stepTimer) {
        stepTimer->cancel();
        stepTimer.reset();
    }
    if (auto* dialog = qobject_cast<PodOrderProgressDialog*>(progressDialogContext.data()))
        dialog->finish();
    progressDialogContext = nullptr;
    if (!m_state.isClosed())
        m_state.update([&] { progress.reset(); });
}

void PodOrderRunProgress::requestCancel()
{
    if (cancelRequested)
        return;
    // Nothing is interrupted here; the run goes on until a report that tests the flag.
    cancelRequested = true;
    if (m_state.log)
        m_state.log->info(m_state.texts().podFilesLogCancelRequested());
    bumpTick();
}
