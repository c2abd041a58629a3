// The step functions of a long run: the working code reports here, the
// progress dialog redraws from it, and a cancel request ends the run at its
// next report.

#include "screens/pod_order/pod_order_progress_dialog.h"
#include "screens/pod_order/pod_order_state.h"

#include "l10n/app_localizations.h"
#include "utils/timer_source.h"

#include <algorithm>

TimerSource& PodOrderState::timers() const
{
    return m_services.timers ? *m_services.timers : TimerSource::system();
}

void PodOrderState::bumpTick()
{
    ++tick;
    emit ticked();
}

void PodOrderState::beginProgress(const PodStepPlan& plan)
{
    update([&] {
        busy = true;
        status.reset();
        cancelRequested = false;
        progress.emplace(plan, timers().now());
    });
}

void PodOrderState::beginStep(const QString& label)
{
    if (cancelRequested)
        throw Cancelled();
    if (m_closed)
        return;
    if (log) {
        log->step = podprogress::stepName(label);
        log->info(texts().podFilesLogStarted());
    }
    update([&] {
        if (progress)
            progress->advance(timers().now());
        status = label;
    });
    bumpTick();
    if (!stepTimer || !stepTimer->isActive()) {
        // The times in the dialog move every second, also while no report comes.
        stepTimer = timers().start(std::chrono::seconds(1), true, [this] {
            if (!m_closed && progress)
                bumpTick();
        });
    }
}

void PodOrderState::stepProgress(double fraction)
{
    if (cancelRequested)
        throw Cancelled();
    if (!progress || m_closed)
        return;
    progress->stepFraction = std::clamp(fraction, 0.0, 1.0);
    bumpTick();
}

void PodOrderState::stepDetail(const QString& text)
{
    if (!progress || progress->index < 0)
        return;
    progress->details.insert(progress->index, text);
    bumpTick();
}

void PodOrderState::transferProgress(qint64 sent, qint64 total)
{
    if (!progress || m_closed)
        return;
    progress->transfer = std::pair{sent, total};
    if (total > 0)
        progress->stepFraction = std::clamp(double(sent) / double(total), 0.0, 1.0);
    bumpTick();
}

void PodOrderState::validationTick(const QString& label, std::chrono::milliseconds elapsed)
{
    if (cancelRequested)
        throw Cancelled();
    if (m_closed)
        return;
    const qint64 s = elapsed.count() / 1000;
    status = texts().podStatusValidatingElapsed(label, s);
    stepProgress(1.0 - 1.0 / (double(s) / 25.0 + 1.0));
}

void PodOrderState::showProgressDialog(QWidget* parent)
{
    if (m_closed)
        return;
    QWidget* host = parent ? parent : qobject_cast<QWidget*>(this->parent());
    auto* dialog = new PodOrderProgressDialog(*this, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    progressDialogContext = dialog;
    dialog->open();
}

void PodOrderState::endProgress()
{
    if (stepTimer) {
        stepTimer->cancel();
        stepTimer.reset();
    }
    if (auto* dialog = qobject_cast<PodOrderProgressDialog*>(progressDialogContext.data()))
        dialog->finish();
    progressDialogContext = nullptr;
    if (!m_closed)
        update([&] { progress.reset(); });
}

void PodOrderState::requestCancel()
{
    if (cancelRequested)
        return;
    cancelRequested = true;
    if (log)
        log->info(texts().podFilesLogCancelRequested());
    bumpTick();
}
