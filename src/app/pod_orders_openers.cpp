/*
 * Registers the list of print orders as a route and makes the function that prints a stored order
 * again.
 */
#include "app/pod_orders_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "screens/pod_orders/pod_orders_screen.h"

void installPodOrderOpeners(AppContext& context)
{
    AppContext* ctx = &context;
    // The book is left unnamed because the list's deps have no use for it.
    registerRoute<PrintOrdersRoute>(context.navigator, [ctx](QWidget* where, BookEditorProvider&) {
        PodOrdersDeps deps;
        deps.pod = ctx->podProvider();
        deps.prefs = ctx->prefs.get();
        showPodOrdersScreen(where, std::move(deps));
    });
}

std::function<void(QWidget* context, BookEditorProvider& book, qint64 quantity, const QString& reprintOf)>
podReorderOpener(AppContext& app)
{
    // The navigator is captured by copy, so the function holds no reference to the context.
    return [navigator = app.navigator](QWidget* context, BookEditorProvider& book, qint64 quantity,
                                       const QString& reprintOf) {
        // Without print services the screen is not there, as for the book menu's entry.
        if (navigator.offers<OrderPrintedBookRoute>())
            navigator.open(context, OrderPrintedBookRoute{&book, int(quantity), reprintOf});
    };
}
