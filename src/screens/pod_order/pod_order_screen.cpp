#include "screens/pod_order/pod_order_screen.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/pod_provider.h"
#include "services/settings/layout_prefs.h"
#include "screens/pod_order/pod_order_form.h"
#include "screens/pod_order/pod_order_state.h"
#include "utils/async.h"
#include "widgets/modal_screen.h"

#include <QPointer>
#include <QPromise>

#include <QWidget>

QFuture<void> showPodOrderScreen(QWidget* parent, BookEditorProvider& book, const PodOrderScreenServices& services,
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
    return showPodOrderScreenWith(parent, book, services, quantity, record);
}

QFuture<void> showPodOrderScreenWith(QWidget* parent, BookEditorProvider& book,
                                     const PodOrderScreenServices& services, std::optional<int> quantity,
                                     std::optional<PodOrderRecord> reprintOf)
{
    if (!services.isComplete())
        return QtFuture::makeReadyFuture();
    auto* screen = new PodOrderScreen(book, services, quantity, std::move(reprintOf));
    QPointer<PodOrderScreen> guard(screen);
    // The book object outlives the writes below whatever its caller does; the
    // caller may dispose of it once the future has ended.
    std::shared_ptr<BookEditorProvider> held = book.shared_from_this();
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    openModalScreen(
        parent, screen, QStringLiteral("podOrder"), services.prefs, nullptr,
        [guard, held, closed](const std::optional<QVariant>&) {
            const auto done = [held, closed] { closed->finish(); };
            if (!guard) {
                done();
                return;
            }
            // The close-time write to the book and a running epubli export
            // (which writes its files even after the screen closed) end
            // before the caller is told.
            const QFuture<void> export_ = guard->state().epubli().epubliRun();
            const QFuture<void> written = guard->state().dispose();
            onFinished(written, nullptr, [export_, done](const QFuture<void>&) {
                onFinished(export_, nullptr, [done](const QFuture<void>&) { done(); });
            });
        },
        900, 820);
    return closed->future();
}
