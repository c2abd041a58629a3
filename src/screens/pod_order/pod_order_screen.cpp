#include "screens/pod_order/pod_order_screen.h"

#include "providers/pod_provider.h"
#include "services/settings/layout_prefs.h"
#include "screens/pod_order/pod_order_form.h"
#include "screens/pod_order/pod_order_state.h"
#include "widgets/modal_screen.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>

#include <QWidget>

void showPodOrderScreen(QWidget* parent, BookEditorProvider& book, const PodOrderScreenServices& services,
                        std::optional<int> quantity, std::optional<QString> reprintOf)
{
    std::optional<PodOrderRecord> record;
    if (reprintOf && services.pod) {
        for (const PodOrderRecord& r : services.pod->orders())
            if (r.id == *reprintOf) {
                record = r;
                break;
            }
    }
    showPodOrderScreenWith(parent, book, services, quantity, record);
}

void showPodOrderScreenWith(QWidget* parent, BookEditorProvider& book, const PodOrderScreenServices& services,
                            std::optional<int> quantity, std::optional<PodOrderRecord> reprintOf)
{
    if (!services.isComplete())
        return;
    auto* screen = new PodOrderScreen(book, services, quantity, std::move(reprintOf));
    QPointer<PodOrderScreen> guard(screen);
    showModalScreen(parent, screen, QStringLiteral("podOrder"), services.prefs, 900, 820);
    if (!guard)
        return;
    // The caller may dispose the book as soon as this returns, so the
    // close-time write to the book and a running epubli export (which
    // writes its files even after the screen closed) are awaited here.
    const QFuture<void> export_ = guard->state().epubliRun();
    const QFuture<void> written = guard->state().dispose();
    for (const QFuture<void>& pending : {written, export_}) {
        if (pending.isFinished())
            continue;
        QEventLoop loop;
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(pending);
        if (!pending.isFinished())
            loop.exec();
    }
}
