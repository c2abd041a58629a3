/*
 * Runs the preflight service, adds a check for texts cut short in print and shows the finished
 * report.
 */
#include "app/print_preflight_provision.h"

#include "services/pod/print_preflight_service.h"
#include "widgets/print_preflight_dialog.h"

namespace {

/// The pages whose text the print ends early, one warning each.
PreflightCheck textFitCheck(const QList<PdfTextCut>& cuts)
{
    PreflightCheck check;
    check.title = QStringLiteral("Textlänge");
    // Cuts never count as more than a warning: none gives ok, three give one warning check with
    // three items.
    check.severity = cuts.isEmpty() ? PreflightSeverity::ok : PreflightSeverity::warning;
    check.summary = cuts.isEmpty() ? QStringLiteral("Jeder Szenentext passt auf seine Seite.")
                                   : QStringLiteral("%1 Seite(n): der Text endet vor seinem Schluss.").arg(cuts.size());
    for (const PdfTextCut& cut : cuts)
        check.items << PreflightItem{PreflightSeverity::warning, pdfTextCutMessage(cut)};
    return check;
}

} // namespace

QFuture<std::shared_ptr<const PreflightReport>> AppPrintPreflight::run(const PreflightRequest& r)
{
    // The cuts are copied into the continuation because r is only a reference and the report may
    // arrive after the request is gone.
    return PrintPreflightService()
        .run(r.isColouringBook, r.onProgress, r.pageCount, r.project, r.fileForName, r.scenes, r.trimHeightMm,
             r.trimWidthMm, r.bleedMm, r.forPrint)
        .then([cuts = r.textCuts](PreflightReport report) {
            report.checks << textFitCheck(cuts);
            return std::make_shared<const PreflightReport>(std::move(report));
        });
}

void AppPrintPreflight::showPrintPreflightDialog(QWidget* context, const std::shared_ptr<const PreflightReport>& report)
{
    // Without a report nothing opens; the :: picks the free function over this method.
    if (report)
        ::showPrintPreflightDialog(context, *report, m_prefs);
}
