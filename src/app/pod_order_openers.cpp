#include "app/pod_order_openers.h"

#include "app/app_context.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pod/pod_upload_service.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/pod_order/pod_order_screen.h"
#include "services/openai/image_generation_service.h"
#include "services/pod/address_lookup_service.h"

void installPodOrderOpener(AppContext& context)
{
    PodOrderScreenServices& services = podOrderScreenServices();
    services.pod = context.podProvider();
    services.settings = context.settings.get();
    services.settingsProvider = context.settingsProvider.get();
    services.prefs = context.prefs.get();
    services.pdf = context.pdfExport.get();
    services.upload = context.podUpload.get();
    services.makeAddressLookup = [] { return std::make_unique<AddressLookupService>(); };
    services.projects = context.projectList.get();
    if (context.repository && context.executor) {
        AppContext* app = &context;
        services.loadCartBook = [app](const QString& bookId) {
            return BookEditorProvider::load(*app->projectRepository(), *app->executor,
                                            app->imageGeneration.get(), nullptr, bookId);
        };
    }
    if (!services.isComplete())
        return;
    context.bookEditorOpeners.orderPrintedBook = [](QWidget* where, BookEditorProvider& book) {
        showPodOrderScreen(where, book);
    };
}
