#include "app/pod_orders_openers.h"

#include "app/app_context.h"
#include "screens/pod_order/pod_order_screen.h"
#include "screens/pod_orders/pod_orders_screen.h"

void installPodOrderOpeners(AppContext& context)
{
    AppContext* ctx = &context;
    context.bookEditorOpeners.printOrders = [ctx](QWidget* where, BookEditorProvider&) {
        PodOrdersDeps deps;
        deps.pod = ctx->podProvider();
        deps.prefs = ctx->prefs.get();
        showPodOrdersScreen(where, std::move(deps));
    };
}

std::function<void(QWidget* context, BookEditorProvider& book, qint64 quantity, const QString& reprintOf)>
podReorderOpener(AppContext&)
{
    return [](QWidget* context, BookEditorProvider& book, qint64 quantity, const QString& reprintOf) {
        showPodOrderScreen(context, book, int(quantity), reprintOf);
    };
}
