#include "app/print_preflight_provision.h"

#include "services/pod/print_preflight_service.h"
#include "widgets/print_preflight_dialog.h"

QFuture<std::shared_ptr<const PreflightReport>> AppPrintPreflight::run(const PreflightRequest& r)
{
    return PrintPreflightService()
        .run(r.isColouringBook, r.onProgress, r.pageCount, r.project, r.fileForName, r.scenes, r.trimHeightMm,
             r.trimWidthMm, r.bleedMm, r.forPrint)
        .then([](const PreflightReport& report) { return std::make_shared<const PreflightReport>(report); });
}

void AppPrintPreflight::showPrintPreflightDialog(QWidget* context, const std::shared_ptr<const PreflightReport>& report)
{
    if (report)
        ::showPrintPreflightDialog(context, *report, m_prefs);
}
