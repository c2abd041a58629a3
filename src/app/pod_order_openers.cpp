#include "app/pod_order_openers.h"

#include "app/app_context.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pod/pod_upload_service.h"
#include "screens/pod_order/pod_order_screen.h"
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
    if (!services.isComplete())
        return;
    context.bookEditorOpeners.orderPrintedBook = [](QWidget* where, BookEditorProvider& book) {
        showPodOrderScreen(where, book);
    };
}
